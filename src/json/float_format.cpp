/*
 * Writes a double as decimal text. to_chars gives the shortest round-trip digits in scientific
 * form; these are split into sign, bare digit string and exponent, then laid out either in fixed
 * notation or in exponent notation, depending on the exponent.
 */
#include "json/float_format.hpp"

#include <charconv>
#include <cmath>

namespace tyvo::json {

bool append_double(std::string& out, double v) {
    if (!std::isfinite(v)) return false;
    // Shortest round-trip digits in scientific form: d[.ddd]e±XX
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    const char* p = buf;
    const char* end = res.ptr;
    bool negative = false;
    if (*p == '-') {
        negative = true;
        ++p;
    }
    char digits[32];
    int ndigits = 0;
    while (p < end && *p != 'e') {
        if (*p != '.') digits[ndigits++] = *p;
        ++p;
    }
    int exp = 0;
    std::from_chars(p + 1 + (p[1] == '+'), end, exp);  // "e+05" / "e-07"

    if (negative) out.push_back('-');
    // Fixed form covers exponents -7 to 20. For 1.5e-7 the exponent is -7, which gives "0.", six
    // zeros and "15", so 0.00000015.
    if (exp >= -7 && exp < 21) {
        if (exp < 0) {
            out.append("0.");
            out.append(static_cast<std::size_t>(-exp - 1), '0');
            out.append(digits, static_cast<std::size_t>(ndigits));
        } else if (ndigits > exp + 1) {
            out.append(digits, static_cast<std::size_t>(exp + 1));
            out.push_back('.');
            out.append(digits + exp + 1, static_cast<std::size_t>(ndigits - exp - 1));
        } else {
            out.append(digits, static_cast<std::size_t>(ndigits));
            out.append(static_cast<std::size_t>(exp + 1 - ndigits), '0');
            out.append(".0");
        }
        return true;
    }
    out.push_back(digits[0]);
    if (ndigits > 1) {
        out.push_back('.');
        out.append(digits + 1, static_cast<std::size_t>(ndigits - 1));
    }
    out.push_back('e');
    out.push_back(exp < 0 ? '-' : '+');
    char ebuf[8];
    auto er = std::to_chars(ebuf, ebuf + sizeof ebuf, exp < 0 ? -exp : exp);
    out.append(ebuf, er.ptr);
    return true;
}

}  // namespace tyvo::json
