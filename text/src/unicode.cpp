/*
 * Converts text between UTF-8 and UTF-16 and repairs bad UTF-8. next_code decodes and checks one
 * UTF-8 sequence at a time, and append_utf8 encodes one code point, so every conversion here is a
 * loop over one of them. valid_utf8 copies the octets of each valid sequence unchanged and writes
 * U+FFFD for each octet where decoding fails. utf16_to_utf8 joins surrogate pairs before encoding.
 * utf8_to_utf16 stops at the first invalid sequence and splits code points above U+FFFF into
 * pairs. No call keeps state for the next.
 */
#include "unicode.hpp"

#include <cstdint>

namespace pelorin_text
{
namespace
{

// Encodes one code point in one to four octets, chosen by its range, and does no range check of
// its own. Example: U+00E9 is below 0x800, so it becomes 0xC0|(0xE9>>6) = 0xC3, then 0x80|0x29 =
// 0xA9.
void append_utf8(uint32_t code, std::string & out)
{
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// The code point that starts at `i`, moving `i` past it; false (and `i` past one octet) when
// the octets there are no valid UTF-8: overlong forms, surrogates and values past U+10FFFF
// included.
bool next_code(const std::string & text, size_t & i, uint32_t & code)
{
  const auto octet = [&](size_t at) {return static_cast<uint8_t>(text[at]);};
  const uint8_t first = octet(i);
  // The high bits of the lead octet give the length: 0xxxxxxx is one, 110xxxxx two, 1110xxxx three
  // and 11110xxx four. A continuation octet (10xxxxxx), or 0xF8 and above, gives 0.
  size_t length = first < 0x80 ? 1 : (first >> 5) == 0x6 ? 2 : (first >> 4) == 0xE ? 3 :
    (first >> 3) == 0x1E ? 4 : 0;
  if (length == 0 || i + length > text.size()) {
    ++i;
    return false;
  }
  // Strips the length marker from the lead octet: 0x7F >> 2 is 0x1F for two octets, 0x0F for three
  // and 0x07 for four.
  code = length == 1 ? first : first & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) {
    // A following octet that is not 10xxxxxx ends the attempt. Only one octet is skipped, so that
    // octet can still start the next sequence.
    if ((octet(i + k) & 0xC0) != 0x80) {
      ++i;
      return false;
    }
    code = (code << 6) | (octet(i + k) & 0x3F);
  }
  // These are the smallest code points each length may carry. Anything less is an overlong form:
  // C0 80 decodes to 0, which is below 0x80, and is refused.
  static const uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000)) {
    ++i;
    return false;
  }
  i += length;
  return true;
}

}  // namespace

std::string valid_utf8(const std::string & text)
{
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ) {
    const size_t start = i;
    uint32_t code = 0;
    if (next_code(text, i, code)) {
      out.append(text, start, i - start);
    } else {
      append_utf8(0xFFFD, out);
    }
  }
  return out;
}

std::string utf16_to_utf8(const std::u16string & text)
{
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t code = text[i];
    if (code >= 0xD800 && code < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
      text[i + 1] < 0xE000)
    {
      // Joins a high surrogate with the low one after it; text[++i] also consumes the low unit.
      // Example: D83D DE42 gives 0x10000 + (0x3D << 10) + 0x242 = 0x1F642.
      code = 0x10000 + ((code - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (code >= 0xD800 && code < 0xE000) {
      // A high surrogate with no low one after it, or a lone low surrogate, becomes U+FFFD.
      code = 0xFFFD;
    }
    append_utf8(code, out);
  }
  return out;
}

bool utf8_to_utf16(const std::string & text, std::u16string & out)
{
  out.clear();
  for (size_t i = 0; i < text.size(); ) {
    uint32_t code = 0;
    // Unlike valid_utf8, one invalid sequence fails the whole conversion, and `out` keeps the
    // units converted up to that point.
    if (!next_code(text, i, code)) {
      return false;
    }
    // next_code never returns a surrogate, so a BMP value fits in one unit. Example: U+1F642 minus
    // 0x10000 is 0xF642, which gives a high unit of 0xD800 + 0x3D and a low unit of 0xDC00 +
    // 0x242.
    if (code >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(code);
    }
  }
  return true;
}

}  // namespace pelorin_text
