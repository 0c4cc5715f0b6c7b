// Buffers that our own code hands to Fast-CDR for writing. Fast-CDR moves over the octets
// that align a value without writing them, so they keep whatever the memory held before:
// stale heap bytes would reach the wire and recorded files, and one message would encode to
// different octets from one buffer to the next. Zero-filling the part to be written first
// makes the same message always give the same octets.
#pragma once

#include <cstddef>
#include <cstring>

#include "fastcdr/FastBuffer.h"

namespace cdr_buffer
{

// Zero-fills the `size` octets at `data` (the part a writer will cover) and returns the
// Fast-CDR buffer over exactly them.
inline eprosima::fastcdr::FastBuffer zero_filled(char * data, size_t size)
{
  if (size > 0) {
    std::memset(data, 0, size);
  }
  return eprosima::fastcdr::FastBuffer(data, size);
}

}  // namespace cdr_buffer
