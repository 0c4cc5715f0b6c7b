// rosidl_cdr's pieces, by job. A generated class's objects move between their slots and
// either a C structure or CDR octets without the type's converter, following a plan of the
// class made once (plan.cpp):
//   structure.cpp      slots <-> C structure (after or before the C-side type support)
//   octets_reader.cpp  CDR octets -> slots
//   octets_writer.cpp  slots -> CDR octets
//   module.cpp         serialize_message / deserialize_message, which pick the way
// What a field kind is comes from field_kinds.h, and the CDR rules from cdr_wire/wire_rules.h.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "field_kinds/field_kinds.h"
#include "pelorin_idl_support/python_convert.h"
#include "rosidl_runtime_c/message_type_support_struct.h"
#include "rosidl_typesupport_introspection_c/message_introspection.h"

namespace rosidl_cdr
{

using Members = rosidl_typesupport_introspection_c__MessageMembers;
using Member = rosidl_typesupport_introspection_c__MessageMember;

// An array member of a fixed size (not a sequence, bounded or not).
inline bool is_fixed(const Member & member)
{
  return member.array_size_ > 0 && !member.is_upper_bound_;
}

// Whether an array or sequence member may hold `count` elements.
inline bool count_fits(const Member & member, size_t count)
{
  return is_fixed(member) ? count == member.array_size_ :
         !member.is_upper_bound_ || count <= member.array_size_;
}

struct Plan;

// One field: its C member, the offset of its Python slot, and the plan of a nested type.
struct FieldPlan
{
  const Member * member;
  Py_ssize_t slot;
  const Plan * nested;
  PyObject * default_value;  // the field's immutable default (kept by the plan), or nullptr
  const pl_field_kind * kind;  // the kind of its elements; nullptr for a nested message
  // The kind's value rule; PL_VALUE_MESSAGE for a nested message, PL_VALUE_NONE for a kind
  // Python holds no value of.
  pl_value_rule rule;
};

// How a generated class's objects are read and written: its fields, in the order of the type's
// members.
struct Plan
{
  PyTypeObject * cls;  // kept alive by the cache
  const Members * members;
  std::vector<FieldPlan> fields;
  mutable size_t octets = 0;  // the size of the last message written, to reserve as much
};

// The octets of one C element of the field.
inline size_t element_size(const FieldPlan & field)
{
  return field.kind ? field.kind->size : field.nested->members->size_of_;
}

// Room for one C element of any kind that is not text, aligned for each.
union ElementRoom
{
  uint64_t integer;
  double real;
  long double wide;
};

// The slot of `field` in `message`, an object of the plan's class.
inline PyObject ** slot_of(PyObject * message, const FieldPlan & field)
{
  return reinterpret_cast<PyObject **>(reinterpret_cast<char *>(message) + field.slot);
}

// ---- plan.cpp

// The plan of `cls` for the type support `handle`, made on first use and kept for the process;
// nullptr (no error) when the class is not a generated one whose fields match the type's
// members one to one.
const Plan * plan_of(PyObject * cls, const rosidl_message_type_support_t * handle);

// ---- What the ways share

// What one reading shares: the last text it made, which it gives again for the same octets
// (a str is immutable, and a message often repeats one, such as a frame id).
struct Reading
{
  PyObject * last_text = nullptr;

  Reading() = default;
  ~Reading() {Py_XDECREF(last_text);}
  Reading(const Reading &) = delete;
  Reading & operator=(const Reading &) = delete;
};

// A string member as pl_to_py_String makes it.
// `length` octets of UTF-8 text (invalid ones replaced by U+FFFD) as a str.
inline PyObject * text_to_python(Reading & reading, const char * chars, size_t length)
{
  PyObject * last = reading.last_text;
  if (last && PyUnicode_IS_ASCII(last) && static_cast<size_t>(PyUnicode_GET_LENGTH(last)) ==
    length && std::memcmp(PyUnicode_DATA(last), chars, length) == 0)
  {
    Py_INCREF(last);
    return last;
  }
  PyObject * text = PyUnicode_DecodeUTF8(chars, static_cast<Py_ssize_t>(length), "replace");
  if (text) {
    Py_INCREF(text);
    Py_XSETREF(reading.last_text, text);
  }
  return text;
}

// Whether `value` is of exactly the Python class that a field of the kind stores (bool is
// checked as bool, never as int).
inline bool stored_exactly(const pl_field_kind * kind, PyObject * value)
{
  switch (kind->value) {
    case PL_VALUE_REAL: return PyFloat_CheckExact(value);
    case PL_VALUE_SIGNED:
    case PL_VALUE_UNSIGNED: return PyLong_CheckExact(value);
    case PL_VALUE_BOOLEAN: return PyBool_Check(value);
    case PL_VALUE_OCTET: return PyBytes_CheckExact(value);
    case PL_VALUE_TEXT:
    case PL_VALUE_WIDE_TEXT: return PyUnicode_CheckExact(value);
    default: return false;
  }
}

// The numbers of a one-dimensional numpy array (a fixed-size array) or array.array (a
// sequence), by exact type, whose format and count the field takes; the caller releases
// `view`. False, with no error set and nothing held, for anything else.
inline bool open_numbers(const FieldPlan & field, PyObject * value, bool fixed, Py_buffer & view,
  size_t & count)
{
  if (std::strcmp(Py_TYPE(value)->tp_name, fixed ? "numpy.ndarray" : "array.array") != 0) {
    return false;
  }
  if (PyObject_GetBuffer(value, &view, PyBUF_C_CONTIGUOUS | PyBUF_FORMAT) != 0) {
    PyErr_Clear();
    return false;
  }
  count = view.itemsize ? static_cast<size_t>(view.len / view.itemsize) : 0;
  if (view.ndim == 1 && pl_format_matches(view.format, pl_number_format_kind(field.kind),
    view.itemsize, static_cast<Py_ssize_t>(field.kind->size)) &&
    count_fits(*field.member, count))
  {
    return true;
  }
  PyBuffer_Release(&view);
  return false;
}

// ---- structure.cpp

// A new object of the plan's class from the C structure at `data`; nullptr with an error set.
PyObject * to_python(Reading & reading, const Plan & plan, const void * data);
// Fills the fresh C structure at `data` from the slots of `message`; false, with no error set,
// when a value is not one the slots' way takes (the converter then gives the result).
bool from_python(const Plan & plan, PyObject * message, void * data);

// ---- octets_reader.cpp

// A new object of the plan's class read from the CDR octets at `data` (header included, in
// this host's byte order); nullptr when the reader gives up (the structure's way then gives
// the result or the error).
PyObject * read_octets(Reading & reading, const Plan & plan, const char * data, size_t size);

// ---- octets_writer.cpp

// The CDR octets of `message` as bytes; nullptr, with no error set, when the writer gives up
// (the structure's way then writes the message).
PyObject * write_octets(const Plan & plan, PyObject * message);

}  // namespace rosidl_cdr
