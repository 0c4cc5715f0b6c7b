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
#include "rosidl_cdr.hpp"

#include <cstring>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "cdr_wire/wire_rules.h"
#include "fastcdr/Cdr.h"
#include "fastcdr/FastBuffer.h"
#include "rosidl_typesupport_fastrtps_cpp/message_type_support.h"

namespace
{

using namespace rosidl_cdr;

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
    if (PyObject * octets = write_octets(*plan, message)) {
      return octets;
    }
    if (PyErr_Occurred()) {
      return nullptr;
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
  if (plan && kLittleEndianHost &&
    cdr_wire_has_little_endian_header(octets.data(), octets.size()))
  {
    CollectorPause pause;
    Reading reading;
    if (PyObject * message = read_octets(reading, *plan, octets.data(), octets.size())) {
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
