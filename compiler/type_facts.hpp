// Facts about the types of the model that several emitters ask, each defined once here.
#pragma once

#include "model.hpp"

namespace idl {

inline bool is_primitive(const FieldType& t, Primitive p) { return t.is_primitive && t.primitive == p; }
inline bool is_bool(const FieldType& t) { return is_primitive(t, Primitive::Bool); }
inline bool is_byte(const FieldType& t) { return is_primitive(t, Primitive::Byte); }
inline bool is_wstring(const FieldType& t) { return is_primitive(t, Primitive::WString); }
// string or wstring.
inline bool is_text(const FieldType& t) {
  return is_primitive(t, Primitive::String) || is_primitive(t, Primitive::WString);
}
// An integer (char included) or a floating-point type: what Python keeps in array.array and
// numpy arrays and range-checks. Neither bool nor byte is a number.
inline bool is_float(Primitive p) { return p == Primitive::Float32 || p == Primitive::Float64; }
inline bool is_number(Primitive p) {
  return p != Primitive::Bool && p != Primitive::Byte && p != Primitive::String &&
         p != Primitive::WString;
}
inline bool is_number(const FieldType& t) { return t.is_primitive && is_number(t.primitive); }
// A number or a byte: a fixed-size value with no rule beyond its octets, which Fast-CDR moves
// in arrays with one call (bool is checked octet by octet).
inline bool is_number_or_byte(const FieldType& t) { return is_number(t) || is_byte(t); }
// Elements that own memory, set up and released by functions: strings and nested messages.
inline bool owns_memory(const FieldType& t) { return !t.is_primitive || is_text(t); }

}  // namespace idl
