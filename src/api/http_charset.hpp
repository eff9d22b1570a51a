#pragma once
// Turning a reply body into UTF-8 text: the charset of the content type (encoding labels
// as browsers know them), a byte-order mark that overrides it, U+FFFD for bad bytes.
#include <optional>
#include <string>
#include <string_view>

namespace tyvo::http {

// The `charset` parameter of a content-type value; nullopt when the value is not a MIME
// type or has no charset.
std::optional<std::string> content_type_charset(std::string_view content_type);

// The canonical name of the encoding an encoding label stands for ("latin1" ->
// "windows-1252", "utf8" -> "UTF-8"); nullopt for an unknown label.
std::optional<std::string_view> encoding_for_label(std::string_view label);

// Decodes `bytes` by its byte-order mark (removed), else by the charset of `content_type`,
// else as UTF-8. Never fails.
std::string decode_body(std::string_view bytes, std::optional<std::string_view> content_type);

// The same for a body that is given up: one that is UTF-8 already (valid, without a
// byte-order mark) is handed back as it is, without a copy.
std::string decode_body(std::string&& bytes, std::optional<std::string_view> content_type);

// Decodes `bytes` in the named encoding (a canonical name from encoding_for_label).
std::string decode_as(std::string_view bytes, std::string_view encoding);

// UTF-8 with every maximal invalid subsequence replaced by U+FFFD.
std::string decode_utf8(std::string_view bytes);

}  // namespace tyvo::http
