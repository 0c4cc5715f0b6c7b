// What each kind of field is, once for the whole runtime: its introspection type id, C
// element type and size, CDR size and alignment, how its value reads and writes (the value
// rule), and its Python spellings. The Python module (rosidl_cdr), the converters' helpers
// (python_convert.h) and the bag decoder read kinds from here; the compiler's own table
// (kPrimitives, compiler/names.cpp) is checked against this one by a test.
//
// C and C++. One row per kind, in type id order, through PL_FIELD_KINDS(X, T): X rows for the
// kinds of one value, T rows for text (whose helpers also take the field's name, for errors):
//   X(name, type id, C type, CDR octets, value rule, array.array code, numpy dtype, Python class)
// name: the suffix of the converter helpers (pl_to_py_<name>, pl_from_py_<name>);
// CDR octets: the size and alignment of one element on the wire, 0 where a length comes first
// (strings) or the kind has no wire form of its own (messages, long double, wchar);
// array.array code and numpy dtype: NULL for kinds that are not numbers held in arrays;
// Python class: the class of a field's value in Python, NULL where Python holds none.
#ifndef FIELD_KINDS__FIELD_KINDS_H_
#define FIELD_KINDS__FIELD_KINDS_H_

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#include "rosidl_runtime_c/string.h"
#include "rosidl_runtime_c/u16string.h"

// The read and write rules below are small switches over a row: inlined where the row is a
// constant (a converter helper of one kind), they leave only that kind's case.
#if defined(__GNUC__)
#define PL_KIND_INLINE static inline __attribute__((always_inline))
#else
#define PL_KIND_INLINE static inline
#endif

// How a value of a kind is read from and written to its C element.
typedef enum pl_value_rule
{
  PL_VALUE_NONE = 0,    // no value of its own (a type id no kind has)
  PL_VALUE_REAL,        // a floating-point number of the element's size
  PL_VALUE_SIGNED,      // a two's complement integer of the element's size
  PL_VALUE_UNSIGNED,    // an unsigned integer of the element's size
  PL_VALUE_BOOLEAN,     // bool: 0 or 1
  PL_VALUE_OCTET,       // one opaque octet (bytes of length 1 in Python)
  PL_VALUE_TEXT,        // UTF-8 text
  PL_VALUE_WIDE_TEXT,   // UTF-16 text
  PL_VALUE_MESSAGE,     // a nested message, read and written through its own members
} pl_value_rule;

// Python holds no value of these: a long double would lose precision as a float, and wchar is
// outside the interface grammar. They are rows all the same, for readers of other packages'
// introspection tables (the bag decoder).
typedef long double pl_long_double;
typedef uint16_t pl_wchar;

#define PL_FIELD_KINDS(X, T) \
  X(float, 1, float, 4, PL_VALUE_REAL, "f", "float32", "float") \
  X(double, 2, double, 8, PL_VALUE_REAL, "d", "float64", "float") \
  X(long_double, 3, pl_long_double, 0, PL_VALUE_REAL, NULL, NULL, NULL) \
  X(char, 4, uint8_t, 1, PL_VALUE_UNSIGNED, "B", "uint8", "int") \
  X(wchar, 5, pl_wchar, 0, PL_VALUE_UNSIGNED, NULL, NULL, NULL) \
  X(boolean, 6, bool, 1, PL_VALUE_BOOLEAN, NULL, NULL, "bool") \
  X(octet, 7, uint8_t, 1, PL_VALUE_OCTET, NULL, NULL, "bytes") \
  X(uint8, 8, uint8_t, 1, PL_VALUE_UNSIGNED, "B", "uint8", "int") \
  X(int8, 9, int8_t, 1, PL_VALUE_SIGNED, "b", "int8", "int") \
  X(uint16, 10, uint16_t, 2, PL_VALUE_UNSIGNED, "H", "uint16", "int") \
  X(int16, 11, int16_t, 2, PL_VALUE_SIGNED, "h", "int16", "int") \
  X(uint32, 12, uint32_t, 4, PL_VALUE_UNSIGNED, "I", "uint32", "int") \
  X(int32, 13, int32_t, 4, PL_VALUE_SIGNED, "i", "int32", "int") \
  X(uint64, 14, uint64_t, 8, PL_VALUE_UNSIGNED, "Q", "uint64", "int") \
  X(int64, 15, int64_t, 8, PL_VALUE_SIGNED, "q", "int64", "int") \
  T(String, 16, rosidl_runtime_c__String, 0, PL_VALUE_TEXT, NULL, NULL, "str") \
  T(U16String, 17, rosidl_runtime_c__U16String, 0, PL_VALUE_WIDE_TEXT, NULL, NULL, "str")

// The type id of a nested message (no row: its size and members are its own table's).
#define PL_MESSAGE_TYPE_ID 18

typedef struct pl_field_kind
{
  const char * name;      // "int32"
  uint8_t type_id;        // rosidl introspection type id
  const char * c_type;    // "int32_t"
  size_t size;            // octets of one C element
  size_t wire_size;       // CDR octets and alignment of one element; 0: see above
  pl_value_rule value;
  const char * typecode;  // array.array type code, or NULL
  const char * dtype;     // numpy dtype, or NULL
  const char * python;    // "int", "float", "bool", "bytes", "str", or NULL
} pl_field_kind;

#define PL_FIELD_KIND_ROW(name, id, c_type, wire, value, typecode, dtype, python) \
  {#name, id, #c_type, sizeof(c_type), wire, value, typecode, dtype, python},
// Indexed by type id; row 0 stands for no kind.
static const pl_field_kind pl_field_kinds[] = {
  {"", 0, "", 0, 0, PL_VALUE_NONE, NULL, NULL, NULL},
  PL_FIELD_KINDS(PL_FIELD_KIND_ROW, PL_FIELD_KIND_ROW)
};
#undef PL_FIELD_KIND_ROW

// The row of a type id; NULL for a message or an unknown id.
static inline const pl_field_kind * pl_field_kind_of(uint8_t type_id)
{
  const size_t rows = sizeof(pl_field_kinds) / sizeof(pl_field_kinds[0]);
  return type_id > 0 && type_id < rows ? &pl_field_kinds[type_id] : NULL;
}

// Whether elements of the kind are numbers laid out alike in C, in an array.array or numpy
// array and on the wire (little endian), so that runs of them move as one block.
static inline bool pl_is_number(const pl_field_kind * kind)
{
  return kind != NULL && kind->typecode != NULL;
}

// The kind of number as a buffer format names it: 'f' (floating point), 'i' (signed) or 'u'
// (unsigned); 0 for other kinds.
static inline char pl_number_format_kind(const pl_field_kind * kind)
{
  if (!pl_is_number(kind)) {
    return 0;
  }
  return kind->value == PL_VALUE_REAL ? 'f' : kind->value == PL_VALUE_SIGNED ? 'i' : 'u';
}

// The read rule of the integer kinds: the element at `element` widened to 64 bits.
PL_KIND_INLINE int64_t pl_load_signed(const pl_field_kind * kind, const void * element)
{
  switch (kind->size) {
    case 1: return *(const int8_t *)element;
    case 2: return *(const int16_t *)element;
    case 4: return *(const int32_t *)element;
    default: return *(const int64_t *)element;
  }
}

PL_KIND_INLINE uint64_t pl_load_unsigned(const pl_field_kind * kind, const void * element)
{
  switch (kind->size) {
    case 1: return *(const uint8_t *)element;
    case 2: return *(const uint16_t *)element;
    case 4: return *(const uint32_t *)element;
    default: return *(const uint64_t *)element;
  }
}

// long double is narrowed to double: no reader of this table holds more.
PL_KIND_INLINE double pl_load_real(const pl_field_kind * kind, const void * element)
{
  switch (kind->size) {
    case sizeof(float): return *(const float *)element;
    case sizeof(double): return *(const double *)element;
    default: return (double)*(const long double *)element;
  }
}

// The write rule of the integer kinds: the low octets of `value` (two's complement), as a C
// cast to the element type keeps them.
PL_KIND_INLINE void pl_store_integer(const pl_field_kind * kind, uint64_t value, void * element)
{
  switch (kind->size) {
    case 1: *(uint8_t *)element = (uint8_t)value; break;
    case 2: *(uint16_t *)element = (uint16_t)value; break;
    case 4: *(uint32_t *)element = (uint32_t)value; break;
    default: *(uint64_t *)element = value; break;
  }
}

PL_KIND_INLINE void pl_store_real(const pl_field_kind * kind, double value, void * element)
{
  if (kind->size == sizeof(float)) {
    *(float *)element = (float)value;
  } else if (kind->size == sizeof(double)) {
    *(double *)element = value;
  } else {
    *(long double *)element = value;
  }
}

#endif  // FIELD_KINDS__FIELD_KINDS_H_
