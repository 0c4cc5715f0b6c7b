// pelorin_idl_support._fields: the fast half of every generated message class.
//
//   Message   the base class: a constructor that stores nothing (each field gets its default
//             on first read), keyword arguments stored through the fields (a user's subclass
//             and unknown names through the Python handler), copy and deepcopy.
//   Field     the descriptor of one field, bound to the field's slot: reading an unset slot
//             stores the default; writing a value of exactly the expected type (an int in
//             range, a finite float in range, a str within its bound, a message of the
//             member's class...) stores it at once, anything else goes through the field's
//             Python check, which converts it or raises the error the check gives.
#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <structmember.h>

#include <float.h>
#include <math.h>

enum field_kind
{
  KIND_OTHER = 0,  // arrays and sequences other than of messages: always the Python check
  KIND_BOOL,
  KIND_BYTE,
  KIND_INT,
  KIND_FLOAT32,
  KIND_FLOAT64,
  KIND_STR,
  KIND_MESSAGE,
  KIND_MESSAGE_SEQUENCE,
};

typedef struct
{
  PyObject_HEAD
  PyObject * name;      // the public name
  int kind;
  long long low, high;  // KIND_INT: the range (clamped to long long; the check decides beyond)
  Py_ssize_t bound;     // KIND_STR, KIND_MESSAGE_SEQUENCE: 0 when unbounded
  PyObject * cls;       // KIND_MESSAGE, KIND_MESSAGE_SEQUENCE: the member's class
  PyObject * check;     // callable(value) -> the value to store; raises for a bad value
  PyObject * default_;  // an immutable default, or NULL
  PyObject * factory;   // callable() -> a new default, or NULL
  PyTypeObject * owner; // the class whose slot this is; NULL until bound
  Py_ssize_t offset;    // the slot's offset in an instance
} Field;

static PyTypeObject Field_Type;

// Python handlers set by the package: keyword arguments, and copies of objects whose class is
// not one of the generated classes (a user's subclass).
static PyObject * set_fields_handler;
static PyObject * generic_copy_handler;
static PyObject * generic_deepcopy_handler;
static PyObject * fields_key;  // "__pelorin_fields__": the tuple of a class's Field objects

static PyObject ** slot_of(PyObject * object, Py_ssize_t offset)
{
  return (PyObject **)((char *)object + offset);
}

// ---------------------------------------------------------------------------------------
// Field

static int Field_init(Field * self, PyObject * args, PyObject * kwargs)
{
  static char * keywords[] = {"name", "kind", "check", "default", "factory", "low", "high",
    "bound", "cls", NULL};
  PyObject * name, * check, * default_ = NULL, * factory = NULL, * cls = NULL;
  PyObject * low = NULL, * high = NULL;
  int kind;
  Py_ssize_t bound = 0;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "UiO|$OOOOnO:Field", keywords, &name, &kind,
      &check, &default_, &factory, &low, &high, &bound, &cls))
  {
    return -1;
  }
  if (kind < KIND_OTHER || kind > KIND_MESSAGE_SEQUENCE) {
    PyErr_SetString(PyExc_ValueError, "unknown field kind");
    return -1;
  }
  if (default_ == Py_None) {
    default_ = NULL;
  }
  if (factory == Py_None) {
    factory = NULL;
  }
  if (cls == Py_None) {
    cls = NULL;
  }
  if ((kind == KIND_MESSAGE || kind == KIND_MESSAGE_SEQUENCE) && !cls) {
    PyErr_SetString(PyExc_ValueError, "a message field needs its class");
    return -1;
  }
  self->low = LLONG_MIN;
  self->high = LLONG_MAX;
  if (kind == KIND_INT) {
    int overflow = 0;
    if (!low || !high) {
      PyErr_SetString(PyExc_ValueError, "an int field needs its range");
      return -1;
    }
    long long v = PyLong_AsLongLongAndOverflow(low, &overflow);
    if (v == -1 && PyErr_Occurred()) {
      return -1;
    }
    self->low = overflow < 0 ? LLONG_MIN : v;
    v = PyLong_AsLongLongAndOverflow(high, &overflow);
    if (v == -1 && PyErr_Occurred()) {
      return -1;
    }
    self->high = overflow > 0 ? LLONG_MAX : v;
  }
  Py_INCREF(name);
  Py_XSETREF(self->name, name);
  self->kind = kind;
  self->bound = bound;
  Py_XINCREF(cls);
  Py_XSETREF(self->cls, cls);
  Py_INCREF(check);
  Py_XSETREF(self->check, check);
  Py_XINCREF(default_);
  Py_XSETREF(self->default_, default_);
  Py_XINCREF(factory);
  Py_XSETREF(self->factory, factory);
  return 0;
}

static int Field_traverse(Field * self, visitproc visit, void * arg)
{
  Py_VISIT(self->name);
  Py_VISIT(self->cls);
  Py_VISIT(self->check);
  Py_VISIT(self->default_);
  Py_VISIT(self->factory);
  Py_VISIT(self->owner);
  return 0;
}

static int Field_clear(Field * self)
{
  Py_CLEAR(self->name);
  Py_CLEAR(self->cls);
  Py_CLEAR(self->check);
  Py_CLEAR(self->default_);
  Py_CLEAR(self->factory);
  Py_CLEAR(self->owner);
  return 0;
}

static void Field_dealloc(Field * self)
{
  PyObject_GC_UnTrack(self);
  Field_clear(self);
  Py_TYPE(self)->tp_free((PyObject *)self);
}

// bind(slot): takes the offset of the class's member descriptor `slot` (an object slot).
static PyObject * Field_bind(Field * self, PyObject * slot)
{
  if (!PyObject_TypeCheck(slot, &PyMemberDescr_Type)) {
    PyErr_SetString(PyExc_TypeError, "expected the member descriptor of a slot");
    return NULL;
  }
  PyMemberDescrObject * member = (PyMemberDescrObject *)slot;
  if (member->d_member->type != T_OBJECT_EX || (member->d_member->flags & READONLY)) {
    PyErr_SetString(PyExc_TypeError, "expected a writable object slot");
    return NULL;
  }
  Py_INCREF(member->d_common.d_type);
  Py_XSETREF(self->owner, member->d_common.d_type);
  self->offset = member->d_member->offset;
  Py_RETURN_NONE;
}

// The slot of `object` for this field, or NULL with TypeError for an object of another class.
static PyObject ** Field_slot(Field * self, PyObject * object)
{
  if (!self->owner || !PyObject_TypeCheck(object, self->owner)) {
    PyErr_Format(PyExc_TypeError, "field '%U' does not belong to %R", self->name,
      (PyObject *)Py_TYPE(object));
    return NULL;
  }
  return slot_of(object, self->offset);
}

// The field's value in `object` (a new reference), its default stored first when unset.
static PyObject * Field_value(Field * self, PyObject * object)
{
  PyObject ** slot = Field_slot(self, object);
  if (!slot) {
    return NULL;
  }
  if (*slot) {
    Py_INCREF(*slot);
    return *slot;
  }
  PyObject * value;
  if (self->factory) {
    value = PyObject_CallNoArgs(self->factory);
    if (!value) {
      return NULL;
    }
    if (*slot) {  // the factory's Python code set it meanwhile
      Py_DECREF(value);
      Py_INCREF(*slot);
      return *slot;
    }
  } else if (self->default_) {
    value = self->default_;
    Py_INCREF(value);
  } else {
    PyErr_Format(PyExc_AttributeError, "field '%U' has no value", self->name);
    return NULL;
  }
  Py_INCREF(value);
  *slot = value;
  return value;
}

static PyObject * Field_get(PyObject * self, PyObject * object, PyObject * type)
{
  (void)type;
  if (!object) {
    Py_INCREF(self);
    return self;
  }
  return Field_value((Field *)self, object);
}

// Whether `value` may be stored as it is, without the Python check.
static int Field_accepts(Field * self, PyObject * value)
{
  switch (self->kind) {
    case KIND_BOOL:
      return PyBool_Check(value);
    case KIND_BYTE:
      return PyBytes_CheckExact(value) && PyBytes_GET_SIZE(value) == 1;
    case KIND_INT: {
        if (!PyLong_CheckExact(value)) {
          return 0;
        }
        int overflow = 0;
        const long long v = PyLong_AsLongLongAndOverflow(value, &overflow);
        if (v == -1 && PyErr_Occurred()) {
          PyErr_Clear();
          return 0;
        }
        return !overflow && self->low <= v && v <= self->high;
      }
    case KIND_FLOAT32: {
        if (!PyFloat_CheckExact(value)) {
          return 0;
        }
        const double v = PyFloat_AS_DOUBLE(value);
        return !isfinite(v) || fabs(v) <= FLT_MAX;
      }
    case KIND_FLOAT64:
      return PyFloat_CheckExact(value);
    case KIND_STR:
      return PyUnicode_CheckExact(value) &&
             (!self->bound || PyUnicode_GET_LENGTH(value) <= self->bound);
    case KIND_MESSAGE:
      return (PyObject *)Py_TYPE(value) == self->cls;
    case KIND_MESSAGE_SEQUENCE: {
        if (!PyList_CheckExact(value) ||
          (self->bound && PyList_GET_SIZE(value) > self->bound))
        {
          return 0;
        }
        for (Py_ssize_t i = 0; i < PyList_GET_SIZE(value); ++i) {
          if ((PyObject *)Py_TYPE(PyList_GET_ITEM(value, i)) != self->cls) {
            return 0;
          }
        }
        return 1;
      }
    default:
      return 0;
  }
}

static int Field_set(PyObject * object_self, PyObject * object, PyObject * value)
{
  Field * self = (Field *)object_self;
  PyObject ** slot = Field_slot(self, object);
  if (!slot) {
    return -1;
  }
  if (!value) {
    PyErr_Format(PyExc_AttributeError, "can't delete attribute '%U'", self->name);
    return -1;
  }
  PyObject * stored;
  if (Field_accepts(self, value)) {
    Py_INCREF(value);
    stored = value;
  } else {
    stored = PyObject_CallOneArg(self->check, value);
    if (!stored) {
      return -1;
    }
  }
  PyObject * old = *slot;
  *slot = stored;
  Py_XDECREF(old);
  return 0;
}

static PyObject * Field_repr(Field * self)
{
  return PyUnicode_FromFormat("<field '%U'>", self->name);
}

static PyMethodDef Field_methods[] = {
  {"bind", (PyCFunction)Field_bind, METH_O, "bind(slot): store into the slot of this descriptor"},
  {NULL, NULL, 0, NULL},
};

static PyMemberDef Field_members[] = {
  {"name", T_OBJECT, offsetof(Field, name), READONLY, "the field's name"},
  {"kind", T_INT, offsetof(Field, kind), READONLY, "the fast path's kind"},
  {"cls", T_OBJECT, offsetof(Field, cls), READONLY, "the member's message class, or None"},
  {"default", T_OBJECT, offsetof(Field, default_), READONLY, "the immutable default, or None"},
  {"offset", T_PYSSIZET, offsetof(Field, offset), READONLY, "the slot's offset"},
  {NULL, 0, 0, 0, NULL},
};

static PyTypeObject Field_Type = {
  PyVarObject_HEAD_INIT(NULL, 0)
  .tp_name = "pelorin_idl_support._fields.Field",
  .tp_basicsize = sizeof(Field),
  .tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC,
  .tp_doc = "Field(name, kind, check, *, default, factory, low, high, bound, cls): the "
            "descriptor of one message field",
  .tp_new = PyType_GenericNew,
  .tp_init = (initproc)Field_init,
  .tp_dealloc = (destructor)Field_dealloc,
  .tp_traverse = (traverseproc)Field_traverse,
  .tp_clear = (inquiry)Field_clear,
  .tp_descr_get = Field_get,
  .tp_descr_set = Field_set,
  .tp_methods = Field_methods,
  .tp_members = Field_members,
  .tp_repr = (reprfunc)Field_repr,
};

// ---------------------------------------------------------------------------------------
// Message

// The Field objects of `type` when it is a generated class itself (borrowed), else NULL with
// no error: a user's subclass may add state of its own, which only the generic copy knows.
static PyObject * own_fields(PyTypeObject * type)
{
  PyObject * fields = PyDict_GetItemWithError(type->tp_dict, fields_key);
  return fields && PyTuple_CheckExact(fields) ? fields : NULL;
}

// The keywords of a generated class's constructor, stored straight through its fields: each
// keyword must name a Field of the class itself (found as an attribute lookup finds it) and
// the class must set attributes the usual way, so that this does what assigning each keyword
// in turn does. Returns 1 when done, -1 on a refused value (its error set), 0 with nothing
// stored when the keywords are for the Python handler (a user's subclass, an unknown name).
static int set_own_fields(PyObject * self, PyObject * kwargs)
{
  enum { MAX_FAST = 32 };
  PyTypeObject * type = Py_TYPE(self);
  const Py_ssize_t count = PyDict_GET_SIZE(kwargs);
  if (count > MAX_FAST || type->tp_setattro != PyObject_GenericSetAttr) {
    return 0;
  }
  if (!own_fields(type)) {
    return PyErr_Occurred() ? -1 : 0;
  }
  PyObject * found[MAX_FAST];
  PyObject * values[MAX_FAST];
  PyObject * key, * value;
  Py_ssize_t position = 0, n = 0;
  while (PyDict_Next(kwargs, &position, &key, &value)) {
    PyObject * descriptor = PyUnicode_CheckExact(key) ? _PyType_Lookup(type, key) : NULL;
    if (!descriptor || Py_TYPE(descriptor) != &Field_Type ||
      ((Field *)descriptor)->owner != type)
    {
      return 0;
    }
    found[n] = descriptor;
    values[n] = value;
    ++n;
  }
  // The dict is the call's own: no Python code ran since it was read.
  for (Py_ssize_t i = 0; i < n; ++i) {
    Py_INCREF(found[i]);
    Py_INCREF(values[i]);
  }
  int result = 1;
  for (Py_ssize_t i = 0; i < n; ++i) {
    if (result > 0 && Field_set(found[i], self, values[i]) < 0) {
      result = -1;
    }
    Py_DECREF(found[i]);
    Py_DECREF(values[i]);
  }
  return result;
}

static int Message_init(PyObject * self, PyObject * args, PyObject * kwargs)
{
  if (PyTuple_GET_SIZE(args)) {
    PyErr_Format(PyExc_TypeError, "%s() takes no positional arguments", Py_TYPE(self)->tp_name);
    return -1;
  }
  if (!kwargs || !PyDict_GET_SIZE(kwargs)) {
    return 0;
  }
  const int stored = set_own_fields(self, kwargs);
  if (stored != 0) {
    return stored > 0 ? 0 : -1;
  }
  if (!set_fields_handler) {
    PyErr_SetString(PyExc_RuntimeError, "pelorin_idl_support is not initialised");
    return -1;
  }
  PyObject * result = PyObject_CallFunctionObjArgs(set_fields_handler, self, kwargs, NULL);
  Py_XDECREF(result);
  return result ? 0 : -1;
}

static PyObject * Message_copy(PyObject * self, PyObject * unused)
{
  (void)unused;
  PyTypeObject * type = Py_TYPE(self);
  PyObject * fields = own_fields(type);
  if (!fields) {
    return PyErr_Occurred() ? NULL :
           PyObject_CallFunctionObjArgs(generic_copy_handler, self, NULL);
  }
  PyObject * copy = type->tp_alloc(type, 0);
  if (!copy) {
    return NULL;
  }
  for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(fields); ++i) {
    Field * field = (Field *)PyTuple_GET_ITEM(fields, i);
    PyObject * value = Field_value(field, self);  // defaults are shared, as any value is
    if (!value) {
      Py_DECREF(copy);
      return NULL;
    }
    Py_XSETREF(*slot_of(copy, field->offset), value);
  }
  return copy;
}

// Deep copies within one copy: message objects and lists found twice are copied once, as
// copy.deepcopy does through its memo.
typedef struct
{
  PyObject * memo;    // the caller's memo dict (used for values that copy.deepcopy copies)
  PyObject * copies;  // {id: copy} of the messages and lists copied here (the memo itself)
  PyObject * deepcopy;  // copy.deepcopy
} deep_state;

// A deep copy of `value`, which the caller holds a reference to.
static PyObject * deep_value(deep_state * state, PyObject * value);

static int remember(deep_state * state, PyObject * original, PyObject * copy)
{
  PyObject * key = PyLong_FromVoidPtr(original);
  if (!key) {
    return -1;
  }
  const int result = PyDict_SetItem(state->copies, key, copy);
  Py_DECREF(key);
  return result;
}

static PyObject * recall(deep_state * state, PyObject * original)
{
  PyObject * key = PyLong_FromVoidPtr(original);
  if (!key) {
    return NULL;
  }
  PyObject * copy = PyDict_GetItemWithError(state->copies, key);
  Py_DECREF(key);
  Py_XINCREF(copy);
  return copy;
}

static PyObject * deep_message(deep_state * state, PyObject * message, PyObject * fields,
  int shared)
{
  PyTypeObject * type = Py_TYPE(message);
  PyObject * copy = type->tp_alloc(type, 0);
  if (!copy) {
    return NULL;
  }
  if (shared && remember(state, message, copy) < 0) {
    Py_DECREF(copy);
    return NULL;
  }
  for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(fields); ++i) {
    Field * field = (Field *)PyTuple_GET_ITEM(fields, i);
    PyObject * value = *slot_of(message, field->offset);
    if (!value) {
      continue;  // unset: the copy gets its own default when read
    }
    Py_INCREF(value);
    PyObject * value_copy = deep_value(state, value);
    Py_DECREF(value);
    if (!value_copy) {
      Py_DECREF(copy);
      return NULL;
    }
    Py_XSETREF(*slot_of(copy, field->offset), value_copy);
  }
  return copy;
}

static PyObject * deep_list(deep_state * state, PyObject * list, int shared)
{
  PyObject * copy = PyList_New(0);
  if (!copy) {
    return NULL;
  }
  if (shared && remember(state, list, copy) < 0) {
    Py_DECREF(copy);
    return NULL;
  }
  // The length is read again on every turn: a copy run by Python code may change the list.
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(list); ++i) {
    PyObject * item = PyList_GET_ITEM(list, i);
    Py_INCREF(item);
    PyObject * item_copy = deep_value(state, item);
    Py_DECREF(item);
    if (!item_copy || PyList_Append(copy, item_copy) < 0) {
      Py_XDECREF(item_copy);
      Py_DECREF(copy);
      return NULL;
    }
    Py_DECREF(item_copy);
  }
  return copy;
}

static PyObject * deep_value(deep_state * state, PyObject * value)
{
  PyTypeObject * type = Py_TYPE(value);
  if (type == &PyFloat_Type || type == &PyLong_Type || type == &PyBool_Type ||
    type == &PyUnicode_Type || type == &PyBytes_Type || value == Py_None)
  {
    Py_INCREF(value);
    return value;
  }
  const int is_list = type == &PyList_Type;
  PyObject * fields = is_list ? NULL : own_fields(type);
  if (!is_list && !fields) {
    if (PyErr_Occurred()) {
      return NULL;
    }
    return PyObject_CallFunctionObjArgs(state->deepcopy, value, state->memo, NULL);
  }
  // The caller holds one reference of its own: with one more (the message or list that holds
  // it) the value is found nowhere else, so it needs no memo entry, which saves most of them.
  const int shared = Py_REFCNT(value) > 2;
  PyObject * copy = shared ? recall(state, value) : NULL;
  if (copy || PyErr_Occurred()) {
    return copy;
  }
  return is_list ? deep_list(state, value, shared) : deep_message(state, value, fields, shared);
}

static PyObject * Message_deepcopy(PyObject * self, PyObject * memo)
{
  PyObject * fields = own_fields(Py_TYPE(self));
  if (!fields) {
    return PyErr_Occurred() ? NULL :
           PyObject_CallFunctionObjArgs(generic_deepcopy_handler, self, memo, NULL);
  }
  // The caller's memo holds what this copy makes, so that a message found again elsewhere in
  // a larger copy is copied once.
  deep_state state = {memo, PyDict_CheckExact(memo) ? Py_NewRef(memo) : PyDict_New(), NULL};
  if (!state.copies) {
    return NULL;
  }
  PyObject * copy_module = PyImport_ImportModule("copy");
  state.deepcopy = copy_module ? PyObject_GetAttrString(copy_module, "deepcopy") : NULL;
  Py_XDECREF(copy_module);
  // The collector is paused while the copy is made: every object it makes is new and
  // reachable from the copy, so a collection meanwhile could free none of them.
  const int collecting = PyGC_Disable();
  PyObject * copy = state.deepcopy ? deep_message(&state, self, fields, 1) : NULL;
  if (collecting) {
    PyGC_Enable();
  }
  Py_XDECREF(state.deepcopy);
  Py_DECREF(state.copies);
  return copy;
}

static PyMethodDef Message_methods[] = {
  {"__copy__", Message_copy, METH_NOARGS, "a copy sharing every field's value"},
  {"__deepcopy__", Message_deepcopy, METH_O, "a copy of the whole message tree"},
  {NULL, NULL, 0, NULL},
};

static PyTypeObject Message_Type = {
  PyVarObject_HEAD_INIT(NULL, 0)
  .tp_name = "pelorin_idl_support._fields.Message",
  .tp_basicsize = sizeof(PyObject),
  .tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE,
  .tp_doc = "The base of every generated message class.",
  .tp_new = PyType_GenericNew,
  .tp_init = Message_init,
  .tp_methods = Message_methods,
};

// ---------------------------------------------------------------------------------------
// Module

static PyObject * set_handlers(PyObject * module, PyObject * args)
{
  (void)module;
  PyObject * set_fields, * copy, * deepcopy;
  if (!PyArg_ParseTuple(args, "OOO:set_handlers", &set_fields, &copy, &deepcopy)) {
    return NULL;
  }
  Py_INCREF(set_fields);
  Py_XSETREF(set_fields_handler, set_fields);
  Py_INCREF(copy);
  Py_XSETREF(generic_copy_handler, copy);
  Py_INCREF(deepcopy);
  Py_XSETREF(generic_deepcopy_handler, deepcopy);
  Py_RETURN_NONE;
}

static PyMethodDef module_methods[] = {
  {"set_handlers", set_handlers, METH_VARARGS,
    "set_handlers(set_fields, copy, deepcopy): the Python code for keywords and subclasses"},
  {NULL, NULL, 0, NULL},
};

static struct PyModuleDef module_def = {
  PyModuleDef_HEAD_INIT, "pelorin_idl_support._fields",
  "Field descriptors and the base class of generated message classes.", -1, module_methods,
  NULL, NULL, NULL, NULL,
};

PyMODINIT_FUNC PyInit__fields(void)
{
  if (PyType_Ready(&Field_Type) < 0 || PyType_Ready(&Message_Type) < 0) {
    return NULL;
  }
  if (!fields_key && !(fields_key = PyUnicode_InternFromString("__pelorin_fields__"))) {
    return NULL;
  }
  PyObject * module = PyModule_Create(&module_def);
  if (!module) {
    return NULL;
  }
  static const struct
  {
    const char * name;
    int value;
  } kinds[] = {
    {"OTHER", KIND_OTHER}, {"BOOL", KIND_BOOL}, {"BYTE", KIND_BYTE}, {"INT", KIND_INT},
    {"FLOAT32", KIND_FLOAT32}, {"FLOAT64", KIND_FLOAT64}, {"STR", KIND_STR},
    {"MESSAGE", KIND_MESSAGE}, {"MESSAGE_SEQUENCE", KIND_MESSAGE_SEQUENCE},
  };
  for (size_t i = 0; i < sizeof(kinds) / sizeof(kinds[0]); ++i) {
    if (PyModule_AddIntConstant(module, kinds[i].name, kinds[i].value) < 0) {
      Py_DECREF(module);
      return NULL;
    }
  }
  if (PyModule_AddObjectRef(module, "Field", (PyObject *)&Field_Type) < 0 ||
    PyModule_AddObjectRef(module, "Message", (PyObject *)&Message_Type) < 0)
  {
    Py_DECREF(module);
    return NULL;
  }
  return module;
}
