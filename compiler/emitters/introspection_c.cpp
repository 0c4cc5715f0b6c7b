// C introspection type support: c/<pkg>__rosidl_typesupport_introspection_c.cpp with the member
// tables of the C structures, their init/fini and array functions and the handles of every
// message and service, and per interface
// include/<pkg>/<kind>/detail/<interface>__rosidl_typesupport_introspection_c.h declaring the
// handle functions (a C header: other packages' tables point at these handles).
//
// The records are those of rosidl_typesupport_introspection_c. Offsets come from offsetof on
// the C structures; init and fini go through the C message library's __init and __fini; the
// array functions work on the C arrays and __Sequence records. Element copies (fetch, assign)
// are deep, through the element type's own __copy, so that no two messages share storage.
// The identifier and the nested types' handles are stored when the library is loaded.
#include <set>
#include <string>

#include "../names.hpp"
#include "frames.hpp"
#include "introspection_records.hpp"
#include "../printer.hpp"
#include "c_side.hpp"

namespace idl {

namespace {

// kLayer names this layer for the visibility macro and header, and for the source file name.
const char* kLayer = "rosidl_typesupport_introspection_c";

// The statement that copies element `*item` into `*value`, deeply.
std::string copy_element(const FieldType& t) {
  // Nested messages, strings and wide strings are copied through their own __copy, and the result
  // is discarded. Other primitives are copied by assignment. item is always the source and value
  // the destination.
  if (!t.is_primitive) return "(void)" + c_name(t.message) + "__copy(item, value);";
  if (t.primitive == Primitive::String) return "(void)rosidl_runtime_c__String__copy(item, value);";
  if (t.primitive == Primitive::WString) {
    return "(void)rosidl_runtime_c__U16String__copy(item, value);";
  }
  return "*value = *item;";
}

// For op "size" and field data, this gives "_" + c_name + "__size_function__data". array_functions
// and emit_array_functions both call it, so the records point at the functions that were actually
// emitted.
std::string fn_name(const char* op, const Message& m, const Field& f) {
  return "_" + c_name(m.type) + "__" + op + "_function__" + f.name;
}

// The functions of one array field. The member is a C array of the element type (fixed) or
// the element type's __Sequence record.
void emit_array_functions(const Message& m, const Field& f, std::string& out) {
  // A fixed array reports the constant array_size and indexes the C array directly. A sequence
  // reads ->size and indexes ->data.
  const bool fixed = f.array == ArrayKind::Fixed;
  const std::string size = fn_name("size", m, f), get_const = fn_name("get_const", m, f),
                    get = fn_name("get", m, f), element = c_element_type(f.type),
                    sequence = c_sequence_type(f.type);
  if (fixed) {
    Printer(out).print(R"(
static size_t $size$(const void * untyped_member)
{
  (void)untyped_member;
  return $count$;
}

static const void * $get_const$(const void * untyped_member, size_t index)
{
  return &static_cast<const $element$ *>(untyped_member)[index];
}

static void * $get$(void * untyped_member, size_t index)
{
  return &static_cast<$element$ *>(untyped_member)[index];
}
)", {{"size", size}, {"count", std::to_string(f.array_size)}, {"get_const", get_const},
        {"element", element}, {"get", get}});
  } else {
    // Resize calls __fini and then __init with the new size, so the elements come back as the
    // element type's __init makes them rather than keeping old content. It returns __init's
    // result.
    Printer(out).print(R"(
static size_t $size$(const void * untyped_member)
{
  return static_cast<const $sequence$ *>(untyped_member)->size;
}

static const void * $get_const$(const void * untyped_member, size_t index)
{
  return &static_cast<const $sequence$ *>(untyped_member)->data[index];
}

static void * $get$(void * untyped_member, size_t index)
{
  return &static_cast<$sequence$ *>(untyped_member)->data[index];
}

// Makes the sequence hold `size` elements, as initialised by the element type.
static bool $resize$(void * untyped_member, size_t size)
{
  auto * member = static_cast<$sequence$ *>(untyped_member);
  $sequence$__fini(member);
  return $sequence$__init(member, size);
}
)", {{"size", size}, {"sequence", sequence}, {"get_const", get_const}, {"get", get},
        {"resize", fn_name("resize", m, f)}});
  }
  // Fetch and assign reach elements through the get_const and get functions above, so they index
  // fixed arrays and sequences the same way. Fetch copies from the member out to the value, and
  // assign copies from the value into the member.
  Printer(out).print(R"(
static void $fetch$(const void * untyped_member, size_t index, void * untyped_value)
{
  const auto * item = static_cast<const $element$ *>($get_const$(untyped_member, index));
  auto * value = static_cast<$element$ *>(untyped_value);
  $copy$
}

static void $assign$(void * untyped_member, size_t index, const void * untyped_value)
{
  const auto * item = static_cast<const $element$ *>(untyped_value);
  auto * value = static_cast<$element$ *>($get$(untyped_member, index));
  $copy$
}
)", {{"fetch", fn_name("fetch", m, f)}, {"element", element}, {"get_const", get_const},
      {"copy", copy_element(f.type)}, {"assign", fn_name("assign", m, f)}, {"get", get}});
}

// The functions the record of field `f` points to: all but resize for a fixed array, all for a
// sequence, none for a single value.
ArrayFunctions array_functions(const Message& m, const Field& f) {
  // A single value leaves every pointer empty, so its record carries no array functions.
  ArrayFunctions fns;
  if (!f.is_array()) return fns;
  fns.size = fn_name("size", m, f);
  fns.get_const = fn_name("get_const", m, f);
  fns.get = fn_name("get", m, f);
  fns.fetch = fn_name("fetch", m, f);
  fns.assign = fn_name("assign", m, f);
  // Only sequences get resize, because a fixed array's length cannot change.
  if (f.is_sequence()) fns.resize = fn_name("resize", m, f);
  return fns;
}

// The handle of a message or service (`what`) over its members table, and the exported
// function that returns it.
std::string handle(const char* what, const std::string& c_type, const std::string& symbol) {
  // The handle is static but not const, because the load-time step writes its
  // typesupport_identifier. The exported function returns its address.
  std::string out;
  Printer(out).print(R"(
static rosidl_$what$_type_support_t _$c_type$__handle = {
  nullptr,  // identifier, stored at load time
  &_$c_type$__members,
  get_$what$_typesupport_handle_function,
};

extern "C" const rosidl_$what$_type_support_t *
$symbol$()
{
  return &_$c_type$__handle;
}
)", {{"what", what}, {"c_type", c_type}, {"symbol", symbol}});
  return out;
}

void emit_message(const Message& m, std::string& out, std::string& completion) {
  std::string functions, records;
  // A member array with nested fields stays non-const, because the load-time step writes those
  // records' members_ pointers.
  bool has_nested = false;
  const std::string c_type = c_name(m.type);
  for (std::size_t i = 0; i < m.fields.size(); ++i) {
    const Field& f = m.fields[i];
    if (f.is_array()) emit_array_functions(m, f, functions);
    emit_member_record({"rosidl_typesupport_introspection_c__ROS_TYPE_", c_type}, f,
                       array_functions(m, f), records);
    // Each nested field queues one load-time store. For a nested field at index 2, it assigns
    // _<c_type>__member_array[2].members_ from the nested type's exported introspection handle
    // function.
    if (f.is_nested()) {
      has_nested = true;
      completion += "_" + c_type + "__member_array[" + std::to_string(i) + "].members_ =\n  " +
                    message_handle_symbol("introspection_c", f.type.message) + "();\n";
    }
  }
  // Every message handle, nested or not, gets the identifier stored at load.
  completion += "_" + c_type + "__handle.typesupport_identifier = identifier;\n";
  // init zeroes the whole structure before calling __init, ignores the initialization enum, and
  // discards __init's result. fini releases contents but not the memory.
  Printer(out).print(R"(
// ---- $c_type$

// Every member starts zeroed; __init then gives strings, sequences and defaults their storage.
static void _$c_type$__init_function(
  void * message_memory, enum rosidl_runtime_c__message_initialization)
{
  std::memset(message_memory, 0, sizeof($c_type$));
  (void)$c_type$__init(static_cast<$c_type$ *>(message_memory));
}

static void _$c_type$__fini_function(void * message_memory)
{
  $c_type$__fini(static_cast<$c_type$ *>(message_memory));
}
$functions$

static $array_const$rosidl_typesupport_introspection_c__MessageMember _$c_type$__member_array[$count$] = {
$records$};

static const rosidl_typesupport_introspection_c__MessageMembers _$c_type$__members = {
  "$namespace$",  // message namespace
  "$name$",  // message name
  $count$,  // number of fields
  sizeof($c_type$),
  _$c_type$__member_array,  // message members
  _$c_type$__init_function,  // function to initialize message memory (memory has to be allocated)
  _$c_type$__fini_function  // function to terminate message instance (will not free memory)
};

$handle$)", {{"c_type", c_type}, {"namespace", c_namespace(m.type)}, {"name", m.name()},
      {"handle", handle("message", c_type, message_handle_symbol("introspection_c", m.type))},
      {"functions", functions}, {"records", records}, {"count", std::to_string(m.fields.size())},
      {"array_const", has_nested ? "" : "const "}});
}

// A service has no member array; its table only points at the request and response tables, and its
// handle also gets the identifier at load.
void emit_service(const Package& pkg, const Service& s, std::string& out,
                  std::string& completion) {
  const std::string c_type = c_name(s.type);
  // The handle's typesupport_identifier starts as nullptr and is filled by the same load-time step
  // as the message handles.
  completion += "_" + c_type + "__handle.typesupport_identifier = identifier;\n";
  Printer(out).print(R"(
// ---- $c_type$

static const rosidl_typesupport_introspection_c__ServiceMembers _$c_type$__members = {
  "$namespace$",  // service namespace
  "$name$",  // service name
  &_$request$__members,  // request message table
  &_$response$__members,  // response message table
};

$handle$)", {{"c_type", c_type}, {"namespace", c_namespace(s.type)}, {"name", s.name()},
      {"handle", handle("service", c_type, service_handle_symbol("introspection_c", s.type))},
      {"request", c_name(pkg.message(s.request).type)},
      {"response", c_name(pkg.message(s.response).type)}});
}

// The header declares only this interface's handle functions, with the layer's visibility macro.
// It wraps them in extern "C" under C++, so C and C++ callers link to the same symbols.
void emit_header(const Package& pkg, const Interface& iface, Outputs& outputs) {
  const std::string visibility = visibility_macro(pkg.name, kLayer);
  std::string decls;
  for (std::size_t index : iface.messages) {
    Printer(decls).print(R"(
$visibility$
const rosidl_message_type_support_t *
$symbol$(void);
)", {{"visibility", visibility},
      {"symbol", message_handle_symbol("introspection_c", pkg.message(index).type)}});
  }
  for (std::size_t index : iface.services) {
    Printer(decls).print(R"(
$visibility$
const rosidl_service_type_support_t *
$symbol$(void);
)", {{"visibility", visibility},
      {"symbol", service_handle_symbol("introspection_c", pkg.services[index].type)}});
  }
  Printer header(
      outputs.file("include/" +
                   header_file(Header::IntrospectionC, pkg.name, iface.kind, iface.name)));
  header.print(R"(
$banner$#pragma once

#include "rosidl_runtime_c/message_type_support_struct.h"
#include "rosidl_runtime_c/service_type_support_struct.h"
#include "$visibility$"

#ifdef __cplusplus
extern "C"
{
#endif
$decls$

#ifdef __cplusplus
}
#endif
)", {{"banner", banner(iface)},
      {"visibility", visibility_header(pkg.name, kLayer)}, {"decls", decls}});
}

}  // namespace

void emit_introspection_c(const Package& pkg, Outputs& out) {
  // The visibility header is written first, because every per-interface header includes it.
  emit_visibility_header(pkg.name, kLayer, out);
  std::string body, completion;
  IncludeLines includes;
  // For each interface, the source includes its own introspection and C-functions headers, and
  // those of nested types from elsewhere, whose handle functions the completion calls.
  for (const Interface& iface : pkg.interfaces) {
    emit_header(pkg, iface, out);
    includes.add(header_file(Header::IntrospectionC, pkg.name, iface.kind, iface.name));
    includes.add(header_file(Header::CFunctions, pkg.name, iface.kind, iface.name));
    for (const TypeName& t : nested_from_elsewhere(pkg, iface)) {
      includes.add(header_file(Header::IntrospectionC, t));
      includes.add(header_file(Header::CFunctions, t));
    }
  }
  // Messages are emitted before services, because each service table takes the address of its
  // request's and response's _<c_type>__members.
  for (const Message& m : pkg.messages) emit_message(m, body, completion);
  for (const Service& s : pkg.services) emit_service(pkg, s, body, completion);
  // load_time_step receives the identifier declaration ahead of every queued store, so each
  // completion line can refer to identifier.
  Printer(out.file(source_file(pkg.name, kLayer))).print(R"(
$banner$#include <cstddef>
#include <cstring>

#include "rosidl_runtime_c/message_initialization.h"
#include "rosidl_runtime_c/message_type_support_struct.h"
#include "rosidl_runtime_c/primitives_sequence_functions.h"
#include "rosidl_runtime_c/service_type_support_struct.h"
#include "rosidl_runtime_c/string_functions.h"
#include "rosidl_runtime_c/u16string_functions.h"
#include "rosidl_typesupport_introspection_c/field_types.h"
#include "rosidl_typesupport_introspection_c/identifier.h"
#include "rosidl_typesupport_introspection_c/message_introspection.h"
#include "rosidl_typesupport_introspection_c/service_introspection.h"
$includes$$body$

$completion$)", {{"banner", package_banner(pkg.name)}, {"includes", includes.text()},
      {"body", body},
      {"completion", load_time_step(
          "const char * identifier = rosidl_typesupport_introspection_c__identifier;\n" +
          completion)}});
}

}  // namespace idl
