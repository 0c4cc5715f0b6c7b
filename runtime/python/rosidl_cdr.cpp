// rosidl_cdr: CDR serialization of Python message objects, the way a ROS 2 Python client
// library does it: the class's capsules give the C structure and the converters, its C type
// support handle leads (by identifier, through rosidl_typesupport_c) to the C-side CDR type
// support, whose callbacks write and read the structure with Fast-CDR.
//
//   serialize_message(message) -> bytes       the 4-octet encapsulation header, then the body
//   deserialize_message(data, message_type)   a new message object of that type
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "fastcdr/Cdr.h"
#include "fastcdr/FastBuffer.h"
#include "rosidl_runtime_c/message_type_support_struct.h"
#include "rosidl_typesupport_fastrtps_cpp/message_type_support.h"

namespace {

using FromPy = bool (*)(PyObject *, void *);
using ToPy = PyObject * (*)(void *);
using Create = void * (*)();
using Destroy = void (*)(void *);

constexpr const char * kIdentifier = "rosidl_typesupport_fastrtps_c";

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

  bool load(PyObject * message_type)
  {
    if (!PyType_Check(message_type)) {
      PyErr_SetString(PyExc_TypeError, "expected a message class");
      return false;
    }
    PyObject * metaclass = reinterpret_cast<PyObject *>(Py_TYPE(message_type));
    PyObject * support = PyObject_GetAttrString(metaclass, "_TYPE_SUPPORT");
    if (!support) {
      PyErr_Clear();
      PyErr_Format(PyExc_TypeError, "%R is not a message class", message_type);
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
    auto handle = to_py ? static_cast<const rosidl_message_type_support_t *>(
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

PyObject * serialize_message(PyObject *, PyObject * message)
{
  TypeFunctions type;
  if (!type.load(reinterpret_cast<PyObject *>(Py_TYPE(message)))) {
    return nullptr;
  }
  Structure structure(type);
  if (!structure.get()) {
    return PyErr_NoMemory();
  }
  if (!type.from_py(message, structure.get())) {
    return nullptr;
  }
  try {
    // Zero-filled: the octets Fast-CDR skips for alignment are ours and must not carry
    // whatever the heap held.
    std::vector<char> octets(4 + type.callbacks->get_serialized_size(structure.get()), 0);
    eprosima::fastcdr::FastBuffer buffer(octets.data(), octets.size());
    eprosima::fastcdr::Cdr cdr(buffer, eprosima::fastcdr::Cdr::DEFAULT_ENDIAN,
      eprosima::fastcdr::Cdr::DDS_CDR);
    cdr.serialize_encapsulation();
    type.callbacks->cdr_serialize(structure.get(), cdr);
    return PyBytes_FromStringAndSize(octets.data(),
             static_cast<Py_ssize_t>(cdr.getSerializedDataLength()));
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
