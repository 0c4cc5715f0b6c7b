// C message structures and functions.
//
// Headers, per interface: include/<pkg>/<kind>/<interface>.h, which includes
// detail/<interface>__struct.h (structures, __Sequence records, constants) and
// detail/<interface>__functions.h (the twelve functions of every type). Source: one C11 file,
// c/<pkg>__rosidl_generator_c.c, with the functions of every type of the package.
//
// Every function treats the members in declaration order, each by its kind:
//   primitive        assigned and compared by value; a default value is written by __init
//   string/wstring   rosidl_runtime_c String / U16String functions
//   nested message   that type's own functions
//   sequence         the element type's __Sequence functions (rosidl_runtime_c's for primitives
//                    and strings, the nested package's for messages)
//   fixed array      held inline, its elements treated one by one as above
// All memory goes through rcutils_get_default_allocator().
#include <algorithm>
#include <string>
#include <vector>

#include "../emitters.hpp"
#include "../literals.hpp"
#include "../names.hpp"
#include "frames.hpp"
#include "../type_facts.hpp"

namespace idl {

namespace {

// Prefix of the functions that manage one element of this type: "rosidl_runtime_c__String",
// "geometry_msgs__msg__Pose". Only for element types that own memory.
std::string element_functions(const FieldType& t) { return c_element_type(t); }

// Whether a field needs work in __init and __fini.
bool needs_lifecycle(const Field& f) { return f.is_sequence() || owns_memory(f.type); }

// The C spelling of a primitive literal, cast to the member's C type.
std::string cast_literal(const FieldType& t, const Value& v) {
  return "(" + std::string(info(t.primitive).c) + ")" + c_literal(v);
}

// Writes default value `v` into the element `lvalue`; a string assignment can fail and then
// jumps to `on_fail`.
std::string assign_default(const FieldType& t, const std::string& lvalue, const Value& v,
                           const std::string& on_fail, const std::string& indent) {
  std::string out;
  if (is_wstring(t)) {
    emit(out, R"(
$i$if (!rosidl_runtime_c__U16String__assign(&$lvalue$, (const uint16_t *)$value$)) {
$i$  goto $fail$;
$i$}
)", {{"i", indent}, {"lvalue", lvalue}, {"value", c_literal(v)}, {"fail", on_fail}});
  } else if (is_text(t)) {
    emit(out, R"(
$i$if (!rosidl_runtime_c__String__assign(&$lvalue$, $value$)) {
$i$  goto $fail$;
$i$}
)", {{"i", indent}, {"lvalue", lvalue}, {"value", c_literal(v)}, {"fail", on_fail}});
  } else {
    emit(out, "$i$$lvalue$ = $value$;\n",
         {{"i", indent}, {"lvalue", lvalue}, {"value", cast_literal(t, v)}});
  }
  return out;
}

// ---------------------------------------------------------------------------------------
// Headers

std::string c_member(const Field& f) {
  if (f.is_sequence()) return c_sequence_type(f.type) + " " + f.name + ";";
  std::string decl = c_element_type(f.type) + " " + f.name;
  if (f.array == ArrayKind::Fixed) decl += "[" + std::to_string(f.array_size) + "]";
  return decl + ";";
}

std::string c_constant(const Message& m, const Constant& c) {
  const std::string name = c_name(m.type) + "__" + c.name;
  std::string out;
  switch (c.type) {
    case Primitive::String:
      emit(out, R"(
/// Constant '$const$'.
static const char * const $name$ = $value$;
)", {{"const", c.name}, {"name", name}, {"value", c_literal(c.value)}});
      break;
    case Primitive::WString:
      emit(out, R"(
/// Constant '$const$'.
static const char16_t * const $name$ = $value$;
)", {{"const", c.name}, {"name", name}, {"value", c_literal(c.value)}});
      break;
    case Primitive::Float32:
    case Primitive::Float64:
    case Primitive::Uint32:
    case Primitive::Int64:
    case Primitive::Uint64:
      // Not representable as an enumerator (an int) in C.
      emit(out, R"(
/// Constant '$const$'.
static const $type$ $name$ = $value$;
)", {{"const", c.name}, {"type", info(c.type).c}, {"name", name}, {"value", c_literal(c.value)}});
      break;
    default:
      emit(out, R"(
/// Constant '$const$'.
enum
{
  $name$ = $value$
};
)", {{"const", c.name}, {"name", name},
      {"value", c.type == Primitive::Bool ? (c.value.boolean ? "1" : "0") : c_literal(c.value)}});
  }
  return out;
}

void emit_struct_header(const Package& pkg, const Interface& iface, Outputs& outputs) {
  bool strings = false, wstrings = false, primitive_sequences = false;
  std::string body;
  for (std::size_t index : iface.messages) {
    const Message& m = pkg.message(index);
    std::string members, constants;
    for (const Field& f : m.fields) {
      strings |= f.type.is_primitive && f.type.primitive == Primitive::String;
      wstrings |= is_wstring(f.type);
      primitive_sequences |= f.is_sequence() && f.type.is_primitive && !is_text(f.type);
      members += "  " + c_member(f) + "\n";
    }
    for (const Constant& c : m.constants) constants += c_constant(m, c);
    if (!constants.empty()) constants = "// Constants defined in the message " + m.name() + "\n" + constants + "\n";
    emit(body, R"(
$constants$/// Struct defined in $kind$/$iface$ in the package $package$.
typedef struct $name$
{
$members$} $name$;

/// Struct for a sequence of $name$.
typedef struct $name$__Sequence
{
  $name$ * data;
  /// The number of valid items in data
  size_t size;
  /// The number of allocated items in data
  size_t capacity;
} $name$__Sequence;

)", {{"constants", constants}, {"kind", iface.kind}, {"iface", iface.name},
      {"package", pkg.name}, {"name", c_name(m.type)}, {"members", members}});
  }
  std::string includes;
  if (strings) includes += "#include \"rosidl_runtime_c/string.h\"\n";
  if (wstrings) includes += "#include \"rosidl_runtime_c/u16string.h\"\n";
  if (primitive_sequences) includes += "#include \"rosidl_runtime_c/primitives_sequence.h\"\n";
  for (const TypeName& t : nested_from_elsewhere(pkg, iface)) {
    includes += "#include \"" + header_file(Header::CStruct, t) + "\"\n";
  }
  std::string& out =
      outputs.file("include/" + header_file(Header::CStruct, pkg.name, iface.kind, iface.name));
  const Vars v{{"kind", iface.kind}, {"file", iface.name + "." + iface.kind},
               {"includes", includes}, {"body", body}};
  out += banner(iface);
  emit(out, R"(
#pragma once

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <uchar.h>

$includes$
#ifdef __cplusplus
extern "C"
{
#endif
$body$#ifdef __cplusplus
}
#endif
)", v);
}

void emit_functions_header(const Package& pkg, const Interface& iface, Outputs& outputs) {
  const std::string visibility = visibility_macro(pkg.name, "rosidl_generator_c");
  std::string body;
  for (std::size_t index : iface.messages) {
    emit(body, R"(
/// Initialize $kind$/$type$ message.
/**
 * Sets up every string, sequence and nested member; primitive members keep what the
 * storage held unless the definition gives them a default value.
 * On failure everything initialised on the way is finalised again.
 * \return true if initialization was successful, otherwise false
 */
$pub$
bool
$name$__init($name$ * msg);

/// Finalize $kind$/$type$ message; the structure itself is not freed.
$pub$
void
$name$__fini($name$ * msg);

/// Create $kind$/$type$ message: zeroed, then initialised.
/**
 * \return the new message, or NULL on failure; release it with $name$__destroy().
 */
$pub$
$name$ *
$name$__create(void);

/// Finalize and free a message from $name$__create(); NULL is allowed.
$pub$
void
$name$__destroy($name$ * msg);

/// Check for $kind$/$type$ message equality; NULL arguments are unequal.
$pub$
bool
$name$__are_equal(const $name$ * lhs, const $name$ * rhs);

/// Copy a $kind$/$type$ message onto an initialised one, member by member.
$pub$
bool
$name$__copy(
  const $name$ * input,
  $name$ * output);

/// Initialize a sequence of $name$ with `size` initialised elements.
/**
 * The record must be empty: what it held is overwritten, not released.
 */
$pub$
bool
$name$__Sequence__init($name$__Sequence * array, size_t size);

/// Finalize every allocated element of a sequence and free its array.
$pub$
void
$name$__Sequence__fini($name$__Sequence * array);

/// Create a sequence of $name$ messages on the heap.
$pub$
$name$__Sequence *
$name$__Sequence__create(size_t size);

/// Finalize and free a sequence from $name$__Sequence__create(); NULL is allowed.
$pub$
void
$name$__Sequence__destroy($name$__Sequence * array);

/// Check two sequences for equality of their `size` elements.
$pub$
bool
$name$__Sequence__are_equal(const $name$__Sequence * lhs, const $name$__Sequence * rhs);

/// Copy a sequence; the output's array grows to exactly the input's size and never shrinks.
$pub$
bool
$name$__Sequence__copy(
  const $name$__Sequence * input,
  $name$__Sequence * output);
)", {{"kind", iface.kind}, {"type", pkg.message(index).name()}, {"pub", visibility},
      {"name", c_name(pkg.message(index).type)}});
  }
  std::string& out = outputs.file(
      "include/" + header_file(Header::CFunctions, pkg.name, iface.kind, iface.name));
  const Vars v{{"kind", iface.kind}, {"file", iface.name + "." + iface.kind},
               {"visibility", visibility_header(pkg.name, "rosidl_generator_c")},
               {"struct", header_file(Header::CStruct, pkg.name, iface.kind, iface.name)},
               {"body", body}};
  out += banner(iface);
  emit(out, R"(
#pragma once

#include <stdbool.h>
#include <stdlib.h>

#include "$visibility$"
#include "$struct$"

#ifdef __cplusplus
extern "C"
{
#endif
$body$
#ifdef __cplusplus
}
#endif
)", v);
}

// ---------------------------------------------------------------------------------------
// Functions

// The C code of one message type's member-wise functions.
struct Members {
  std::string init;        // statements; failures jump to the undo ladder
  std::string undo;        // the undo ladder, labels after `return true;`
  std::string fini;
  std::string are_equal;
  std::string copy;
};

// __fini of one member that needs it.
std::string fini_member(const Field& f) {
  std::string out;
  if (f.is_sequence()) {
    emit(out, "  $seq$__fini(&msg->$name$);\n",
         {{"seq", c_sequence_type(f.type)}, {"name", f.name}});
  } else if (f.array == ArrayKind::Fixed) {
    emit(out, R"(
  for (size_t i = 0; i < $n$; ++i) {
    $fn$__fini(&msg->$name$[i]);
  }
)", {{"n", std::to_string(f.array_size)}, {"fn", element_functions(f.type)}, {"name", f.name}});
  } else {
    emit(out, "  $fn$__fini(&msg->$name$);\n",
         {{"fn", element_functions(f.type)}, {"name", f.name}});
  }
  return out;
}

// __init of one member. Member `k` (counting only members with a lifecycle) jumps to
// "undo_k" when it fails before it is initialised, and to "undo_{k+1}" when writing its
// default value fails after it was; undo_j finalises members j-1 down to 0.
std::string init_member(const Field& f, std::size_t k, std::vector<bool>& used) {
  const std::string self_fail = "undo_" + std::to_string(k);
  const std::string after_fail = "undo_" + std::to_string(k + 1);
  std::string out;
  const Vars v{{"name", f.name}, {"fail", self_fail}, {"seq", c_sequence_type(f.type)},
               {"fn", needs_lifecycle(f) && owns_memory(f.type) ? element_functions(f.type) : ""},
               {"n", std::to_string(f.is_sequence() && f.has_default ? f.default_value.size()
                                                                      : f.array_size)}};
  if (f.is_sequence()) {
    used[k] = true;
    emit(out, R"(
  if (!$seq$__init(&msg->$name$, $n$)) {
    goto $fail$;
  }
)", {{"seq", v.at("seq")}, {"name", f.name}, {"fail", self_fail},
      {"n", f.has_default ? std::to_string(f.default_value.size()) : "0"}});
    if (f.has_default) {
      for (std::size_t i = 0; i < f.default_value.size(); ++i) {
        out += assign_default(f.type, "msg->" + f.name + ".data[" + std::to_string(i) + "]",
                              f.default_value[i], after_fail, "  ");
      }
      if (is_text(f.type)) used[k + 1] = true;
    }
    return out;
  }
  if (f.array == ArrayKind::Fixed && owns_memory(f.type)) {
    used[k] = true;
    emit(out, R"(
  for (size_t i = 0; i < $n$; ++i) {
    if (!$fn$__init(&msg->$name$[i])) {
      while (i > 0) {
        --i;
        $fn$__fini(&msg->$name$[i]);
      }
      goto $fail$;
    }
  }
)", v);
    if (f.has_default && is_text(f.type)) {
      for (std::size_t i = 0; i < f.default_value.size(); ++i) {
        out += assign_default(f.type, "msg->" + f.name + "[" + std::to_string(i) + "]",
                              f.default_value[i], after_fail, "  ");
      }
      used[k + 1] = true;
    }
    return out;
  }
  if (owns_memory(f.type)) {
    used[k] = true;
    emit(out, R"(
  if (!$fn$__init(&msg->$name$)) {
    goto $fail$;
  }
)", v);
    if (f.has_default) {
      out += assign_default(f.type, "msg->" + f.name, f.default_value[0], after_fail, "  ");
      used[k + 1] = true;
    }
    return out;
  }
  // Primitive members are written only when they have a default value.
  if (!f.has_default) return out;
  if (f.array == ArrayKind::Fixed) {
    for (std::size_t i = 0; i < f.default_value.size(); ++i) {
      out += assign_default(f.type, "msg->" + f.name + "[" + std::to_string(i) + "]",
                            f.default_value[i], "", "  ");
    }
  } else {
    out += assign_default(f.type, "msg->" + f.name, f.default_value[0], "", "  ");
  }
  return out;
}

std::string compare_member(const Field& f) {
  std::string out;
  const Vars v{{"name", f.name}, {"seq", c_sequence_type(f.type)},
               {"fn", owns_memory(f.type) ? element_functions(f.type) : ""},
               {"n", std::to_string(f.array_size)}};
  if (f.is_sequence()) {
    emit(out, R"(
  // $name$
  if (!$seq$__are_equal(
      &(lhs->$name$), &(rhs->$name$)))
  {
    return false;
  }
)", v);
  } else if (f.array == ArrayKind::Fixed && owns_memory(f.type)) {
    emit(out, R"(
  // $name$
  for (size_t i = 0; i < $n$; ++i) {
    if (!$fn$__are_equal(
        &(lhs->$name$[i]), &(rhs->$name$[i])))
    {
      return false;
    }
  }
)", v);
  } else if (f.array == ArrayKind::Fixed) {
    emit(out, R"(
  // $name$
  for (size_t i = 0; i < $n$; ++i) {
    if (lhs->$name$[i] != rhs->$name$[i]) {
      return false;
    }
  }
)", v);
  } else if (owns_memory(f.type)) {
    emit(out, R"(
  // $name$
  if (!$fn$__are_equal(
      &(lhs->$name$), &(rhs->$name$)))
  {
    return false;
  }
)", v);
  } else {
    emit(out, R"(
  // $name$
  if (lhs->$name$ != rhs->$name$) {
    return false;
  }
)", v);
  }
  return out;
}

std::string copy_member(const Field& f) {
  std::string out;
  const Vars v{{"name", f.name}, {"seq", c_sequence_type(f.type)},
               {"fn", owns_memory(f.type) ? element_functions(f.type) : ""},
               {"n", std::to_string(f.array_size)}};
  if (f.is_sequence()) {
    emit(out, R"(
  // $name$
  if (!$seq$__copy(
      &(input->$name$), &(output->$name$)))
  {
    return false;
  }
)", v);
  } else if (f.array == ArrayKind::Fixed && owns_memory(f.type)) {
    emit(out, R"(
  // $name$
  for (size_t i = 0; i < $n$; ++i) {
    if (!$fn$__copy(
        &(input->$name$[i]), &(output->$name$[i])))
    {
      return false;
    }
  }
)", v);
  } else if (f.array == ArrayKind::Fixed) {
    emit(out, R"(
  // $name$
  for (size_t i = 0; i < $n$; ++i) {
    output->$name$[i] = input->$name$[i];
  }
)", v);
  } else if (owns_memory(f.type)) {
    emit(out, R"(
  // $name$
  if (!$fn$__copy(
      &(input->$name$), &(output->$name$)))
  {
    return false;
  }
)", v);
  } else {
    emit(out, R"(
  // $name$
  output->$name$ = input->$name$;
)", v);
  }
  return out;
}

Members members_of(const Message& m) {
  Members code;
  std::vector<const Field*> lifecycle;
  for (const Field& f : m.fields) {
    if (needs_lifecycle(f)) lifecycle.push_back(&f);
  }
  std::vector<bool> used(lifecycle.size() + 1, false);
  std::size_t k = 0;
  for (const Field& f : m.fields) {
    code.init += init_member(f, k, used);
    if (needs_lifecycle(f)) {
      code.fini += fini_member(f);
      ++k;
    }
    code.are_equal += compare_member(f);
    code.copy += copy_member(f);
  }
  // The undo ladder, last member first; a label appears only when some member jumps to it.
  bool reachable = false;
  for (std::size_t j = lifecycle.size(); j > 0; --j) {
    if (used[j]) code.undo += "undo_" + std::to_string(j) + ":\n";
    reachable = reachable || used[j];
    if (reachable) code.undo += fini_member(*lifecycle[j - 1]);
  }
  if (used[0]) code.undo += "undo_0:\n";
  if (reachable || used[0]) code.undo += "  return false;\n";
  return code;
}

void emit_functions(const Message& m, std::string& out) {
  const Members code = members_of(m);
  emit(out, R"(
// $kind$/$type$

bool
$name$__init($name$ * msg)
{
  if (!msg) {
    return false;
  }
$init$  return true;
$undo$}

void
$name$__fini($name$ * msg)
{
  if (!msg) {
    return;
  }
$fini$}

$name$ *
$name$__create(void)
{
  rcutils_allocator_t allocator = rcutils_get_default_allocator();
  $name$ * msg = ($name$ *)allocator.allocate(sizeof($name$), allocator.state);
  if (!msg) {
    return NULL;
  }
  memset(msg, 0, sizeof($name$));
  if (!$name$__init(msg)) {
    allocator.deallocate(msg, allocator.state);
    return NULL;
  }
  return msg;
}

void
$name$__destroy($name$ * msg)
{
  rcutils_allocator_t allocator = rcutils_get_default_allocator();
  if (msg) {
    $name$__fini(msg);
  }
  allocator.deallocate(msg, allocator.state);
}

bool
$name$__are_equal(const $name$ * lhs, const $name$ * rhs)
{
  if (!lhs || !rhs) {
    return false;
  }
$are_equal$  return true;
}

bool
$name$__copy(
  const $name$ * input,
  $name$ * output)
{
  if (!input || !output) {
    return false;
  }
  if (input == output) {
    // copying onto itself: nothing to do (a String copy onto itself could read freed memory)
    return true;
  }
$copy$  return true;
}

bool
$name$__Sequence__init($name$__Sequence * array, size_t size)
{
  if (!array) {
    return false;
  }
  rcutils_allocator_t allocator = rcutils_get_default_allocator();
  $name$ * data = NULL;
  if (size) {
    data = ($name$ *)allocator.zero_allocate(size, sizeof($name$), allocator.state);
    if (!data) {
      return false;
    }
    for (size_t i = 0; i < size; ++i) {
      if (!$name$__init(&data[i])) {
        // the failed element finalised itself; undo the ones before it, last first
        while (i > 0) {
          --i;
          $name$__fini(&data[i]);
        }
        allocator.deallocate(data, allocator.state);
        return false;
      }
    }
  }
  array->data = data;
  array->size = size;
  array->capacity = size;
  return true;
}

void
$name$__Sequence__fini($name$__Sequence * array)
{
  if (!array) {
    return;
  }
  rcutils_allocator_t allocator = rcutils_get_default_allocator();
  if (!array->data) {
    return;
  }
  // spare elements beyond size are initialised too
  for (size_t i = 0; i < array->capacity; ++i) {
    $name$__fini(&array->data[i]);
  }
  allocator.deallocate(array->data, allocator.state);
  array->data = NULL;
  array->size = 0;
  array->capacity = 0;
}

$name$__Sequence *
$name$__Sequence__create(size_t size)
{
  rcutils_allocator_t allocator = rcutils_get_default_allocator();
  $name$__Sequence * array =
    ($name$__Sequence *)allocator.allocate(sizeof($name$__Sequence), allocator.state);
  if (!array) {
    return NULL;
  }
  if (!$name$__Sequence__init(array, size)) {
    allocator.deallocate(array, allocator.state);
    return NULL;
  }
  return array;
}

void
$name$__Sequence__destroy($name$__Sequence * array)
{
  rcutils_allocator_t allocator = rcutils_get_default_allocator();
  if (array) {
    $name$__Sequence__fini(array);
  }
  allocator.deallocate(array, allocator.state);
}

bool
$name$__Sequence__are_equal(const $name$__Sequence * lhs, const $name$__Sequence * rhs)
{
  if (!lhs || !rhs) {
    return false;
  }
  if (lhs->size != rhs->size) {
    return false;
  }
  for (size_t i = 0; i < lhs->size; ++i) {
    if (!$name$__are_equal(&(lhs->data[i]), &(rhs->data[i]))) {
      return false;
    }
  }
  return true;
}

bool
$name$__Sequence__copy(
  const $name$__Sequence * input,
  $name$__Sequence * output)
{
  if (!input || !output) {
    return false;
  }
  if (input == output) {
    return true;
  }
  if (output->capacity < input->size) {
    if (input->size > SIZE_MAX / sizeof($name$)) {
      return false;
    }
    rcutils_allocator_t allocator = rcutils_get_default_allocator();
    $name$ * data = ($name$ *)allocator.reallocate(
      output->data, input->size * sizeof($name$), allocator.state);
    if (!data) {
      return false;
    }
    output->data = data;
    // Grown elements start as zero bytes, so that an __init failing on one of them never
    // finalises raw memory.
    memset(&data[output->capacity], 0, (input->size - output->capacity) * sizeof($name$));
    for (size_t i = output->capacity; i < input->size; ++i) {
      if (!$name$__init(&data[i])) {
        while (i > output->capacity) {
          --i;
          $name$__fini(&data[i]);
        }
        return false;
      }
    }
    output->capacity = input->size;
  }
  output->size = input->size;
  for (size_t i = 0; i < input->size; ++i) {
    if (!$name$__copy(&(input->data[i]), &(output->data[i]))) {
      return false;
    }
  }
  return true;
}
)", {{"kind", m.type.kind}, {"type", m.name()}, {"name", c_name(m.type)}, {"init", code.init},
      {"undo", code.undo}, {"fini", code.fini}, {"are_equal", code.are_equal},
      {"copy", code.copy}});
}

}  // namespace

void emit_c_messages(const Package& pkg, Outputs& outputs) {
  emit_visibility_header(pkg.name, "rosidl_generator_c", outputs);
  std::string includes, nested_includes, body;
  std::vector<std::string> seen;
  for (const Interface& iface : pkg.interfaces) {
    emit_struct_header(pkg, iface, outputs);
    emit_functions_header(pkg, iface, outputs);
    const std::string functions = header_file(Header::CFunctions, pkg.name, iface.kind, iface.name);
    emit(outputs.file("include/" + header_file(Header::C, pkg.name, iface.kind, iface.name)), R"(
$banner$#pragma once

#include "$struct$"
#include "$functions$"
)", {{"banner", banner(iface)}, {"kind", iface.kind}, {"file", iface.name + "." + iface.kind},
      {"struct", header_file(Header::CStruct, pkg.name, iface.kind, iface.name)},
      {"functions", functions}});
    includes += "#include \"" + functions + "\"\n";
    for (const TypeName& t : nested_from_elsewhere(pkg, iface)) {
      if (t.package == pkg.name) continue;
      const std::string header = header_file(Header::CFunctions, t);
      if (std::find(seen.begin(), seen.end(), header) != seen.end()) continue;
      seen.push_back(header);
      nested_includes += "#include \"" + header + "\"\n";
    }
    for (std::size_t index : iface.messages) emit_functions(pkg.message(index), body);
  }
  std::string& out = outputs.file(source_file(pkg.name, "rosidl_generator_c"));
  emit(out, R"(
$banner$// The C functions of every message type of $package$.
#include <stdbool.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "rcutils/allocator.h"
#include "rosidl_runtime_c/primitives_sequence_functions.h"
#include "rosidl_runtime_c/string_functions.h"
#include "rosidl_runtime_c/u16string_functions.h"

$includes$
$nested$$body$)", {{"banner", banner()}, {"package", pkg.name}, {"includes", includes}, {"nested", nested_includes},
      {"body", body}});
}

}  // namespace idl
