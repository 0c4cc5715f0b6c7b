// The C side of the Python layer, per package:
//   python/<pkg>__rosidl_generator_py.c   convert_from_py / convert_to_py of every message type
//   python/<pkg>_s__rosidl_typesupport_introspection_c.c   the extension module: capsules of
//       the converters, of create/destroy, and of the C dispatch handles
//
// A converter walks the members in declaration order. From Python, each member is read as an
// attribute of the object and written into the C structure; to Python, a new object of the
// type's class is made and each member set as its attribute. Primitive elements go through
// the pl_from_py_<name> / pl_to_py_<name> functions of pelorin_idl_support/python_convert.h;
// nested messages through their own package's converters.
#include <set>
#include <string>

#include "../emitters.hpp"
#include "../names.hpp"
#include "../type_facts.hpp"
#include "frames.hpp"

namespace idl {

namespace {

// The rosidl_runtime_c name of a primitive ("float", "boolean", "String"), which is also the
// suffix of its pl_from_py_ / pl_to_py_ functions.
std::string runtime_name(Primitive p) {
  // Relies on c_sequence having the form rosidl_runtime_c__<name>__Sequence. The first substr
  // drops the prefix and the second drops the suffix, so rosidl_runtime_c__float__Sequence becomes
  // float, giving pl_from_py_float and pl_to_py_float.
  std::string s = info(p).c_sequence;
  s = s.substr(std::string("rosidl_runtime_c__").size());
  return s.substr(0, s.size() - std::string("__Sequence").size());
}


// 'i', 'u' or 'f': how a buffer format must describe the numbers of this type.
char number_kind(Primitive p) {
  // Floats are tested first. For the rest, a minimum whose text begins with '-' marks a signed
  // type ('i') and any other minimum an unsigned one ('u'); only the first character of min is
  // read.
  if (is_float(p)) return 'f';
  return info(p).min[0] == '-' ? 'i' : 'u';
}

// The statement that converts Python object `value` into C element `element` (an lvalue) and
// stores the result in `ok`.
std::string element_from_py(const Field& f, const std::string& value, const std::string& element) {
  // Each returned statement assigns ok without declaring it. member_from_py prefixes "bool " for
  // single members, and for elements ok is already declared by the pl_elements_open line. Text
  // types also receive the field name, which their function uses in its messages.
  if (f.is_nested()) return "ok = " + python_converter(f.type.message, "from_py") + "(" + value + ", &" + element + ");";
  const std::string fn = "pl_from_py_" + runtime_name(f.type.primitive);
  if (is_text(f.type)) return "ok = " + fn + "(" + value + ", &" + element + ", \"" + f.name + "\");";
  return "ok = " + fn + "(" + value + ", &" + element + ");";
}

// The statements that convert a list or array `field` into array member `f`, into `ok`.
void elements_from_py(Printer& p, const Field& f) {
  // For sequences the elements live behind .data, while a fixed array member is itself the element
  // storage, so the same data[i] indexing serves both.
  const std::string member = "ros_message->" + f.name;
  const std::string element_type = c_element_type(f.type);
  const std::string data = f.is_sequence() ? member + ".data" : member;
  const std::string size = std::to_string(f.array_size);
  const bool number = is_number(f.type);
  // Numbers pass their kind letter quoted as a C char, for example 'f' for a float field, together
  // with the element size; other types pass 0.
  p.print(R"(
pl_elements in;
bool ok = pl_elements_open(&in, field, $kind$, sizeof($type$), "expected a sequence in '$name$'");
)", {{"kind", number ? std::string("'") + number_kind(f.type.primitive) + "'" : "0"},
      {"type", element_type}, {"name", f.name}});
  // Only bounded sequences get a count limit. With int32[<=5], an input of 6 elements sets
  // ValueError and clears ok before any storage is touched.
  if (f.array == ArrayKind::BoundedSequence) {
    p.print(R"(
if (ok && in.count > $size$) {
  PyErr_SetString(PyExc_ValueError, "'$name$' holds more than $size$ elements");
  ok = false;
}
)", {{"size", size}, {"name", f.name}});
  }
  // The old sequence is finalised before a new one of in.count elements is made, so the loop below
  // has exactly count slots. A fixed array instead requires the input to have exactly array_size
  // elements, which pl_elements_expect checks.
  if (f.is_sequence()) {
    p.print(R"(
if (ok) {
  $sequence$__fini(&$member$);
  ok = $sequence$__init(&$member$, (size_t)in.count);
  if (!ok) {
    PyErr_SetString(PyExc_RuntimeError, "unable to create $sequence$ ros_message");
  }
}
)", {{"sequence", c_sequence_type(f.type)}, {"member", member}});
  } else {
    p.print("ok = ok && pl_elements_expect(&in, $size$, \"$name$\");\n",
            {{"size", size}, {"name", f.name}});
  }
  // Numbers are read in one call, with the element converter passed as a function. Other types are
  // converted one by one, and the loop's ok test stops at the first failing element.
  if (number) {
    p.print(R"(
ok = ok && pl_elements_read_numbers(&in, $data$, sizeof($type$), pl_from_py_$fn$);
)", {{"data", data}, {"type", element_type}, {"fn", runtime_name(f.type.primitive)}});
  } else {
    p.print(R"(
for (Py_ssize_t i = 0; ok && i < in.count; ++i) {
  $convert$
}
)", {{"convert", element_from_py(f, "pl_elements_item(&in, i)", data + "[i]")}});
  }
  // Printed after every path, so it runs whether or not the earlier steps left ok set.
  p.print("pl_elements_close(&in);\n");
}

void member_from_py(Printer& p, const Field& f) {
  // The attribute is a new reference. A missing attribute returns before anything is converted;
  // otherwise the reference is dropped before ok is checked, so a failed conversion still releases
  // it. The lambda writes the body when the printer expands $body$.
  p.print(R"(
{  // $name$
  PyObject * field = PyObject_GetAttrString(_pymsg, "$name$");
  if (!field) {
    return false;
  }
  $body$
  Py_DECREF(field);
  if (!ok) {
    return false;
  }
}
)", {{"name", f.name}, {"body", [&](Printer& q) {
         if (f.is_array()) {
           elements_from_py(q, f);
         } else {
           q.print("bool $convert$\n",
                   {{"convert", element_from_py(f, "field", "ros_message->" + f.name)}});
         }
       }}});
}

// The expression that makes the Python value of member `f` (a new reference, or NULL).
std::string member_to_py(const Field& f) {
  // Single members convert from the member's address. Arrays pass their data pointer and a size in
  // bytes, computed as count times the element size.
  const std::string member = "ros_message->" + f.name;
  const std::string convert = f.is_nested() ? python_converter(f.type.message, "to_py")
                                            : "pl_to_py_" + runtime_name(f.type.primitive);
  if (!f.is_array()) return convert + "(&" + member + ")";
  const std::string data = f.is_sequence() ? member + ".data" : member;
  const std::string count = f.is_sequence() ? member + ".size" : std::to_string(f.array_size);
  const std::string element = "sizeof(" + c_element_type(f.type) + ")";
  // Number sequences become pl_array_to_py with the type's typecode, and fixed number arrays
  // become pl_ndarray_to_py with its dtype. For example, a fixed array of 3 floats named f passes
  // ros_message->f and "3 * sizeof(<element type>)".
  if (is_number(f.type)) {
    const PrimitiveInfo& p = info(f.type.primitive);
    if (f.is_sequence()) {
      return std::string("pl_array_to_py(\"") + p.typecode + "\", " + data + ", " + count +
             " * " + element + ")";
    }
    return std::string("pl_ndarray_to_py(\"") + p.dtype + "\", " + data + ", " + count + " * " +
           element + ")";
  }
  // Non-number elements and nested messages go through pl_list_to_py, which receives the element
  // count and element size as separate arguments, together with the per-element converter.
  return "pl_list_to_py(" + data + ", " + count + ", " + element + ", " + convert + ")";
}

// Iterating the set gives sorted, duplicate-free include lines.
std::string include_lines(const std::set<std::string>& headers) {
  std::string out;
  for (const std::string& header : headers) out += "#include \"" + header + "\"\n";
  return out;
}

void emit_converters(const Message& m, const std::string& module, std::string& out) {
  // A placeholder-only message has just the structure_needs_at_least_one_member member. from_py
  // checks the object's class and sets that member to 0, and to_py makes an instance without
  // reading the C structure.
  if (m.is_placeholder_only) {
    Printer(out).print(R"(
bool $from_py$(PyObject * _pymsg, void * _ros_message)
{
  if (!pl_has_message_class(_pymsg)) {
    return false;
  }
  (($c_type$ *)_ros_message)->structure_needs_at_least_one_member = 0;
  return true;
}

PyObject * $to_py$(void * _ros_message)
{
  (void)_ros_message;
  return pl_new_message("$module$", "$Type$");
}

)", {{"from_py", python_converter(m.type, "from_py")}, {"to_py", python_converter(m.type, "to_py")},
        {"c_type", c_name(m.type)}, {"module", module}, {"Type", m.name()}});
    return;
  }
  // from_py stops at the first member that fails, leaving earlier members already written. to_py
  // releases the new object and returns NULL at the first member that cannot be set.
  Printer(out).print(R"(
bool $from_py$(PyObject * _pymsg, void * _ros_message)
{
  if (!pl_has_message_class(_pymsg)) {
    return false;
  }
  $c_type$ * ros_message = ($c_type$ *)_ros_message;
  $from$
  return true;
}

PyObject * $to_py$(void * _ros_message)
{
  PyObject * _pymessage = pl_new_message("$module$", "$Type$");
  if (!_pymessage) {
    return NULL;
  }
  $c_type$ * ros_message = ($c_type$ *)_ros_message;
  $to$
  return _pymessage;
}

)", {{"from_py", python_converter(m.type, "from_py")}, {"to_py", python_converter(m.type, "to_py")},
      {"c_type", c_name(m.type)}, {"module", module}, {"Type", m.name()},
      {"from", [&](Printer& p) {
         for (const Field& f : m.fields) member_from_py(p, f);
       }},
      {"to", [&](Printer& p) {
         for (const Field& f : m.fields) {
           p.print(R"(
if (!pl_set_member(_pymessage, "$name$", $value$)) {
  Py_DECREF(_pymessage);
  return NULL;
}
)", {{"name", f.name}, {"value", member_to_py(f)}});
         }
       }}});
}

// Message types of the package in the order the extension module registers them, each with
// the services and action that follow it: the registration order of the module.
struct Registration {
  // kind selects which register function and capsules the type gets.
  enum Kind { kMessage, kService, kAction } kind;
  TypeName type;
};

// The order is every msg interface, then every srv, then every action, each kind in the package's
// interface order. A service adds its request and response before itself. An action adds goal,
// result and feedback, then the send_goal and get_result services with their messages, then the
// feedback message, and finally itself.
std::vector<Registration> registration_order(const Package& pkg) {
  std::vector<Registration> order;
  const auto message = [&](std::size_t i) { order.push_back({Registration::kMessage, pkg.message(i).type}); };
  const auto service = [&](std::size_t i) {
    const Service& s = pkg.services[i];
    message(s.request);
    message(s.response);
    order.push_back({Registration::kService, s.type});
  };
  for (const char* kind : {"msg", "srv", "action"}) {
    for (const Interface& iface : pkg.interfaces) {
      if (iface.kind != kind) continue;
      // A non-negative action index marks an action interface.
      if (iface.action >= 0) {
        const Action& a = pkg.actions[iface.action];
        message(a.goal);
        message(a.result);
        message(a.feedback);
        service(a.send_goal);
        service(a.get_result);
        message(a.feedback_message);
        order.push_back({Registration::kAction, a.type});
      } else if (!iface.services.empty()) {
        for (std::size_t i : iface.services) service(i);
      } else {
        for (std::size_t i : iface.messages) message(i);
      }
    }
  }
  return order;
}

// Builds three texts from the registration order: declarations of symbols defined elsewhere, the
// register functions, and the list of those functions in the same order.
void emit_extension(const Package& pkg, Outputs& out) {
  std::string declarations, functions, calls;
  for (const Registration& r : registration_order(pkg)) {
    const std::string snake_name = snake(r.type.name);
    if (r.kind == Registration::kMessage) {
      Printer(declarations).print(R"(
const rosidl_message_type_support_t * $handle$(void);
bool $from_py$(PyObject *, void *);
PyObject * $to_py$(void *);
)", {{"handle", message_handle_symbol("c", r.type)},
          {"from_py", python_converter(r.type, "from_py")},
          {"to_py", python_converter(r.type, "to_py")}});
      // Each message gets five capsules. The || chain stops at the first pl_add_capsule that
      // returns nonzero, so the later capsules are not added and -1 is returned.
      Printer(functions).print(R"(
static void * create__$c_type$(void)
{
  return $c_type$__create();
}

static void destroy__$c_type$(void * message)
{
  $c_type$__destroy(($c_type$ *)message);
}

int8_t _register_msg_type__$kind$__$snake$(PyObject * module)
{
  if (pl_add_capsule(module, "$create_ros_message$", (void *)&create__$c_type$) ||
    pl_add_capsule(module, "$destroy_ros_message$", (void *)&destroy__$c_type$) ||
    pl_add_capsule(module, "$convert_from_py$", (void *)&$from_py$) ||
    pl_add_capsule(module, "$convert_to_py$", (void *)&$to_py$) ||
    pl_add_capsule(module, "$type_support$", (void *)$handle$()))
  {
    return -1;
  }
  return 0;
}

)", {{"c_type", c_name(r.type)}, {"kind", r.type.kind}, {"snake", snake_name},
          {"handle", message_handle_symbol("c", r.type)},
          {"from_py", python_converter(r.type, "from_py")},
          {"to_py", python_converter(r.type, "to_py")},
          {"create_ros_message", python_capsule("create_ros_message", r.type)},
          {"destroy_ros_message", python_capsule("destroy_ros_message", r.type)},
          {"convert_from_py", python_capsule("convert_from_py", r.type)},
          {"convert_to_py", python_capsule("convert_to_py", r.type)},
          {"type_support", python_capsule("type_support", r.type)}});
      Printer(calls).print("_register_msg_type__$kind$__$snake$,\n",
                           {{"kind", r.type.kind}, {"snake", snake_name}});
      continue;
    }
    // Services and actions get one capsule each, holding their C type support handle.
    const bool service = r.kind == Registration::kService;
    const std::string what = service ? "srv" : "action";
    const std::string handle =
        service ? service_handle_symbol("c", r.type) : action_handle_symbol("c", r.type);
    Printer(declarations).print("const rosidl_$record$_type_support_t * $handle$(void);\n",
                                {{"record", service ? "service" : "action"}, {"handle", handle}});
    Printer(functions).print(R"(
int8_t _register_$what$_type__$kind$__$snake$(PyObject * module)
{
  return pl_add_capsule(module, "$capsule$", (void *)$handle$());
}

)", {{"what", what}, {"kind", r.type.kind}, {"snake", snake_name}, {"handle", handle},
        {"capsule", service ? python_service_capsule(r.type) : python_action_capsule(r.type)}});
    Printer(calls).print("_register_$what$_type__$kind$__$snake$,\n",
                         {{"what", what}, {"kind", r.type.kind}, {"snake", snake_name}});
  }

  // The C headers of the package's interfaces supply the create and destroy functions that the
  // message wrappers call.
  std::string includes;
  for (const Interface& iface : pkg.interfaces) {
    includes += "#include \"" + header_file(Header::C, pkg.name, iface.kind, iface.name) + "\"\n";
  }
  // Module init calls the registrations in order. On the first nonzero result it drops the module
  // and returns NULL, so the import fails instead of yielding a partly filled module.
  Printer(out.file(source_file(pkg.name, "python_extension"))).print(R"(
$banner$// The extension module $module$: for every message type the capsules of create, destroy and
// the two converters and of its C type support; for every service and action the capsule of
// its C type support.
#include "pelorin_idl_support/python_convert.h"

#include "rosidl_runtime_c/action_type_support_struct.h"
#include "rosidl_runtime_c/message_type_support_struct.h"
#include "rosidl_runtime_c/service_type_support_struct.h"

$includes$

$declarations$

$functions$static PyMethodDef methods[] = {
  {NULL, NULL, 0, NULL},
};

static struct PyModuleDef module_def = {
  PyModuleDef_HEAD_INIT,
  "_$package$_support",
  "_$package$_doc",
  -1,
  methods,
  NULL,
  NULL,
  NULL,
  NULL,
};

PyMODINIT_FUNC PyInit_$module$(void)
{
  static int8_t (* const registrations[])(PyObject *) = {
    $calls$
  };
  PyObject * module = PyModule_Create2(&module_def, 1013);
  if (!module) {
    return NULL;
  }
  for (size_t i = 0; i < sizeof(registrations) / sizeof(registrations[0]); ++i) {
    if (registrations[i](module) != 0) {
      Py_DECREF(module);
      return NULL;
    }
  }
  return module;
}
)", {{"banner", package_banner(pkg.name)}, {"module", python_extension(pkg.name)},
      {"package", pkg.name}, {"includes", includes},
      {"declarations", declarations}, {"functions", functions}, {"calls", calls}});
}

}  // namespace

// Collects declarations, includes and converters, writes the converter source, then writes the
// extension module source.
void emit_python_c(const Package& pkg, Outputs& out) {
  // Converters of other packages and of this one that members call, declared once each.
  std::set<std::string> declared;
  std::string declarations, converters;
  std::set<std::string> includes;
  const auto declare = [&](const TypeName& t) {
    // declared is keyed by the C name, so a type that is both defined here and nested in another
    // message, or nested twice, gets one pair of declarations.
    if (!declared.insert(c_name(t)).second) return;
    Printer(declarations).print(R"(
bool $from_py$(PyObject * _pymsg, void * _ros_message);
PyObject * $to_py$(void * _ros_message);
)", {{"from_py", python_converter(t, "from_py")}, {"to_py", python_converter(t, "to_py")}});
  };
  for (const Interface& iface : pkg.interfaces) {
    includes.insert(header_file(Header::C, pkg.name, iface.kind, iface.name));
    for (const TypeName& t : nested_from_elsewhere(pkg, iface)) includes.insert(header_file(Header::C, t));
  }
  // The package's own messages are declared first, then the nested types from any package.
  for (const Message& m : pkg.messages) declare(m.type);
  for (const Message& m : pkg.messages) {
    for (const Field& f : m.fields) {
      if (f.is_nested()) declare(f.type.message);
    }
  }
  for (const Interface& iface : pkg.interfaces) {
    const std::string module = python_module(pkg.name, iface.kind, iface.name);
    // Converters are written per interface with that interface's Python module name, which to_py
    // uses to make the object. A message gets converters here only through an interface's messages
    // list.
    for (std::size_t i : iface.messages) emit_converters(pkg.message(i), module, converters);
  }
  Printer(out.file(source_file(pkg.name, "rosidl_generator_py"))).print(R"(
$banner$// Conversion of every message type of $package$ between Python message objects and C
// structures.
#include "pelorin_idl_support/python_convert.h"

#include "rosidl_runtime_c/primitives_sequence_functions.h"

$includes$

$declarations$

$converters$)", {{"banner", package_banner(pkg.name)}, {"package", pkg.name},
      {"includes", include_lines(includes)}, {"declarations", declarations}, {"converters", converters}});
  // The extension source comes second; its declarations refer to the converters defined in the
  // file above.
  emit_extension(pkg, out);
}

}  // namespace idl
