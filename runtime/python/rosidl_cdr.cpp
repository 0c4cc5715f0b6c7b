// rosidl_cdr: CDR serialization of Python message objects, the way a ROS 2 Python client
// library does it: the class's capsules give the C structure and the converters, its C type
// support handle leads (by identifier, through rosidl_typesupport_c) to the C-side CDR type
// support, whose callbacks write and read the structure with Fast-CDR.
//
//   serialize_message(message) -> bytes       the 4-octet encapsulation header, then the body
//   deserialize_message(data, message_type)   a new message object of that type
//
// Reading takes a shorter way to Python than the type's convert_to_py: for a generated class
// (one with pelorin_idl_support field descriptors) the octets are read with its C
// introspection tables, or when that way gives up the C structure the type support read is
// walked, and each value is stored straight into its slot of a new object of the class, which
// is what the converter's construction and assignments leave
// (same classes, values and value types; a text equal to the one read just before is given as
// the same str). Any other class goes through the converter.
//
// Writing takes the same shortcut the other way: a generated class's object is written as CDR
// straight from its slots; what that way does not take goes into a C structure (from the slots,
// or through the converter) and out through the C-side type support.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstring>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "fastcdr/Cdr.h"
#include "fastcdr/FastBuffer.h"
#include "field_kinds/field_kinds.h"
#include "pelorin_idl_support/python_convert.h"
#include "rosidl_runtime_c/message_type_support_struct.h"
#include "rosidl_runtime_c/primitives_sequence.h"
#include "rosidl_typesupport_fastrtps_cpp/message_type_support.h"
#include "rosidl_typesupport_introspection_c/field_types.h"
#include "rosidl_typesupport_introspection_c/message_introspection.h"

namespace {

using FromPy = bool (*)(PyObject *, void *);
using ToPy = PyObject * (*)(void *);
using Create = void * (*)();
using Destroy = void (*)(void *);

constexpr const char * kIdentifier = "rosidl_typesupport_fastrtps_c";

// The short ways to and from CDR write and read the octets of this host's byte order only.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr bool kLittleEndianHost = true;
#else
constexpr bool kLittleEndianHost = false;
#endif

// One capsule attribute of the type's metaclass, as a pointer; NULL with an error set.
void * capsule(PyObject * metaclass, const char * name)
{
  PyObject * object = PyObject_GetAttrString(metaclass, name);
  if (!object) {
    return nullptr;
  }
  void * pointer = PyCapsule_CheckExact(object) ? PyCapsule_GetPointer(object, nullptr) : nullptr;
  if (!pointer && !PyErr_Occurred()) {
    PyErr_Format(PyExc_TypeError, "%s is not a capsule", name);
  }
  Py_DECREF(object);
  return pointer;
}

// What serialization needs of a message class, its type support imported on first use.
struct TypeFunctions
{
  Create create = nullptr;
  Destroy destroy = nullptr;
  FromPy from_py = nullptr;
  ToPy to_py = nullptr;
  const message_type_support_callbacks_t * callbacks = nullptr;

  const rosidl_message_type_support_t * handle = nullptr;

  bool load(PyObject * message_type)
  {
    if (!PyType_Check(message_type)) {
      PyErr_Format(PyExc_TypeError, "expected a message class, not %R", message_type);
      return false;
    }
    PyObject * metaclass = reinterpret_cast<PyObject *>(Py_TYPE(message_type));
    // A message class's metaclass has the message capsules; a service or action class's has
    // only its own type support.
    PyObject * support = PyObject_HasAttrString(metaclass, "_CREATE_ROS_MESSAGE") ?
      PyObject_GetAttrString(metaclass, "_TYPE_SUPPORT") : nullptr;
    if (!support) {
      PyErr_Clear();
      PyErr_Format(PyExc_TypeError, "expected a message class, not %R", message_type);
      return false;
    }
    const bool imported = support != Py_None;
    Py_DECREF(support);
    if (!imported) {
      PyObject * result = PyObject_CallMethod(metaclass, "__import_type_support__", nullptr);
      if (!result) {
        return false;
      }
      Py_DECREF(result);
    }
    create = reinterpret_cast<Create>(capsule(metaclass, "_CREATE_ROS_MESSAGE"));
    destroy = create ? reinterpret_cast<Destroy>(capsule(metaclass, "_DESTROY_ROS_MESSAGE")) : nullptr;
    from_py = destroy ? reinterpret_cast<FromPy>(capsule(metaclass, "_CONVERT_FROM_PY")) : nullptr;
    to_py = from_py ? reinterpret_cast<ToPy>(capsule(metaclass, "_CONVERT_TO_PY")) : nullptr;
    handle = to_py ? static_cast<const rosidl_message_type_support_t *>(
      capsule(metaclass, "_TYPE_SUPPORT")) : nullptr;
    if (!handle) {
      return false;
    }
    const rosidl_message_type_support_t * cdr = handle->func(handle, kIdentifier);
    if (!cdr || !cdr->data) {
      PyErr_Format(PyExc_RuntimeError, "no %s type support for %R", kIdentifier, message_type);
      return false;
    }
    callbacks = static_cast<const message_type_support_callbacks_t *>(cdr->data);
    return true;
  }
};

// A C structure from the type's create function, destroyed on every path.
class Structure
{
public:
  explicit Structure(const TypeFunctions & type)
  : type_(type), pointer_(type.create()) {}
  ~Structure() {if (pointer_) {type_.destroy(pointer_);}}
  Structure(const Structure &) = delete;
  Structure & operator=(const Structure &) = delete;
  void * get() const {return pointer_;}

private:
  const TypeFunctions & type_;
  void * pointer_;
};

// The cyclic garbage collector, paused for as long as an object exists and enabled again
// only if it was enabled before. Every object a reading makes is new and reachable from the
// message being made, so a collection meanwhile could free none of them; with tens of
// thousands of objects, the collections their allocations would start cost more than making
// them.
class CollectorPause
{
public:
  CollectorPause()
  : was_enabled_(PyGC_Disable()) {}
  ~CollectorPause()
  {
    if (was_enabled_) {
      PyGC_Enable();
    }
  }
  CollectorPause(const CollectorPause &) = delete;
  CollectorPause & operator=(const CollectorPause &) = delete;

private:
  const int was_enabled_;
};

// ---------------------------------------------------------------------------------------
// From the C structure straight to the slots of a generated class

using Members = rosidl_typesupport_introspection_c__MessageMembers;
using Member = rosidl_typesupport_introspection_c__MessageMember;

// An array member of a fixed size (not a sequence, bounded or not).
bool is_fixed(const Member & member)
{
  return member.array_size_ > 0 && !member.is_upper_bound_;
}

// Whether an array or sequence member may hold `count` elements.
bool count_fits(const Member & member, size_t count)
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


struct Plan
{
  PyTypeObject * cls;  // kept alive by the cache
  const Members * members;
  std::vector<FieldPlan> fields;
  mutable size_t octets = 0;  // the size of the last message written, to reserve as much
};

// The octets of one C element of the field.
size_t element_size(const FieldPlan & field)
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

// Plans by class, made on first use and kept for the process (as the classes are). A class the
// fast way cannot serve is kept as nullptr.
std::unordered_map<PyObject *, std::unique_ptr<Plan>> plans;

const Members * introspection(const rosidl_message_type_support_t * handle)
{
  const rosidl_message_type_support_t * found =
    handle ? handle->func(handle, "rosidl_typesupport_introspection_c") : nullptr;
  return found ? static_cast<const Members *>(found->data) : nullptr;
}

std::unique_ptr<Plan> make_plan(PyObject * cls, const Members * members);

// The plan of `cls` over `members`, or nullptr (no error) when the class is not a generated one
// whose fields match the members one to one.
const Plan * plan_for(PyObject * cls, const Members * members)
{
  auto found = plans.find(cls);
  if (found != plans.end()) {
    return found->second && found->second->members == members ? found->second.get() : nullptr;
  }
  std::unique_ptr<Plan> plan = make_plan(cls, members);
  if (PyErr_Occurred()) {
    return nullptr;
  }
  Py_INCREF(cls);
  return (plans[cls] = std::move(plan)).get();
}

std::unique_ptr<Plan> make_plan(PyObject * cls, const Members * members)
{
  if (!members || !PyType_Check(cls)) {
    return nullptr;
  }
  PyObject * fields = PyDict_GetItemString(reinterpret_cast<PyTypeObject *>(cls)->tp_dict,
      "__pelorin_fields__");
  if (!fields || !PyTuple_Check(fields)) {
    return nullptr;
  }
  const Py_ssize_t count = PyTuple_GET_SIZE(fields);
  const bool placeholder = count == 0 && members->member_count_ == 1 &&
    std::strcmp(members->members_[0].name_, "structure_needs_at_least_one_member") == 0;
  if (!placeholder && static_cast<size_t>(count) != members->member_count_) {
    return nullptr;
  }
  auto plan = std::make_unique<Plan>();
  plan->cls = reinterpret_cast<PyTypeObject *>(cls);
  plan->members = members;
  for (Py_ssize_t i = 0; i < count; ++i) {
    PyObject * field = PyTuple_GET_ITEM(fields, i);
    const Member & member = members->members_[i];
    PyObject * name = PyObject_GetAttrString(field, "name");
    PyObject * offset = name ? PyObject_GetAttrString(field, "offset") : nullptr;
    PyObject * nested_cls = offset ? PyObject_GetAttrString(field, "cls") : nullptr;
    PyObject * default_value = nested_cls ? PyObject_GetAttrString(field, "default") : nullptr;
    const char * text = name && PyUnicode_Check(name) ? PyUnicode_AsUTF8(name) : nullptr;
    const Py_ssize_t slot = offset ? PyLong_AsSsize_t(offset) : -1;
    bool matches = text && std::strcmp(text, member.name_) == 0 && slot > 0;
    const Plan * nested = nullptr;
    if (matches && member.type_id_ == PL_MESSAGE_TYPE_ID) {
      nested = nested_cls && nested_cls != Py_None ?
        plan_for(nested_cls, introspection(member.members_)) : nullptr;
      matches = nested != nullptr;
    }
    Py_XDECREF(name);
    Py_XDECREF(offset);
    Py_XDECREF(nested_cls);
    if (PyErr_Occurred() || !matches) {
      Py_XDECREF(default_value);
      return nullptr;
    }
    if (default_value == Py_None) {
      Py_CLEAR(default_value);
    }
    const pl_field_kind * kind = pl_field_kind_of(member.type_id_);
    const pl_value_rule rule = nested ? PL_VALUE_MESSAGE :
      kind && kind->python ? kind->value : PL_VALUE_NONE;
    plan->fields.push_back({&member, slot, nested, default_value, kind, rule});
  }
  return plan;
}

const Plan * plan_of(PyObject * cls, const rosidl_message_type_support_t * handle)
{
  return plan_for(cls, introspection(handle));
}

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

PyObject * to_python(Reading & reading, const Plan & plan, const void * data);

// A string member as pl_to_py_String makes it.
// `length` octets of UTF-8 text (invalid ones replaced by U+FFFD) as a str.
PyObject * text_to_python(Reading & reading, const char * chars, size_t length)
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
    PyObject ** slot = reinterpret_cast<PyObject **>(reinterpret_cast<char *>(message) +
      field.slot);
    Py_XSETREF(*slot, value);
  }
  return message;
}

// ---------------------------------------------------------------------------------------
// From CDR octets straight to the slots of a generated class
//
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
    const size_t misaligned = (at_ - 4) % alignment;
    const size_t at = misaligned ? at_ + alignment - misaligned : at_;
    if (at > size_ || size_ - at < size) {
      return nullptr;
    }
    at_ = at + size;
    return data_ + at;
  }

  bool count(uint32_t & count)
  {
    const char * octets = take(4, 4);
    if (octets) {
      std::memcpy(&count, octets, 4);
    }
    return octets != nullptr;
  }

  size_t left() const {return size_ - at_;}

private:
  const char * data_;
  size_t size_;
  size_t at_ = 4;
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
        const size_t size = length && chars[length - 1] == '\0' ? length - 1 : length;
        const size_t bound = field.member->string_upper_bound_;
        if (bound > 0 && size > bound) {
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
    PyObject ** slot = reinterpret_cast<PyObject **>(reinterpret_cast<char *>(message) +
      field.slot);
    Py_XSETREF(*slot, value);
  }
  return message;
}

// ---------------------------------------------------------------------------------------
// From the slots of a generated class's objects straight into a fresh C structure
//
// Only values of exactly the types the fields store are taken: no Python code runs, so nothing
// can change the objects meanwhile. Anything else (another class, a value the converter would
// refuse) returns false with no error set, and the message goes through its converter instead,
// which gives its own result and errors. An unset slot holds the field's default, which the
// fresh structure holds already.

bool from_python(const Plan & plan, PyObject * message, void * data);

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

// Whether `value` is of exactly the Python class that a field of the kind stores (bool is
// checked as bool, never as int).
bool stored_exactly(const pl_field_kind * kind, PyObject * value)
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
  const char * type_name = Py_TYPE(value)->tp_name;
  if (std::strcmp(type_name, fixed ? "numpy.ndarray" : "array.array") != 0) {
    return false;
  }
  const char kind = pl_number_format_kind(field.kind);
  const Py_ssize_t size = static_cast<Py_ssize_t>(field.kind->size);
  Py_buffer view;
  if (PyObject_GetBuffer(value, &view, PyBUF_C_CONTIGUOUS | PyBUF_FORMAT) != 0) {
    return false;
  }
  const Py_ssize_t count = view.itemsize ? view.len / view.itemsize : 0;
  const Member & member = *field.member;
  bool ok = view.ndim == 1 && pl_format_matches(view.format, kind, view.itemsize, size);
  void * elements = data;
  ok = ok && count_fits(member, static_cast<size_t>(count));
  if (ok && !fixed) {
    ok = member.resize_function(data, static_cast<size_t>(count));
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

bool from_python(const Plan & plan, PyObject * message, void * data)
{
  for (const FieldPlan & field : plan.fields) {
    PyObject * value = *reinterpret_cast<PyObject **>(reinterpret_cast<char *>(message) +
      field.slot);
    if (value && !field_from_python(field, value, static_cast<char *>(data) +
      field.member->offset_))
    {
      PyErr_Clear();  // the converter gives the error, if there is one
      return false;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------------------
// From the slots of a generated class's objects straight to CDR octets
//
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
    octets_.reserve(reserve > 4 ? reserve : 4096);
    octets_.assign({0, 1, 0, 0});  // CDR, little endian, no options
  }

  void align(size_t size)
  {
    const size_t misaligned = (octets_.size() - 4) % size;
    if (misaligned) {
      octets_.resize(octets_.size() + size - misaligned, 0);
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
    put(&value, 4, 4);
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
        const size_t bound = field.member->string_upper_bound_;
        if (!text || std::memchr(text, '\0', size) || (bound > 0 && size > bound) ||
          size >= UINT32_MAX)
        {
          PyErr_Clear();
          return false;
        }
        out.count(size + 1);
        out.put(text, size + 1, 1);  // the octets and the NUL that ends every str's buffer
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
  if (std::strcmp(Py_TYPE(value)->tp_name, fixed ? "numpy.ndarray" : "array.array") != 0) {
    return false;
  }
  const Member & member = *field.member;
  const char kind = pl_number_format_kind(field.kind);
  const size_t size = field.kind->size;
  Py_buffer view;
  if (PyObject_GetBuffer(value, &view, PyBUF_C_CONTIGUOUS | PyBUF_FORMAT) != 0) {
    PyErr_Clear();
    return false;
  }
  const size_t count = view.itemsize ? static_cast<size_t>(view.len / view.itemsize) : 0;
  bool ok = view.ndim == 1 &&
    pl_format_matches(view.format, kind, view.itemsize, static_cast<Py_ssize_t>(size)) &&
    count_fits(member, count);
  if (ok) {
    if (!fixed) {
      out.count(count);
    }
    if (count > 0) {
      out.put(view.buf, count * size, size);
    }
  }
  PyBuffer_Release(&view);
  return ok;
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
    PyObject * value = *reinterpret_cast<PyObject **>(reinterpret_cast<char *>(message) +
      field.slot);
    if (!value) {
      value = field.default_value;  // what the fresh structure holds
    }
    if (!value || !write_field(out, field, value)) {
      return false;
    }
  }
  return true;
}

PyObject * serialize_message(PyObject *, PyObject * message)
{
  if (PyType_Check(message)) {
    PyErr_Format(PyExc_TypeError, "expected a message object, not the class %R", message);
    return nullptr;
  }
  if (!PyObject_HasAttrString(reinterpret_cast<PyObject *>(Py_TYPE(Py_TYPE(message))),
    "_CREATE_ROS_MESSAGE"))
  {
    PyErr_Format(PyExc_TypeError, "expected a message object, not %R", message);
    return nullptr;
  }
  TypeFunctions type;
  if (!type.load(reinterpret_cast<PyObject *>(Py_TYPE(message)))) {
    return nullptr;
  }
  const Plan * plan = plan_of(reinterpret_cast<PyObject *>(Py_TYPE(message)), type.handle);
  if (!plan && PyErr_Occurred()) {
    return nullptr;
  }
  if (plan && kLittleEndianHost) {
    Writer out(plan->octets);
    if (write_message(out, *plan, message)) {
      plan->octets = out.octets().size();
      return PyBytes_FromStringAndSize(out.octets().data(),
               static_cast<Py_ssize_t>(out.octets().size()));
    }
  }
  auto structure = std::make_unique<Structure>(type);
  if (!structure->get()) {
    return PyErr_NoMemory();
  }
  if (!plan || !from_python(*plan, message, structure->get())) {
    structure = std::make_unique<Structure>(type);  // what the fast way stored is released
    if (!structure->get()) {
      return PyErr_NoMemory();
    }
    if (!type.from_py(message, structure->get())) {
      return nullptr;
    }
  }
  try {
    // Written straight into the bytes object, zero-filled first: the octets Fast-CDR skips
    // for alignment are ours and must not carry whatever the heap held.
    const size_t size = 4 + type.callbacks->get_serialized_size(structure->get());
    PyObject * octets = PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(size));
    if (!octets) {
      return nullptr;
    }
    std::memset(PyBytes_AS_STRING(octets), 0, size);
    size_t length = 0;
    try {
      eprosima::fastcdr::FastBuffer buffer(PyBytes_AS_STRING(octets), size);
      eprosima::fastcdr::Cdr cdr(buffer, eprosima::fastcdr::Cdr::DEFAULT_ENDIAN,
        eprosima::fastcdr::Cdr::DDS_CDR);
      cdr.serialize_encapsulation();
      type.callbacks->cdr_serialize(structure->get(), cdr);
      length = cdr.getSerializedDataLength();
    } catch (...) {
      Py_DECREF(octets);
      throw;
    }
    if (length != size && _PyBytes_Resize(&octets, static_cast<Py_ssize_t>(length)) < 0) {
      return nullptr;
    }
    return octets;
  } catch (const std::exception & e) {
    PyErr_Format(PyExc_RuntimeError, "cannot serialize %R: %s", Py_TYPE(message), e.what());
    return nullptr;
  }
}

PyObject * deserialize_message(PyObject *, PyObject * args)
{
  Py_buffer data;
  PyObject * message_type;
  if (!PyArg_ParseTuple(args, "y*O:deserialize_message", &data, &message_type)) {
    return nullptr;
  }
  // Fast-CDR reads from a writable buffer; the caller's bytes stay untouched.
  std::vector<char> octets(static_cast<const char *>(data.buf),
    static_cast<const char *>(data.buf) + data.len);
  PyBuffer_Release(&data);

  TypeFunctions type;
  if (!type.load(message_type)) {
    return nullptr;
  }
  const Plan * plan = plan_of(message_type, type.handle);
  if (!plan && PyErr_Occurred()) {
    return nullptr;
  }
  static const char kHeader[4] = {0, 1, 0, 0};
  if (plan && kLittleEndianHost && octets.size() >= 4 &&
    std::memcmp(octets.data(), kHeader, 4) == 0)
  {
    CollectorPause pause;
    Reading reading;
    Reader in(octets.data(), octets.size());
    if (PyObject * message = read_message(in, reading, *plan)) {
      return message;
    }
    PyErr_Clear();  // the structure's way gives the result or the error
  }
  Structure structure(type);
  if (!structure.get()) {
    return PyErr_NoMemory();
  }
  try {
    eprosima::fastcdr::FastBuffer buffer(octets.data(), octets.size());
    eprosima::fastcdr::Cdr cdr(buffer, eprosima::fastcdr::Cdr::DEFAULT_ENDIAN,
      eprosima::fastcdr::Cdr::DDS_CDR);
    cdr.read_encapsulation();
    if (!type.callbacks->cdr_deserialize(cdr, structure.get())) {
      throw std::runtime_error("the type support refused the data");
    }
  } catch (const std::exception & e) {
    PyErr_Format(PyExc_ValueError, "cannot deserialize %zu octets as %R: %s", octets.size(),
      message_type, e.what());
    return nullptr;
  }
  if (plan) {
    CollectorPause pause;
    Reading reading;
    return to_python(reading, *plan, structure.get());
  }
  return type.to_py(structure.get());
}

PyMethodDef methods[] = {
  {"serialize_message", serialize_message, METH_O,
    "serialize_message(message) -> bytes: the CDR encoding, with its encapsulation header"},
  {"deserialize_message", deserialize_message, METH_VARARGS,
    "deserialize_message(data, message_type): a new message read from CDR octets"},
  {nullptr, nullptr, 0, nullptr},
};

PyModuleDef module_def = {
  PyModuleDef_HEAD_INIT, "rosidl_cdr",
  "CDR serialization of message objects through their C type supports.", -1, methods,
  nullptr, nullptr, nullptr, nullptr,
};

}  // namespace

PyMODINIT_FUNC PyInit_rosidl_cdr()
{
  return PyModule_Create(&module_def);
}
