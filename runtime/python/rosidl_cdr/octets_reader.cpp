// CDR octets straight to the slots of a generated class.
#include "rosidl_cdr.hpp"

#include "cdr_wire/wire_rules.h"

namespace rosidl_cdr
{
namespace
{

// The objects to_python makes from the structure the C-side type support reads, made without
// the structure, from little-endian CDR (what this host writes) after the header 00 01 00 00.
// Only octets the type support reads are taken, and read as it reads them (a bool is any
// octet but 0 or 1 is refused here; a string's length counts an optional final NUL, and its
// text ends at its first NUL); anything else (a wide string, a bool of another value, a count
// over the bound, the end of the input) makes the reader give up, and the octets take the
// structure's way, which gives its own result or error.

class Reader
{
public:
  Reader(const char * data, size_t size)
  : data_(data), size_(size) {}

  // `size` octets at an offset aligned to `alignment` from the start of the body, or nullptr.
  const char * take(size_t size, size_t alignment)
  {
    const size_t at = at_ + cdr_wire_padding(at_ - CDR_WIRE_HEADER_OCTETS, alignment);
    if (at > size_ || size_ - at < size) {
      return nullptr;
    }
    at_ = at + size;
    return data_ + at;
  }

  bool count(uint32_t & count)
  {
    const char * octets = take(CDR_WIRE_COUNT_OCTETS, CDR_WIRE_COUNT_OCTETS);
    if (octets) {
      std::memcpy(&count, octets, CDR_WIRE_COUNT_OCTETS);
    }
    return octets != nullptr;
  }

  size_t left() const {return size_ - at_;}

private:
  const char * data_;
  size_t size_;
  size_t at_ = CDR_WIRE_HEADER_OCTETS;
};

PyObject * read_message(Reader & in, Reading & reading, const Plan & plan);

PyObject * read_element(Reader & in, Reading & reading, const FieldPlan & field)
{
  switch (field.rule) {
    case PL_VALUE_MESSAGE:
      return read_message(in, reading, *field.nested);
    case PL_VALUE_NONE:
    case PL_VALUE_WIDE_TEXT:
      return nullptr;
    case PL_VALUE_BOOLEAN: {
        const char * octet = in.take(1, 1);
        if (!octet || static_cast<uint8_t>(*octet) > 1) {
          return nullptr;
        }
        return PyBool_FromLong(*octet);
      }
    case PL_VALUE_TEXT: {
        uint32_t length = 0;
        if (!in.count(length)) {
          return nullptr;
        }
        const char * chars = length ? in.take(length, 1) : "";
        if (!chars) {
          return nullptr;
        }
        const size_t size = cdr_wire_string_text_size(chars, length);
        if (!cdr_wire_fits_bound(size, field.member->string_upper_bound_)) {
          return nullptr;
        }
        return text_to_python(reading, chars, strnlen(chars, size));
      }
    default: {
        const size_t size = field.kind->wire_size;
        const char * octets = in.take(size, size);
        if (!octets) {
          return nullptr;  // the end of the input
        }
        ElementRoom element{};  // the C element, aligned
        std::memcpy(&element, octets, size);
        return pl_to_py_value(field.kind, &element);
      }
  }
}

PyObject * read_field(Reader & in, Reading & reading, const FieldPlan & field)
{
  const Member & member = *field.member;
  if (!member.is_array_) {
    return read_element(in, reading, field);
  }
  const bool fixed = is_fixed(member);
  uint32_t count = static_cast<uint32_t>(member.array_size_);
  if (!fixed && (!in.count(count) || !count_fits(member, count))) {
    return nullptr;
  }
  if (count > in.left()) {  // every element takes an octet at least
    return nullptr;
  }
  if (pl_is_number(field.kind)) {
    const size_t size = field.kind->wire_size;
    const char * elements = count ? in.take(count * size, size) : "";
    if (!elements) {
      return nullptr;
    }
    return fixed ? pl_ndarray_to_py(field.kind->dtype, elements, count * size) :
           pl_array_to_py(field.kind->typecode, elements, count * size);
  }
  PyObject * list = PyList_New(static_cast<Py_ssize_t>(count));
  if (!list) {
    return nullptr;
  }
  for (uint32_t i = 0; i < count; ++i) {
    PyObject * item = read_element(in, reading, field);
    if (!item) {
      Py_DECREF(list);
      return nullptr;
    }
    PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), item);
  }
  return list;
}

PyObject * read_message(Reader & in, Reading & reading, const Plan & plan)
{
  if (plan.fields.empty() && !in.take(1, 1)) {  // the placeholder member's octet
    return nullptr;
  }
  PyObject * message = plan.cls->tp_alloc(plan.cls, 0);
  if (!message) {
    return nullptr;
  }
  for (const FieldPlan & field : plan.fields) {
    PyObject * value = read_field(in, reading, field);
    if (!value) {
      Py_DECREF(message);
      return nullptr;
    }
    Py_XSETREF(*slot_of(message, field), value);
  }
  return message;
}

}  // namespace

PyObject * read_octets(Reading & reading, const Plan & plan, const char * data, size_t size)
{
  Reader in(data, size);
  return read_message(in, reading, plan);
}

}  // namespace rosidl_cdr
