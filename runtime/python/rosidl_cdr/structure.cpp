// Between the slots of a generated class's objects and the C structure of their type.
#include "rosidl_cdr.hpp"

namespace rosidl_cdr
{
namespace
{

// ---------------------------------------------------------------------------------------
// From the C structure straight to the slots of a generated class

// One element, as the type's converter makes it.
PyObject * element_to_python(Reading & reading, const FieldPlan & field, const void * element)
{
  void * e = const_cast<void *>(element);
  switch (field.rule) {
    case PL_VALUE_MESSAGE:
      return to_python(reading, *field.nested, element);
    case PL_VALUE_NONE:
      PyErr_Format(PyExc_TypeError, "member '%s' has a type Python cannot hold",
        field.member->name_);
      return nullptr;
    case PL_VALUE_TEXT: {
        auto string = static_cast<const rosidl_runtime_c__String *>(element);
        return string->data ? text_to_python(reading, string->data, std::strlen(string->data)) :
               pl_to_py_String(e);
      }
    default:
      return pl_to_py_value(field.kind, e);
  }
}

// The value of one field: an element, or for arrays and sequences a numpy array (fixed-size
// numbers), an array.array (sequence of numbers) or a list.
PyObject * field_to_python(Reading & reading, const FieldPlan & field, const void * data)
{
  const Member & member = *field.member;
  if (!member.is_array_) {
    return element_to_python(reading, field, data);
  }
  const bool fixed = is_fixed(member);
  const void * elements = data;
  size_t count = member.array_size_;
  if (!fixed) {  // every sequence record starts with data and size
    auto sequence = static_cast<const rosidl_runtime_c__octet__Sequence *>(data);
    elements = sequence->data;
    count = sequence->size;
  }
  const size_t size = element_size(field);
  if (pl_is_number(field.kind)) {
    return fixed ? pl_ndarray_to_py(field.kind->dtype, elements, count * size) :
           pl_array_to_py(field.kind->typecode, elements, count * size);
  }
  PyObject * list = PyList_New(static_cast<Py_ssize_t>(count));
  if (!list) {
    return nullptr;
  }
  for (size_t i = 0; i < count; ++i) {
    PyObject * item = element_to_python(reading, field,
        static_cast<const char *>(elements) + i * size);
    if (!item) {
      Py_DECREF(list);
      return nullptr;
    }
    PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), item);
  }
  return list;
}

}  // namespace

PyObject * to_python(Reading & reading, const Plan & plan, const void * data)
{
  PyObject * message = plan.cls->tp_alloc(plan.cls, 0);
  if (!message) {
    return nullptr;
  }
  for (const FieldPlan & field : plan.fields) {
    PyObject * value = field_to_python(reading, field, static_cast<const char *>(data) +
        field.member->offset_);
    if (!value) {
      Py_DECREF(message);
      return nullptr;
    }
    Py_XSETREF(*slot_of(message, field), value);
  }
  return message;
}

namespace
{

// ---------------------------------------------------------------------------------------
// From the slots of a generated class's objects straight into a fresh C structure
//
// Only values of exactly the types the fields store are taken: no Python code runs, so nothing
// can change the objects meanwhile. Anything else (another class, a value the converter would
// refuse) returns false with no error set, and the message goes through its converter instead,
// which gives its own result and errors. An unset slot holds the field's default, which the
// fresh structure holds already.

// A str as UTF-8 straight from its own buffer (ASCII text holds it already); a NUL character
// is left to the converter, which refuses it.
bool text_from_python(PyObject * value, void * element)
{
  Py_ssize_t length = 0;
  const char * text = PyUnicode_AsUTF8AndSize(value, &length);
  return text && !std::memchr(text, '\0', static_cast<size_t>(length)) &&
         rosidl_runtime_c__String__assignn(static_cast<rosidl_runtime_c__String *>(element),
           text, static_cast<size_t>(length));
}

bool element_from_python(const FieldPlan & field, PyObject * value, void * element)
{
  if (field.rule == PL_VALUE_MESSAGE) {
    return Py_TYPE(value) == field.nested->cls && from_python(*field.nested, value, element);
  }
  if (field.rule == PL_VALUE_NONE || !stored_exactly(field.kind, value)) {
    return false;
  }
  switch (field.rule) {
    case PL_VALUE_TEXT: return text_from_python(value, element);
    case PL_VALUE_WIDE_TEXT: return pl_from_py_U16String(value, element, field.member->name_);
    default: return pl_from_py_value(field.kind, value, element);
  }
}

// Copies the numbers of a one-dimensional numpy array or array.array (by exact type) of the
// member's element type into `elements`, which must hold `count`; a sequence is resized first.
bool numbers_from_python(const FieldPlan & field, PyObject * value, void * data, bool fixed)
{
  Py_buffer view;
  size_t count = 0;
  if (!open_numbers(field, value, fixed, view, count)) {
    return false;
  }
  void * elements = data;
  bool ok = true;
  if (!fixed) {
    ok = field.member->resize_function(data, count);
    elements = static_cast<rosidl_runtime_c__octet__Sequence *>(data)->data;
  }
  if (ok && view.len > 0) {
    std::memcpy(elements, view.buf, static_cast<size_t>(view.len));
  }
  PyBuffer_Release(&view);
  return ok;
}

bool field_from_python(const FieldPlan & field, PyObject * value, void * data)
{
  const Member & member = *field.member;
  if (!member.is_array_) {
    return element_from_python(field, value, data);
  }
  const bool fixed = is_fixed(member);
  if (pl_is_number(field.kind)) {
    return numbers_from_python(field, value, data, fixed);
  }
  if (!PyList_CheckExact(value)) {
    return false;
  }
  const size_t count = static_cast<size_t>(PyList_GET_SIZE(value));
  void * elements = data;
  if (!count_fits(member, count)) {
    return false;
  }
  if (!fixed) {
    if (!member.resize_function(data, count)) {
      return false;
    }
    elements = static_cast<rosidl_runtime_c__octet__Sequence *>(data)->data;
  }
  const size_t size = element_size(field);
  for (size_t i = 0; i < count; ++i) {
    if (!element_from_python(field, PyList_GET_ITEM(value, static_cast<Py_ssize_t>(i)),
      static_cast<char *>(elements) + i * size))
    {
      return false;
    }
  }
  return true;
}

}  // namespace

bool from_python(const Plan & plan, PyObject * message, void * data)
{
  for (const FieldPlan & field : plan.fields) {
    PyObject * value = *slot_of(message, field);
    if (value && !field_from_python(field, value, static_cast<char *>(data) +
      field.member->offset_))
    {
      PyErr_Clear();  // the converter gives the error, if there is one
      return false;
    }
  }
  return true;
}

}  // namespace rosidl_cdr
