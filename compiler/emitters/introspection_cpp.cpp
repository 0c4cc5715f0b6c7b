// C++ introspection type support: cpp/<pkg>__rosidl_typesupport_introspection_cpp.cpp with the
// member tables, lifecycle and array functions and handles of every message and service, and
// per interface include/<pkg>/<kind>/detail/<interface>__rosidl_typesupport_introspection_cpp.hpp
// declaring what other packages' introspection code calls.
//
// What the build cannot know is stored when the library is loaded: the identifier (it lives
// in the runtime library) and the handles of nested types (they live in their own packages'
// libraries). A service record gets its request and response tables on the first request of
// its handle.
#include <set>
#include <string>

#include "../emitters.hpp"
#include "../names.hpp"
#include "frames.hpp"
#include "introspection_records.hpp"

namespace idl {

namespace {

// Only used to name the generated source through source_file; the generated text spells the
// namespace through kTs instead.
const char* kLayer = "rosidl_typesupport_introspection_cpp";
// The leading "::" matters: generated code sits inside
// <package>::<kind>::rosidl_typesupport_introspection_cpp, so an unqualified
// rosidl_typesupport_introspection_cpp there would find that inner namespace rather than the
// runtime library's global one.
const char* kTs = "::rosidl_typesupport_introspection_cpp";

// Elements of std::vector<bool> (and BoundedVector<bool>) have no address: such fields get
// no get functions, and fetch/assign index the container directly.
bool elements_addressable(const Field& f) {
  // Only sequences of bool fail. A fixed bool[3] keeps its get functions, while bool[] and
  // bool[<=3] lose them. Sequences of any other type, and nested messages, whose type is not
  // primitive, stay addressable.
  return !(f.is_sequence() && f.type.is_primitive && f.type.primitive == Primitive::Bool);
}

// Builds the symbol used by the definitions, the header declarations and the record's pointers.
// For example, op "resize", message Path and field poses give "resize_function__Path__poses". The
// emitted templates spell the same pattern by hand, so the two must change together.
std::string fn_name(const char* op, const Message& m, const Field& f) {
  return std::string(op) + "_function__" + m.name() + "__" + f.name;
}

// The six functions of one array field.
void emit_array_functions(const Message& m, const Field& f, std::string& out) {
  // The member type is taken with decltype from the C++ structure. The same template therefore
  // casts correctly for a fixed array, an unbounded sequence or a bounded sequence without this
  // emitter spelling the container type. The value_type used below comes from the same decltype.
  const Args v{{"type", m.name()}, {"field", f.name},
               {"member", "decltype(::" + cpp_name(m.type) + "::" + f.name + ")"}};
  // size is emitted for every array kind, so the record of any array field always has a size
  // pointer; callers only pass array fields here.
  Printer(out).print(R"(
size_t size_function__$type$__$field$(const void * untyped_member)
{
  const auto * member = reinterpret_cast<const $member$ *>(untyped_member);
  return member->size();
}

)", v);
  // In this branch, fetch and assign go through the get functions and copy one element between the
  // array and a caller buffer, which must hold value_type.
  if (elements_addressable(f)) {
    Printer(out).print(R"(
const void * get_const_function__$type$__$field$(const void * untyped_member, size_t index)
{
  const auto & member = *reinterpret_cast<const $member$ *>(untyped_member);
  return &member[index];
}

void * get_function__$type$__$field$(void * untyped_member, size_t index)
{
  auto & member = *reinterpret_cast<$member$ *>(untyped_member);
  return &member[index];
}

void fetch_function__$type$__$field$(
  const void * untyped_member, size_t index, void * untyped_value)
{
  const auto & item = *reinterpret_cast<const $member$::value_type *>(
    get_const_function__$type$__$field$(untyped_member, index));
  auto & value = *reinterpret_cast<$member$::value_type *>(untyped_value);
  value = item;
}

void assign_function__$type$__$field$(
  void * untyped_member, size_t index, const void * untyped_value)
{
  auto & item = *reinterpret_cast<$member$::value_type *>(
    get_function__$type$__$field$(untyped_member, index));
  const auto & value = *reinterpret_cast<const $member$::value_type *>(untyped_value);
  item = value;
}

)", v);
  } else {
    // For bool sequences, operator[] yields a proxy rather than a reference. The element is
    // therefore converted to and from a plain bool buffer directly, and the caller passes a bool,
    // not value_type.
    Printer(out).print(R"(
void fetch_function__$type$__$field$(
  const void * untyped_member, size_t index, void * untyped_value)
{
  const auto & member = *reinterpret_cast<const $member$ *>(untyped_member);
  auto & value = *reinterpret_cast<bool *>(untyped_value);
  value = member[index];
}

void assign_function__$type$__$field$(
  void * untyped_member, size_t index, const void * untyped_value)
{
  auto & member = *reinterpret_cast<$member$ *>(untyped_member);
  const auto & value = *reinterpret_cast<const bool *>(untyped_value);
  member[index] = value;
}

)", v);
  }
  // Fixed arrays have no resize, so only bounded and unbounded sequences get one; the record of a
  // fixed array then holds nullptr there.
  if (f.array != ArrayKind::Fixed) {
    Printer(out).print(R"(
void resize_function__$type$__$field$(void * untyped_member, size_t size)
{
  auto * member = reinterpret_cast<$member$ *>(untyped_member);
  member->resize(size);
}

)", v);
  }
}

// The functions the record of field `f` points to: none for a single value; no get functions
// where elements have no address; resize only for sequences.
ArrayFunctions array_functions(const Message& m, const Field& f) {
  // Every member starts as the text "nullptr", so any function not chosen below appears as a null
  // pointer in the record.
  ArrayFunctions fns;
  // A single value, including a single nested message or string, has no array functions at all.
  if (!f.is_array()) return fns;
  fns.size = fn_name("size", m, f);
  // These tests must match emit_array_functions exactly: naming a function here that was not
  // emitted there would leave the generated record pointing to an undefined symbol.
  if (elements_addressable(f)) {
    fns.get_const = fn_name("get_const", m, f);
    fns.get = fn_name("get", m, f);
  }
  fns.fetch = fn_name("fetch", m, f);
  fns.assign = fn_name("assign", m, f);
  if (f.array != ArrayKind::Fixed) fns.resize = fn_name("resize", m, f);
  return fns;
}

// One pass over the fields fills three texts in field order: the array function definitions, the
// member records, and the assignments that later store nested types' handles into those records.
void emit_message(const Message& m, std::string& out) {
  std::string functions, records, nested;
  // Decides below whether the member array is const. With a nested field, its members_ entries are
  // written at load time, so the array must stay writable; without one it can be const.
  bool has_nested = false;
  for (std::size_t i = 0; i < m.fields.size(); ++i) {
    const Field& f = m.fields[i];
    if (f.is_array()) emit_array_functions(m, f, functions);
    // This is the C++ side of the record: type codes become
    // ::rosidl_typesupport_introspection_cpp::ROS_TYPE_<name>, and offsets are taken in the C++
    // structure ::<cpp name>.
    emit_member_record({std::string(kTs) + "::ROS_TYPE_", "::" + cpp_name(m.type)}, f,
                       array_functions(m, f), records);
    if (f.is_nested()) {
      has_nested = true;
      // The index i ties each assignment to the record at the same position, which holds because
      // records are appended in the same field order. For example, a nested third field writes
      // members_ of element 2.
      Printer(nested).print(R"(
$type$_message_member_array[$index$].members_ =
  $ts$::get_message_type_support_handle<::$nested$>();
)", {{"type", m.name()}, {"index", std::to_string(i)}, {"ts", kTs},
      {"nested", cpp_name(f.type.message)}});
    }
  }
  // count is the number of fields and sizes the member array. The per-type helper names all derive
  // from m.name(), so they match the header declarations made from the same name.
  const Args v{{"type", m.name()}, {"cpp", cpp_name(m.type)}, {"ns", cpp_namespace(m.type)},
               {"package", m.type.package}, {"kind", m.type.kind}, {"ts", kTs},
               {"functions", functions}, {"records", records}, {"nested", nested},
               {"count", std::to_string(m.fields.size())},
               {"array_const", has_nested ? "" : "const "},
               {"c_symbol", message_handle_symbol("introspection_cpp", m.type)}};
  // The handle starts with a null identifier and, for nested fields, null members_ entries. Only
  // <type>_complete_at_load fills both, so reading the table before it runs sees nullptrs. The C
  // function forwards to the template specialisation, so both return the same static handle. init
  // constructs the structure in caller memory, and fini calls the destructor of <type>_.
  Printer(out).print(R"(
// ---- $ns$::$type$

namespace $package$
{
namespace $kind$
{
namespace rosidl_typesupport_introspection_cpp
{

void $type$_init_function(
  void * message_memory, rosidl_runtime_cpp::MessageInitialization _init)
{
  new (message_memory) ::$cpp$(_init);
}

void $type$_fini_function(void * message_memory)
{
  auto * typed_message = static_cast<::$cpp$ *>(message_memory);
  typed_message->~$type$_();
}

$functions$static $array_const$$ts$::MessageMember $type$_message_member_array[$count$] = {
$records$};

static const $ts$::MessageMembers $type$_message_members = {
  "$ns$",  // message namespace
  "$type$",  // message name
  $count$,  // number of fields
  sizeof(::$cpp$),
  $type$_message_member_array,  // message members
  $type$_init_function,  // function to initialize message memory (memory has to be allocated)
  $type$_fini_function  // function to terminate message instance (will not free memory)
};

static rosidl_message_type_support_t $type$_message_type_support_handle = {
  nullptr,  // identifier, stored at load time
  &$type$_message_members,
  ::get_message_typesupport_handle_function,
};

static void $type$_complete_at_load()
{
  $type$_message_type_support_handle.typesupport_identifier =
    $ts$::typesupport_identifier;
  $nested$
}

}  // namespace rosidl_typesupport_introspection_cpp
}  // namespace $kind$
}  // namespace $package$

namespace rosidl_typesupport_introspection_cpp
{

template<>
ROSIDL_TYPESUPPORT_INTROSPECTION_CPP_PUBLIC
const rosidl_message_type_support_t *
get_message_type_support_handle<::$cpp$>()
{
  return &::$ns$::rosidl_typesupport_introspection_cpp::$type$_message_type_support_handle;
}

}  // namespace rosidl_typesupport_introspection_cpp

extern "C" ROSIDL_TYPESUPPORT_INTROSPECTION_CPP_PUBLIC
const rosidl_message_type_support_t *
$c_symbol$()
{
  return $ts$::get_message_type_support_handle<::$cpp$>();
}

)", v);
}

// Services have no member array. The service table only points to the request and response message
// tables, which come from the handles of pkg.message(s.request) and pkg.message(s.response).
void emit_service(const Package& pkg, const Service& s, std::string& out) {
  // complete_at_load stores only the identifier. The tables are filled by
  // complete_service_members, which is reached only from get_service_type_support_handle and
  // overwrites both tables when either is null. The handle's data pointer is const, so the table
  // is written through const_cast. Reading data from the handle before any
  // get_service_type_support_handle call finds both tables null.
  Printer(out).print(R"(
// ---- $ns$::$type$

namespace $package$
{
namespace $kind$
{
namespace rosidl_typesupport_introspection_cpp
{

// The request and response tables are stored on the first request of the handle.
static $ts$::ServiceMembers $type$_service_members = {
  "$ns$",  // service namespace
  "$type$",  // service name
  nullptr,  // request message table
  nullptr,  // response message table
};

static rosidl_service_type_support_t $type$_service_type_support_handle = {
  nullptr,  // identifier, stored at load time
  &$type$_service_members,
  ::get_service_typesupport_handle_function,
};

static void $type$_complete_at_load()
{
  $type$_service_type_support_handle.typesupport_identifier =
    $ts$::typesupport_identifier;
}

static bool $type$_complete_service_members()
{
  auto * service_members = static_cast<$ts$::ServiceMembers *>(
    const_cast<void *>($type$_service_type_support_handle.data));
  if (!service_members->request_members_ || !service_members->response_members_) {
    service_members->request_members_ = static_cast<const $ts$::MessageMembers *>(
      $ts$::get_message_type_support_handle<::$request$>()->data);
    service_members->response_members_ = static_cast<const $ts$::MessageMembers *>(
      $ts$::get_message_type_support_handle<::$response$>()->data);
  }
  return true;
}

}  // namespace rosidl_typesupport_introspection_cpp
}  // namespace $kind$
}  // namespace $package$

namespace rosidl_typesupport_introspection_cpp
{

template<>
ROSIDL_TYPESUPPORT_INTROSPECTION_CPP_PUBLIC
const rosidl_service_type_support_t *
get_service_type_support_handle<::$cpp$>()
{
  // A function-local static: concurrent first requests wait until both tables are stored.
  static const bool completed =
    ::$ns$::rosidl_typesupport_introspection_cpp::$type$_complete_service_members();
  (void)completed;
  return &::$ns$::rosidl_typesupport_introspection_cpp::$type$_service_type_support_handle;
}

}  // namespace rosidl_typesupport_introspection_cpp

extern "C" ROSIDL_TYPESUPPORT_INTROSPECTION_CPP_PUBLIC
const rosidl_service_type_support_t *
$c_symbol$()
{
  return $ts$::get_service_type_support_handle<::$cpp$>();
}

)", {{"type", s.name()}, {"cpp", cpp_name(s.type)}, {"ns", cpp_namespace(s.type)},
      {"package", s.type.package}, {"kind", s.type.kind}, {"ts", kTs},
      {"request", cpp_name(pkg.message(s.request).type)},
      {"response", cpp_name(pkg.message(s.response).type)},
      {"c_symbol", service_handle_symbol("introspection_cpp", s.type)}});
}

// The two functions that return the handle of a message or service (`what`): the C++ template
// specialisation and the exported C function.
void declare_handle(const char* what, const TypeName& type, const std::string& symbol,
                    std::string& cpp_decls, std::string& c_decls) {
  // Goes into cpp_decls, which the header places inside namespace
  // rosidl_typesupport_introspection_cpp. The value of what ("message" or "service") selects both
  // rosidl_<what>_type_support_t and get_<what>_type_support_handle.
  Printer(cpp_decls).print(R"(
template<>
ROSIDL_TYPESUPPORT_INTROSPECTION_CPP_PUBLIC
const rosidl_$what$_type_support_t *
get_$what$_type_support_handle<::$cpp$>();

)", {{"what", what}, {"cpp", cpp_name(type)}});
  // Goes into c_decls, which the header places inside extern "C", so the symbol keeps an unmangled
  // name that other packages can call.
  Printer(c_decls).print(R"(
ROSIDL_TYPESUPPORT_INTROSPECTION_CPP_PUBLIC
const rosidl_$what$_type_support_t *
$symbol$();

)", {{"what", what}, {"symbol", symbol}});
}

// Declarations of one interface's handle functions and per-type functions.
void emit_header(const Package& pkg, const Interface& iface, Outputs& outputs) {
  // Three texts are collected over the interface and placed in the header: the template
  // specialisations, the extern "C" functions, and the per-type functions inside the package
  // namespaces.
  std::string cpp_decls, c_decls, function_decls;
  for (std::size_t index : iface.messages) {
    const Message& m = pkg.message(index);
    declare_handle("message", m.type, message_handle_symbol("introspection_cpp", m.type),
                   cpp_decls, c_decls);
    // Each message declares its own init and fini; services get no per-type functions.
    Printer(function_decls).print(R"(
ROSIDL_TYPESUPPORT_INTROSPECTION_CPP_PUBLIC
void $type$_init_function(void * message_memory, rosidl_runtime_cpp::MessageInitialization _init);
ROSIDL_TYPESUPPORT_INTROSPECTION_CPP_PUBLIC
void $type$_fini_function(void * message_memory);
)", {{"type", m.name()}});
    // These declarations mirror the definitions in emit_array_functions: size for every array, get
    // functions only for addressable elements, fetch and assign always, and resize only for
    // sequences. Any change there must be repeated here.
    for (const Field& f : m.fields) {
      if (!f.is_array()) continue;
      const Args v{{"type", m.name()}, {"field", f.name}};
      Printer(function_decls).print(R"(
ROSIDL_TYPESUPPORT_INTROSPECTION_CPP_PUBLIC
size_t size_function__$type$__$field$(const void * untyped_member);
)", v);
      if (elements_addressable(f)) {
        Printer(function_decls).print(R"(
ROSIDL_TYPESUPPORT_INTROSPECTION_CPP_PUBLIC
const void * get_const_function__$type$__$field$(const void * untyped_member, size_t index);
ROSIDL_TYPESUPPORT_INTROSPECTION_CPP_PUBLIC
void * get_function__$type$__$field$(void * untyped_member, size_t index);
)", v);
      }
      Printer(function_decls).print(R"(
ROSIDL_TYPESUPPORT_INTROSPECTION_CPP_PUBLIC
void fetch_function__$type$__$field$(
  const void * untyped_member, size_t index, void * untyped_value);
ROSIDL_TYPESUPPORT_INTROSPECTION_CPP_PUBLIC
void assign_function__$type$__$field$(
  void * untyped_member, size_t index, const void * untyped_value);
)", v);
      if (f.array != ArrayKind::Fixed) {
        Printer(function_decls).print(R"(
ROSIDL_TYPESUPPORT_INTROSPECTION_CPP_PUBLIC
void resize_function__$type$__$field$(void * untyped_member, size_t size);
)", v);
      }
    }
  }
  // Services contribute only their two handle declarations.
  for (std::size_t index : iface.services) {
    const Service& s = pkg.services[index];
    declare_handle("service", s.type, service_handle_symbol("introspection_cpp", s.type),
                   cpp_decls, c_decls);
  }
  // The header includes the interface's C++ structure header so the specialisations can name
  // ::<cpp name>, plus the support headers for the handle types and MessageInitialization.
  Printer(outputs.file("include/" + header_file(Header::IntrospectionCpp, pkg.name, iface.kind,
                                            iface.name))).print(R"(
$banner$#pragma once

#include <cstddef>

#include "rosidl_runtime_c/message_type_support_struct.h"
#include "rosidl_runtime_c/service_type_support_struct.h"
#include "rosidl_runtime_cpp/message_initialization.hpp"
#include "rosidl_typesupport_introspection_cpp/message_type_support_decl.hpp"
#include "rosidl_typesupport_introspection_cpp/service_type_support_decl.hpp"
#include "rosidl_typesupport_introspection_cpp/visibility_control.h"
#include "$struct$"

namespace rosidl_typesupport_introspection_cpp
{

$cpp_decls$}  // namespace rosidl_typesupport_introspection_cpp

extern "C"
{

$c_decls$}

// The functions the member tables point to; the first argument of the array functions is
// the address of the array member inside a message.
namespace $package$
{
namespace $kind$
{
namespace rosidl_typesupport_introspection_cpp
{
$functions$

}  // namespace rosidl_typesupport_introspection_cpp
}  // namespace $kind$
}  // namespace $package$
)", {{"banner", banner(iface)}, {"kind", iface.kind}, 
      {"struct", header_file(Header::CppStruct, pkg.name, iface.kind, iface.name)},
      {"cpp_decls", cpp_decls}, {"c_decls", c_decls}, {"package", pkg.name},
      {"functions", function_decls}});
}

}  // namespace

void emit_introspection_cpp(const Package& pkg, Outputs& out) {
  std::string body, completions;
  IncludeLines includes;
  for (const Interface& iface : pkg.interfaces) {
    // One header is written per interface, each before the source text.
    emit_header(pkg, iface, out);
    // The source includes every header of this package, so each definition follows its own
    // exported declaration.
    includes.add(header_file(Header::IntrospectionCpp, pkg.name, iface.kind, iface.name));
  }
  for (const Interface& iface : pkg.interfaces) {
    // Nested types from other packages need their headers because the load-time assignments call
    // their get_message_type_support_handle specialisations.
    for (const TypeName& t : nested_from_elsewhere(pkg, iface)) {
      includes.add(header_file(Header::IntrospectionCpp, t));
    }
  }
  // Messages come before services in both the body and the completion list. Each adds exactly one
  // <name>_complete_at_load call, fully qualified because the function lives in its type's own
  // nested namespace.
  for (const Message& m : pkg.messages) {
    emit_message(m, body);
    completions += "::" + cpp_namespace(m.type) + "::rosidl_typesupport_introspection_cpp::" +
                   m.name() + "_complete_at_load();\n";
  }
  for (const Service& s : pkg.services) {
    emit_service(pkg, s, body);
    completions += "::" + cpp_namespace(s.type) + "::rosidl_typesupport_introspection_cpp::" +
                   s.name() + "_complete_at_load();\n";
  }
  // The completions are wrapped by load_time_step and printed last, after every function they call
  // has been defined.
  Printer(out.file(source_file(pkg.name, kLayer))).print(R"(
$banner$#include <cstddef>
#include <new>

#include "rosidl_runtime_c/message_type_support_struct.h"
#include "rosidl_runtime_c/service_type_support_struct.h"
#include "rosidl_typesupport_introspection_cpp/field_types.hpp"
#include "rosidl_typesupport_introspection_cpp/identifier.hpp"
#include "rosidl_typesupport_introspection_cpp/message_introspection.hpp"
#include "rosidl_typesupport_introspection_cpp/service_introspection.hpp"
#include "rosidl_typesupport_introspection_cpp/visibility_control.h"
$includes$

$body$

$completions$)", {{"banner", package_banner(pkg.name)}, {"includes", includes.text()},
      {"body", body},
      {"completions", load_time_step(completions)}});
}

}  // namespace idl
