// What the generated CDR code of every interface package calls besides Fast-CDR itself:
// the guard that checks received lengths and counts against the input before anything is
// allocated, strings and wide strings, bools, and runs of numbers and blocks of members that
// lie in memory exactly as on the wire and move as one copy.
//
// Two things need the stream's positions, which Fast-CDR 1.x keeps private:
// - The guard needs the number of octets between the stream's position and the end of its
//   buffer. Fast-CDR answers "is that much input left" only through jump() and
//   moveAlignmentForward(), which grow a buffer that Fast-CDR owns instead of failing;
//   received octets are untrusted, so the guard reads the distance itself and never touches
//   the buffer.
// - Strings and runs are moved straight between the message and the buffer when the stream's
//   byte order is the host's and its buffer holds them: one room check, one copy, instead of a
//   Fast-CDR call per length, per character block and per run, each with its own alignment
//   and bounds test. Anything else (the other byte order, a buffer too short or one that
//   Fast-CDR would grow, an item the guard refuses) takes the Fast-CDR calls as before, from
//   the unchanged stream, so octets, refusals and the stream position after them are
//   Fast-CDR's.
// Both go through `Window`: the two specialisations of Cdr::deserialize / Cdr::serialize
// below, the only places that read and set Fast-CDR's private positions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

#include "fastcdr/Cdr.h"
#include "fastcdr/config.h"
#include "fastcdr/exceptions/BadParamException.h"
#include "fastcdr/exceptions/NotEnoughMemoryException.h"
#include "cdr_wire/wire_rules.h"

// Window below names Fast-CDR 1.x's private members; another major version lays the stream
// out differently, and would otherwise fail with errors about those members, or not at all.
#if !defined(FASTCDR_VERSION_MAJOR) || FASTCDR_VERSION_MAJOR != 1
#error "cdr_wire needs Fast-CDR 1.x (it reads the stream positions of Fast-CDR 1's Cdr class)"
#endif

namespace cdr_wire
{

// A stream's positions, as Fast-CDR keeps them: where the next octet goes, the origin from
// which alignment counts, the end of the buffer, the width of the last number moved (Fast-CDR
// aligns a number only when it is wider than the last one: the position is aligned to that
// width already) and whether numbers are byte-swapped. Valid until the next Fast-CDR call.
struct Window
{
  char * position;
  char * origin;
  char * end;
  size_t last_width;
  bool swap;
};

}  // namespace cdr_wire

namespace eprosima
{
namespace fastcdr
{

// Members of Cdr, so they may read and set the stream's positions: nothing else does.
// Reading the window.
template<>
inline Cdr & Cdr::deserialize<cdr_wire::Window>(cdr_wire::Window & window)
{
  window.position = &m_currentPosition;
  window.origin = &m_alignPosition;
  window.end = &m_lastPosition;
  window.last_width = m_lastDataSize;
  window.swap = m_swapBytes;
  return *this;
}

// Setting the position and the last width after octets were moved inside the window.
template<>
inline Cdr & Cdr::serialize<cdr_wire::Window>(const cdr_wire::Window & window)
{
  m_currentPosition += static_cast<size_t>(window.position - &m_currentPosition);
  m_lastDataSize = window.last_width;
  return *this;
}

}  // namespace fastcdr
}  // namespace eprosima

namespace cdr_wire
{

using eprosima::fastcdr::Cdr;
using eprosima::fastcdr::exception::BadParamException;
using eprosima::fastcdr::exception::NotEnoughMemoryException;

// The stream's window, read once by a helper; the helper moves octets inside it and then
// sets the stream to it with cdr.serialize(window).
inline Window window(Cdr & cdr)
{
  Window w;
  cdr.deserialize(w);
  return w;
}

// The octets left between the stream's position and the end of its buffer.
inline size_t input_left(Cdr & cdr)
{
  const Window w = window(cdr);
  return static_cast<size_t>(w.end - w.position);
}

// Takes `octets` from the window after aligning to `Width` as Fast-CDR does, and returns where
// they begin; null, with the window unchanged, when the buffer does not hold them.
template<size_t Width>
inline char * take(Window & w, size_t octets)
{
  const size_t pad = Width > w.last_width ?
    cdr_wire_padding(static_cast<size_t>(w.position - w.origin), Width) : 0;
  const size_t left = static_cast<size_t>(w.end - w.position);
  if (left < pad || left - pad < octets) {
    return nullptr;
  }
  char * at = w.position + pad;
  w.position = at + octets;
  w.last_width = Width;
  return at;
}

// Refuses an item: the stream goes back to where the item began, as Fast-CDR's own readers
// leave it, and the error is the one Fast-CDR raises for input that ends early.
[[noreturn]] inline void refuse(Cdr & cdr, Cdr::state & start)
{
  cdr.setState(start);
  throw NotEnoughMemoryException(NotEnoughMemoryException::NOT_ENOUGH_MEMORY_MESSAGE_DEFAULT);
}

// The rest of the input must hold `count` elements of at least `least` octets each; checked
// before anything is allocated for them, since a corrupted count is only a number.
inline void require_elements(Cdr & cdr, Cdr::state & start, uint32_t count, size_t least)
{
  if (count > 0 && least > 0 && input_left(cdr) / least < count) {
    refuse(cdr, start);
  }
}

// A count or length must fit the 32-bit field that carries it.
inline uint32_t count(size_t size)
{
  if (size > std::numeric_limits<uint32_t>::max()) {
    throw BadParamException("sequence or string too long for a CDR length");
  }
  return static_cast<uint32_t>(size);
}

// A sequence or string to be written must not exceed its bound.
inline void check_bound(size_t size, size_t bound)
{
  if (size > bound) {
    throw BadParamException("sequence or string longer than its bound");
  }
}

// A received count or length over its bound: refused with the stream back before the item.
inline void check_bound(Cdr & cdr, Cdr::state & start, size_t size, size_t bound)
{
  if (size > bound) {
    cdr.setState(start);
    throw BadParamException("sequence or string longer than its bound");
  }
}

// A bool travels as one octet; any non-zero octet reads as true, so no other value than 0 or
// 1 ever lands in a bool.
inline bool read_bool(Cdr & cdr)
{
  uint8_t octet = 0;
  cdr.deserialize(octet);
  return octet != 0;
}

// The unsigned integer of each width: a run is moved as elements of its width, so that a
// stream of the other byte order swaps each number on its own.
template<size_t Width> struct Unsigned;
template<> struct Unsigned<1> { using type = uint8_t; };
template<> struct Unsigned<2> { using type = uint16_t; };
template<> struct Unsigned<4> { using type = uint32_t; };
template<> struct Unsigned<8> { using type = uint64_t; };

// A run: `count` numbers of `Width` octets each (no bool among them), one after the other in
// memory without padding, as the wire has them after the first one's alignment. The octets
// are those of `count` single calls: copied in one block when the stream's byte order is the
// host's, else through one Fast-CDR array call, which swaps each number on its own. `count`
// is never 0 in generated code (an empty array goes to Fast-CDR, whichever way it treats it).
template<size_t Width>
inline void write_run(Cdr & cdr, const void * first, size_t count)
{
  Window w = window(cdr);
  if (!w.swap && count > 0) {
    if (char * at = take<Width>(w, Width * count)) {
      std::memcpy(at, first, Width * count);
      cdr.serialize(w);
      return;
    }
  }
  cdr.serializeArray(static_cast<const typename Unsigned<Width>::type *>(first), count);
}

template<size_t Width>
inline void read_run(Cdr & cdr, void * first, size_t count)
{
  Window w = window(cdr);
  if (!w.swap && count > 0 && count <= static_cast<size_t>(w.end - w.position) / Width) {
    if (const char * at = take<Width>(w, Width * count)) {
      std::memcpy(first, at, Width * count);
      cdr.serialize(w);
      return;
    }
  }
  cdr.deserializeArray(static_cast<typename Unsigned<Width>::type *>(first), count);
}

// A block: `octets` octets of members of mixed widths and bools, in memory exactly as on the
// wire once the first member, `Width` octets wide and the widest of them, is aligned; the last
// member is `LastWidth` octets wide. Copied in one piece when the stream's byte order is the
// host's (or the block holds single octets only, which have no byte order) and the buffer holds
// it; false, the stream unchanged, when the caller must move each member on its own.
template<size_t Width, size_t LastWidth>
inline bool write_block(Cdr & cdr, const void * first, size_t octets)
{
  Window w = window(cdr);
  if (w.swap && Width > 1) {
    return false;
  }
  char * at = take<Width>(w, octets);
  if (at == nullptr) {
    return false;
  }
  std::memcpy(at, first, octets);
  w.last_width = LastWidth;
  cdr.serialize(w);
  return true;
}

// Bits 1 to 7 of each bool octet among octets 8 * word to 8 * word + 7 of a block whose bool
// octets are the set bits of `bools`, in the number the host loads from those 8 octets.
constexpr uint64_t bool_excess_bits(unsigned long long bools, size_t word)
{
  uint64_t bits = 0;
  for (size_t i = 0; i < 8; ++i) {
    if ((bools >> (8 * word + i)) & 1) {
      const size_t shift = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? 8 * i : 8 * (7 - i);
      bits |= uint64_t{0xfe} << shift;
    }
  }
  return bits;
}

// The (at most 8) octets from `at` of which `left` are the block's, as one number: octet i in
// the bits it would take if the 8 octets were loaded at once. Built in a register from loads of
// 4, 2 and 1 octets: a copy of fewer than 8 octets into a number in memory, read back at once,
// stalls the load until the small stores have landed (several nanoseconds on a short message).
inline uint64_t load_word(const char * at, size_t left)
{
  uint64_t word = 0;
  if (left >= 8) {
    std::memcpy(&word, at, 8);
    return word;
  }
  size_t done = 0;
  const auto put = [&](uint64_t part, size_t octets) {
    const size_t shift = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ?
      8 * done : 8 * (8 - done - octets);
    word |= part << shift;
    done += octets;
  };
  if (left & 4) {
    uint32_t part;
    std::memcpy(&part, at, 4);
    put(part, 4);
  }
  if (left & 2) {
    uint16_t part;
    std::memcpy(&part, at + done, 2);
    put(part, 2);
  }
  if (left & 1) {
    put(static_cast<uint8_t>(at[done]), 1);
  }
  return word;
}

// Every bool octet of the block at `at` holds 0 or 1: one load and one test per 8 octets that
// hold a bool (the bools of a block lie in its first 64 octets).
template<unsigned long long Bools, size_t ... Words>
inline bool bools_hold_0_or_1(const char * at, size_t octets, std::index_sequence<Words...>)
{
  return ((bool_excess_bits(Bools, Words) == 0 ||
         (load_word(at + 8 * Words, octets - 8 * Words) & bool_excess_bits(Bools, Words)) == 0) &&
         ...);
}

// Reading a block as above; bit i of `Bools` marks octet i as a bool's. A bool octet other
// than 0 or 1 also makes it false, so the caller reads the members one by one under the bool
// rule (any non-zero octet is true) and nothing but 0 or 1 lands in a bool.
template<size_t Width, size_t LastWidth, unsigned long long Bools>
inline bool read_block(Cdr & cdr, void * first, size_t octets)
{
  Window w = window(cdr);
  if (w.swap && Width > 1) {
    return false;
  }
  const char * at = take<Width>(w, octets);
  if (at == nullptr) {
    return false;
  }
  if (!bools_hold_0_or_1<Bools>(at, octets, std::make_index_sequence<8>())) {
    return false;
  }
  std::memcpy(first, at, octets);
  w.last_width = LastWidth;
  cdr.serialize(w);
  return true;
}

// Copies `size` characters. Short texts (frame ids, names) are the common case: copied with at
// most two overlapping loads and stores of one width instead of a call of memcpy, which costs
// more than such a copy.
inline void copy_chars(char * to, const char * from, size_t size)
{
  if (size >= 8 && size <= 16) {
    uint64_t head = 0;
    uint64_t tail = 0;
    std::memcpy(&head, from, 8);
    std::memcpy(&tail, from + size - 8, 8);
    std::memcpy(to, &head, 8);
    std::memcpy(to + size - 8, &tail, 8);
  } else if (size >= 4 && size < 8) {
    uint32_t head = 0;
    uint32_t tail = 0;
    std::memcpy(&head, from, 4);
    std::memcpy(&tail, from + size - 4, 4);
    std::memcpy(to, &head, 4);
    std::memcpy(to + size - 4, &tail, 4);
  } else if (size > 0 && size < 4) {
    to[0] = from[0];
    to[size / 2] = from[size / 2];
    to[size - 1] = from[size - 1];
  } else if (size > 16) {
    std::memcpy(to, from, size);
  }
}

// A string straight into the window: its `length` (the characters at `chars` and the
// terminator), the characters and a NUL, as Fast-CDR's calls write them. False, the window
// unchanged, when the byte order is not the host's or the buffer does not hold them.
inline bool put_string(Window & w, const char * chars, uint32_t length)
{
  if (w.swap) {
    return false;
  }
  char * at = take<4>(w, 4 + static_cast<size_t>(length));
  if (at == nullptr) {
    return false;
  }
  std::memcpy(at, &length, 4);
  copy_chars(at + 4, chars, length - 1);
  at[4 + length - 1] = '\0';
  w.last_width = 1;
  return true;
}

// A received string straight from the window: its `size` counted characters (without a
// final NUL, when there is one) at `chars`, the window moved past it as Fast-CDR's reads
// move. False, the window unchanged, whenever the checked reading must decide (the byte order
// is not the host's, the input ends early, the string exceeds its bound).
inline bool take_string(Window & w, size_t bound, const char * & chars, size_t & size)
{
  if (w.swap) {
    return false;
  }
  Window t = w;
  const char * at = take<4>(t, 4);
  if (at == nullptr) {
    return false;
  }
  uint32_t length = 0;
  std::memcpy(&length, at, 4);
  chars = "";
  size = 0;
  if (length > 0) {
    if (static_cast<size_t>(t.end - t.position) < length) {
      return false;
    }
    chars = t.position;
    size = cdr_wire_string_text_size(chars, length);
    if (!cdr_wire_fits_bound(size, bound)) {
      return false;
    }
    t.position += length;
    t.last_width = 1;
  }
  w = t;
  return true;
}

// A string is written whole, NUL characters included: the length counts every character
// plus the terminator, so what is written, what is sized and what is read agree.
template<typename String>
__attribute__((always_inline)) inline void write_string(Cdr & cdr, const String & value,
  size_t bound)
{
  if (bound > 0) {
    check_bound(value.size(), bound);
  }
  const uint32_t length = count(value.size() + 1);
  Window w = window(cdr);
  if (put_string(w, value.data(), length)) {
    cdr.serialize(w);
    return;
  }
  cdr.serialize(length);
  cdr.serializeArray(value.c_str(), value.size() + 1);  // the characters and the terminator
}

// Checks a received string length against the input and the bound and returns the counted
// characters (without a final NUL, when there is one) at `chars`; the stream still stands
// before them. A length of 0 gives no characters.
inline size_t read_string_start(
  Cdr & cdr, Cdr::state & start, uint32_t length, size_t bound, const char * & chars)
{
  chars = "";
  if (length == 0) {
    return 0;
  }
  if (input_left(cdr) < length) {
    refuse(cdr, start);
  }
  chars = cdr.getCurrentPosition();
  const size_t size = cdr_wire_string_text_size(chars, length);
  if (bound > 0) {
    check_bound(cdr, start, size, bound);
  }
  return size;
}

// Steps over the `length` octets of a string whose length was checked: inside the buffer;
// the last octet is read so that Fast-CDR aligns what follows.
inline void read_string_end(Cdr & cdr, uint32_t length)
{
  if (length > 0) {
    cdr.jump(length - 1);
    char last = 0;
    cdr.deserialize(last);
  }
}

// Reads a string through Fast-CDR's calls, every check on its own: the path of the other
// byte order and of input the guard may refuse.
template<typename String>
void read_checked_string(Cdr & cdr, String & value, size_t bound)
{
  Cdr::state start(cdr);
  uint32_t length = 0;
  cdr.deserialize(length);
  const char * chars = nullptr;
  const size_t size = read_string_start(cdr, start, length, bound, chars);
  if (value.size() != size) {
    value.resize(size);
  }
  if (size > 0) {
    std::memcpy(&value[0], chars, size);
  }
  read_string_end(cdr, length);
}

// Reads exactly the counted characters straight from the input into the member, which keeps
// its storage when it is large enough. A member that already has the length (a re-read of the
// same shape) only has its characters overwritten, without the general replace of assign().
// Inlined into each string member's reading: a call, with the registers it saves, costs about
// as much as reading a short string.
template<typename String>
__attribute__((always_inline)) inline void read_string(Cdr & cdr, String & value, size_t bound)
{
  Window w = window(cdr);
  const char * chars = nullptr;
  size_t size = 0;
  if (take_string(w, bound, chars, size)) {
    if (value.size() != size) {
      value.resize(size);
    }
    copy_chars(&value[0], chars, size);
    cdr.serialize(w);
    return;
  }
  read_checked_string(cdr, value, bound);
}

// Wide strings as Fast-CDR writes std::wstring: the character count, then each character
// as a 32-bit value.
template<typename WString>
void write_wstring(Cdr & cdr, const WString & value, size_t bound)
{
  if (bound > 0) {
    check_bound(value.size(), bound);
  }
  cdr.serialize(count(value.size()));
  for (const auto c : value) {
    cdr.serialize(static_cast<uint32_t>(c));
  }
}

// Checks a received character count against the input and the bound.
inline void read_wstring_start(Cdr & cdr, Cdr::state & start, uint32_t length, size_t bound)
{
  require_elements(cdr, start, length, 4);
  if (bound > 0) {
    check_bound(cdr, start, length, bound);
  }
}

template<typename WString>
void read_wstring(Cdr & cdr, WString & value, size_t bound)
{
  Cdr::state start(cdr);
  uint32_t length = 0;
  cdr.deserialize(length);
  read_wstring_start(cdr, start, length, bound);
  value.resize(length);
  for (auto & c : value) {
    uint32_t code = 0;
    cdr.deserialize(code);
    c = static_cast<typename WString::value_type>(code);
  }
}

}  // namespace cdr_wire
