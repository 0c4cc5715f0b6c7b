// CDR type support of the C structures through Fast-CDR: per interface the header
// include/<pkg>/<kind>/detail/<interface>__rosidl_typesupport_fastrtps_c.h, which declares the
// per-type functions other packages' C-side CDR code calls for nested types, and one source
// c/<pkg>__rosidl_typesupport_fastrtps_c.cpp with those functions, the callbacks records (the
// same record type as the C++ side's), the handles and the load-time step that completes them.
//
// The octets are the C++ side's: both take each member's statements from cdr_rules. What
// differs is only the C spelling: rosidl_runtime_c strings and __Sequence records, reached
// through `ros_message`, a reference to the C structure. Reading reuses the structure's
// storage: a sequence is finalised and initialised again only when its count changes, and a
// string keeps its buffer when it has room. A failed allocation makes the read return false.
#include <string>

#include "../names.hpp"
#include "../printer.hpp"
#include "c_side.hpp"
#include "cdr_rules.hpp"
#include "frames.hpp"

namespace idl {

namespace {

// Layer name for the C side's visibility macro, visibility header and source file, distinct from
// the C++ layer's so the two sets of names do not collide.
const char* kLayer = "rosidl_typesupport_fastrtps_c";

// The C-side per-type functions are free functions whose names, built by c_cdr_function from an
// operation and a type, carry the type. This is unlike the C++ side's namespaced overloads.
std::string fn(const char* op, const TypeName& t) { return c_cdr_function(op, t); }

// Spells the cdr_rules statements for the C structures. Nested values are passed by address
// because these functions take pointers, and a failed nested read or checked call returns false at
// once, leaving the message as far as it was filled.
const CdrSide kCSide = {
  [](const TypeName& t, const std::string& v) {
    return fn("cdr_serialize", t) + "(&" + v + ", cdr);";
  },
  [](const TypeName& t, const std::string& v) {
    // For example, a nested member ros_message.pose yields if (!<fn>(cdr, &ros_message.pose)) {
    // return false; }, so one failure stops the whole read.
    return "if (!" + fn("cdr_deserialize", t) + "(cdr, &" + v + ")) {\n  return false;\n}";
  },
  [](const TypeName& t, const std::string& v) {
    // Same running offset as the C++ side: p is passed in and advanced by each nested size.
    return "p += " + fn("get_serialized_size", t) + "(&" + v + ", p);";
  },
  [](const TypeName& t) {
    return fn("max_serialized_size", t) + "(inner_full_bounded, inner_is_plain, p)";
  },
  [](const TypeName& t) { return fn("least_serialized_size", t); },
  [](const std::string& call) { return "if (!" + call + ") {\n  return false;\n}"; },
  [](const std::string& v) { return v + ".size"; },
  [](const std::string& v) { return v + ".data"; },
  [](const std::string& v, bool writable) {
    // C sequences are __Sequence records with size and data, so the loop walks an index and binds
    // item to data[i]; writable chooses a mutable or a const reference.
    return "for (size_t i = 0; i < " + v + ".size; ++i) {\n  " +
           (writable ? "auto & item = " : "const auto & item = ") + v + ".data[i];";
  },
  [](const Field& f, const std::string& v) {
    // Reading reuses storage. With size 3 and count 3 nothing is emitted to run and the elements
    // are overwritten in place. With count 5 the sequence is finalised and then initialised for 5,
    // and a failed __init makes the read return false.
    const std::string seq = c_sequence_type(f.type);
    return "if (" + v + ".size != count) {\n  " + seq + "__fini(&" + v + ");\n  if (!" +
           seq + "__init(&" + v + ", count)) {\n    return false;\n  }\n}";
  },
};

// The C functions take pointers, so the views bind a reference named ros_message to *message. This
// lets the shared bodies, written against ros_message, serve both sides unchanged.
void emit_message(const Package& pkg, const Message& m, std::string& out) {
  const std::string c_type = c_name(m.type);
  CdrTypeSpelling spelling;
  spelling.serialize = fn("cdr_serialize", m.type);
  spelling.deserialize = fn("cdr_deserialize", m.type);
  spelling.size = fn("get_serialized_size", m.type);
  spelling.max = fn("max_serialized_size", m.type);
  spelling.serialize_param = "const " + c_type + " * message";
  spelling.deserialize_param = c_type + " * message";
  // The size function takes an untyped pointer, and its view casts it. The callback therefore
  // passes untyped_ros_message straight through.
  spelling.size_param = "const void * untyped_ros_message";
  spelling.serialize_view = "const " + c_type + " & ros_message = *message;";
  spelling.deserialize_view = c_type + " & ros_message = *message;";
  spelling.size_view = "const " + c_type + " & ros_message = *static_cast<const " + c_type +
                       " *>(untyped_ros_message);";
  // Unlike the C++ side, the callbacks pass the cast pointer itself, since the C functions take
  // pointers, not references.
  spelling.const_message = "static_cast<const " + c_type + " *>(untyped_ros_message)";
  spelling.message = "static_cast<" + c_type + " *>(untyped_ros_message)";
  spelling.size_message = "untyped_ros_message";
  // Nothing here is wrapped in a namespace, so records take the full C type name as prefix instead
  // of the short name used by the C++ side.
  spelling.prefix = "_" + c_type;
  spelling.record_namespace = cpp_namespace(m.type);
  spelling.name = m.name();
  Printer(out).print(R"(
// ---- $c_type$

$code$

extern "C" const rosidl_message_type_support_t *
$symbol$()
{
  return &_$c_type$__handle;
}
)", {{"c_type", c_type}, {"code", cdr_type_code(cdr_bodies(pkg, m, kCSide, c_type), spelling)},
      {"symbol", message_handle_symbol("fastrtps_c", m.type)}});
}

// Same record and handle shape as the C++ side, but at file scope and named after the C type. The
// request, response and identifier are filled by the load-time step in emit_cdr_c.
void emit_service(const Service& s, std::string& out) {
  Printer(out).print(R"(
// ---- $c_type$

// The request and response handles and the identifier are stored when the library is loaded.
static service_type_support_callbacks_t _$c_type$__callbacks = {
  "$namespace$",
  "$name$",
  nullptr,
  nullptr,
};

static rosidl_service_type_support_t _$c_type$__handle = {
  nullptr,
  &_$c_type$__callbacks,
  get_service_typesupport_handle_function,
};

extern "C" const rosidl_service_type_support_t *
$symbol$()
{
  return &_$c_type$__handle;
}
)", {{"c_type", c_name(s.type)}, {"namespace", cpp_namespace(s.type)}, {"name", s.name()},
      {"symbol", service_handle_symbol("fastrtps_c", s.type)}});
}

// Per-interface C-side header. It includes the C structure header plus the fastrtps_c headers of
// nested types from other packages, whose functions kCSide calls by their c_cdr_function names.
void emit_header(const Package& pkg, const Interface& iface, Outputs& outputs) {
  std::string includes =
      "#include \"" + header_file(Header::CStruct, pkg.name, iface.kind, iface.name) + "\"\n";
  for (const TypeName& t : nested_from_elsewhere(pkg, iface)) {
    includes += "#include \"" + header_file(Header::FastrtpsC, t) + "\"\n";
  }
  const std::string visibility = visibility_macro(pkg.name, kLayer);
  std::string decls, symbols;
  for (std::size_t index : iface.messages) {
    const Message& m = pkg.message(index);
    // Each name here comes from fn, including the least-size constant, so these declarations match
    // the calls kCSide emits for this type when it is nested elsewhere.
    Printer(decls).print(R"(
$visibility$
bool
$serialize$(
  const $c_type$ * message,
  eprosima::fastcdr::Cdr & cdr);

$visibility$
bool
$deserialize$(
  eprosima::fastcdr::Cdr & cdr,
  $c_type$ * message);

$visibility$
size_t
$size$(
  const void * untyped_ros_message,
  size_t current_alignment);

$visibility$
size_t
$max$(
  bool & full_bounded,
  bool & is_plain,
  size_t current_alignment);

// The fewest octets an encoding of $name$ takes, alignment aside (every string and
// sequence empty): readers refuse sequence counts that the rest of the input cannot hold.
constexpr size_t $least$ =
  $least_value$;

)", {{"visibility", visibility}, {"c_type", c_name(m.type)}, {"name", m.name()},
      {"serialize", fn("cdr_serialize", m.type)}, {"deserialize", fn("cdr_deserialize", m.type)},
      {"size", fn("get_serialized_size", m.type)}, {"max", fn("max_serialized_size", m.type)},
      {"least", fn("least_serialized_size", m.type)},
      {"least_value", cdr_least_size(m, kCSide)}});
    Printer(symbols).print(R"(
$visibility$
const rosidl_message_type_support_t *
$symbol$();
)", {{"visibility", visibility}, {"symbol", message_handle_symbol("fastrtps_c", m.type)}});
  }
  // Services get only their extern "C" handle symbol, since the C side declares no template
  // specialisations.
  for (std::size_t index : iface.services) {
    Printer(symbols).print(R"(
$visibility$
const rosidl_service_type_support_t *
$symbol$();
)", {{"visibility", visibility},
      {"symbol", service_handle_symbol("fastrtps_c", pkg.services[index].type)}});
  }
  Printer header(
      outputs.file("include/" + header_file(Header::FastrtpsC, pkg.name, iface.kind, iface.name)));
  header.print(R"(
$banner$// C++: the functions take a Fast-CDR stream.
#pragma once

#include <cstddef>

#include "fastcdr/Cdr.h"
#include "rosidl_runtime_c/message_type_support_struct.h"
#include "rosidl_runtime_c/service_type_support_struct.h"
#include "$package$/msg/rosidl_typesupport_fastrtps_c__visibility_control.h"
$includes$

$decls$extern "C"
{
$symbols$

}  // extern "C"
)", {{"banner", banner(iface)}, {"package", pkg.name}, {"includes", includes},
      {"decls", decls}, {"symbols", symbols}});
}

}  // namespace

// Entry point for the C layer, shaped like emit_cdr: per-interface headers, then one body and one
// completion text that runs at load time.
void emit_cdr_c(const Package& pkg, Outputs& out) {
  emit_visibility_header(pkg.name, kLayer, out);
  std::string includes, body, completion;
  for (const Interface& iface : pkg.interfaces) {
    emit_header(pkg, iface, out);
      // Besides its fastrtps_c header, each interface's C functions header is included, as it is
      // for nested types from elsewhere below, so the source can name their __init and __fini
      // functions.
      includes += "#include \"" + header_file(Header::FastrtpsC, pkg.name, iface.kind, iface.name) + "\"\n" +
                "#include \"" + header_file(Header::CFunctions, pkg.name, iface.kind, iface.name) + "\"\n";
    for (const TypeName& t : nested_from_elsewhere(pkg, iface)) {
      includes += "#include \"" + header_file(Header::CFunctions, t) + "\"\n";
    }
    for (std::size_t index : iface.messages) {
      const Message& m = pkg.message(index);
      emit_message(pkg, m, body);
      // Every message handle receives the C layer's identifier in the load-time step.
      completion += "_" + c_name(m.type) + "__handle.typesupport_identifier = identifier;\n";
    }
    for (std::size_t index : iface.services) {
      const Service& s = pkg.services[index];
      emit_service(s, body);
      // Service records take the C-side message handles, so a C service pairs with the C encodings
      // of its request and response.
      Printer(completion).print(R"(
_$c_type$__callbacks.request_members_ = $request$();
_$c_type$__callbacks.response_members_ = $response$();
_$c_type$__handle.typesupport_identifier = identifier;
)", {{"c_type", c_name(s.type)},
      {"request", message_handle_symbol("fastrtps_c", pkg.message(s.request).type)},
      {"response", message_handle_symbol("fastrtps_c", pkg.message(s.response).type)}});
    }
  }
  // Writes the single C-side source: the cdr_wire headers, the rosidl_runtime_c string and
  // sequence functions, then every include, the body, and the load-time step using the C
  // identifier.
  Printer(out.file(source_file(pkg.name, kLayer))).print(R"(
$banner$// CDR serialization of the $package$ C structures through Fast-CDR, and their C-side CDR
// type supports. The octets are those of the C++ type support.
#include <cstddef>
#include <cstdint>

#include "cdr_wire/c_text.hpp"
#include "cdr_wire/cdr_wire.hpp"
#include "fastcdr/Cdr.h"
#include "rosidl_runtime_c/message_type_support_struct.h"
#include "rosidl_runtime_c/primitives_sequence_functions.h"
#include "rosidl_runtime_c/service_type_support_struct.h"
#include "rosidl_runtime_c/string.h"
#include "rosidl_runtime_c/string_functions.h"
#include "rosidl_runtime_c/u16string.h"
#include "rosidl_runtime_c/u16string_functions.h"
#include "rosidl_typesupport_fastrtps_c/identifier.h"
#include "rosidl_typesupport_fastrtps_cpp/message_type_support.h"
#include "rosidl_typesupport_fastrtps_cpp/service_type_support.h"
$includes$$body$

$completion$)", {{"banner", package_banner(pkg.name)}, {"package", pkg.name}, {"includes", includes},
      {"body", body},
      {"completion", load_time_step(
          "const char * identifier = rosidl_typesupport_fastrtps_c__identifier;\n" + completion)}});
}

}  // namespace idl
