// How each output language spells a value of the model: the one place that writes literals.
#pragma once

#include <string>

#include "model.hpp"

namespace idl {

// C and C++ (both compile the same spelling): "true", "1.0f", "-2.5e3", "4294967295u",
// "18446744073709551615ull", "(-9223372036854775807ll - 1)", "\"abc\"", u"h\u00e9".
std::string c_literal(const Value& v);
// Python: "True", "1.0", "-5", "'abc'", "'h\u00e9'".
std::string python_literal(const Value& v);

// Decodes UTF-8 into UTF-16 units, or returns false for malformed input.
bool utf8_to_utf16(const std::string& s, std::u16string* out);

}  // namespace idl
