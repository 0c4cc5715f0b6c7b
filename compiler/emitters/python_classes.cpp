// Python message classes: the Python package <pkg>/ with one sub-package per kind and one
// module per interface (<pkg>/msg/_path.py holds Path; <pkg>/action/_controller.py holds the
// eight messages, two services and the action of Controller).
//
// A message class derives from pelorin_idl_support's Message (a C base whose constructor stores
// nothing and whose copies are made in C) and has __slots__, one Field descriptor per field
// over its slot (the default is stored on first read; a value of exactly the expected type is
// stored at once, any other goes through the field's check in pelorin_idl_support), a keyword
// constructor, constants as class attributes, equality and repr, get_fields_and_field_types()
// (strings such as 'sequence<geometry_msgs/Point32>') and SLOT_TYPES (type descriptors such as
// UnboundedSequence(NamespacedType(['geometry_msgs', 'msg'], 'Point32'))). Its metaclass
// carries the type-support contract of ROS 2 Python client libraries: __import_type_support__()
// reads the package's extension module and sets the create/destroy/convert capsules and the
// type support on the metaclass.
//
// Values: bool, int, float, str; bytes of length 1 for byte (constants too); fixed-size arrays of numbers as
// numpy arrays, sequences of numbers as array.array; other arrays and sequences as lists.
#include <set>
#include <string>
#include <vector>

#include "../emitters.hpp"
#include "../literals.hpp"
#include "../names.hpp"
#include "../type_facts.hpp"
#include "frames.hpp"

namespace idl {

namespace {

// How a module refers to a message class: by name when the module defines it, else by an
// alias imported at the top ("nav_msgs__msg__Path").
struct ClassRefs {
  const Package& pkg;
  const Interface& here;
  std::string operator()(const TypeName& t) const {
    const Message* own = pkg.find(t);
    if (own && own->interface_name == here.name && own->type.kind == here.kind) return t.name;
    return c_name(t);
  }
};


// The call that checks one element `value` of this type for the field named by `field`.
std::string scalar_check(const FieldType& t, const std::string& field, const std::string& value,
                         const ClassRefs& ref) {
  const std::string args = field + ", " + value;
  if (!t.is_primitive) return "_support.check_message(" + args + ", " + ref(t.message) + ")";
  const PrimitiveInfo& p = info(t.primitive);
  switch (t.primitive) {
    case Primitive::Bool: return "_support.check_bool(" + args + ")";
    case Primitive::Byte: return "_support.check_byte(" + args + ")";
    case Primitive::String:
    case Primitive::WString:
      return "_support.check_str(" + args + ", " + std::to_string(t.string_bound) + ")";
    case Primitive::Float32: return "_support.check_float(" + args + ", True)";
    case Primitive::Float64: return "_support.check_float(" + args + ", False)";
    default: return "_support.check_int(" + args + ", " + p.min + ", " + p.max + ")";
  }
}

// The same as a callable (field, value), for the elements of an array or sequence.
std::string item_check(const FieldType& t, const ClassRefs& ref) {
  return "lambda f, v: " + scalar_check(t, "f", "v", ref);
}

// The expression a setter stores: `value` checked for field `f`.
std::string setter_check(const Field& f, const ClassRefs& ref) {
  const std::string name = "'" + f.name + "'";
  // bytes, bytearray and numpy integer arrays for an array or sequence of byte
  const std::string value = f.is_array() && f.type.is_primitive && f.type.primitive == Primitive::Byte
                                ? "_support.octets(" + name + ", value)"
                                : "value";
  const std::string bound = std::to_string(f.array == ArrayKind::BoundedSequence ? f.array_size : 0);
  if (f.is_sequence()) {
    if (f.is_nested()) {
      return "_support.check_message_sequence(" + name + ", value, " + ref(f.type.message) +
             ", " + bound + ")";
    }
    if (is_number(f.type)) {
      return "_support.check_numeric_sequence(" + name + ", value, '" +
             info(f.type.primitive).typecode + "', " + item_check(f.type, ref) + ", " + bound + ")";
    }
    return "_support.check_sequence(" + name + ", " + value + ", " + item_check(f.type, ref) + ", " +
           bound + ")";
  }
  if (f.array == ArrayKind::Fixed) {
    const std::string size = std::to_string(f.array_size);
    if (is_number(f.type)) {
      return "_support.check_numeric_array(" + name + ", value, numpy." +
             info(f.type.primitive).dtype + ", " + item_check(f.type, ref) + ", " + size + ")";
    }
    return "_support.check_array(" + name + ", " + value + ", " + item_check(f.type, ref) + ", " + size + ")";
  }
  return scalar_check(f.type, name, "value", ref);
}

// The value of one element when the definition gives none.
std::string zero_value(const FieldType& t, const ClassRefs& ref) {
  if (!t.is_primitive) return ref(t.message) + "()";
  switch (t.primitive) {
    case Primitive::Bool: return "False";
    case Primitive::Byte: return "b'\\x00'";
    case Primitive::String:
    case Primitive::WString: return "''";
    case Primitive::Float32:
    case Primitive::Float64: return "0.0";
    default: return "0";
  }
}

std::string element_literal(const FieldType& t, const Value& v) {
  if (is_byte(t)) return "bytes([" + python_literal(v) + "])";
  return python_literal(v);
}

// The expression a constructor stores when the keyword is not given.
std::string default_value(const Field& f, const ClassRefs& ref) {
  std::string items;
  for (const Value& v : f.default_value) {
    items += (items.empty() ? "" : ", ") + element_literal(f.type, v);
  }
  if (!f.is_array()) return f.has_default ? items : zero_value(f.type, ref);
  const bool number = is_number(f.type);
  if (f.is_sequence()) {
    if (number) {
      const std::string tc = std::string("'") + info(f.type.primitive).typecode + "'";
      return f.has_default ? "array.array(" + tc + ", [" + items + "])" : "array.array(" + tc + ")";
    }
    return "[" + items + "]";
  }
  const std::string size = std::to_string(f.array_size);
  if (number) {
    const std::string dtype = std::string("numpy.") + info(f.type.primitive).dtype;
    return f.has_default ? "numpy.array([" + items + "], dtype=" + dtype + ")"
                         : "numpy.zeros(" + size + ", dtype=" + dtype + ")";
  }
  if (f.has_default) return "[" + items + "]";
  if (f.is_nested()) return "[" + zero_value(f.type, ref) + " for _ in range(" + size + ")]";
  return "[" + zero_value(f.type, ref) + "] * " + size;
}

// The fast path of a field's descriptor: its kind and what the kind needs to decide alone.
std::string field_kind(const Field& f, const ClassRefs& ref) {
  if (f.is_nested() && f.is_sequence()) {
    const std::size_t bound = f.array == ArrayKind::BoundedSequence ? f.array_size : 0;
    return "_support.MESSAGE_SEQUENCE, bound=" + std::to_string(bound) + ", cls=" + ref(f.type.message);
  }
  if (f.is_array()) return "_support.OTHER";
  if (f.is_nested()) return "_support.MESSAGE, cls=" + ref(f.type.message);
  switch (f.type.primitive) {
    case Primitive::Bool: return "_support.BOOL";
    case Primitive::Byte: return "_support.BYTE";
    case Primitive::String:
    case Primitive::WString: return "_support.STR, bound=" + std::to_string(f.type.string_bound);
    case Primitive::Float32: return "_support.FLOAT32";
    case Primitive::Float64: return "_support.FLOAT64";
    default: {
      const PrimitiveInfo& p = info(f.type.primitive);
      return std::string("_support.INT, low=") + p.min + ", high=" + p.max;
    }
  }
}

// A field's default: shared when immutable, made on first read otherwise.
std::string field_default(const Field& f, const ClassRefs& ref) {
  if (f.is_array()) return "factory=lambda: " + default_value(f, ref);
  if (f.is_nested()) return "factory=" + ref(f.type.message);
  return "default=" + default_value(f, ref);
}

// A field's entry of SLOT_TYPES: the type descriptor ROS 2 tools walk, built from the classes
// of pelorin_idl_support.definition (rosidl_parser.definition's where that is installed).
std::string slot_type(const Field& f) {
  std::string element;
  if (f.is_nested()) {
    const TypeName& t = f.type.message;
    element = "_definition.NamespacedType(['" + t.package + "', '" + t.kind + "'], '" + t.name + "')";
  } else if (f.type.primitive == Primitive::String || f.type.primitive == Primitive::WString) {
    const std::string wide = f.type.primitive == Primitive::WString ? "W" : "";
    const std::string bound = std::to_string(f.type.string_bound);
    element = f.type.string_bound ? "_definition.Bounded" + wide + "String(" + bound + ")"
                                  : "_definition.Unbounded" + wide + "String()";
  } else {
    element = std::string("_definition.BasicType('") + info(f.type.primitive).python_type + "')";
  }
  const std::string size = std::to_string(f.array_size);
  switch (f.array) {
    case ArrayKind::None: return element;
    case ArrayKind::Fixed: return "_definition.Array(" + element + ", " + size + ")";
    case ArrayKind::BoundedSequence: return "_definition.BoundedSequence(" + element + ", " + size + ")";
    case ArrayKind::UnboundedSequence: return "_definition.UnboundedSequence(" + element + ")";
  }
  return element;
}

// A byte constant is a one-octet bytes, as a byte field holds.
std::string constant_value(const Constant& c) {
  const std::string value = python_literal(c.value);
  return c.type == Primitive::Byte ? "bytes([" + value + "])" : value;
}

void emit_message(std::string& out, const Message& m) {
  // The placeholder of an empty definition has no Python attribute.
  const std::vector<Field> no_fields;
  const std::vector<Field>& fields = m.is_placeholder_only ? no_fields : m.fields;
  Printer(out).print(R"(
class Metaclass_$Type$(type):
    """Metaclass of message '$Type$'."""

    _CREATE_ROS_MESSAGE = None
    _DESTROY_ROS_MESSAGE = None
    _CONVERT_FROM_PY = None
    _CONVERT_TO_PY = None
    _TYPE_SUPPORT = None

    @classmethod
    def __import_type_support__(cls):
        module = _support.import_type_support('$package$')
        cls._CREATE_ROS_MESSAGE = module.$create$
        cls._DESTROY_ROS_MESSAGE = module.$destroy$
        cls._CONVERT_FROM_PY = module.$from_py$
        cls._CONVERT_TO_PY = module.$to_py$
        cls._TYPE_SUPPORT = module.$type_support$


class $Type$(_support.Message, metaclass=Metaclass_$Type$):
    """Message class '$Type$': keyword constructor; each field holds its default until set."""

    __slots__ = (
        $slots$
    )

    _fields_and_field_types = {
        $types$
    }

    SLOT_TYPES = (
        $slot_types$
    )

    $constants$
    def __repr__(self):
        return _support.message_repr(self)

    def __eq__(self, other):
        return _support.messages_equal(self, other)

    @classmethod
    def get_fields_and_field_types(cls):
        return dict(cls._fields_and_field_types)

)", {{"Type", m.name()}, {"package", m.type.package},
      {"create", python_capsule("create_ros_message", m.type)},
      {"destroy", python_capsule("destroy_ros_message", m.type)},
      {"from_py", python_capsule("convert_from_py", m.type)},
      {"to_py", python_capsule("convert_to_py", m.type)},
      {"type_support", python_capsule("type_support", m.type)},
      {"slots", [&](Printer& p) {
         for (const Field& f : fields) p.print("'_$name$',\n", {{"name", f.name}});
       }},
      {"types", [&](Printer& p) {
         for (const Field& f : fields) {
           p.print("'$name$': '$type$',\n", {{"name", f.name}, {"type", python_field_type(f)}});
         }
       }},
      {"slot_types", [&](Printer& p) {
         for (const Field& f : fields) p.print("$slot_type$,\n", {{"slot_type", slot_type(f)}});
       }},
      {"constants", [&](Printer& p) {
         for (const Constant& c : m.constants) {
           p.print("$name$ = $value$\n", {{"name", c.name}, {"value", constant_value(c)}});
         }
         if (!m.constants.empty()) p.print("\n\n");  // one empty line: a leading newline is dropped
       }}});
}

// The field descriptors of a message class, installed once every class of the module exists
// (a field's default or check may name another class of the module).
void emit_fields(std::string& out, const Message& m, const ClassRefs& ref) {
  Printer(out).print(R"(

_support.define_fields($Type$, [
    $fields$
])
)", {{"Type", m.name()}, {"fields", [&](Printer& p) {
         if (m.is_placeholder_only) return;
         for (const Field& f : m.fields) {
           p.print(R"(
_support.Field(
    '$name$', $kind$,
    check=lambda value: $check$,
    $default$),
)", {{"name", f.name}, {"kind", field_kind(f, ref)}, {"check", setter_check(f, ref)},
               {"default", field_default(f, ref)}});
         }
       }}});
}

void emit_service(std::string& out, const Package& pkg, const Service& s) {
  Printer(out).print(R"(
class Metaclass_$Type$(type):
    """Metaclass of service '$Type$'."""

    _TYPE_SUPPORT = None

    @classmethod
    def __import_type_support__(cls):
        module = _support.import_type_support('$package$')
        cls._TYPE_SUPPORT = module.$type_support$
        $Request$.__class__.__import_type_support__()
        $Response$.__class__.__import_type_support__()


class $Type$(metaclass=Metaclass_$Type$):
    Request = $Request$
    Response = $Response$

    def __init__(self):
        raise NotImplementedError('Service classes can not be instantiated')


)", {{"Type", s.name()}, {"package", s.type.package},
      {"type_support", python_service_capsule(s.type)},
      {"Request", pkg.message(s.request).name()}, {"Response", pkg.message(s.response).name()}});
}

void emit_action(std::string& out, const Package& pkg, const Action& a) {
  Printer(out).print(R"(
class Metaclass_$Type$(type):
    """Metaclass of action '$Type$'."""

    _TYPE_SUPPORT = None

    @classmethod
    def __import_type_support__(cls):
        module = _support.import_type_support('$package$')
        cls._TYPE_SUPPORT = module.$type_support$
        for t in ($SendGoal$, $GetResult$, $FeedbackMessage$,
                  action_msgs__srv__CancelGoal, action_msgs__msg__GoalStatusArray):
            t.__class__.__import_type_support__()


class $Type$(metaclass=Metaclass_$Type$):
    Goal = $Goal$
    Result = $Result$
    Feedback = $Feedback$

    class Impl:
        SendGoalService = $SendGoal$
        GetResultService = $GetResult$
        FeedbackMessage = $FeedbackMessage$
        CancelGoalService = action_msgs__srv__CancelGoal
        GoalStatusMessage = action_msgs__msg__GoalStatusArray

    def __init__(self):
        raise NotImplementedError('Action classes can not be instantiated')
)", {{"Type", a.name()}, {"package", a.type.package},
      {"type_support", python_action_capsule(a.type)},
      {"Goal", pkg.message(a.goal).name()}, {"Result", pkg.message(a.result).name()},
      {"Feedback", pkg.message(a.feedback).name()},
      {"FeedbackMessage", pkg.message(a.feedback_message).name()},
      {"SendGoal", pkg.services[a.send_goal].name()},
      {"GetResult", pkg.services[a.get_result].name()}});
}

void emit_module(const Package& pkg, const Interface& iface, Outputs& out) {
  const ClassRefs ref{pkg, iface};
  bool arrays = false, numbers = false;
  for (std::size_t i : iface.messages) {
    for (const Field& f : pkg.message(i).fields) {
      if (f.is_sequence() && is_number(f.type)) arrays = true;
      if (f.array == ArrayKind::Fixed && is_number(f.type)) numbers = true;
    }
  }
  std::string imports;
  if (arrays) imports += "import array\n";
  imports += "import builtins\n\n";
  if (numbers) imports += "import numpy\n";
  imports += "import pelorin_idl_support as _support\n";
  imports += "from pelorin_idl_support import definition as _definition\n";
  std::set<std::string> lines;
  for (const TypeName& t : nested_from_elsewhere(pkg, iface)) {
    lines.insert("from " + python_module(t.package, t.kind, t.name) + " import " + t.name +
                 " as " + c_name(t) + "\n");
  }
  if (iface.action >= 0) {
    lines.insert("from action_msgs.msg._goal_status_array import GoalStatusArray as "
                 "action_msgs__msg__GoalStatusArray\n");
    lines.insert("from action_msgs.srv._cancel_goal import CancelGoal as "
                 "action_msgs__srv__CancelGoal\n");
  }
  for (const std::string& line : lines) imports += line;

  std::string body;
  for (std::size_t i : iface.messages) emit_message(body, pkg.message(i));
  for (std::size_t i : iface.messages) emit_fields(body, pkg.message(i), ref);
  body += "\n";
  for (std::size_t i : iface.services) emit_service(body, pkg, pkg.services[i]);
  if (iface.action >= 0) emit_action(body, pkg, pkg.actions[iface.action]);
  while (body.size() > 1 && body[body.size() - 1] == '\n' && body[body.size() - 2] == '\n') {
    body.pop_back();
  }

  Printer(out.file(python_class_file(pkg.name, iface.kind, iface.name))).print(R"(
$banner$$imports$


$body$)", {{"banner", banner(iface, "#")}, {"imports", imports}, {"body", body}});
}

}  // namespace

// Whether an interface module imports numpy: a type of it has a fixed-size array of numbers.
bool needs_numpy(const Package& pkg, const Interface& iface) {
  for (std::size_t i : iface.messages) {
    for (const Field& f : pkg.message(i).fields) {
      if (f.array == ArrayKind::Fixed && is_number(f.type)) return true;
    }
  }
  return false;
}

void emit_python_classes(const Package& pkg, Outputs& out) {
  out.file(python_init_file(pkg.name, "")) += banner("#");
  for (const Interface& iface : pkg.interfaces) emit_module(pkg, iface, out);
  for (const char* kind : {"msg", "srv", "action"}) {
    // The names a user imports: every message of a msg file, the service, the action. Those
    // whose module imports numpy are imported on first use, so that importing the package
    // costs numpy only to those who use such a type.
    std::string exports, lazy;
    for (const Interface& iface : pkg.interfaces) {
      if (iface.kind != kind) continue;
      const std::string module = python_module(pkg.name, iface.kind, iface.name);
      std::vector<std::string> names;
      if (iface.action >= 0) {
        names.push_back(iface.name);
      } else {
        for (std::size_t i : iface.services) names.push_back(pkg.services[i].name());
        if (iface.services.empty()) {
          for (std::size_t i : iface.messages) names.push_back(pkg.message(i).name());
        }
      }
      for (const std::string& name : names) {
        const Args v{{"module", module}, {"name", name}};
        if (needs_numpy(pkg, iface)) {
          Printer(lazy).print("    '$name$': '$module$',\n", v);
        } else {
          Printer(exports).print("from $module$ import $name$  # noqa: F401\n", v);
        }
      }
    }
    if (exports.empty() && lazy.empty()) continue;
    if (!lazy.empty()) {
      Printer(exports).print(R"(
_LAZY = {
$lazy$}


def __getattr__(name):
    if name not in _LAZY:
        raise AttributeError('module %r has no attribute %r' % (__name__, name))
    value = getattr(importlib.import_module(_LAZY[name]), name)
    globals()[name] = value
    return value


def __dir__():
    return sorted(set(globals()) | set(_LAZY))
)", {{"lazy", lazy}});
      exports = "import importlib\n\n" + exports;
    }
    Printer(out.file(python_init_file(pkg.name, kind))).print(
         "$banner$$exports$", {{"banner", banner("#")}, {"exports", exports}});
  }
}

}  // namespace idl
