/*
 * Turns a model Value into source text for C/C++ and for Python. c_literal and python_literal
 * switch on the value's primitive: strings go to the escaping helpers and integers to a speller
 * that joins the stored sign and magnitude. The C wide string is first converted to UTF-16 units
 * by utf8_to_utf16, while the Python string decodes UTF-8 into code points itself. utf8_to_utf16
 * is also public and returns false on malformed UTF-8.
 */
#include "literals.hpp"

#include <cstdint>
#include <cstdio>

namespace idl {

namespace {

// Quote and backslash get a backslash, and control octets get a three-digit octal escape, e.g. a
// tab (9) becomes \011. Always writing three digits keeps a digit that follows from joining the
// escape. Octets from 0x80 up are copied unchanged, so UTF-8 text stays as its bytes.
std::string c_string(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// A char16_t literal: printable ASCII as itself, every other UTF-16 unit as \u.
std::string c_wide_string(const std::string& s) {
  std::u16string units;
  utf8_to_utf16(s, &units);  // the parser checked that it decodes
  std::string out = "u\"";
  for (char16_t c : units) {
    if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
      out += buf;
    }
  }
  return out + "\"";
}

// A Python str literal of UTF-8 text `s` (already checked to decode): printable ASCII as
// itself, everything else as a \u or \U escape of its code point.
std::string python_string(const std::string& s) {
  std::string out = "'";
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = s[i];
    // The lead octet gives the number of continuation octets: 0 below 0x80, 1 for 110xxxxx, 2 for
    // 1110xxxx, and 3 for anything else.
    const int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : 3;
    uint32_t cp = extra == 0 ? c : c & (0x3f >> extra);
    for (int k = 1; k <= extra && i + k < s.size(); ++k) cp = (cp << 6) | (s[i + k] & 0x3f);
    i += extra + 1;
    char buf[16];
    if (cp == '\'' || cp == '\\') {
      out += '\\';
      out += static_cast<char>(cp);
    } else if (cp >= 0x20 && cp < 0x7f) {
      out += static_cast<char>(cp);
    } else {
      // Code points from 0x10000 up need \U with eight hex digits, e.g. 0x1F600 becomes
      // \U0001f600; the 16-octet buffer holds either form.
      std::snprintf(buf, sizeof buf, cp < 0x10000 ? "\\u%04x" : "\\U%08x", cp);
      out += buf;
    }
  }
  return out + "'";
}

// The sign is kept apart from an unsigned magnitude, so every value from the int64 minimum to the
// uint64 maximum is spelled without overflow.
std::string integer_digits(const Value& v) {
  return (v.negative ? "-" : "") + std::to_string(v.magnitude);
}

}  // namespace

// Float32 appends "f" to the completed decimal ("1.0" becomes "1.0f"). Uint32, Int64 and Uint64
// get the suffixes u, ll and ull; the other integer types get bare digits.
std::string c_literal(const Value& v) {
  switch (v.type) {
    case Primitive::Bool: return v.boolean ? "true" : "false";
    case Primitive::String: return c_string(v.text);
    case Primitive::WString: return c_wide_string(v.text);
    case Primitive::Float32: return v.text + "f";
    case Primitive::Float64: return v.text;
    case Primitive::Uint32: return integer_digits(v) + "u";
    case Primitive::Int64:
      // -9223372036854775808 is not a literal in C: the magnitude overflows before the minus.
      if (v.negative && v.magnitude == 9223372036854775808ull) return "(-9223372036854775807ll - 1)";
      return integer_digits(v) + "ll";
    case Primitive::Uint64: return integer_digits(v) + "ull";
    default: return integer_digits(v);
  }
}

// Python integers are unbounded, so every integer type, the int64 minimum included, is bare
// digits. String and WString become the same str literal.
std::string python_literal(const Value& v) {
  switch (v.type) {
    case Primitive::Bool: return v.boolean ? "True" : "False";
    case Primitive::String:
    case Primitive::WString: return python_string(v.text);
    case Primitive::Float32:
    case Primitive::Float64: return v.text;
    default: return integer_digits(v);
  }
}

// Output is appended to *out without clearing it first, so on failure *out may already hold the
// units decoded before the bad octet.
bool utf8_to_utf16(const std::string& s, std::u16string* out) {
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = s[i];
    uint32_t cp;
    int extra;
    if (c < 0x80) { cp = c; extra = 0; }
    else if ((c >> 5) == 6) { cp = c & 0x1f; extra = 1; }
    else if ((c >> 4) == 14) { cp = c & 0x0f; extra = 2; }
    else if ((c >> 3) == 30) { cp = c & 0x07; extra = 3; }
    else return false;
    // A lead octet that promises more continuation octets than remain in the string is rejected
    // before any of them is read.
    if (i + extra >= s.size() && extra > 0) return false;
    for (int k = 1; k <= extra; ++k) {
      const unsigned char d = s[i + k];
      // Each continuation octet must be 10xxxxxx.
      if ((d >> 6) != 2) return false;
      cp = (cp << 6) | (d & 0x3f);
    }
    i += extra + 1;
    // Code points above the BMP become a surrogate pair. For example 0x1F600 - 0x10000 = 0xF600;
    // the high unit is 0xD800 + 0x3D = 0xD83D and the low unit is 0xDC00 + 0x200 = 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out->push_back(static_cast<char16_t>(0xd800 + (cp >> 10)));
      out->push_back(static_cast<char16_t>(0xdc00 + (cp & 0x3ff)));
    } else {
      out->push_back(static_cast<char16_t>(cp));
    }
  }
  return true;
}

}  // namespace idl
