// The records of both dispatch libraries, as loaded: handles, maps and action bundles. This
// binary never looks a type support up, so the maps' slots are as the libraries left them.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "rosidl_typesupport_c/identifier.h"
#include "rosidl_typesupport_c/message_type_support_dispatch.h"
#include "rosidl_typesupport_c/service_type_support_dispatch.h"
#include "rosidl_typesupport_c/type_support_map.h"
#include "rosidl_typesupport_cpp/identifier.hpp"
#include "rosidl_typesupport_cpp/message_type_support_dispatch.hpp"
#include "rosidl_typesupport_cpp/service_type_support_dispatch.hpp"
#include "rosidl_typesupport_cpp/type_support_map.h"
#include "dispatch_cases.hpp"

namespace {

// What `symbol` of the loaded library `library` returns, looked up by name as a client
// library would.
template <typename Handle>
const Handle* exported(const char* library, const std::string& symbol) {
  // RTLD_NOLOAD returns a handle only if the library is already loaded, so this never loads it; a
  // null handle means the binary did not bring the library in.
  void* lib = dlopen(library, RTLD_NOW | RTLD_NOLOAD);
  EXPECT_NE(lib, nullptr) << library;
  if (lib == nullptr) return nullptr;
  void* function = dlsym(lib, symbol.c_str());
  // dlclose drops only the reference dlopen just took, and the library stays loaded, so the
  // function found remains callable.
  dlclose(lib);
  EXPECT_NE(function, nullptr) << symbol;
  if (function == nullptr) return nullptr;
  // Each exported getter takes no arguments and returns the handle, so calling it gives the
  // pointer to compare.
  return reinterpret_cast<const Handle* (*)()>(function)();
}

const char* const kCppLibrary = "libpelorin__rosidl_typesupport_cpp.so";
const char* const kCLibrary = "libpelorin__rosidl_typesupport_c.so";

// The mangled name of rosidl_typesupport_cpp::get_<what>_type_support_handle<pelorin::kind::Name>().
std::string cpp_template_symbol(const std::string& what, const std::string& kind,
                                const std::string& name) {
  // Itanium name parts are prefixed with their length, so "pelorin" becomes "7pelorin".
  const auto part = [](const std::string& s) { return std::to_string(s.size()) + s; };
  // For what "service", kind "srv" and name "MapMark" this gives
  // _ZN22rosidl_typesupport_cpp31get_service_type_support_handleIN7pelorin3srv7MapMarkEEEPK29rosidl_service_type_support_tv.
  return "_ZN22rosidl_typesupport_cpp" + part("get_" + what + "_type_support_handle") +
         "IN7pelorin" + part(kind) + part(name) + "EEEPK" +
         part("rosidl_" + what + "_type_support_t") + "v";
}

// What one library's maps must say.
struct Library {
  const char* generic_identifier;
  std::string ids[2];  // "fastrtps_cpp", "introspection_cpp"
};
const Library kCpp{"rosidl_typesupport_cpp", {"fastrtps_cpp", "introspection_cpp"}};
const Library kC{"rosidl_typesupport_c", {"fastrtps_c", "introspection_c"}};

// `data` must point to a type_support_map_t with exactly two entries, in the order of lib.ids.
void expect_map(const void* data, const Library& lib, const char* what, const std::string& kind,
                const std::string& name) {
  SCOPED_TRACE(std::string(lib.generic_identifier) + " " + kind + "/" + name);
  ASSERT_NE(data, nullptr);
  const auto* map = static_cast<const type_support_map_t*>(data);
  ASSERT_EQ(map->size, 2u);
  EXPECT_STREQ(map->package_name, "pelorin");
  for (int i = 0; i < 2; ++i) {
    // Entry i pairs identifier i with symbol i and slot i, so a swap in any one array fails here.
    EXPECT_EQ(map->typesupport_identifier[i], "rosidl_typesupport_" + lib.ids[i]);
    EXPECT_EQ(map->symbol_name[i], handle_symbol(lib.ids[i], what, kind, name));
    // Every slot must still be null, because nothing in this binary has asked for a concrete type
    // support.
    EXPECT_EQ(map->data[i], nullptr);
  }
}

TEST(DispatchHandles, EveryMessageHandleCarriesItsIdentifierLookupAndMap) {
  std::set<const void*> handles;
  for (const MessageCase& c : message_cases()) {
    SCOPED_TRACE(c.kind + "/" + c.name);
    const rosidl_message_type_support_t* cpp = c.cpp();
    ASSERT_NE(cpp, nullptr);
    // The getter with C linkage must return the very same record as the C++ one.
    EXPECT_EQ(c.cpp_c_linkage(), cpp);
    // Looking the symbol up by name through dlsym must give the same record as the direct call.
    EXPECT_EQ(exported<rosidl_message_type_support_t>(
                kCppLibrary, handle_symbol("cpp", "message", c.kind, c.name)), cpp);
    EXPECT_EQ(cpp->typesupport_identifier, rosidl_typesupport_cpp::typesupport_identifier);
    EXPECT_EQ(cpp->func, &rosidl_typesupport_cpp::get_message_typesupport_handle_function);
    expect_map(cpp->data, kCpp, "message", c.kind, c.name);

    const rosidl_message_type_support_t* ch = c.c();
    ASSERT_NE(ch, nullptr);
    EXPECT_EQ(exported<rosidl_message_type_support_t>(
                kCLibrary, handle_symbol("c", "message", c.kind, c.name)), ch);
    EXPECT_EQ(ch->typesupport_identifier, rosidl_typesupport_c__typesupport_identifier);
    EXPECT_EQ(ch->func, &rosidl_typesupport_c__get_message_typesupport_handle_function);
    expect_map(ch->data, kC, "message", c.kind, c.name);
    // Every handle must be a distinct object: with both inserts succeeding for each of the 65
    // types, the set reaches 130.
    EXPECT_TRUE(handles.insert(cpp).second && handles.insert(ch).second);
  }
  EXPECT_EQ(message_cases().size(), 65u);
  EXPECT_EQ(handles.size(), 130u);
}

TEST(DispatchHandles, EveryServiceHandleCarriesItsIdentifierLookupAndMap) {
  std::set<const void*> handles;
  for (const ServiceCase& c : service_cases()) {
    SCOPED_TRACE(c.kind + "/" + c.name);
    const rosidl_service_type_support_t* cpp = c.cpp();
    ASSERT_NE(cpp, nullptr);
    // C++ service handles are exported under the mangled template name, not under the name
    // handle_symbol builds for messages.
    EXPECT_EQ(exported<rosidl_service_type_support_t>(
                kCppLibrary, cpp_template_symbol("service", c.kind, c.name)), cpp);
    EXPECT_EQ(cpp->typesupport_identifier, rosidl_typesupport_cpp::typesupport_identifier);
    EXPECT_EQ(cpp->func, &rosidl_typesupport_cpp::get_service_typesupport_handle_function);
    expect_map(cpp->data, kCpp, "service", c.kind, c.name);

    const rosidl_service_type_support_t* ch = c.c();
    ASSERT_NE(ch, nullptr);
    EXPECT_EQ(exported<rosidl_service_type_support_t>(
                kCLibrary, handle_symbol("c", "service", c.kind, c.name)), ch);
    EXPECT_EQ(ch->typesupport_identifier, rosidl_typesupport_c__typesupport_identifier);
    EXPECT_EQ(ch->func, &rosidl_typesupport_c__get_service_typesupport_handle_function);
    expect_map(ch->data, kC, "service", c.kind, c.name);
    EXPECT_TRUE(handles.insert(cpp).second && handles.insert(ch).second);
  }
  EXPECT_EQ(service_cases().size(), 17u);
  // 17 services, each with a C++ and a C handle, give 34 distinct handles.
  EXPECT_EQ(handles.size(), 34u);
}

// Message and service maps together: no two of the 164 maps share a slot array.
TEST(DispatchHandles, NoTwoMapsShareSlots) {
  std::set<void**> slot_arrays;
  const auto add = [&](const void* data) {
    // The key is the slot array's address, so two maps sharing one array count once.
    slot_arrays.insert(static_cast<const type_support_map_t*>(data)->data);
  };
  for (const MessageCase& c : message_cases()) {
    add(c.cpp()->data);
    add(c.c()->data);
  }
  for (const ServiceCase& c : service_cases()) {
    add(c.cpp()->data);
    add(c.c()->data);
  }
  // Two maps per type for 65 messages and 17 services give 164 distinct arrays.
  EXPECT_EQ(slot_arrays.size(), 2u * (65 + 17));
}

TEST(DispatchHandles, ActionRecordsBundleGoalResultCancelFeedbackAndStatusInOrder) {
  // The cancel and status handles are taken from action_msgs' own getters, to compare with what
  // each action record holds.
  const rosidl_service_type_support_t* cpp_cancel =
    rosidl_typesupport_cpp::get_service_type_support_handle<action_msgs::srv::CancelGoal>();
  const rosidl_message_type_support_t* cpp_status =
    rosidl_typesupport_cpp::get_message_type_support_handle<action_msgs::msg::GoalStatusArray>();
  const rosidl_service_type_support_t* c_cancel =
    rosidl_typesupport_c__get_service_type_support_handle__action_msgs__srv__CancelGoal();
  const rosidl_message_type_support_t* c_status =
    rosidl_typesupport_c__get_message_type_support_handle__action_msgs__msg__GoalStatusArray();
  // Cancel and status are action_msgs' generic handles, not concrete ones.
  ASSERT_NE(cpp_cancel, nullptr);
  ASSERT_NE(c_status, nullptr);
  EXPECT_EQ(cpp_cancel->typesupport_identifier, rosidl_typesupport_cpp::typesupport_identifier);
  EXPECT_STREQ(static_cast<const type_support_map_t*>(cpp_cancel->data)->package_name,
               "action_msgs");
  EXPECT_EQ(c_status->typesupport_identifier, rosidl_typesupport_c__typesupport_identifier);
  EXPECT_STREQ(static_cast<const type_support_map_t*>(c_status->data)->package_name,
               "action_msgs");

  std::set<const void*> records;
  for (const ActionCase& a : action_cases()) {
    SCOPED_TRACE(a.name);
    const rosidl_action_type_support_t* cpp = a.cpp();
    ASSERT_NE(cpp, nullptr);
    EXPECT_EQ(exported<rosidl_action_type_support_t>(
                kCppLibrary, cpp_template_symbol("action", "action", a.name)), cpp);
    // Goal, result and feedback are the action's own handles; cancel and status must be the one
    // shared action_msgs handle on each side.
    EXPECT_EQ(cpp->goal_service_type_support, a.cpp_send_goal());
    EXPECT_EQ(cpp->result_service_type_support, a.cpp_get_result());
    EXPECT_EQ(cpp->cancel_service_type_support, cpp_cancel);
    EXPECT_EQ(cpp->feedback_message_type_support, a.cpp_feedback_message());
    EXPECT_EQ(cpp->status_message_type_support, cpp_status);

    const rosidl_action_type_support_t* c = a.c();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(exported<rosidl_action_type_support_t>(
                kCLibrary, handle_symbol("c", "action", "action", a.name)), c);
    EXPECT_EQ(c->goal_service_type_support, a.c_send_goal());
    EXPECT_EQ(c->result_service_type_support, a.c_get_result());
    EXPECT_EQ(c->cancel_service_type_support, c_cancel);
    EXPECT_EQ(c->feedback_message_type_support, a.c_feedback_message());
    EXPECT_EQ(c->status_message_type_support, c_status);
    // Every C++ and C action record must be a distinct object.
    EXPECT_TRUE(records.insert(cpp).second && records.insert(c).second);
  }
  EXPECT_EQ(action_cases().size(), 7u);
}

}  // namespace
