// What the generated Python converters share: one function per primitive and direction, and
// the array and sequence plumbing. Every function reports failure by result (false or NULL)
// with the Python error set, and releases every reference it obtained.
//
// The primitive functions take the C element as an untyped pointer so that the array paths
// can call them through one pointer type, like the converters of message types. They are made
// from the rows of field_kinds.h: pl_to_py_<kind> and pl_from_py_<kind> apply the kind's value
// rule (pl_to_py_value, pl_from_py_value); the text kinds have their own below.
#ifndef PELORIN_IDL_SUPPORT__PYTHON_CONVERT_H_
#define PELORIN_IDL_SUPPORT__PYTHON_CONVERT_H_

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <stdbool.h>
#include <stdint.h>
#include <string.h>

#include "field_kinds/field_kinds.h"
#include "rosidl_runtime_c/string.h"
#include "rosidl_runtime_c/string_functions.h"
#include "rosidl_runtime_c/u16string.h"
#include "rosidl_runtime_c/u16string_functions.h"

typedef bool (*pl_from_py_fn)(PyObject * value, void * element);
typedef PyObject * (*pl_to_py_fn)(void * element);

// ---------------------------------------------------------------------------------------
// From Python

// Class lookup of every converter: the object must have a class with a name and a module.
// Both are asked for, also when the name is missing; the first failure's error stays set.
static inline bool pl_has_message_class(PyObject * object)
{
  PyObject * cls = PyObject_GetAttrString(object, "__class__");
  if (!cls) {
    return false;
  }
  PyObject * name = PyObject_GetAttrString(cls, "__name__");
  PyObject * type = NULL, * value = NULL, * traceback = NULL;
  if (!name) {
    PyErr_Fetch(&type, &value, &traceback);
  }
  PyObject * module = PyObject_GetAttrString(cls, "__module__");
  if (!name) {
    if (!module) {
      PyErr_Clear();
    }
    PyErr_Restore(type, value, traceback);
  }
  Py_XDECREF(name);
  Py_XDECREF(module);
  Py_DECREF(cls);
  return name != NULL && module != NULL;
}

static inline bool pl_no_python_value(const pl_field_kind * kind)
{
  PyErr_Format(PyExc_TypeError, "a %s member has no Python value", kind->name);
  return false;
}

// An integer kind's read rule (see below).
PL_KIND_INLINE bool pl_from_py_integer(const pl_field_kind * kind, PyObject * value, void * element)
{
  uint64_t v;
  if (kind->size < 8) {
    const long read = PyLong_AsLong(value);
    if (read == -1 && PyErr_Occurred()) {
      return false;
    }
    v = (uint64_t)read;
  } else if (kind->value == PL_VALUE_SIGNED) {
    const long long read = PyLong_AsLongLong(value);
    if (read == -1 && PyErr_Occurred()) {
      return false;
    }
    v = (uint64_t)read;
  } else {
    v = PyLong_AsUnsignedLongLongMask(value);
    if (v == (uint64_t)-1 && PyErr_Occurred()) {
      return false;
    }
  }
  pl_store_integer(kind, v, element);
  return true;
}

// One value into its C element by the kind's value rule:
// - bool: true exactly for the True object, never by truth value;
// - octet: bytes of length 1;
// - integers as PyLong_AsLong reads them (PyLong_AsLongLong for int64, and every uint64 taken
//   modulo 2**64), keeping the low bits (two's complement) in narrower elements;
// - float32 and float64 as PyFloat_AsDouble reads them: floats, ints and objects with
//   __float__; anything else is a TypeError.
// Text is not a value of one element here: see pl_from_py_String and pl_from_py_U16String.
PL_KIND_INLINE bool pl_from_py_value(const pl_field_kind * kind, PyObject * value, void * element)
{
  if (!kind->python) {
    return pl_no_python_value(kind);
  }
  switch (kind->value) {
    case PL_VALUE_BOOLEAN:
      *(bool *)element = value == Py_True;
      return true;
    case PL_VALUE_OCTET:
      if (!PyBytes_Check(value) || PyBytes_GET_SIZE(value) != 1) {
        PyErr_SetString(PyExc_TypeError, "expected bytes of length 1");
        return false;
      }
      *(uint8_t *)element = (uint8_t)PyBytes_AS_STRING(value)[0];
      return true;
    case PL_VALUE_SIGNED:
    case PL_VALUE_UNSIGNED:
      return pl_from_py_integer(kind, value, element);
    case PL_VALUE_REAL: {
        const double v = PyFloat_AsDouble(value);
        if (v == -1.0 && PyErr_Occurred()) {
          return false;
        }
        pl_store_real(kind, v, element);
        return true;
      }
    default:
      return pl_no_python_value(kind);
  }
}

#define PL_FROM_PY_KIND(name, id, ...)                                   \
  static inline bool pl_from_py_##name(PyObject * value, void * element) \
  {                                                                      \
    return pl_from_py_value(&pl_field_kinds[id], value, element);        \
  }
#define PL_TEXT_KIND(...)
PL_FIELD_KINDS(PL_FROM_PY_KIND, PL_TEXT_KIND)
#undef PL_FROM_PY_KIND

// A str as UTF-8. A NUL character would silently cut the text, so it is refused.
static inline bool pl_from_py_String(PyObject * value, void * element, const char * field)
{
  PyObject * bytes = PyUnicode_AsUTF8String(value);
  if (!bytes) {
    return false;
  }
  const char * text = PyBytes_AS_STRING(bytes);
  bool ok = false;
  if (memchr(text, '\0', (size_t)PyBytes_GET_SIZE(bytes))) {
    PyErr_Format(PyExc_ValueError, "embedded null character in '%s'", field);
  } else if (!rosidl_runtime_c__String__assign((rosidl_runtime_c__String *)element, text)) {
    PyErr_NoMemory();
  } else {
    ok = true;
  }
  Py_DECREF(bytes);
  return ok;
}

// A str as UTF-16 (native order, no byte-order mark), NUL refused as for strings.
static inline bool pl_from_py_U16String(PyObject * value, void * element, const char * field)
{
  PyObject * bytes = PyUnicode_AsEncodedString(value, "utf-16-le", "strict");
  if (!bytes) {
    return false;
  }
  const size_t units = (size_t)PyBytes_GET_SIZE(bytes) / 2;
  const char * data = PyBytes_AS_STRING(bytes);
  bool ok = true;
  for (size_t i = 0; i < units && ok; ++i) {
    ok = data[2 * i] != 0 || data[2 * i + 1] != 0;
  }
  if (!ok) {
    PyErr_Format(PyExc_ValueError, "embedded null character in '%s'", field);
  } else if (!rosidl_runtime_c__U16String__assignn(
      (rosidl_runtime_c__U16String *)element, (const uint16_t *)data, units))
  {
    PyErr_NoMemory();
    ok = false;
  }
  Py_DECREF(bytes);
  return ok;
}

// The elements of an array or sequence attribute: a buffer of numbers laid out exactly as the
// C elements (array.array, numpy arrays) is copied in one go; anything else is read item by
// item through its fast sequence. The items of a list are read from a tuple taken when the
// list is opened: converting an item may run Python code (a property getter, or another thread
// meanwhile) that changes the list, and the tuple keeps every item it held alive and in place.
typedef struct pl_elements
{
  PyObject * fast;    // a tuple or a list of our own, or NULL when `view` is used
  Py_buffer view;
  bool has_view;
  Py_ssize_t count;
} pl_elements;

// Whether a buffer format describes elements of this kind ('i' signed, 'u' unsigned, 'f'
// floating) and size in native order.
static inline bool pl_format_matches(const char * format, char kind, Py_ssize_t itemsize,
  Py_ssize_t wanted)
{
  if (!format || itemsize != wanted) {
    return false;
  }
  if (*format == '@' || *format == '=' || *format == '<') {
    ++format;
  }
  if (format[0] == '\0' || format[1] != '\0') {
    return false;
  }
  switch (*format) {
    case 'b': case 'h': case 'i': case 'l': case 'q': return kind == 'i';
    case 'B': case 'H': case 'I': case 'L': case 'Q': return kind == 'u';
    case 'f': case 'd': return kind == 'f';
    default: return false;
  }
}

// Opens `value` for reading. `number_kind` is 'i', 'u' or 'f' for numbers of `itemsize`
// octets (a matching buffer is then used), 0 for other elements. `not_a_sequence` is the
// TypeError text for a value that is not iterable.
static inline bool pl_elements_open(pl_elements * in, PyObject * value, char number_kind,
  Py_ssize_t itemsize, const char * not_a_sequence)
{
  in->fast = NULL;
  in->has_view = false;
  in->count = 0;
  if (number_kind && PyObject_CheckBuffer(value) && !PyBytes_Check(value)) {
    if (PyObject_GetBuffer(value, &in->view, PyBUF_C_CONTIGUOUS | PyBUF_FORMAT) == 0) {
      if (in->view.ndim == 1 &&
        pl_format_matches(in->view.format, number_kind, in->view.itemsize, itemsize))
      {
        in->has_view = true;
        in->count = in->view.len / itemsize;
        return true;
      }
      PyBuffer_Release(&in->view);
    } else {
      PyErr_Clear();  // not contiguous: read it item by item
    }
  }
  in->fast = PySequence_Fast(value, not_a_sequence);
  if (!in->fast) {
    return false;
  }
  in->count = PySequence_Size(value);
  if (in->count < 0) {
    return false;
  }
  if (in->fast == value && PyList_Check(value)) {  // the caller's list, not a copy of our own
    PyObject * snapshot = PyList_AsTuple(value);
    Py_SETREF(in->fast, snapshot);
    if (!snapshot) {
      return false;
    }
  }
  // A sequence that reports more items than its iteration gave must not be read beyond them.
  if (PySequence_Fast_GET_SIZE(in->fast) < in->count) {
    PyErr_Format(PyExc_ValueError, "%s: %zd items reported, %zd found", not_a_sequence,
      in->count, PySequence_Fast_GET_SIZE(in->fast));
    return false;
  }
  return true;
}

static inline PyObject * pl_elements_item(const pl_elements * in, Py_ssize_t i)
{
  return PySequence_Fast_ITEMS(in->fast)[i];
}

// Copies or converts `in->count` numbers into `data`, elements of `size` octets.
static inline bool pl_elements_read_numbers(const pl_elements * in, void * data, size_t size,
  pl_from_py_fn convert)
{
  if (in->has_view) {
    if (in->view.len > 0) {
      memcpy(data, in->view.buf, (size_t)in->view.len);
    }
    return true;
  }
  for (Py_ssize_t i = 0; i < in->count; ++i) {
    if (!convert(pl_elements_item(in, i), (char *)data + (size_t)i * size)) {
      return false;
    }
  }
  return true;
}

static inline void pl_elements_close(pl_elements * in)
{
  if (in->has_view) {
    PyBuffer_Release(&in->view);
  }
  Py_XDECREF(in->fast);
}

// A fixed-size array attribute must hold exactly its size.
static inline bool pl_elements_expect(const pl_elements * in, Py_ssize_t size, const char * field)
{
  if (in->count != size) {
    PyErr_Format(PyExc_ValueError, "'%s' must hold exactly %zd elements, not %zd", field, size,
      in->count);
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------
// To Python

// Text up to the first NUL, invalid UTF-8 replaced by U+FFFD. A string that holds no text (a
// finalised structure) is refused rather than read.
static inline PyObject * pl_to_py_String(void * element)
{
  const rosidl_runtime_c__String * s = (const rosidl_runtime_c__String *)element;
  if (!s->data) {
    PyErr_SetString(PyExc_ValueError, "string member holds no text");
    return NULL;
  }
  return PyUnicode_DecodeUTF8(s->data, (Py_ssize_t)strlen(s->data), "replace");
}

static inline PyObject * pl_to_py_U16String(void * element)
{
  const rosidl_runtime_c__U16String * s = (const rosidl_runtime_c__U16String *)element;
  if (!s->data) {
    PyErr_SetString(PyExc_ValueError, "string member holds no text");
    return NULL;
  }
  size_t units = 0;
  while (units < s->size && s->data[units] != 0) {
    ++units;
  }
  int byteorder = 0;  // native
  return PyUnicode_DecodeUTF16((const char *)s->data, (Py_ssize_t)(units * 2), "replace",
           &byteorder);
}

// One element as a Python value, by the kind's value rule: text as above, integers as int,
// float32 and float64 as float, bool, and an octet as bytes of length 1.
PL_KIND_INLINE PyObject * pl_to_py_value(const pl_field_kind * kind, void * element)
{
  if (!kind->python) {
    pl_no_python_value(kind);
    return NULL;
  }
  switch (kind->value) {
    case PL_VALUE_BOOLEAN: return PyBool_FromLong(*(bool *)element);
    case PL_VALUE_OCTET: return PyBytes_FromStringAndSize((const char *)element, 1);
    case PL_VALUE_SIGNED: return PyLong_FromLongLong(pl_load_signed(kind, element));
    case PL_VALUE_UNSIGNED: return PyLong_FromUnsignedLongLong(pl_load_unsigned(kind, element));
    case PL_VALUE_REAL: return PyFloat_FromDouble(pl_load_real(kind, element));
    case PL_VALUE_TEXT: return pl_to_py_String(element);
    case PL_VALUE_WIDE_TEXT: return pl_to_py_U16String(element);
    default:
      pl_no_python_value(kind);
      return NULL;
  }
}

#define PL_TO_PY_KIND(name, id, ...)                         \
  static inline PyObject * pl_to_py_##name(void * element) \
  {                                                          \
    return pl_to_py_value(&pl_field_kinds[id], element);     \
  }
PL_FIELD_KINDS(PL_TO_PY_KIND, PL_TEXT_KIND)
#undef PL_TO_PY_KIND
#undef PL_TEXT_KIND

// A new list of `count` elements of `size` octets, each made by `convert`.
static inline PyObject * pl_list_to_py(void * data, size_t count, size_t size, pl_to_py_fn convert)
{
  PyObject * list = PyList_New((Py_ssize_t)count);
  if (!list) {
    return NULL;
  }
  for (size_t i = 0; i < count; ++i) {
    PyObject * item = convert((char *)data + i * size);
    if (!item) {
      Py_DECREF(list);
      return NULL;
    }
    PyList_SET_ITEM(list, (Py_ssize_t)i, item);
  }
  return list;
}

// A sequence of numbers as array.array(typecode, octets).
static inline PyObject * pl_array_to_py(const char * typecode, const void * data, size_t octets)
{
  PyObject * module = PyImport_ImportModule("array");
  if (!module) {
    return NULL;
  }
  PyObject * result = PyObject_CallMethod(module, "array", "sy#", typecode,
      (const char *)(octets ? data : ""), (Py_ssize_t)octets);
  Py_DECREF(module);
  return result;
}

// A fixed-size array of numbers as a writable numpy array of `dtype`.
static inline PyObject * pl_ndarray_to_py(const char * dtype, const void * data, size_t octets)
{
  PyObject * module = PyImport_ImportModule("numpy");
  if (!module) {
    return NULL;
  }
  PyObject * view = PyObject_CallMethod(module, "frombuffer", "y#s", (const char *)data,
      (Py_ssize_t)octets, dtype);
  Py_DECREF(module);
  if (!view) {
    return NULL;
  }
  PyObject * result = PyObject_CallMethod(view, "copy", NULL);
  Py_DECREF(view);
  return result;
}

// The message object a to_py converter fills: a new instance of `class_name` from `module_name`.
static inline PyObject * pl_new_message(const char * module_name, const char * class_name)
{
  PyObject * module = PyImport_ImportModule(module_name);
  if (!module) {
    return NULL;
  }
  PyObject * cls = PyObject_GetAttrString(module, class_name);
  Py_DECREF(module);
  if (!cls) {
    return NULL;
  }
  PyObject * message = PyObject_CallObject(cls, NULL);
  Py_DECREF(cls);
  return message;
}

// Sets attribute `name` of `message` to `value` and releases `value`; a NULL value (its
// creation failed) or a refused assignment returns false.
static inline bool pl_set_member(PyObject * message, const char * name, PyObject * value)
{
  if (!value) {
    return false;
  }
  const int result = PyObject_SetAttrString(message, name, value);
  Py_DECREF(value);
  return result == 0;
}

// ---------------------------------------------------------------------------------------
// Extension module

// Adds a capsule of `pointer` (no name, no destructor) to `module` as attribute `name`.
static inline int8_t pl_add_capsule(PyObject * module, const char * name, void * pointer)
{
  PyObject * capsule = PyCapsule_New(pointer, NULL, NULL);
  if (!capsule) {
    return -1;
  }
  if (PyModule_AddObject(module, name, capsule) != 0) {
    Py_DECREF(capsule);
    return -1;
  }
  return 0;
}

#endif  // PELORIN_IDL_SUPPORT__PYTHON_CONVERT_H_
