// Where a structure lies in memory exactly as its encoding lies on the wire, decided once from
// the model for the C++ and the C structures alike (their numbers, fixed arrays and nested
// structures have the same layout; strings and sequences differ and are never part of it).
//
// A number of n octets is aligned to n both in memory and on the wire (from the stream's
// alignment origin). So numbers of one width that follow each other in a structure without
// padding are also contiguous on the wire once the first is aligned, and one array call of
// that width moves them all: in bulk when the stream's byte order is the host's, number by
// number otherwise. Bools never take part (an arriving octet other than 0 or 1 must not land
// unchecked in a bool), nor do strings, sequences, or nested types of another package: those
// are encoded by their own package's functions, so that replacing its library takes effect.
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

// The encoding of a message as items in member order: fields [first, last] that form one run
// together, or a single field (run.width 0) encoded by its own rule.
struct LayoutItem {
  std::size_t first = 0;
  std::size_t last = 0;
  Run run;
};
std::vector<LayoutItem> layout_items(const Package& pkg, const Message& m);

}  // namespace idl
