// C++ traits and YAML printing: include/<pkg>/<kind>/detail/<interface>__traits.hpp, with the
// to_yaml functions of each message in its namespace and the rosidl_generator_traits
// specialisations of its messages, services and action.
#include <string>

#include "../names.hpp"
#include "cpp_side.hpp"
#include "frames.hpp"

namespace idl {

namespace {

// Only byte fields print through character_value_to_yaml; every other primitive, single or as an
// array item, prints through value_to_yaml. Nested messages never reach this choice, because both
// printers branch on is_nested first.
std::string yaml_function(const Field& f) {
  return f.type.primitive == Primitive::Byte ? "character_value_to_yaml" : "value_to_yaml";
}

// YAML of one field in block style: one line per scalar, a nested message below its name.
void print_block_yaml(Printer& p, const Field& f) {
  // A single value writes the current indentation once. It then writes either the name on its own
  // line, or "name: value" followed by a newline.
  if (!f.is_array()) {
    p.print(R"(
{
  if (indentation > 0) {
    out << std::string(indentation, ' ');
  }
  $value$
}
)", {{"value", [&](Printer& q) {
         // A nested message recurses two spaces deeper: at indentation 2, a field pose prints "
         // pose:" and its members start at indentation 4.
         if (f.is_nested()) {
           q.print(R"(
out << "$name$:\n";
to_block_style_yaml(msg.$name$, out, indentation + 2);
)", {{"name", f.name}});
         } else {
           q.print(R"(
out << "$name$: ";
rosidl_generator_traits::$to_yaml$(msg.$name$, out);
out << "\n";
)", {{"name", f.name}, {"to_yaml", yaml_function(f)}});
         }
       }}});
    return;
  }
  // An empty array or sequence prints "name: []" on one line. Otherwise each item gets its own
  // line, and the indentation is written again per item because the prefix at the top only covers
  // the name line. Nested items print "-" alone and their members two spaces deeper.
  p.print(R"(
{
  if (indentation > 0) {
    out << std::string(indentation, ' ');
  }
  if (msg.$name$.size() == 0) {
    out << "$name$: []\n";
  } else {
    out << "$name$:\n";
    for (const auto & item : msg.$name$) {
      if (indentation > 0) {
        out << std::string(indentation, ' ');
      }
      $item$
    }
  }
}
)", {{"name", f.name},
      {"item", f.is_nested()
                   ? "out << \"-\\n\";\nto_block_style_yaml(item, out, indentation + 2);"
                   : "out << \"- \";\nrosidl_generator_traits::" + yaml_function(f) +
                         "(item, out);\nout << \"\\n\";"}});
}

// YAML of one field in flow style, followed by a separator unless it is the last.
void print_flow_yaml(Printer& p, const Field& f, bool last) {
  // Only the last field drops the ", ", so fields a and b give "{a: 1, b: 2}" with no trailing
  // comma.
  const std::string separator = last ? "" : "out << \", \";";
  if (!f.is_array()) {
    p.print(R"(
{
  out << "$name$: ";
  $value$
  $separator$
}
)", {{"name", f.name},
        {"value", f.is_nested() ? "to_flow_style_yaml(msg." + f.name + ", out);"
                                : "rosidl_generator_traits::" + yaml_function(f) + "(msg." +
                                      f.name + ", out);"},
        {"separator", separator}});
    return;
  }
  // pending_items counts down so commas fall only between items: three items decrement to 2, 1 and
  // 0, writing ", " after the first two. An empty array never enters the loop and prints "[]".
  p.print(R"(
{
  out << "$name$: [";
  size_t pending_items = msg.$name$.size();
  for (const auto & item : msg.$name$) {
    $item$
    if (--pending_items > 0) {
      out << ", ";
    }
  }
  out << "]";
  $separator$
}
)", {{"name", f.name},
      {"item", f.is_nested() ? "to_flow_style_yaml(item, out);"
                             : "rosidl_generator_traits::" + yaml_function(f) + "(item, out);"},
      {"separator", separator}});
}

// The three functions are printed in this order so that to_yaml can call the two style functions
// defined above it. Nested members are printed by unqualified calls on their own types, which
// argument-dependent lookup resolves in those types' namespaces. to_yaml uses block style unless
// use_flow_style is set.
void print_yaml_functions(Printer& p, const Message& m) {
  p.print(R"(
inline void to_flow_style_yaml(
  const $name$ & msg,
  std::ostream & out)
{
  out << "{";
  $flow$
  out << "}";
}

inline void to_block_style_yaml(
  const $name$ & msg,
  std::ostream & out, size_t indentation = 0)
{
  $block$
}

inline std::string to_yaml(const $name$ & msg, bool use_flow_style = false)
{
  std::ostringstream out;
  if (use_flow_style) {
    to_flow_style_yaml(msg, out);
  } else {
    to_block_style_yaml(msg, out);
  }
  return out.str();
}

)", {{"name", m.name()},
      {"flow", [&](Printer& q) {
         // A placeholder-only message prints "null" in either style. msg is cast to void so the
         // otherwise unused parameter raises no warning.
         if (m.is_placeholder_only) {
           q.print("(void)msg;\nout << \"null\";\n");
           return;
         }
         for (std::size_t i = 0; i < m.fields.size(); ++i) {
           print_flow_yaml(q, m.fields[i], i + 1 == m.fields.size());
         }
       }},
      {"block", [&](Printer& q) {
         if (m.is_placeholder_only) {
           // Block style also voids indentation, since the placeholder body never indents.
           q.print("(void)msg;\n(void)indentation;\nout << \"null\\n\";\n");
           return;
         }
         for (const Field& f : m.fields) print_block_yaml(q, f);
       }}});
}

// has_fixed_size / has_bounded_size of a message, as an expression over nested types.
std::string size_trait(const Message& m, bool fixed) {
  // A constant "false" is returned as soon as one field settles the answer; otherwise the result
  // is the && of the nested types' traits. An unbounded sequence is "false" for both traits. A
  // bounded sequence, and a string with a nonzero string_bound, are "false" only for fixed size. A
  // string_bound of 0 counts as unbounded.
  std::string expr;
  for (const Field& f : m.fields) {
    if (f.array == ArrayKind::UnboundedSequence) return "false";
    if (fixed && f.array == ArrayKind::BoundedSequence) return "false";
    if (f.is_string()) {
      if (fixed || f.type.string_bound == 0) return "false";
    }
    if (f.is_nested()) {
      expr += std::string(expr.empty() ? "" : " && ") +
              (fixed ? "has_fixed_size" : "has_bounded_size") + "<" + cpp_name(f.type.message) +
              ">::value";
    }
  }
  // With no nested fields the answer is "true". One nested Point field gives
  // "has_fixed_size<...Point>::value", and a second nested field is joined with " && ".
  return expr.empty() ? "true" : expr;
}

// The trait that says what part of a service or action message `index` is, if any.
std::string message_role(const Package& pkg, const Interface& iface, std::size_t index) {
  // Action roles are matched by name, as iface.name plus "_Goal", "_Result" or "_Feedback", and
  // only when the interface has an action. The first letter of the suffix is enough to tell the
  // three apart. A service match found later overwrites an action role. An empty result means no
  // role trait is emitted.
  const Message& m = pkg.message(index);
  std::string role;
  for (const char* suffix : {"Goal", "Result", "Feedback"}) {
    if (iface.action >= 0 && m.name() == iface.name + "_" + suffix) {
      const char* part = suffix[0] == 'G' ? "goal" : suffix[0] == 'R' ? "result" : "feedback";
      role = std::string("is_action_") + part;
    }
  }
  for (std::size_t s : iface.services) {
    if (pkg.services[s].request == index) role = "is_service_request";
    if (pkg.services[s].response == index) role = "is_service_response";
  }
  return role;
}

// data_type and name, which every message, service and action has.
void print_names(Printer& p, const std::string& cpp, const std::string& path) {
  // data_type returns the C++ qualified name. name returns the slash path the caller builds from
  // package, kind and name.
  p.print(R"(
template<>
inline const char * data_type<$cpp$>()
{
  return "$cpp$";
}

template<>
inline const char * name<$cpp$>()
{
  return "$path$";
}

)", {{"cpp", cpp}, {"path", path}});
}

void print_message_traits(Printer& p, const Package& pkg, const Interface& iface,
                          std::size_t index) {
  const Message& m = pkg.message(index);
  const std::string cpp = cpp_name(m.type);
  print_names(p, cpp, pkg.name + "/" + m.type.kind + "/" + m.name());
  // is_message is always true for every message. The two size traits are the expressions
  // size_trait builds.
  p.print(R"(
template<>
struct has_fixed_size<$cpp$>
  : std::integral_constant<bool, $fixed$> {};

template<>
struct has_bounded_size<$cpp$>
  : std::integral_constant<bool, $bounded$> {};

template<>
struct is_message<$cpp$>
  : std::true_type {};

)", {{"cpp", cpp}, {"fixed", size_trait(m, true)}, {"bounded", size_trait(m, false)}});
  const std::string role = message_role(pkg, iface, index);
  if (!role.empty()) {
    p.print(R"(
template<>
struct $role$<$cpp$>
  : std::true_type {};

)", {{"role", role}, {"cpp", cpp}});
  }
}

// The service traits hold only when both request and response hold. They reference the message
// specialisations, so those must already be declared.
void print_service_traits(Printer& p, const Package& pkg, const Service& s) {
  const std::string cpp = cpp_name(s.type);
  print_names(p, cpp, pkg.name + "/" + s.type.kind + "/" + s.name());
  p.print(R"(
template<>
struct has_fixed_size<$cpp$>
  : std::integral_constant<
    bool,
    has_fixed_size<$request$>::value &&
    has_fixed_size<$response$>::value
  >
{
};

template<>
struct has_bounded_size<$cpp$>
  : std::integral_constant<
    bool,
    has_bounded_size<$request$>::value &&
    has_bounded_size<$response$>::value
  >
{
};

template<>
struct is_service<$cpp$>
  : std::true_type
{
};

)", {{"cpp", cpp}, {"request", cpp_name(pkg.message(s.request).type)},
      {"response", cpp_name(pkg.message(s.response).type)}});
}

// An action gets only its names and is_action. Its path always uses the literal kind "action".
void print_action_traits(Printer& p, const Package& pkg, const Action& a) {
  const std::string cpp = cpp_name(a.type);
  print_names(p, cpp, pkg.name + "/action/" + a.name());
  p.print(R"(
template<>
struct is_action<$cpp$>
  : std::true_type
{
};

)", {{"cpp", cpp}});
}

}  // namespace

// The traits headers of nested types returned by nested_from_elsewhere are included, so their
// to_yaml functions and traits exist before these use them. The YAML functions live in the package
// and kind namespaces, and the traits in rosidl_generator_traits.
void emit_traits_header(const Package& pkg, const Interface& iface, Outputs& outputs) {
  std::string includes;
  for (const TypeName& t : nested_from_elsewhere(pkg, iface)) {
    includes += "#include \"" + header_file(Header::CppTraits, t) + "\"\n";
  }
  Printer header(
      outputs.file("include/" + header_file(Header::CppTraits, pkg.name, iface.kind, iface.name)));
  header.print(R"(
$banner$#pragma once

#include <stdint.h>
#include <iomanip>
#include <sstream>
#include <string>
#include <type_traits>

#include "$struct$"
#include "rosidl_runtime_cpp/traits.hpp"
$includes$

namespace $package$
{
namespace $kind$
{

$yaml$}  // namespace $kind$
}  // namespace $package$

namespace rosidl_generator_traits
{

$traits$}  // namespace rosidl_generator_traits
)", {{"banner", banner(iface)}, {"kind", iface.kind},
      {"struct", header_file(Header::CppStruct, pkg.name, iface.kind, iface.name)},
      {"includes", includes}, {"package", pkg.name},
      {"yaml", [&](Printer& p) {
         for (std::size_t index : iface.messages) print_yaml_functions(p, pkg.message(index));
       }},
      {"traits", [&](Printer& p) {
         // Messages come first because a service's traits read has_fixed_size and has_bounded_size
         // of its request and response. An explicit specialisation must be declared before any use
         // that would instantiate the primary template.
         for (std::size_t index : iface.messages) print_message_traits(p, pkg, iface, index);
         for (std::size_t index : iface.services) print_service_traits(p, pkg, pkg.services[index]);
         if (iface.action >= 0) print_action_traits(p, pkg, pkg.actions[iface.action]);
       }}});
}

}  // namespace idl
