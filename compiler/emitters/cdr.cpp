// CDR type support through Fast-CDR: per interface the header
// include/<pkg>/<kind>/detail/<interface>__rosidl_typesupport_fastrtps_cpp.hpp, which declares
// the per-type functions that other packages' CDR code calls for nested types, and one source
// cpp/<pkg>__rosidl_typesupport_fastrtps_cpp.cpp with those functions, the callbacks records,
// the handles and the load-time step that completes the handles. The encoding of each kind
// of member is in cdr_rules, shared with the C side.
#include <string>

#include "../emitters.hpp"
#include "../names.hpp"
#include "cdr_rules.hpp"
#include "frames.hpp"

namespace idl {

namespace {

// Layer name shared by visibility_macro, emit_visibility_header and source_file, so the header
// macro, the visibility header and the generated source all carry the same fastrtps C++ layer.
const char* kLayer = "rosidl_typesupport_fastrtps_cpp";

// Namespace holding a type's generated CDR functions and handle. For example, if cpp_namespace
// yields pkg::msg, the result is pkg::msg::typesupport_fastrtps_cpp, which matches the namespace
// blocks printed in emit_message_functions and emit_service_code.
std::string ts_namespace(const TypeName& t) {
  return cpp_namespace(t) + "::typesupport_fastrtps_cpp";
}

// The C++ structures: std::string, std::vector, std::array, and the nested types' functions
// in their namespace.
std::string nested_ns(const TypeName& t) { return ts_namespace(t) + "::"; }

// Spells each operation of the shared cdr_rules statements for the C++ structures. Nested types
// are reached by qualified calls into their own typesupport namespace, and sequences are reached
// through size(), element zero and range-for loops.
const CdrSide kCppSide = {
  [](const TypeName& t, const std::string& v) {
    // For a nested member this emits a qualified call such as <ns>cdr_serialize(ros_message.pose,
    // cdr);, passing the value itself because the C++ functions take references.
    return nested_ns(t) + "cdr_serialize(" + v + ", cdr);";
  },
  [](const TypeName& t, const std::string& v) {
    return nested_ns(t) + "cdr_deserialize(cdr, " + v + ");";
  },
  [](const TypeName& t, const std::string& v) {
    // Size statements accumulate into a running offset p. Each nested call receives the position
    // reached so far, and p grows by what the call returns, so alignment padding depends on every
    // earlier member.
    return "p += " + nested_ns(t) + "get_serialized_size(" + v + ", p);";
  },
  [](const TypeName& t) {
    // Relies on the surrounding generated code to declare inner_full_bounded, inner_is_plain and
    // p. The nested max function reports through the two flags.
    return nested_ns(t) + "max_serialized_size_" + t.name + "(inner_full_bounded, inner_is_plain, p)";
  },
  [](const TypeName& t) { return nested_ns(t) + "least_serialized_size_" + t.name; },
  [](const std::string& call) { return call + ";"; },
  [](const std::string& v) { return v + ".size()"; },
  [](const std::string& v) { return "&" + v + "[0]"; },
  [](const std::string& v, bool writable) {
    // writable selects auto && when reading into the elements and const auto & otherwise, so one
    // loop header serves both directions.
    return std::string(writable ? "for (auto && item : " : "for (const auto & item : ") + v + ") {";
  },
  [](const Field&, const std::string& v) { return v + ".resize(count);"; },
};

// Builds the per-type functions through cdr_type_code, then publishes the handle twice: as the
// rosidl_typesupport_fastrtps_cpp template specialisation and as the extern "C" symbol. Both
// return _<name>__handle, so the code from cdr_type_code has to define that object inside the
// typesupport namespace.
void emit_message_functions(const Package& pkg, const Message& m, std::string& out) {
  const std::string type = cpp_name(m.type);
  CdrTypeSpelling spelling;
  spelling.serialize = "cdr_serialize";
  spelling.deserialize = "cdr_deserialize";
  spelling.size = "get_serialized_size";
  // The max function carries the type name because its parameters (two bool references and a
  // size_t) never mention the type. An unsuffixed name would clash between two messages of one
  // namespace.
  spelling.max = "max_serialized_size_" + m.name();
  spelling.serialize_param = "const " + type + " & ros_message";
  spelling.deserialize_param = type + " & ros_message";
  spelling.size_param = "const " + type + " & ros_message";
  // The callbacks receive untyped pointers while the C++ functions take references, so the cast
  // pointer is dereferenced here.
  spelling.const_message = "*static_cast<const " + type + " *>(untyped_ros_message)";
  spelling.message = "*static_cast<" + type + " *>(untyped_ros_message)";
  // get_serialized_size also takes a const reference, so sizing reuses the same dereferenced const
  // cast.
  spelling.size_message = spelling.const_message;
  spelling.prefix = "_" + m.name();
  spelling.record_namespace = m.type.package + "::" + m.type.kind;
  spelling.name = m.name();
  const std::string code = cdr_type_code(cdr_bodies(pkg, m, kCppSide, type), spelling);
  Printer(out).print(R"(
namespace $package$
{
namespace $kind$
{
namespace typesupport_fastrtps_cpp
{

$code$

}  // namespace typesupport_fastrtps_cpp
}  // namespace $kind$
}  // namespace $package$

namespace rosidl_typesupport_fastrtps_cpp
{

template<>
const rosidl_message_type_support_t *
get_message_type_support_handle<$type$>()
{
  return &$ts$::_$name$__handle;
}

}  // namespace rosidl_typesupport_fastrtps_cpp

extern "C" const rosidl_message_type_support_t *
$symbol$()
{
  return &$ts$::_$name$__handle;
}
)", {{"package", m.type.package}, {"kind", m.type.kind}, {"name", m.name()}, {"type", type},
      {"code", code}, {"ts", ts_namespace(m.type)},
      {"symbol", message_handle_symbol("fastrtps_cpp", m.type)}});
}

// Services get no functions of their own. The callbacks record starts with null request and
// response members and the handle with a null identifier, and the load-time step printed by
// emit_cdr fills all three.
void emit_service_code(const Package& pkg, const Service& s, std::string& out) {
  Printer(out).print(R"(
namespace $package$
{
namespace $kind$
{
namespace typesupport_fastrtps_cpp
{

// The request and response handles and the identifier are stored when the library is loaded.
static service_type_support_callbacks_t _$name$__callbacks = {
  "$package$::$kind$",
  "$name$",
  nullptr,
  nullptr,
};

static rosidl_service_type_support_t _$name$__handle = {
  nullptr,
  &_$name$__callbacks,
  get_service_typesupport_handle_function,
};

}  // namespace typesupport_fastrtps_cpp
}  // namespace $kind$
}  // namespace $package$

namespace rosidl_typesupport_fastrtps_cpp
{

template<>
const rosidl_service_type_support_t *
get_service_type_support_handle<$type$>()
{
  return &$ts$::_$name$__handle;
}

}  // namespace rosidl_typesupport_fastrtps_cpp

extern "C" const rosidl_service_type_support_t *
$symbol$()
{
  return &$ts$::_$name$__handle;
}
)", {{"package", s.type.package}, {"kind", s.type.kind}, {"name", s.name()},
      {"type", cpp_name(s.type)}, {"ts", ts_namespace(s.type)},
      {"symbol", service_handle_symbol("fastrtps_cpp", s.type)}});
  (void)pkg;
}

// Writes one header per interface. Nested types from other packages get their fastrtps_cpp headers
// included so the qualified calls spelled by kCppSide resolve when another package's code includes
// this header.
void emit_header(const Package& pkg, const Interface& iface, Outputs& outputs) {
  std::string includes =
      "#include \"" + header_file(Header::CppStruct, pkg.name, iface.kind, iface.name) + "\"\n";
  for (const TypeName& t : nested_from_elsewhere(pkg, iface)) {
    includes += "#include \"" + header_file(Header::FastrtpsCpp, t) + "\"\n";
  }
  const std::string visibility = visibility_macro(pkg.name, kLayer);
  std::string decls, specialisations, symbols;
  for (std::size_t index : iface.messages) {
    const Message& m = pkg.message(index);
    // The least size is emitted as a constexpr in the header so that readers of types nesting this
    // one can use it; the least lambda of kCppSide names it as least_serialized_size_<name>.
    const std::string least = cdr_least_size(m, kCppSide);
    Printer(decls).print(R"(
$visibility$
bool
cdr_serialize(
  const $type$ & ros_message,
  eprosima::fastcdr::Cdr & cdr);

$visibility$
bool
cdr_deserialize(
  eprosima::fastcdr::Cdr & cdr,
  $type$ & ros_message);

$visibility$
size_t
get_serialized_size(
  const $type$ & ros_message,
  size_t current_alignment);

$visibility$
size_t
max_serialized_size_$name$(
  bool & full_bounded,
  bool & is_plain,
  size_t current_alignment);

// The fewest octets an encoding of $name$ takes, alignment aside (every string and
// sequence empty): readers refuse sequence counts that the rest of the input cannot hold.
constexpr size_t least_serialized_size_$name$ =
  $least$;

)", {{"visibility", visibility}, {"type", cpp_name(m.type)}, {"name", m.name()},
      {"least", least}});
    Printer(specialisations).print(R"(
template<>
$visibility$
const rosidl_message_type_support_t *
get_message_type_support_handle<$type$>();
)", {{"visibility", visibility}, {"type", cpp_name(m.type)}});
    Printer(symbols).print(R"(
$visibility$
const rosidl_message_type_support_t *
$symbol$();
)", {{"visibility", visibility}, {"symbol", message_handle_symbol("fastrtps_cpp", m.type)}});
  }
  // Services add only handle declarations, a template specialisation and an extern "C" symbol,
  // since no per-service CDR functions are emitted.
  for (std::size_t index : iface.services) {
    const Service& s = pkg.services[index];
    Printer(specialisations).print(R"(
template<>
$visibility$
const rosidl_service_type_support_t *
get_service_type_support_handle<$type$>();
)", {{"visibility", visibility}, {"type", cpp_name(s.type)}});
    Printer(symbols).print(R"(
$visibility$
const rosidl_service_type_support_t *
$symbol$();
)", {{"visibility", visibility}, {"symbol", service_handle_symbol("fastrtps_cpp", s.type)}});
  }
  // The header lands under include/ at the same path that other packages' includes, built through
  // header_file with Header::FastrtpsCpp, expect.
  Printer header(
      outputs.file("include/" +
                   header_file(Header::FastrtpsCpp, pkg.name, iface.kind, iface.name)));
  header.print(R"(
$banner$#pragma once

#include <cstddef>

#include "fastcdr/Cdr.h"
#include "rosidl_runtime_c/message_type_support_struct.h"
#include "rosidl_runtime_c/service_type_support_struct.h"
#include "rosidl_typesupport_fastrtps_cpp/message_type_support_decl.hpp"
#include "rosidl_typesupport_fastrtps_cpp/service_type_support_decl.hpp"
#include "$package$/msg/rosidl_typesupport_fastrtps_cpp__visibility_control.h"
$includes$

namespace $package$
{
namespace $kind$
{
namespace typesupport_fastrtps_cpp
{
$decls$}  // namespace typesupport_fastrtps_cpp
}  // namespace $kind$
}  // namespace $package$

namespace rosidl_typesupport_fastrtps_cpp
{
$specialisations$

}  // namespace rosidl_typesupport_fastrtps_cpp

extern "C"
{
$symbols$

}  // extern "C"
)", {{"banner", banner(iface)}, {"kind", iface.kind}, {"package", pkg.name}, {"includes", includes},
      {"decls", decls},
      {"specialisations", specialisations}, {"symbols", symbols}});
}

}  // namespace

// Entry point for the C++ CDR layer. Each interface writes its header, while its messages and
// services append to a single body and a single completion text. The completion runs at load time
// after identifier is declared, storing it in every handle and setting each service's request and
// response members.
void emit_cdr(const Package& pkg, Outputs& out) {
  emit_visibility_header(pkg.name, kLayer, out);
  std::string includes, body, completion;
  for (const Interface& iface : pkg.interfaces) {
    emit_header(pkg, iface, out);
    includes += "#include \"" + header_file(Header::FastrtpsCpp, pkg.name, iface.kind, iface.name) +
                "\"\n";
    for (std::size_t index : iface.messages) {
      const Message& m = pkg.message(index);
      emit_message_functions(pkg, m, body);
      Printer(completion).print(R"(
$ts$::_$name$__handle.typesupport_identifier = identifier;
)", {{"ts", ts_namespace(m.type)}, {"name", m.name()}});
    }
    for (std::size_t index : iface.services) {
      const Service& s = pkg.services[index];
      emit_service_code(pkg, s, body);
      // The request and response members come from this package's own extern "C" message symbols,
      // defined earlier in the same body, so the service record points at the very handles its
      // messages publish.
      Printer(completion).print(R"(
$ts$::_$name$__callbacks.request_members_ = $request$();
$ts$::_$name$__callbacks.response_members_ = $response$();
$ts$::_$name$__handle.typesupport_identifier = identifier;
)", {{"ts", ts_namespace(s.type)}, {"name", s.name()},
      {"request", message_handle_symbol("fastrtps_cpp", pkg.message(s.request).type)},
      {"response", message_handle_symbol("fastrtps_cpp", pkg.message(s.response).type)}});
    }
  }
  // Every interface header is included ahead of the body, so any message can call the functions of
  // nested types from another interface of this package regardless of the order of interfaces.
  Printer(out.file(source_file(pkg.name, kLayer))).print(R"(
$banner$// CDR serialization of the $package$ types through Fast-CDR, and their CDR type supports.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include "cdr_wire/cdr_wire.hpp"
#include "fastcdr/Cdr.h"
#include "rosidl_runtime_c/message_type_support_struct.h"
#include "rosidl_runtime_c/service_type_support_struct.h"
#include "rosidl_typesupport_fastrtps_cpp/identifier.hpp"
#include "rosidl_typesupport_fastrtps_cpp/message_type_support.h"
#include "rosidl_typesupport_fastrtps_cpp/service_type_support.h"
$includes$

// A type is plain when its encoding ends where its structure ends; the offset of its last
// member decides, also for structures that are not standard-layout.
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
$body$

$completion$)", {{"banner", package_banner(pkg.name)}, {"package", pkg.name}, {"includes", includes},
      {"body", body},
      {"completion", load_time_step(
          "const char * identifier = rosidl_typesupport_fastrtps_cpp::typesupport_identifier;\n" +
          completion)}});
}

}  // namespace idl
