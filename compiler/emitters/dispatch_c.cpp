// C dispatch library: c/<pkg>__rosidl_typesupport_c.cpp, compiled as C++ and exporting C
// functions. One generic handle per message type and service, whose map names the C-side CDR
// and introspection type supports by identifier and exported symbol (rosidl_typesupport_c
// loads them by file name), and one action handle per action, bundling the generic handles
// of its services and messages.
#include <string>

#include "../emitters.hpp"
#include "../names.hpp"
#include "frames.hpp"
#include "dispatch_maps.hpp"

namespace idl {

namespace {

void emit_function(const DispatchEntry& e, std::string& out) {
  Printer(out).print(R"(
const rosidl_$what$_type_support_t *
$symbol$()
{
  return &::$local$::handle;
}

)", {{"what", e.is_service ? "service" : "message"}, {"local", e.local()},
      {"symbol", e.is_service ? service_handle_symbol("c", e.type)
                              : message_handle_symbol("c", e.type)}});
}

// The action record is filled once, on the first call, by one thread (function-local static);
// every caller gets the same complete record.
void emit_action(const Package& pkg, const Action& a, const TypeName& cancel,
                 const TypeName& status, std::string& out) {
  Printer(out).print(R"(
const rosidl_action_type_support_t *
$symbol$()
{
  static const rosidl_action_type_support_t handle = {
    $send_goal$(),
    $get_result$(),
    $cancel$(),
    $feedback_message$(),
    $status$(),
  };
  return &handle;
}

)", {{"symbol", action_handle_symbol("c", a.type)},
      {"send_goal", service_handle_symbol("c", pkg.services[a.send_goal].type)},
      {"get_result", service_handle_symbol("c", pkg.services[a.get_result].type)},
      {"cancel", service_handle_symbol("c", cancel)},
      {"feedback_message", message_handle_symbol("c", pkg.message(a.feedback_message).type)},
      {"status", message_handle_symbol("c", status)}});
}

}  // namespace

void emit_dispatch_c(const Package& pkg, Outputs& out) {
  const std::string ids[2] = {"fastrtps_c", "introspection_c"};
  const auto entries = dispatch_entries(pkg);
  std::string maps, functions, actions;
  for (const DispatchEntry& e : entries) {
    emit_dispatch_map(maps, e, pkg.name, ids,
                      e.is_service ? "rosidl_typesupport_c__get_service_typesupport_handle_function"
                                   : "rosidl_typesupport_c__get_message_typesupport_handle_function");
    emit_function(e, functions);
  }
  if (!pkg.actions.empty()) {
    // Defined in action_msgs' dispatch library.
    Printer(actions).print(R"(
const rosidl_service_type_support_t *
$cancel$();
const rosidl_message_type_support_t *
$status$();

)", {{"cancel", service_handle_symbol("c", kCancelGoal)},
      {"status", message_handle_symbol("c", kGoalStatusArray)}});
  }
  for (const Action& a : pkg.actions) emit_action(pkg, a, kCancelGoal, kGoalStatusArray, actions);
  std::string fill;
  emit_identifier_fill(fill, entries, "rosidl_typesupport_c__typesupport_identifier");

  Printer(out.file(source_file(pkg.name, "rosidl_typesupport_c"))).print(R"(
$banner$#include "rosidl_runtime_c/action_type_support_struct.h"
#include "rosidl_runtime_c/message_type_support_struct.h"
#include "rosidl_runtime_c/service_type_support_struct.h"
#include "rosidl_typesupport_c/identifier.h"
#include "rosidl_typesupport_c/message_type_support_dispatch.h"
#include "rosidl_typesupport_c/service_type_support_dispatch.h"
#include "rosidl_typesupport_c/type_support_map.h"

namespace
{

$maps$$fill$}  // namespace

extern "C"
{

$functions$$actions$}  // extern "C"
)", {{"banner", banner()}, {"maps", maps}, {"fill", fill}, {"functions", functions}, {"actions", actions}});
}

}  // namespace idl
