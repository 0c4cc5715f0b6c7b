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
#include "../type_facts.hpp"
#include "c_members.hpp"
#include "frames.hpp"

namespace idl {

namespace {

// ---------------------------------------------------------------------------------------
// Headers

std::string c_member_declaration(const Field& f) {
  // A sequence member is declared as its __Sequence record, whatever its element. A fixed array
  // keeps the element type and adds its size, so an array of 3 becomes `<element type> name[3];`.
  if (f.is_sequence()) return c_sequence_type(f.type) + " " + f.name + ";";
  std::string decl = c_element_type(f.type) + " " + f.name;
  if (f.array == ArrayKind::Fixed) decl += "[" + std::to_string(f.array_size) + "]";
  return decl + ";";
}

// The constant's C name joins the type's C name and the constant's name with a double underscore.
std::string c_constant(const Message& m, const Constant& c) {
  const std::string name = c_name(m.type) + "__" + c.name;
  std::string out;
  switch (c.type) {
    case Primitive::String:
      Printer(out).print(R"(
/// Constant '$const$'.
static const char * const $name$ = $value$;
)", {{"const", c.name}, {"name", name}, {"value", c_literal(c.value)}});
      break;
    case Primitive::WString:
      Printer(out).print(R"(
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
      Printer(out).print(R"(
/// Constant '$const$'.
static const $type$ $name$ = $value$;
)", {{"const", c.name}, {"type", info(c.type).c}, {"name", name}, {"value", c_literal(c.value)}});
      break;
    // Every remaining primitive becomes an anonymous enum; bool is written as 1 or 0 and not
    // through c_literal.
    default:
      Printer(out).print(R"(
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
  // The flags scan every field of every message in the interface, so that only the runtime headers
  // the structures need get included.
  bool strings = false, wstrings = false, primitive_sequences = false;
  std::string body;
  for (std::size_t index : iface.messages) {
    const Message& m = pkg.message(index);
    std::string members, constants;
    for (const Field& f : m.fields) {
      // This matches single members, arrays and sequences of String alike, since only the
      // primitive kind is tested.
      strings |= f.type.is_primitive && f.type.primitive == Primitive::String;
      wstrings |= is_wstring(f.type);
      // Sequences of strings are left out of this flag; only non-text primitive sequences set it.
      primitive_sequences |= f.is_sequence() && f.type.is_primitive && !is_text(f.type);
      members += c_member_declaration(f) + "\n";
    }
    for (const Constant& c : m.constants) constants += c_constant(m, c);
    // The constants block and its heading appear only when the message declares at least one
    // constant.
    if (!constants.empty()) constants = "// Constants defined in the message " + m.name() + "\n" + constants + "\n";
    // Each message's structure is followed by its __Sequence record, whose data holds capacity
    // allocated items, of which the first size are valid.
    Printer(body).print(R"(
$constants$
/// Struct defined in $kind$/$iface$ in the package $package$.
typedef struct $name$
{
  $members$
} $name$;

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
  // Nested types defined outside this interface need their own struct headers included before
  // these structures use them.
  for (const TypeName& t : nested_from_elsewhere(pkg, iface)) {
    includes += "#include \"" + header_file(Header::CStruct, t) + "\"\n";
  }
  // outputs.file gives the text of the named file, and the Printer writes the header into it.
  std::string& out =
      outputs.file("include/" + header_file(Header::CStruct, pkg.name, iface.kind, iface.name));
  Printer(out).print(R"(
$banner$#pragma once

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
)", {{"banner", banner(iface)}, {"includes", includes}, {"body", body}});
}

void emit_functions_header(const Package& pkg, const Interface& iface, Outputs& outputs) {
  // The visibility macro precedes every declaration, so the functions are exported from the
  // package's C library.
  const std::string visibility = visibility_macro(pkg.name, "rosidl_generator_c");
  std::string body;
  for (std::size_t index : iface.messages) {
    // One block of twelve declarations per message of the interface. The doc comments state the
    // contracts that the template in emit_functions keeps, such as that a NULL argument makes two
    // messages unequal.
    Printer(body).print(R"(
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
  // The umbrella functions header includes the struct header, so users of the functions get the
  // types too.
  Printer(out).print(R"(
$banner$#pragma once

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
)", {{"banner", banner(iface)},
      {"visibility", visibility_header(pkg.name, "rosidl_generator_c")},
      {"struct", header_file(Header::CStruct, pkg.name, iface.kind, iface.name)},
      {"body", body}});
}

// ---------------------------------------------------------------------------------------
// Functions

// The undo ladder of __init, last member first: undo_j finalises members j-1 down to 0 (counting
// only members with a lifecycle); a label appears only when some member jumps to it.
void print_undo(Printer& p, const std::vector<const CMember*>& lifecycle,
                const std::vector<bool>& used) {
  // Once any label is printed, `reachable` stays true, so every lower member is finalised on the
  // fall-through. With three lifecycle members where only undo_2 is used, the code prints undo_2,
  // then fini of member 1, then fini of member 0, then return false.
  bool reachable = false;
  for (std::size_t j = lifecycle.size(); j > 0; --j) {
    if (used[j]) p.print("undo_$j$:\n", {{"j", std::to_string(j)}});
    reachable = reachable || used[j];
    if (reachable) {
      // The fini text is indented under its label.
      auto in = p.indent();
      lifecycle[j - 1]->fini(p);
    }
  }
  // undo_0 finalises nothing; the first lifecycle member jumps there when it fails before it is
  // set up.
  if (used[0]) p.print("undo_0:\n");
  // The return false appears only after some label. Without one, __init has no failure path and
  // ends at its return true.
  if (reachable || used[0]) p.print("  return false;\n");
}

void emit_functions(const Message& m, Printer& p) {
  // `members` owns every CMember. `lifecycle` points into it, and the lambdas below read both by
  // reference, which holds because p.print runs before this function returns.
  std::vector<std::unique_ptr<CMember>> members;
  std::vector<const CMember*> lifecycle;
  for (const Field& f : m.fields) {
    members.push_back(c_member(f));
    if (members.back()->has_lifecycle()) lifecycle.push_back(members.back().get());
  }
  // Member k with a lifecycle jumps to undo_k when it fails before it is set up, to undo_{k+1}
  // when writing its default value fails after it was. The template prints $init$ before
  // $undo$, so the labels are known when the ladder is printed.
  std::vector<bool> used(lifecycle.size() + 1, false);
  // k counts only members with a lifecycle, so a plain member between two owning ones shifts no
  // label. With members string, int32 and string, the strings get undo_0/undo_1 and undo_1/undo_2.
  auto init = [&](Printer& q) {
    auto in = q.indent();
    std::size_t k = 0;
    for (const auto& member : members) {
      const CMember::Jumps jumps =
          member->init(q, "undo_" + std::to_string(k), "undo_" + std::to_string(k + 1));
      // A plain member's Jumps are empty, so it is skipped before it can mark a label or advance
      // k.
      if (!member->has_lifecycle()) continue;
      // OR keeps a label marked once any member has needed it.
      used[k] = used[k] || jumps.to_fail;
      used[k + 1] = used[k + 1] || jumps.to_after;
      ++k;
    }
  };
  // Every member in declaration order, `op` of each.
  auto each = [&](void (CMember::*op)(Printer&) const) {
    // op is captured by value because the parameter of `each` ends when `each` returns, before
    // Printer calls the returned lambda.
    return [&members, op](Printer& q) {
      auto in = q.indent();
      for (const auto& member : members) (member.get()->*op)(q);
    };
  };
  // __create zeroes the message before __init, so primitives without defaults read as zero.
  // __Sequence__copy grows output only when its capacity is below the input's size, and checks
  // against SIZE_MAX so that size times element size cannot overflow. From capacity 2 to size 5,
  // it reallocates to 5 elements, zeroes elements 2 to 4, inits them, and sets capacity to 5. If
  // an init fails, it finalises the new elements before it and leaves capacity at 2.
  p.print(R"(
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
)", {{"kind", m.type.kind}, {"type", m.name()}, {"name", c_name(m.type)}, {"init", init},
      {"undo", [&](Printer& q) { print_undo(q, lifecycle, used); }},
      {"fini", each(&CMember::fini)}, {"are_equal", each(&CMember::are_equal)},
      {"copy", each(&CMember::copy)}});
}

}  // namespace

void emit_c_messages(const Package& pkg, Outputs& outputs) {
  // The visibility header comes first because every functions header includes it.
  emit_visibility_header(pkg.name, "rosidl_generator_c", outputs);
  std::string body;
  Printer printer(body);
  // This package's functions headers are added once per interface, so the nested list keeps only
  // headers of other packages.
  IncludeLines includes, nested_includes;  // this package's, then other packages'
  for (const Interface& iface : pkg.interfaces) {
    emit_struct_header(pkg, iface, outputs);
    emit_functions_header(pkg, iface, outputs);
    const std::string functions = header_file(Header::CFunctions, pkg.name, iface.kind, iface.name);
    Printer header(
        outputs.file("include/" + header_file(Header::C, pkg.name, iface.kind, iface.name)));
    // The per-interface header a user includes pulls in both the structures and the functions.
    header.print(R"(
$banner$#pragma once

#include "$struct$"
#include "$functions$"
)", {{"banner", banner(iface)},
      {"struct", header_file(Header::CStruct, pkg.name, iface.kind, iface.name)},
      {"functions", functions}});
    includes.add(functions);
    for (const TypeName& t : nested_from_elsewhere(pkg, iface)) {
      // Nested types from this package are skipped here, since their interfaces add their own
      // functions headers to `includes`.
      if (t.package != pkg.name) nested_includes.add(header_file(Header::CFunctions, t));
    }
    // The functions of every message of the package accumulate in one body, which becomes the
    // single C source file.
    for (std::size_t index : iface.messages) emit_functions(pkg.message(index), printer);
  }
  std::string& out = outputs.file(source_file(pkg.name, "rosidl_generator_c"));
  // The functions rely on memset, SIZE_MAX and the rcutils allocator, hence the string.h, stdint.h
  // and allocator includes ahead of the generated headers.
  Printer(out).print(R"(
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

$nested$$body$)", {{"banner", banner()}, {"package", pkg.name}, {"includes", includes.text()},
      {"nested", nested_includes.text()}, {"body", body}});
}

}  // namespace idl
