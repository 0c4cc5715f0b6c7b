// Strings and wide strings of the C structures (rosidl_runtime_c__String and __U16String) on
// the wire, with the same octets and the same guard as the C++ side's std::string and
// std::u16string in cdr_wire.hpp.
//
// The C strings hold their terminator; their storage comes from the allocator the C message
// library uses, so that their __fini releases it. Storage that has room is reused as it is:
// reading the same input again allocates nothing. A read returns false when memory cannot be
// obtained (the stream back before the string) and throws Fast-CDR's exception when the input
// is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "cdr_wire/cdr_wire.hpp"
#include "rcutils/allocator.h"
#include "rosidl_runtime_c/string.h"
#include "rosidl_runtime_c/u16string.h"

namespace cdr_wire
{

// Gives `value` room for `size` characters and the terminator (see reserve_text).
template<typename Text>
bool grow_text(Text & value, size_t size)
{
  rcutils_allocator_t allocator = rcutils_get_default_allocator();
  void * data = allocator.reallocate(value.data, (size + 1) * sizeof(*value.data), allocator.state);
  if (data == nullptr) {
    return false;
  }
  value.data = static_cast<decltype(value.data)>(data);
  value.capacity = size + 1;
  return true;
}

// Makes room for `size` characters and the terminator. Checked inline: storage that has room,
// the case of every re-read, costs no call.
template<typename Text>
inline bool reserve_text(Text & value, size_t size)
{
  return (value.data != nullptr && size < value.capacity) || grow_text(value, size);
}

// Written whole, up to the recorded size, NUL characters included, as the C++ side writes.
// Inlined into each string member's writing and reading, as on the C++ side.
__attribute__((always_inline)) inline void write_string(Cdr & cdr,
  const rosidl_runtime_c__String & value, size_t bound)
{
  if (bound > 0) {
    check_bound(value.size, bound);
  }
  const uint32_t length = count(value.size + 1);
  Window w = window(cdr);
  if (put_string(w, value.data, length)) {
    cdr.serialize(w);
    return;
  }
  cdr.serialize(length);
  if (value.size > 0) {
    cdr.serializeArray(value.data, value.size);
  }
  cdr.serialize('\0');
}

// Through Fast-CDR's calls, every check on its own (see read_checked_string in cdr_wire.hpp).
inline bool read_checked_string(Cdr & cdr, rosidl_runtime_c__String & value, size_t bound)
{
  Cdr::state start(cdr);
  uint32_t length = 0;
  cdr.deserialize(length);
  const char * chars = nullptr;
  const size_t size = read_string_start(cdr, start, length, bound, chars);
  if (!reserve_text(value, size)) {
    cdr.setState(start);
    return false;
  }
  std::memcpy(value.data, chars, size);
  value.data[size] = '\0';
  value.size = size;
  read_string_end(cdr, length);
  return true;
}

// Straight from the input when the byte order is the host's and the guard has nothing to
// refuse; the stream is moved only once the storage is there.
__attribute__((always_inline)) inline bool read_string(Cdr & cdr,
  rosidl_runtime_c__String & value, size_t bound)
{
  Window w = window(cdr);
  const char * chars = nullptr;
  size_t size = 0;
  if (!take_string(w, bound, chars, size)) {
    return read_checked_string(cdr, value, bound);
  }
  if (!reserve_text(value, size)) {
    return false;
  }
  copy_chars(value.data, chars, size);
  value.data[size] = '\0';
  value.size = size;
  cdr.serialize(w);
  return true;
}

inline void write_wstring(Cdr & cdr, const rosidl_runtime_c__U16String & value, size_t bound)
{
  if (bound > 0) {
    check_bound(value.size, bound);
  }
  cdr.serialize(count(value.size));
  for (size_t i = 0; i < value.size; ++i) {
    cdr.serialize(static_cast<uint32_t>(value.data[i]));
  }
}

inline bool read_wstring(Cdr & cdr, rosidl_runtime_c__U16String & value, size_t bound)
{
  Cdr::state start(cdr);
  uint32_t length = 0;
  cdr.deserialize(length);
  read_wstring_start(cdr, start, length, bound);
  if (!reserve_text(value, length)) {
    cdr.setState(start);
    return false;
  }
  for (size_t i = 0; i < length; ++i) {
    uint32_t code = 0;
    cdr.deserialize(code);
    value.data[i] = static_cast<uint16_t>(code);
  }
  value.data[length] = 0;
  value.size = length;
  return true;
}

}  // namespace cdr_wire
