// C++ message structures: include/<pkg>/<kind>/<interface>.hpp and its detail header
// __struct.hpp (the class templates, service and action types); the other detail header,
// __traits.hpp, is written by cpp_traits.cpp.
#include <string>

#include "../emitters.hpp"
#include "../literals.hpp"
#include "../names.hpp"
#include "cpp_side.hpp"
#include "frames.hpp"

namespace idl {

namespace {

// The spelling of the initialisation mode type in the written code; it names the constructors'
// parameter and qualifies ALL, ZERO and DEFAULTS_ONLY in every mode test.
const char* kInit = "rosidl_runtime_cpp::MessageInitialization";

// Maps a primitive to the literal of its zero. Strings get an empty literal, wide strings an empty
// u-prefixed one, and every kind not listed here, such as integers and octets, the plain 0.
std::string zero_value(const FieldType& t) {
  switch (t.primitive) {
    case Primitive::Bool: return "false";
    case Primitive::Float32: return "0.0f";
    case Primitive::Float64: return "0.0";
    case Primitive::String: return "\"\"";
    case Primitive::WString: return "u\"\"";
    default: return "0";
  }
}

// Statement that gives a primitive field (or array of primitives) its zero value.
std::string zero_statement(const Field& f) {
  // A scalar is assigned its zero. A fixed array is filled through fill(), so its member type must
  // offer that call, as std::array does.
  if (f.array == ArrayKind::None) return "this->" + f.name + " = " + zero_value(f.type) + ";";
  if (f.array == ArrayKind::Fixed) return "this->" + f.name + ".fill(" + zero_value(f.type) + ");";
  return "";  // sequences start empty in every mode
}

// Turns the parsed default into an assignment. A scalar takes only default_value[0], so it needs
// at least one entry. For a fixed array of defaults [1, 2] this gives "this->x = {{1, 2}};", with
// double braces for the array's inner aggregate; a sequence gets single braces, "this->x = {1,
// 2};".
std::string default_statement(const Field& f) {
  if (f.array == ArrayKind::None) {
    return "this->" + f.name + " = " + c_literal(f.default_value[0]) + ";";
  }
  std::string items;
  for (const auto& v : f.default_value) items += (items.empty() ? "" : ", ") + c_literal(v);
  if (f.array == ArrayKind::Fixed) return "this->" + f.name + " = {{" + items + "}};";
  return "this->" + f.name + " = {" + items + "};";
}

// Statements, one a line.
void add_line(std::string& lines, const std::string& statement) {
  // Empty statements, such as a sequence's zero statement, are dropped so the body holds no blank
  // lines. The newline goes between statements, never after the last.
  if (statement.empty()) return;
  lines += (lines.empty() ? "" : "\n") + statement;
}

// The constructor body: mode handling of the structure's own
// primitive members and of its fixed arrays of messages.
std::string constructor_body(const Message& m) {
  // Each field goes into one bucket. Fields with a default get their default under ALL or
  // DEFAULTS_ONLY and their zero under ZERO. Fields without one are zeroed under ALL or ZERO.
  // Fixed arrays of messages are refilled when the mode is not ALL.
  std::string defaults, zeroed_defaults, zeros, nested_arrays;
  for (const Field& f : m.fields) {
    // A nested scalar gets its mode from the initialiser list, and a nested sequence starts empty,
    // so only fixed arrays of messages need statements here.
    if (f.is_nested()) {
      if (f.array == ArrayKind::Fixed) {
        // Each element is replaced by one built with the caller's mode. This is skipped under ALL
        // because the element constructor defaults to ALL already.
        add_line(nested_arrays,
                 "this->" + f.name + ".fill(typename _" + f.name + "_type::value_type(_init));");
      }
    } else if (f.has_default) {
      add_line(defaults, default_statement(f));
      add_line(zeroed_defaults, zero_statement(f));
    } else {
      add_line(zeros, zero_statement(f));
    }
  }
  std::string body;
  Printer p(body);
  // Example: a field with default 5 ends up 5 under ALL or DEFAULTS_ONLY and 0 under ZERO. A field
  // without a default is left untouched under DEFAULTS_ONLY.
  if (!nested_arrays.empty()) {
    p.print(R"(
if ($init$::ALL != _init) {
$nested_arrays$
}
)", {{"init", kInit}, {"nested_arrays", nested_arrays}});
  }
  if (!defaults.empty()) {
    p.print(R"(
if ($init$::ALL == _init ||
  $init$::DEFAULTS_ONLY == _init)
{
  $defaults$
} else if ($init$::ZERO == _init) {
  $zeroed_defaults$
}
)", {{"init", kInit}, {"defaults", defaults}, {"zeroed_defaults", zeroed_defaults}});
  }
  if (!zeros.empty()) {
    p.print(R"(
if ($init$::ALL == _init ||
  $init$::ZERO == _init)
{
  $zeros$
}
)", {{"init", kInit}, {"zeros", zeros}});
  }
  // When no block was printed, _init is never read; the cast keeps the written constructor from
  // drawing an unused-parameter warning.
  if (body.empty()) p.print("(void)_init;\n");
  return body;
}

// The constructors' initialiser lists: nested messages get the mode, and with an allocator
// every member that allocates gets it too.
struct InitLists {
  // `plain` feeds the constructor taking only the mode, and `with_allocator` the one taking an
  // allocator. `allocator_used` decides whether that constructor must cast `_alloc` to void.
  std::string plain, with_allocator;
  bool allocator_used = false;
};

InitLists init_lists(const Message& m) {
  InitLists lists;
  for (const Field& f : m.fields) {
    // Each list tracks its own separator because a field can join only one of them. For fields
    // (string s, Nested n): plain is ": n(_init)" while with_allocator is ": s(_alloc),\n
    // n(_alloc, _init)".
    const std::string sep_a = lists.plain.empty() ? ": " : ",\n  ";
    const std::string sep_b = lists.with_allocator.empty() ? ": " : ",\n  ";
    if (f.is_nested() && !f.is_array()) {
      lists.plain += sep_a + f.name + "(_init)";
      lists.with_allocator += sep_b + f.name + "(_alloc, _init)";
      lists.allocator_used = true;
    } else if (f.is_sequence() || (f.is_string() && !f.is_array())) {
      lists.with_allocator += sep_b + f.name + "(_alloc)";
      lists.allocator_used = true;
    }
  }
  return lists;
}

// Each member gets an alias _<name>_type ahead of its declaration. The type is spelled with
// ContainerAllocator, so the containers follow the template's allocator.
void print_members(Printer& p, const Message& m) {
  for (const Field& f : m.fields) {
    p.print(R"(
using _$name$_type =
  $type$;
_$name$_type $name$;
)", {{"name", f.name}, {"type", cpp_field_type(f, "ContainerAllocator")}});
  }
}

// Each setter takes the member's own type by const reference and returns *this, so calls can be
// chained.
void print_setters(Printer& p, const Message& m) {
  for (const Field& f : m.fields) {
    p.print(R"(
Type & set__$name$(
  const $type$ & _arg)
{
  this->$name$ = _arg;
  return *this;
}
)", {{"name", f.name}, {"type", cpp_field_type(f, "ContainerAllocator")}});
  }
}

// Members are compared in declaration order and the first difference returns false; operator!= is
// written as the negation of this.
void print_comparisons(Printer& p, const Message& m) {
  for (const Field& f : m.fields) {
    p.print(R"(
if (this->$name$ != other.$name$) {
  return false;
}
)", {{"name", f.name}});
  }
}

bool is_text_constant(const Constant& c) {
  return c.type == Primitive::String || c.type == Primitive::WString;
}

// In the class: numbers are constexpr; strings are declared here, defined after the class.
void print_constant_declarations(Printer& p, const Message& m) {
  for (const Constant& c : m.constants) {
    if (is_text_constant(c)) {
      p.print("static const $type$ $name$;\n", {{"type", info(c.type).cpp}, {"name", c.name}});
    } else {
      p.print("static constexpr $type$ $name$ = $value$;\n",
              {{"type", info(c.type).cpp}, {"name", c.name}, {"value", c_literal(c.value)}});
    }
  }
}

// Only string constants need a real definition, placed after the class as a templated static
// member. Number constants get one guarded by the language level, since they were already
// initialised in the class.
void print_constant_definitions(Printer& p, const Message& m) {
  for (const Constant& c : m.constants) {
    if (is_text_constant(c)) {
      p.print(R"(
template<typename ContainerAllocator>
const $type$ $name$_<ContainerAllocator>::$const$ = $value$;
)", {{"type", info(c.type).cpp}, {"name", m.name()}, {"const", c.name},
          {"value", c_literal(c.value)}});
    } else {
      // Out-of-class definitions keep the constants odr-usable before C++17 inline rules.
      p.print(R"(
#if __cplusplus < 201703L
template<typename ContainerAllocator>
constexpr $type$ $name$_<ContainerAllocator>::$const$;
#endif
)", {{"type", info(c.type).cpp}, {"name", m.name()}, {"const", c.name}});
    }
  }
}

// Both the initialiser lists and the body are computed once. The body goes into both constructors,
// so the allocator constructor applies the same mode rules as the plain one.
void print_struct(Printer& p, const Message& m) {
  const InitLists lists = init_lists(m);
  const std::string body = constructor_body(m);
  p.print(R"(
template<class ContainerAllocator>
struct $name$_
{
  using Type = $name$_<ContainerAllocator>;

  explicit $name$_($init$ _init = $init$::ALL)
  $init_list$
  {
    $body$
  }

  explicit $name$_(const ContainerAllocator & _alloc, $init$ _init = $init$::ALL)
  $alloc_init_list$
  {
    $alloc_unused$
    $body$
  }

  // field types and members
  $members$

  // setters for named parameter idiom
  $setters$

  // constant declarations
  $constants$

  // pointer types
  using RawPtr =
    $name$_<ContainerAllocator> *;
  using ConstRawPtr =
    const $name$_<ContainerAllocator> *;
  using SharedPtr =
    std::shared_ptr<$name$_<ContainerAllocator>>;
  using ConstSharedPtr =
    std::shared_ptr<$name$_<ContainerAllocator> const>;

  template<typename Deleter = std::default_delete<
      $name$_<ContainerAllocator>>>
  using UniquePtrWithDeleter =
    std::unique_ptr<$name$_<ContainerAllocator>, Deleter>;

  using UniquePtr = UniquePtrWithDeleter<>;

  template<typename Deleter = std::default_delete<
      $name$_<ContainerAllocator>>>
  using ConstUniquePtrWithDeleter =
    std::unique_ptr<$name$_<ContainerAllocator> const, Deleter>;
  using ConstUniquePtr = ConstUniquePtrWithDeleter<>;

  using WeakPtr =
    std::weak_ptr<$name$_<ContainerAllocator>>;
  using ConstWeakPtr =
    std::weak_ptr<$name$_<ContainerAllocator> const>;

  // comparison operators
  bool operator==(const $name$_ & other) const
  {
    $compare$
    return true;
  }
  bool operator!=(const $name$_ & other) const
  {
    return !this->operator==(other);
  }
};  // struct $name$_

// alias to use template instance with default allocator
using $name$ =
  $ns$::$name$_<std::allocator<void>>;

$constant_definitions$
)", {{"name", m.name()}, {"init", kInit}, {"init_list", lists.plain},
      {"alloc_init_list", lists.with_allocator}, {"body", body},
      {"alloc_unused", lists.allocator_used ? "" : "(void)_alloc;"},
      {"members", [&](Printer& q) { print_members(q, m); }},
      {"setters", [&](Printer& q) { print_setters(q, m); }},
      {"constants", [&](Printer& q) { print_constant_declarations(q, m); }},
      {"compare", [&](Printer& q) { print_comparisons(q, m); }},
      {"ns", cpp_namespace(m.type)},
      {"constant_definitions", [&](Printer& q) { print_constant_definitions(q, m); }}});
}

void emit_struct_header(const Package& pkg, const Interface& iface, Outputs& outputs) {
  std::string includes;
  // Headers of nested types defined in other interfaces are included first, so their structures
  // are complete before members of those types are declared.
  for (const TypeName& t : nested_from_elsewhere(pkg, iface)) {
    includes += "#include \"" + header_file(Header::CppStruct, t) + "\"\n";
  }
  // A negative action index means the interface has no action. An action's Impl names the
  // cancel-goal service and the goal-status message, so their headers are needed.
  if (iface.action >= 0) {
    includes += "#include \"" + header_file(Header::CppStruct, kCancelGoal) + "\"\n";
    includes += "#include \"" + header_file(Header::CppStruct, kGoalStatusArray) + "\"\n";
  }
  std::string body;
  Printer printer(body);
  // Message structures are printed before the service and action wrappers, because those wrappers
  // only alias structures already defined above them in the body.
  for (std::size_t index : iface.messages) print_struct(printer, pkg.message(index));
  for (std::size_t index : iface.services) {
    const Service& s = pkg.services[index];
    Printer(body).print(R"(
struct $name$
{
  using Request = $request$;
  using Response = $response$;
};

)", {{"name", s.name()}, {"request", cpp_name(pkg.message(s.request).type)},
      {"response", cpp_name(pkg.message(s.response).type)}});
  }
  if (iface.action >= 0) {
    const Action& a = pkg.actions[iface.action];
    Printer(body).print(R"(
struct $name$
{
  using Goal = $goal$;
  using Result = $result$;
  using Feedback = $feedback$;

  struct Impl
  {
    using SendGoalService = $send_goal$;
    using GetResultService = $get_result$;
    using FeedbackMessage = $feedback_message$;
    using CancelGoalService = action_msgs::srv::CancelGoal;
    using GoalStatusMessage = action_msgs::msg::GoalStatusArray;
  };
};

)", {{"name", a.name()}, {"goal", cpp_name(pkg.message(a.goal).type)},
      {"result", cpp_name(pkg.message(a.result).type)},
      {"feedback", cpp_name(pkg.message(a.feedback).type)},
      {"send_goal", cpp_name(pkg.services[a.send_goal].type)},
      {"get_result", cpp_name(pkg.services[a.get_result].type)},
      {"feedback_message", cpp_name(pkg.message(a.feedback_message).type)}});
  }
  // The output file is taken as a reference to its text and filled in place by the printer.
  std::string& out = outputs.file(
      "include/" + header_file(Header::CppStruct, pkg.name, iface.kind, iface.name));
  Printer(out).print(R"(
$banner$#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rosidl_runtime_cpp/bounded_vector.hpp"
#include "rosidl_runtime_cpp/message_initialization.hpp"

$includes$

namespace $package$
{
namespace $kind$
{

$body$}  // namespace $kind$
}  // namespace $package$
)", {{"banner", banner(iface)}, {"kind", iface.kind}, {"includes", includes},
      {"package", pkg.name}, {"body", body}});
}

}  // namespace

// Each interface yields three headers: the structure header, the traits header, and a top-level
// header that includes just those two.
void emit_cpp_messages(const Package& pkg, Outputs& outputs) {
  for (const Interface& iface : pkg.interfaces) {
    emit_struct_header(pkg, iface, outputs);
    emit_traits_header(pkg, iface, outputs);
    Printer header(
        outputs.file("include/" + header_file(Header::Cpp, pkg.name, iface.kind, iface.name)));
    header.print(R"(
$banner$#pragma once

#include "$struct$"
#include "$traits$"
)", {{"banner", banner(iface)},
      {"struct", header_file(Header::CppStruct, pkg.name, iface.kind, iface.name)},
      {"traits", header_file(Header::CppTraits, pkg.name, iface.kind, iface.name)}});
  }
}

}  // namespace idl
