// Test-only extension: calls a converter by address the way a client library does, and
// returns its raw result together with the Python error it left (fetched and cleared), so
// that tests see both "false" and "which error" -- and notice an error left pending after a
// successful call.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <stdbool.h>
#include <stdint.h>

typedef bool (*from_py_fn)(PyObject *, void *);
typedef PyObject * (*to_py_fn)(void *);

static PyObject * fetch_error(void)
{
  PyObject * type, * value, * traceback;
  PyErr_Fetch(&type, &value, &traceback);
  if (!type) {
    Py_RETURN_NONE;
  }
  PyErr_NormalizeException(&type, &value, &traceback);
  Py_XDECREF(type);
  Py_XDECREF(traceback);
  return value;
}

// from_py(converter_address, object, structure_address) -> (bool, error or None)
static PyObject * probe_from_py(PyObject * self, PyObject * args)
{
  (void)self;
  unsigned long long fn, message;
  PyObject * object;
  if (!PyArg_ParseTuple(args, "KOK", &fn, &object, &message)) {
    return NULL;
  }
  const bool result = ((from_py_fn)(uintptr_t)fn)(object, (void *)(uintptr_t)message);
  PyObject * error = fetch_error();
  return Py_BuildValue("(ON)", result ? Py_True : Py_False, error);
}

// to_py(converter_address, structure_address) -> (object or None, error or None)
static PyObject * probe_to_py(PyObject * self, PyObject * args)
{
  (void)self;
  unsigned long long fn, message;
  if (!PyArg_ParseTuple(args, "KK", &fn, &message)) {
    return NULL;
  }
  PyObject * result = ((to_py_fn)(uintptr_t)fn)((void *)(uintptr_t)message);
  PyObject * error = fetch_error();
  if (!result) {
    result = Py_None;
    Py_INCREF(result);
  }
  return Py_BuildValue("(NN)", result, error);
}

static PyMethodDef methods[] = {
  {"from_py", probe_from_py, METH_VARARGS, NULL},
  {"to_py", probe_to_py, METH_VARARGS, NULL},
  {NULL, NULL, 0, NULL},
};

static struct PyModuleDef module_def = {
  PyModuleDef_HEAD_INIT, "convert_probe", NULL, -1, methods, NULL, NULL, NULL, NULL,
};

PyMODINIT_FUNC PyInit_convert_probe(void)
{
  return PyModule_Create(&module_def);
}
