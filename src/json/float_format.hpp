#pragma once
// Shortest round-trip text of a double, as this program writes it everywhere:
// "3.0", "0.1", "1e+21", "1.5e-7". Non-finite values have no JSON form.
#include <string>

namespace tyvo::json {

// Appends the shortest decimal form that reads back as `v`: fixed notation with a
// decimal point for magnitudes from 1e-7 up to 1e21, otherwise exponent form with
// an explicit sign ("1e+21", "2.5e-8"). Returns false (appending nothing) for NaN
// and infinities.
bool append_double(std::string& out, double v);

}  // namespace tyvo::json
