// pelorin_bag._bag: the bag library for Python, moving serialized octets only; the package's
// __init__.py turns them into message objects and back.
//
//   Writer(path)   .create_topic(name, type, qos="")  .write(topic, timestamp, data)
//                  .flush()  .close()  .has_topic(name)
//   Reader(path)   .topics() -> [(name, type, serialization_format, message_count)]
//                  .info() -> (starting_time, duration, message_count)
//                  .messages(topics, start, end) -> iterator of (topic, type, data, timestamp)
//   BagError       every failure of the library
//
// A reader's SQLite reads run without the interpreter lock, so that other Python threads run
// while a large bag is read. Each reader has a mutex that keeps its files to one thread at a
// time (its cursors share its SQLite connections); it is taken only after the interpreter lock
// is let go, so no thread holds one while it waits for the other.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "pelorin_bag/bag.hpp"
#include "pelorin_types/type_names.hpp"

namespace
{

// Created by PyInit__bag; guarded raises it for both BagError and pelorin_types::TypeError.
PyObject * bag_error = nullptr;

// Runs `body`, turning C++ exceptions into Python ones; returns body's result or nullptr.
template<typename Body>
PyObject * guarded(Body body)
{
  // BagError derives from std::runtime_error, so its handler must come before the std::exception
  // one. Every catch leaves a Python error set and falls through to return nullptr. `body` may
  // also return nullptr itself, with an error it set.
  try {
    return body();
  } catch (const pelorin_bag::BagError & error) {
    PyErr_SetString(bag_error, error.what());
  } catch (const pelorin_types::TypeError & error) {
    PyErr_SetString(bag_error, error.what());
  } catch (const std::bad_alloc &) {
    PyErr_NoMemory();
  } catch (const std::exception & error) {
    PyErr_SetString(PyExc_RuntimeError, error.what());
  }
  return nullptr;
}

// Runs `read` without the interpreter lock, holding `lock` through `held`, and takes the
// interpreter lock again before returning or throwing. `held` stays locked for the caller,
// which builds its result from what `read` pointed into before letting it go.
template<typename Read>
auto read_without_gil(std::unique_lock<std::mutex> & held, Read read)
{
  // The interpreter lock is given up before the mutex is taken, and it is taken back on both the
  // normal and the throwing path, so callers always resume holding it.
  PyThreadState * state = PyEval_SaveThread();
  held.lock();
  try {
    auto result = read();
    PyEval_RestoreThread(state);
    return result;
  } catch (...) {
    PyEval_RestoreThread(state);
    throw;
  }
}

// ---- Writer

struct WriterObject
{
  // `writer` starts null (PyType_GenericNew zero-fills the object) and is null again after
  // close().
  PyObject_HEAD
  pelorin_bag::Writer * writer;
};

int writer_init(WriterObject * self, PyObject * args, PyObject *)
{
  const char * path = nullptr;
  if (!PyArg_ParseTuple(args, "s", &path)) {
    return -1;
  }
  // Refuses a second __init__ on an open writer, so the writer already there is not replaced.
  if (self->writer != nullptr) {
    PyErr_SetString(bag_error, "the writer is open already");
    return -1;
  }
  PyObject * ok = guarded([&] {
        // When the constructor throws, for example on a folder that is not empty, `writer` stays
        // null and __init__ fails with BagError.
        self->writer = new pelorin_bag::Writer(path);
        Py_RETURN_NONE;
      });
  if (ok == nullptr) {
    return -1;
  }
  // The None returned by the lambda only signals success, so its reference is dropped here.
  Py_DECREF(ok);
  return 0;
}

void writer_dealloc(WriterObject * self)
{
  delete self->writer;  // closes; what was committed stays readable whatever happens
  PyTypeObject * type = Py_TYPE(self);
  // Types made by PyType_FromSpec are heap types whose instances hold a reference to them,
  // released after the object is freed.
  type->tp_free(reinterpret_cast<PyObject *>(self));
  Py_DECREF(type);
}

// Returns null with BagError set when the writer is closed, so callers can return nullptr at once.
pelorin_bag::Writer * open_writer(WriterObject * self)
{
  if (self->writer == nullptr) {
    PyErr_SetString(bag_error, "the writer is closed");
  }
  return self->writer;
}

PyObject * writer_create_topic(WriterObject * self, PyObject * args)
{
  const char * name = nullptr;
  const char * type = nullptr;
  const char * qos = "";
  if (!PyArg_ParseTuple(args, "ss|s", &name, &type, &qos) || open_writer(self) == nullptr) {
    return nullptr;
  }
  return guarded([&] {self->writer->create_topic(name, type, qos); Py_RETURN_NONE;});
}

PyObject * writer_has_topic(WriterObject * self, PyObject * args)
{
  const char * name = nullptr;
  if (!PyArg_ParseTuple(args, "s", &name) || open_writer(self) == nullptr) {
    return nullptr;
  }
  return PyBool_FromLong(self->writer->has_topic(name));
}

PyObject * writer_write(WriterObject * self, PyObject * args)
{
  const char * topic = nullptr;
  long long timestamp = 0;
  Py_buffer data;
  // "y*" takes any bytes-like object as a buffer without copying it. The buffer must be released
  // on every path after a successful parse, which is why the result is kept until
  // PyBuffer_Release.
  if (!PyArg_ParseTuple(args, "sLy*", &topic, &timestamp, &data)) {
    return nullptr;
  }
  PyObject * result = open_writer(self) == nullptr ? nullptr : guarded([&] {
        self->writer->write(topic, timestamp, static_cast<const uint8_t *>(data.buf),
        static_cast<size_t>(data.len));
        Py_RETURN_NONE;
      });
  PyBuffer_Release(&data);
  return result;
}

PyObject * writer_flush(WriterObject * self, PyObject *)
{
  if (open_writer(self) == nullptr) {
    return nullptr;
  }
  return guarded([&] {self->writer->flush(); Py_RETURN_NONE;});
}

// close() on a closed writer returns None. Ownership moves into the unique_ptr and the field is
// cleared before close(), so the writer is deleted even when close() throws, and later calls and
// writer_dealloc see it closed.
PyObject * writer_close(WriterObject * self, PyObject *)
{
  if (self->writer == nullptr) {
    Py_RETURN_NONE;
  }
  std::unique_ptr<pelorin_bag::Writer> writer(self->writer);
  self->writer = nullptr;
  return guarded([&] {writer->close(); Py_RETURN_NONE;});
}

// The table ends with a null entry. METH_NOARGS functions still receive a second, unused argument.
PyMethodDef writer_methods[] = {
  {"create_topic", reinterpret_cast<PyCFunction>(writer_create_topic), METH_VARARGS,
    "create_topic(name, type, offered_qos_profiles='')"},
  {"has_topic", reinterpret_cast<PyCFunction>(writer_has_topic), METH_VARARGS, "has_topic(name)"},
  {"write", reinterpret_cast<PyCFunction>(writer_write), METH_VARARGS,
    "write(topic, timestamp, data): data with its encapsulation header"},
  {"flush", reinterpret_cast<PyCFunction>(writer_flush), METH_NOARGS, "commit what was written"},
  {"close", reinterpret_cast<PyCFunction>(writer_close), METH_NOARGS,
    "commit and write metadata.yaml"},
  {nullptr, nullptr, 0, nullptr},
};


// ---- Reader and its message iterator

struct ReaderObject
{
  PyObject_HEAD
  pelorin_bag::Reader * reader;
  // Kept on the heap and created in reader_init, because the object's memory is zero-filled by
  // PyType_GenericNew and no C++ constructor runs on its fields.
  std::mutex * files;  // held by the thread that reads the reader's files
};

struct CursorObject
{
  // Holds a strong reference.
  PyObject_HEAD
  PyObject * reader;  // keeps the reader alive while the cursor reads its files
  // Null until reader_messages has built the cursor, and after a failed build.
  pelorin_bag::Reader::Cursor * cursor;
};

int reader_init(ReaderObject * self, PyObject * args, PyObject *)
{
  const char * path = nullptr;
  if (!PyArg_ParseTuple(args, "s", &path)) {
    return -1;
  }
  if (self->reader != nullptr) {  // its cursors read through it
    PyErr_SetString(bag_error, "the reader is open already");
    return -1;
  }
  // A copy owned by this frame, so the lambda that runs without the interpreter lock does not
  // depend on the argument string.
  const std::string folder = path;
  PyObject * ok = guarded([&] {
        // The new mutex is shared with no one yet, so locking it costs nothing; read_without_gil
        // still needs a lock to hold.
        auto files = std::make_unique<std::mutex>();
        std::unique_lock<std::mutex> held(*files, std::defer_lock);
        std::unique_ptr<pelorin_bag::Reader> reader = read_without_gil(held, [&] {
              return std::make_unique<pelorin_bag::Reader>(folder);
            });
        // While the interpreter lock was let go, another thread may have run __init__ on this same
        // object; then the new reader and mutex are freed by their unique_ptrs and the error
        // passes out through guarded.
        if (self->reader != nullptr) {  // opened by another thread meanwhile
          PyErr_SetString(bag_error, "the reader is open already");
          return static_cast<PyObject *>(nullptr);
        }
        // The mutex is unlocked before the object takes it over, so it starts out free for
        // cursors.
        held.unlock();
        self->reader = reader.release();
        self->files = files.release();
        Py_RETURN_NONE;
      });
  if (ok == nullptr) {
    return -1;
  }
  Py_DECREF(ok);
  return 0;
}

void reader_dealloc(ReaderObject * self)
{
  // Deleting null does nothing when __init__ never succeeded.
  delete self->reader;  // its cursors, which hold it, are gone
  delete self->files;
  PyTypeObject * type = Py_TYPE(self);
  type->tp_free(reinterpret_cast<PyObject *>(self));
  Py_DECREF(type);
}

bool check_reader(ReaderObject * self)
{
  if (self->reader == nullptr) {
    PyErr_SetString(bag_error, "the reader is not open");
    return false;
  }
  return true;
}

PyObject * reader_topics(ReaderObject * self, PyObject *)
{
  if (!check_reader(self)) {
    return nullptr;
  }
  // When PyList_New fails, `item` is forced to null, so the loop cleans up and returns with the
  // error PyList_New set.
  PyObject * list = PyList_New(0);
  for (const pelorin_bag::TopicInfo & topic : self->reader->topics()) {
    PyObject * item = list == nullptr ? nullptr : Py_BuildValue("(sssK)", topic.name.c_str(),
        topic.type.c_str(), topic.serialization_format.c_str(),
        static_cast<unsigned long long>(topic.message_count));
    if (item == nullptr || PyList_Append(list, item) != 0) {
      Py_XDECREF(item);
      Py_XDECREF(list);
      return nullptr;
    }
    Py_DECREF(item);
  }
  return list;
}

PyObject * reader_info(ReaderObject * self, PyObject *)
{
  if (!check_reader(self)) {
    return nullptr;
  }
  const pelorin_bag::BagInfo & info = self->reader->info();
  // Nanoseconds, as signed long long values, with the message count unsigned ("K").
  return Py_BuildValue("(LLK)", static_cast<long long>(info.starting_time),
           static_cast<long long>(info.duration),
           static_cast<unsigned long long>(info.message_count));
}

PyTypeObject * cursor_type = nullptr;  // made by PyInit__bag

PyObject * reader_messages(ReaderObject * self, PyObject * args)
{
  // None for any argument means no filter on that part.
  PyObject * topics = Py_None;
  PyObject * start = Py_None;
  PyObject * end = Py_None;
  if (!PyArg_ParseTuple(args, "|OOO", &topics, &start, &end) || !check_reader(self)) {
    return nullptr;
  }
  pelorin_bag::MessageFilter filter;
  if (topics != Py_None) {
    PyObject * sequence = PySequence_Fast(topics, "topics must be a sequence of names");
    if (sequence == nullptr) {
      return nullptr;
    }
    for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(sequence); ++i) {
      // Non-str items fail here with the error PyUnicode_AsUTF8 set; the UTF-8 text is copied into
      // the filter by push_back.
      const char * name = PyUnicode_AsUTF8(PySequence_Fast_GET_ITEM(sequence, i));
      if (name == nullptr) {
        Py_DECREF(sequence);
        return nullptr;
      }
      filter.topics.push_back(name);
    }
    Py_DECREF(sequence);
  }
  // `bound` points into the filter's optionals, so one loop fills both start and end.
  for (auto [object, bound] : {std::make_pair(start, &filter.start),
      std::make_pair(end, &filter.end)})
  {
    if (object != Py_None) {
      const long long value = PyLong_AsLongLong(object);
      // -1 is a valid timestamp, so only -1 together with a set error (overflow or a non-integer)
      // counts as a failure.
      if (value == -1 && PyErr_Occurred()) {
        return nullptr;
      }
      *bound = value;
    }
  }
  // PyObject_New does not zero the fields, so both are set before anything can fail. On failure,
  // cursor_dealloc then finds `cursor` null and a reader reference to drop.
  CursorObject * cursor = PyObject_New(CursorObject, cursor_type);
  if (cursor == nullptr) {
    return nullptr;
  }
  cursor->cursor = nullptr;
  Py_INCREF(self);
  cursor->reader = reinterpret_cast<PyObject *>(self);
  PyObject * ok = guarded([&] {
        // Building the cursor runs statements on the reader's SQLite connections, so it takes the
        // reader's mutex without the interpreter lock. `filter` lives in this frame until the
        // lambda returns.
        std::unique_lock<std::mutex> held(*self->files, std::defer_lock);
        cursor->cursor = read_without_gil(held, [&] {
              return new pelorin_bag::Reader::Cursor(self->reader->messages(filter));
            });
        Py_RETURN_NONE;
      });
  if (ok == nullptr) {
    Py_DECREF(cursor);
    return nullptr;
  }
  Py_DECREF(ok);
  return reinterpret_cast<PyObject *>(cursor);
}

std::mutex & files_of(CursorObject * self)
{
  // Valid only because reader_messages is the only place that creates cursors, always with a
  // ReaderObject.
  return *reinterpret_cast<ReaderObject *>(self->reader)->files;
}

void cursor_dealloc(CursorObject * self)
{
  if (self->cursor != nullptr) {
    // Its statements live on the reader's connections, which another thread may be reading.
    std::unique_lock<std::mutex> held(files_of(self), std::defer_lock);
    // read_without_gil returns its lambda's value, hence the dummy 0.
    read_without_gil(held, [&] {delete self->cursor; return 0;});
  }
  // Released only after the cursor is deleted, so the reader's connections outlive the cursor's
  // statements.
  Py_XDECREF(self->reader);
  PyTypeObject * type = Py_TYPE(self);
  // Matches the PyObject_New allocation in reader_messages.
  PyObject_Free(self);
  Py_DECREF(type);
}

PyObject * cursor_next(CursorObject * self)
{
  // Returning null with no error set is how tp_iternext reports the end.
  if (self->cursor == nullptr) {
    return nullptr;
  }
  return guarded([&]() -> PyObject * {
           pelorin_bag::MessageView message;
           // The message's octets stay valid while `held` keeps other threads off the cursor.
           std::unique_lock<std::mutex> held(files_of(self), std::defer_lock);
           if (!read_without_gil(held, [&] {return self->cursor->next(message);})) {
             return nullptr;  // StopIteration
           }
           // "y#" copies the octets into a new bytes object while `held` is still locked, so the
           // tuple stays valid after the cursor moves on.
           return Py_BuildValue("(ssy#L)", message.topic->name.c_str(),
           message.topic->type.c_str(), reinterpret_cast<const char *>(message.data),
           static_cast<Py_ssize_t>(message.size), static_cast<long long>(message.timestamp));
         });
}

PyMethodDef reader_methods[] = {
  {"topics", reinterpret_cast<PyCFunction>(reader_topics), METH_NOARGS,
    "topics() -> [(name, type, serialization_format, message_count)]"},
  {"info", reinterpret_cast<PyCFunction>(reader_info), METH_NOARGS,
    "info() -> (starting_time, duration, message_count) from metadata.yaml"},
  {"messages", reinterpret_cast<PyCFunction>(reader_messages), METH_VARARGS,
    "messages(topics=None, start=None, end=None) -> iterator of (topic, type, data, timestamp)"},
  {nullptr, nullptr, 0, nullptr},
};


// ---- Type names, read and written as the C++ side does

PyObject * parse_type_name(PyObject *, PyObject * args)
{
  const char * text = nullptr;
  const char * kind = "msg";
  if (!PyArg_ParseTuple(args, "s|s", &text, &kind)) {
    return nullptr;
  }
  return guarded([&]() {
             // A pelorin_types::TypeError thrown for a bad name reaches Python as BagError through
             // guarded.
             const pelorin_types::TypeName type = pelorin_types::parse_type_name(text, kind);
             return Py_BuildValue("(sss)", type.package.c_str(), type.kind.c_str(),
             type.name.c_str());
           });
}

PyMethodDef module_methods[] = {
  {"parse_type_name", parse_type_name, METH_VARARGS,
    "parse_type_name(text, kind='msg') -> (package, kind, name); BagError when text is not "
    "a type name of that kind"},
  {nullptr, nullptr, 0, nullptr},
};

// m_size -1: the module keeps its state in process globals (bag_error, cursor_type).
PyModuleDef module_def = {PyModuleDef_HEAD_INIT, "_bag",
  "ROS 2 SQLite bags, as serialized octets", -1, module_methods, nullptr, nullptr, nullptr,
  nullptr};

}  // namespace

PyMODINIT_FUNC PyInit__bag(void)
{
  PyType_Slot writer_slots[] = {
    {Py_tp_new, reinterpret_cast<void *>(PyType_GenericNew)},
    {Py_tp_init, reinterpret_cast<void *>(writer_init)},
    {Py_tp_dealloc, reinterpret_cast<void *>(writer_dealloc)},
    {Py_tp_methods, writer_methods},
    {0, nullptr},
  };
  PyType_Slot reader_slots[] = {
    {Py_tp_new, reinterpret_cast<void *>(PyType_GenericNew)},
    {Py_tp_init, reinterpret_cast<void *>(reader_init)},
    {Py_tp_dealloc, reinterpret_cast<void *>(reader_dealloc)},
    {Py_tp_methods, reader_methods},
    {0, nullptr},
  };
  // Cursor gets no tp_init and is not added to the module; Python code reaches it only through
  // Reader.messages().
  PyType_Slot cursor_slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void *>(cursor_dealloc)},
    {Py_tp_iter, reinterpret_cast<void *>(PyObject_SelfIter)},
    {Py_tp_iternext, reinterpret_cast<void *>(cursor_next)},
    {0, nullptr},
  };
  PyType_Spec writer_spec = {"pelorin_bag._bag.Writer", sizeof(WriterObject), 0,
    Py_TPFLAGS_DEFAULT, writer_slots};
  PyType_Spec reader_spec = {"pelorin_bag._bag.Reader", sizeof(ReaderObject), 0,
    Py_TPFLAGS_DEFAULT, reader_slots};
  PyType_Spec cursor_spec = {"pelorin_bag._bag.Cursor", sizeof(CursorObject), 0,
    Py_TPFLAGS_DEFAULT, cursor_slots};
  PyObject * module = PyModule_Create(&module_def);
  if (module == nullptr) {
    return nullptr;
  }
  PyObject * writer_type = PyType_FromSpec(&writer_spec);
  PyObject * reader_type = PyType_FromSpec(&reader_spec);
  cursor_type = reinterpret_cast<PyTypeObject *>(PyType_FromSpec(&cursor_spec));
  // Derives from RuntimeError, so handlers for RuntimeError also catch it; the dotted name sets
  // its module and class name.
  bag_error = PyErr_NewException("pelorin_bag.BagError", PyExc_RuntimeError, nullptr);
  // PyModule_AddObject steals a reference on success, so this extra one keeps the global that
  // guarded raises valid.
  Py_XINCREF(bag_error);
  // The module is returned only when all three types and the exception exist and BagError, Writer
  // and Reader were added to it.
  if (writer_type == nullptr || reader_type == nullptr || cursor_type == nullptr ||
    bag_error == nullptr || PyModule_AddObject(module, "BagError", bag_error) < 0 ||
    PyModule_AddObject(module, "Writer", writer_type) < 0 ||
    PyModule_AddObject(module, "Reader", reader_type) < 0)
  {
    Py_DECREF(module);
    return nullptr;
  }
  return module;
}
