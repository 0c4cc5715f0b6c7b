// UTF-8 as YAML and JSON need it, and the UTF-16 of wstring fields.
#pragma once

#include <string>

namespace pelorin_text
{

// The text with every invalid UTF-8 sequence replaced by U+FFFD.
std::string valid_utf8(const std::string & text);
// UTF-16 code units as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string utf16_to_utf8(const std::u16string & text);
// False when `text` is not valid UTF-8.
bool utf8_to_utf16(const std::string & text, std::u16string & out);

}  // namespace pelorin_text
