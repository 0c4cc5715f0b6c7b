// C++ dispatch library: cpp/<pkg>__rosidl_typesupport_cpp.cpp. One generic handle per message
// type and service, whose map names the CDR and introspection type supports by identifier and
// exported symbol (rosidl_typesupport_cpp loads them by file name), and one action handle per
// action, bundling the generic handles of its services and messages.
#include <string>

#include "../emitters.hpp"
#include "../names.hpp"
#include "frames.hpp"
#include "dispatch_maps.hpp"

namespace idl {

namespace {

// This specialises rosidl_typesupport_cpp's handle template for the type, returning the generic
// handle that emit_dispatch_map placed in namespace e.local(). Both sides call the same local(),
// so the names match.
void emit_functions(const DispatchEntry& e, std::string& out) {
  Printer(out).print(R"(
template<>
const rosidl_$what$_type_support_t *
get_$what$_type_support_handle<$cpp$>()
{
  return &::$local$::handle;
}

)", {{"what", e.is_service ? "service" : "message"}, {"cpp", cpp_name(e.type)},
      {"local", e.local()}});
}

// The action record is filled once, on the first call, by one thread (function-local static);
// every caller gets the same complete record.
void emit_action(const Package& pkg, const Action& a, std::string& out) {
  // Every action reuses the fixed action_msgs CancelGoal and GoalStatusArray handles. The static
  // record is filled on the first call, and every later caller gets the same pointer.
  Printer(out).print(R"(
template<>
const rosidl_action_type_support_t *
get_action_type_support_handle<$action$>()
{
  static const rosidl_action_type_support_t handle = {
    get_service_type_support_handle<$send_goal$>(),
    get_service_type_support_handle<$get_result$>(),
    get_service_type_support_handle<action_msgs::srv::CancelGoal>(),
    get_message_type_support_handle<$feedback_message$>(),
    get_message_type_support_handle<action_msgs::msg::GoalStatusArray>(),
  };
  return &handle;
}

)", {{"action", cpp_name(a.type)}, {"send_goal", cpp_name(pkg.services[a.send_goal].type)},
      {"get_result", cpp_name(pkg.services[a.get_result].type)},
      {"feedback_message", cpp_name(pkg.message(a.feedback_message).type)}});
}

}  // namespace

void emit_dispatch_cpp(const Package& pkg, Outputs& out) {
  // This order fixes identifiers[0] and identifiers[1], and the symbols, in every map.
  const std::string ids[2] = {"fastrtps_cpp", "introspection_cpp"};
  const auto entries = dispatch_entries(pkg);
  std::string includes, maps, functions, c_functions, actions, action_decls;
  // Each interface's struct header is included so that every type named in a template argument
  // below is declared.
  for (const Interface& iface : pkg.interfaces) {
    includes += "#include \"" + header_file(Header::CppStruct, pkg.name, iface.kind, iface.name) +
                "\"\n";
  }
  for (const DispatchEntry& e : entries) {
    emit_dispatch_map(maps, e, pkg.name, ids,
                      e.is_service ? "::rosidl_typesupport_cpp::get_service_typesupport_handle_function"
                                   : "::rosidl_typesupport_cpp::get_message_typesupport_handle_function");
    emit_functions(e, functions);
    // Services stop here. Only message types also get an extern "C" function, which forwards to
    // the template specialisation.
    if (e.is_service) continue;
    Printer(c_functions).print(R"(
const rosidl_message_type_support_t *
$symbol$()
{
  return ::rosidl_typesupport_cpp::get_message_type_support_handle<$cpp$>();
}

)", {{"symbol", message_handle_symbol("cpp", e.type)}, {"cpp", cpp_name(e.type)}});
  }
  // The two action_msgs specialisations are declared once, and only when there are actions. They
  // are placed after the functions and before the action definitions that call them.
  if (!pkg.actions.empty()) {
    // Defined in action_msgs' dispatch library.
    Printer(action_decls).print(R"(
template<>
const rosidl_service_type_support_t *
get_service_type_support_handle<action_msgs::srv::CancelGoal>();
template<>
const rosidl_message_type_support_t *
get_message_type_support_handle<action_msgs::msg::GoalStatusArray>();

)");
  }
  for (const Action& a : pkg.actions) emit_action(pkg, a, actions);
  std::string fill;
  // The fill runs when the library loads and stores the C++ runtime's identifier into each handle.
  emit_identifier_fill(fill, entries, "::rosidl_typesupport_cpp::typesupport_identifier");

  // The maps and the fill sit in an anonymous namespace ahead of the specialisations that take
  // their handles' addresses.
  Printer(out.file(source_file(pkg.name, "rosidl_typesupport_cpp"))).print(R"(
$banner$#include "rosidl_runtime_c/action_type_support_struct.h"
#include "rosidl_runtime_c/message_type_support_struct.h"
#include "rosidl_runtime_c/service_type_support_struct.h"
#include "rosidl_typesupport_cpp/action_type_support.hpp"
#include "rosidl_typesupport_cpp/identifier.hpp"
#include "rosidl_typesupport_cpp/message_type_support.hpp"
#include "rosidl_typesupport_cpp/message_type_support_dispatch.hpp"
#include "rosidl_typesupport_cpp/service_type_support.hpp"
#include "rosidl_typesupport_cpp/service_type_support_dispatch.hpp"
#include "rosidl_typesupport_cpp/type_support_map.h"

$includes$

namespace
{

$maps$$fill$}  // namespace

namespace rosidl_typesupport_cpp
{

$functions$$action_decls$$actions$}  // namespace rosidl_typesupport_cpp

extern "C"
{

$c_functions$}  // extern "C"
)", {{"banner", banner()}, {"includes", includes}, {"maps", maps}, {"fill", fill}, {"functions", functions},
      {"action_decls", action_decls}, {"actions", actions}, {"c_functions", c_functions}});
}

}  // namespace idl
