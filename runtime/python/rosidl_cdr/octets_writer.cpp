// The slots of a generated class's objects straight to CDR octets.
#include "rosidl_cdr.hpp"

#include "cdr_wire/wire_rules.h"

namespace rosidl_cdr
{
namespace
{

// The octets the C-side type support writes for the same values, without the C structure:
// little-endian CDR (what this host writes) after the encapsulation header, each number aligned
// to its size (at most 8) from the start of the body, a string as its length with the
// terminator, its octets and a NUL, a sequence as its count and its elements (an empty one adds
// no alignment). Only what from_python takes is written, and nothing runs Python code; on
// anything else (an unset field without an immutable default, a wide string, a value or length
// the structure's way treats otherwise) the writer gives up with no error set and the message
// takes the structure's way.

class Writer
{
public:
  explicit Writer(size_t reserve)
  {
    octets_.reserve(reserve > CDR_WIRE_HEADER_OCTETS ? reserve : 4096);
    octets_.assign(cdr_wire_little_endian_header,
      cdr_wire_little_endian_header + CDR_WIRE_HEADER_OCTETS);
  }

  void align(size_t size)
  {
    const size_t padding = cdr_wire_padding(octets_.size() - CDR_WIRE_HEADER_OCTETS, size);
    if (padding) {
      octets_.resize(octets_.size() + padding, 0);
    }
  }

  void put(const void * data, size_t size, size_t alignment)
  {
    align(alignment);
    const size_t at = octets_.size();
    octets_.resize(at + size);
    if (size > 0) {
      std::memcpy(&octets_[at], data, size);
    }
  }

  // One number of `size` octets, aligned to its size: by case, so that each copy is one store.
  void put_number(const void * data, size_t size)
  {
    switch (size) {
      case 1: put(data, 1, 1); break;
      case 2: put(data, 2, 2); break;
      case 4: put(data, 4, 4); break;
      default: put(data, 8, 8); break;
    }
  }

  void count(size_t count)
  {
    const uint32_t value = static_cast<uint32_t>(count);
    put(&value, CDR_WIRE_COUNT_OCTETS, CDR_WIRE_COUNT_OCTETS);
  }

  const std::vector<char> & octets() const {return octets_;}

private:
  std::vector<char> octets_;
};

bool write_message(Writer & out, const Plan & plan, PyObject * message);

bool write_element(Writer & out, const FieldPlan & field, PyObject * value)
{
  ElementRoom element{};  // the converters' reading, into the low octets (little endian)
  switch (field.rule) {
    case PL_VALUE_MESSAGE:
      return Py_TYPE(value) == field.nested->cls && write_message(out, *field.nested, value);
    case PL_VALUE_REAL:
      if (!PyFloat_CheckExact(value)) {
        return false;
      }
      pl_store_real(field.kind, PyFloat_AS_DOUBLE(value), &element);
      break;
    case PL_VALUE_SIGNED:
    case PL_VALUE_UNSIGNED:
      if (!PyLong_CheckExact(value) || !pl_from_py_integer(field.kind, value, &element)) {
        PyErr_Clear();
        return false;
      }
      break;
    case PL_VALUE_BOOLEAN:
    case PL_VALUE_OCTET:
      if (!stored_exactly(field.kind, value) || !pl_from_py_value(field.kind, value, &element)) {
        PyErr_Clear();
        return false;
      }
      break;
    case PL_VALUE_TEXT: {
        Py_ssize_t length = 0;
        const char * text = PyUnicode_CheckExact(value) ?
          PyUnicode_AsUTF8AndSize(value, &length) : nullptr;
        const size_t size = static_cast<size_t>(length);
        if (!text || std::memchr(text, '\0', size) ||
          !cdr_wire_fits_bound(size, field.member->string_upper_bound_) || size >= UINT32_MAX)
        {
          PyErr_Clear();
          return false;
        }
        const size_t wire_length = cdr_wire_string_length(size);
        out.count(wire_length);
        out.put(text, wire_length, 1);  // the octets and the NUL that ends every str's buffer
        return true;
      }
    default:
      return false;  // a wide string, or a type Python cannot hold
  }
  out.put_number(&element, field.kind->wire_size);
  return true;
}

// A fixed-size array or sequence of numbers from a numpy array or array.array, as
// numbers_from_python takes it.
bool write_numbers(Writer & out, const FieldPlan & field, PyObject * value, bool fixed)
{
  Py_buffer view;
  size_t count = 0;
  if (!open_numbers(field, value, fixed, view, count)) {
    return false;
  }
  if (!fixed) {
    out.count(count);
  }
  if (count > 0) {
    out.put(view.buf, count * field.kind->size, field.kind->size);
  }
  PyBuffer_Release(&view);
  return true;
}

bool write_field(Writer & out, const FieldPlan & field, PyObject * value)
{
  const Member & member = *field.member;
  if (!member.is_array_) {
    return write_element(out, field, value);
  }
  const bool fixed = is_fixed(member);
  if (pl_is_number(field.kind)) {
    return write_numbers(out, field, value, fixed);
  }
  if (!PyList_CheckExact(value)) {
    return false;
  }
  const size_t count = static_cast<size_t>(PyList_GET_SIZE(value));
  if (!count_fits(member, count)) {
    return false;
  }
  if (!fixed) {
    out.count(count);
  }
  for (size_t i = 0; i < count; ++i) {
    if (!write_element(out, field, PyList_GET_ITEM(value, static_cast<Py_ssize_t>(i)))) {
      return false;
    }
  }
  return true;
}

bool write_message(Writer & out, const Plan & plan, PyObject * message)
{
  if (plan.fields.empty()) {  // the placeholder member of a type without fields: a zero octet
    const uint8_t zero = 0;
    out.put(&zero, 1, 1);
    return true;
  }
  for (const FieldPlan & field : plan.fields) {
    PyObject * value = *slot_of(message, field);
    if (!value) {
      value = field.default_value;  // what the fresh structure holds
    }
    if (!value || !write_field(out, field, value)) {
      return false;
    }
  }
  return true;
}

}  // namespace

PyObject * write_octets(const Plan & plan, PyObject * message)
{
  Writer out(plan.octets);
  if (!write_message(out, plan, message)) {
    return nullptr;
  }
  plan.octets = out.octets().size();
  return PyBytes_FromStringAndSize(out.octets().data(),
           static_cast<Py_ssize_t>(out.octets().size()));
}

}  // namespace rosidl_cdr
