// The rules of the CDR octets this package reads and writes, once, callable from C and C++:
// the encapsulation header, alignment, counts and strings. cdr_wire.hpp follows them around
// Fast-CDR's stream; rosidl_cdr (the Python module) follows them where it moves octets itself.
#ifndef CDR_WIRE__WIRE_RULES_H_
#define CDR_WIRE__WIRE_RULES_H_

#include <stddef.h>
#include <stdint.h>
#include <string.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

// Every message begins with a 4-octet encapsulation header; alignment counts from its end.
#define CDR_WIRE_HEADER_OCTETS 4

// The header of CDR in little-endian order, no options: what this host writes.
static const char cdr_wire_little_endian_header[CDR_WIRE_HEADER_OCTETS] = {0, 1, 0, 0};

static inline bool cdr_wire_has_little_endian_header(const char * octets, size_t size)
{
  return size >= CDR_WIRE_HEADER_OCTETS &&
         memcmp(octets, cdr_wire_little_endian_header, CDR_WIRE_HEADER_OCTETS) == 0;
}

// The octets of padding before an item of `alignment` (1, 2, 4 or 8) that would begin
// `offset` octets after the header.
static inline size_t cdr_wire_padding(size_t offset, size_t alignment)
{
  return (alignment - offset % alignment) & (alignment - 1);
}

// Counts of sequences and lengths of strings: 4 octets, unsigned, aligned to 4.
#define CDR_WIRE_COUNT_OCTETS 4

// A string is written as its length, its octets and a NUL; the length counts the NUL.
static inline size_t cdr_wire_string_length(size_t text_size)
{
  return text_size + 1;
}

// The text of a received string of `length` octets at `chars`: a final NUL is no part of it
// (a writer may leave it out). What lies after an earlier NUL is the reader's to keep or cut.
static inline size_t cdr_wire_string_text_size(const char * chars, uint32_t length)
{
  return length > 0 && chars[length - 1] == '\0' ? length - 1 : length;
}

// Whether a string of `text_size` octets fits its bound (0: unbounded).
static inline bool cdr_wire_fits_bound(size_t text_size, size_t bound)
{
  return bound == 0 || text_size <= bound;
}

#endif  // CDR_WIRE__WIRE_RULES_H_
