// Where a structure lies in memory exactly as its encoding lies on the wire, decided once from
// the model for the C++ and the C structures alike (their numbers, fixed arrays and nested
// structures have the same layout; strings and sequences differ and are never part of it).
//
// A number of n octets is aligned to n both in memory and on the wire (from the stream's
// alignment origin). So numbers of one width that follow each other in a structure without
// padding are also contiguous on the wire once the first is aligned, and one array call of
// that width moves them all: in bulk when the stream's byte order is the host's, number by
// number otherwise. Members of mixed widths and bools that lie without padding, each narrower
// than the first, are one block as well: one copy when the stream's byte order is the host's
// (reading checks each bool octet is 0 or 1 first), member by member otherwise. Strings,
// sequences and nested types of another package never take part: those are encoded by their
// own package's functions, so that replacing its library takes effect.
#pragma once

#include <cstddef>
#include <vector>

#include "model.hpp"

namespace idl {

// `count` numbers of `width` octets each, one after the other without padding.
// A width of 0 means the thing is not such a run.
struct Run {
  std::size_t width = 0;
  std::size_t count = 0;

  bool is_run() const { return width > 0; }
};

// A type of `pkg` whose members, nested types of `pkg` included, are all numbers of one width:
// its structure is one run (no padding anywhere, its size is count * width). Not a run for a
// type of another package.
Run uniform_type(const Package& pkg, const TypeName& t);

// What one element of a field's type is: a number (count 1), or a uniform type of `pkg`.
Run uniform_element(const Package& pkg, const FieldType& t);

// A field that is one run in the structure: a number, a fixed array of numbers or of a uniform
// type, or a uniform nested type. Sequences never are (their elements live elsewhere).
Run uniform_field(const Package& pkg, const Field& f);

// Plain memory: numbers, bools, fixed arrays of them and nested types of `pkg` made only of
// those, `octets` in a row without a padding octet, each number at an offset that is a
// multiple of its width from a start aligned to `align` (the widest width inside). Such memory
// is also its own wire form once the wire stands at a multiple of `align` from the stream's
// alignment origin: so a block may start only where its first number is its widest
// (`first_width == align`), which the wire's alignment of that number then ensures. Bools may
// take part: their octets, at offsets `bools` (bit i: octet i), are checked on reading.
struct Plain {
  std::size_t octets = 0;  // 0: not plain
  std::size_t align = 0;
  std::size_t first_width = 0;
  std::size_t last_width = 0;
  unsigned long long bools = 0;

  bool is_plain() const { return octets > 0; }
};

// Bools are tracked in one 64-bit mask: a block keeps its bools in its first 64 octets.
inline constexpr std::size_t kBoolOctets = 64;

// A plain type of `pkg`: every member plain, no padding between members nor at the end (its
// size is `octets`). Not plain for a type of another package.
Plain plain_type(const Package& pkg, const TypeName& t);

// A field whose memory is plain: a number, a bool, a fixed array of them or of a plain type,
// or a plain nested type. Strings and sequences never are.
Plain plain_field(const Package& pkg, const Field& f);

// The encoding of a message as items in member order: fields [first, last] that form one run
// of numbers of one width together; fields [first, last] whose memory is one plain block of
// mixed widths or with bools (run.width 0, block plain); or a single field (neither) encoded by
// its own rule.
struct LayoutItem {
  std::size_t first = 0;
  std::size_t last = 0;
  Run run;
  Plain block;
};
std::vector<LayoutItem> layout_items(const Package& pkg, const Message& m);

}  // namespace idl
