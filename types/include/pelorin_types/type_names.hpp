#ifndef PELORIN_TYPES__TYPE_NAMES_HPP_
#define PELORIN_TYPES__TYPE_NAMES_HPP_

// The one place that reads and writes the names of interface types ("pkg/msg/Type",
// "pkg::msg::dds_::Type_", the libraries and symbols that hold their type supports) and finds
// the type supports of any compiled package by name, at run time.

#include <stdexcept>
#include <string>

#include "rosidl_runtime_c/action_type_support_struct.h"
#include "rosidl_runtime_c/message_type_support_struct.h"
#include "rosidl_runtime_c/service_type_support_struct.h"
#include "rosidl_typesupport_fastrtps_cpp/message_type_support.h"
#include "rosidl_typesupport_introspection_cpp/message_introspection.hpp"

namespace pelorin_types
{

// A name that is not one, or a type that cannot be found; the text names it.
class TypeError : public std::runtime_error
{
public:
  using std::runtime_error::runtime_error;
};

// "pkg/msg/Type": package, kind ("msg", "srv" or "action") and the type's own name.
struct TypeName
{
  std::string package;
  std::string kind;
  std::string name;
  bool operator==(const TypeName & other) const
  {
    return package == other.package && kind == other.kind && name == other.name;
  }
};

// Reads "pkg/kind/Type"; "pkg/Type" is read with `default_kind`. TypeError when the text is
// not such a name or its kind is not `default_kind` (an empty `default_kind` takes any kind
// and refuses the two-part form).
TypeName parse_type_name(const std::string & text, const std::string & default_kind = "msg");
// "pkg/kind/Type"
std::string slash_name(const TypeName & type);
// "pkg::kind::dds_::Type_", the type's name on a DDS network.
std::string dds_type_name(const TypeName & type);
// The reverse; TypeError when the text is not such a name.
TypeName parse_dds_type_name(const std::string & text);
// "pkg::kind::Type", as a type support record carries its namespace and name.
TypeName type_name_of(const std::string & cpp_namespace, const std::string & name);
// "lib<pkg>__<layer>.so", e.g. layer "rosidl_typesupport_cpp".
std::string library_file(const std::string & package, const std::string & layer);
// The C function of `layer` that returns a message type's handle:
// "rosidl_typesupport_cpp__get_message_type_support_handle__pkg__msg__Type".
std::string message_handle_symbol(const TypeName & type, const std::string & layer);
// The C++ functions of rosidl_typesupport_cpp that return a service's or an action's generic
// handle (rosidl_typesupport_cpp::get_service_type_support_handle<pkg::srv::Type>()), as
// the linker names them.
std::string service_handle_symbol(const TypeName & type);
std::string action_handle_symbol(const TypeName & type);

// A message type found at run time, with its generic handle and the tables behind it.
struct MessageType
{
  std::string name;  // "pkg/msg/Type"
  const rosidl_message_type_support_t * generic = nullptr;  // rosidl_typesupport_cpp handle
  const message_type_support_callbacks_t * cdr = nullptr;
  const rosidl_typesupport_introspection_cpp::MessageMembers * members = nullptr;
};

struct ServiceType
{
  std::string name;  // "pkg/srv/Type"
  const rosidl_service_type_support_t * generic = nullptr;
  const MessageType * request = nullptr;  // "pkg/srv/Type_Request"
  const MessageType * response = nullptr;
};

struct ActionType
{
  std::string name;  // "pkg/action/Type"
  const rosidl_action_type_support_t * generic = nullptr;
  const MessageType * goal = nullptr;  // "pkg/action/Type_Goal"
  const MessageType * result = nullptr;
  const MessageType * feedback = nullptr;
};

// Open lib<pkg>__rosidl_typesupport_cpp.so (the loader's search, beside this library, then
// each AMENT_PREFIX_PATH prefix's lib/) and ask it for the type. Found types are kept for the
// life of the process. TypeError naming the type when its package or the type is missing.
// find_message_type also takes the parts of services and actions ("pkg/srv/Type_Request").
const MessageType & find_message_type(const std::string & name);
const ServiceType & find_service_type(const std::string & name);
const ActionType & find_action_type(const std::string & name);

// The CDR callbacks behind a generic handle; TypeError when it has none.
const message_type_support_callbacks_t * cdr_callbacks_of(
  const rosidl_message_type_support_t * generic_handle);
// The introspection table of a nested member's handle; TypeError when it has none.
const rosidl_typesupport_introspection_cpp::MessageMembers * introspection_of(
  const rosidl_message_type_support_t * handle);
// "pkg/kind/Type" of a table, kept for the life of the process.
const std::string & type_name_of(const rosidl_typesupport_introspection_cpp::MessageMembers *);

}  // namespace pelorin_types

#endif  // PELORIN_TYPES__TYPE_NAMES_HPP_
