// What the generated CDR code of every interface package calls besides Fast-CDR itself:
// the guard that checks received lengths and counts against the input before anything is
// allocated, strings and wide strings, bools, and runs of numbers that lie in memory exactly
// as on the wire and move with one array call.
//
// The guard needs the number of octets between the stream's position and the end of its
// buffer. Fast-CDR 1.x answers "is that much input left" only through jump() and
// moveAlignmentForward(), which grow a buffer that Fast-CDR owns instead of failing; received
// octets are untrusted, so `input_left` reads the distance itself and never touches the
// buffer. It does so through the one specialisation of Cdr::deserialize below, the only place
// that reads Fast-CDR's private end-of-buffer position.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "fastcdr/Cdr.h"
#include "fastcdr/exceptions/BadParamException.h"
#include "fastcdr/exceptions/NotEnoughMemoryException.h"

namespace cdr_wire
{

// The octets left between the stream's position and the end of its buffer.
struct InputLeft
{
  size_t octets;
};

}  // namespace cdr_wire

namespace eprosima
{
namespace fastcdr
{

// A member function of Cdr, so it may read the stream's positions: nothing else does.
template<>
inline Cdr & Cdr::deserialize<cdr_wire::InputLeft>(cdr_wire::InputLeft & left)
{
  left.octets = static_cast<size_t>(m_lastPosition - m_currentPosition);
  return *this;
}

}  // namespace fastcdr
}  // namespace eprosima

namespace cdr_wire
{

using eprosima::fastcdr::Cdr;
using eprosima::fastcdr::exception::BadParamException;
using eprosima::fastcdr::exception::NotEnoughMemoryException;

inline size_t input_left(Cdr & cdr)
{
  InputLeft left{0};
  cdr.deserialize(left);
  return left.octets;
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
// memory without padding, as the wire has them after the first one's alignment. One array
// call writes or reads them, in bulk when the stream's byte order is the host's; the octets
// are those of `count` single calls. `count` is never 0 (Fast-CDR aligns even an empty array).
template<size_t Width>
inline void write_run(Cdr & cdr, const void * first, size_t count)
{
  cdr.serializeArray(static_cast<const typename Unsigned<Width>::type *>(first), count);
}

template<size_t Width>
inline void read_run(Cdr & cdr, void * first, size_t count)
{
  cdr.deserializeArray(static_cast<typename Unsigned<Width>::type *>(first), count);
}

// A string is written whole, NUL characters included: the length counts every character
// plus the terminator, so what is written, what is sized and what is read agree.
template<typename String>
void write_string(Cdr & cdr, const String & value, size_t bound)
{
  if (bound > 0) {
    check_bound(value.size(), bound);
  }
  cdr.serialize(count(value.size() + 1));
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
  const size_t size = chars[length - 1] == '\0' ? length - 1 : length;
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

// Reads exactly the counted characters straight from the input into the member, which keeps
// its storage when it is large enough. A member that already has the length (a re-read of the
// same shape) only has its characters overwritten, without the general replace of assign().
template<typename String>
void read_string(Cdr & cdr, String & value, size_t bound)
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
