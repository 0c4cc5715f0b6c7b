// Type names read and written, and types of every kind found by name at run time.
#include <gtest/gtest.h>

#include <string>

#include "pelorin_types/type_names.hpp"
#include "rosidl_typesupport_introspection_cpp/identifier.hpp"
#include "rosidl_typesupport_introspection_cpp/service_introspection.hpp"

namespace
{

using namespace pelorin_types;

// A message name is carried through every written form and back: the slash form
// "package/kind/Type", the DDS form, which adds a "dds_" namespace and a trailing underscore, and
// the library and symbol names used to load type support.
TEST(TypeNames, ReadAndWrittenInEveryForm)
{
  const TypeName path = parse_type_name("pelorin/msg/Path");
  EXPECT_EQ(path, (TypeName{"pelorin", "msg", "Path"}));
  EXPECT_EQ(slash_name(path), "pelorin/msg/Path");
  EXPECT_EQ(dds_type_name(path), "pelorin::msg::dds_::Path_");
  EXPECT_EQ(parse_dds_type_name("pelorin::msg::dds_::Path_"), path);
  // Reading a DDS name drops "dds_" and the trailing underscore but keeps "_Request" as part of
  // the type, so a service part reads as a type of kind srv.
  EXPECT_EQ(parse_dds_type_name("pelorin::srv::dds_::MapMark_Request_"),
    (TypeName{"pelorin", "srv", "MapMark_Request"}));
  // The namespace string is split at "::" into package and kind.
  EXPECT_EQ(type_name_of("pelorin::action", "LocalPlanning_Goal"),
    (TypeName{"pelorin", "action", "LocalPlanning_Goal"}));
  // The library name joins package and type-support name with a double underscore.
  EXPECT_EQ(library_file("pelorin", "rosidl_typesupport_cpp"),
    "libpelorin__rosidl_typesupport_cpp.so");
  // The symbol is the type-support name, a fixed function name and the package, kind and type, all
  // joined by double underscores.
  EXPECT_EQ(message_handle_symbol(path, "rosidl_typesupport_cpp"),
    "rosidl_typesupport_cpp__get_message_type_support_handle__pelorin__msg__Path");
  // The linker's names of rosidl_typesupport_cpp::get_service_type_support_handle<
  // pelorin::srv::MapMark>() and get_action_type_support_handle<pelorin::action::Controller>().
  EXPECT_EQ(service_handle_symbol({"pelorin", "srv", "MapMark"}),
    "_ZN22rosidl_typesupport_cpp31get_service_type_support_handleIN7pelorin3srv7MapMarkEEEPK"
    "29rosidl_service_type_support_tv");
  EXPECT_EQ(action_handle_symbol({"pelorin", "action", "Controller"}),
    "_ZN22rosidl_typesupport_cpp30get_action_type_support_handleIN7pelorin6action10Controller"
    "EEEPK28rosidl_action_type_support_tv");
}

// Each text is parsed with the kind it must have; an empty kind accepts any of the known kinds but
// still wants three valid parts.
TEST(TypeNames, MalformedNamesAreRefusedNamingThem)
{
  const struct
  {
    const char * text;
    const char * kind;
    const char * expected;
  } cases[] = {
    {"pelorin/Path", "msg", "\"pelorin/Path\" is not a message type name (package/msg/Type)"},
    {"pelorin/msg", "msg", "not a message type name"},
    {"../../etc/msg/passwd", "msg", "not a message type name"},
    {"pelorin/msg/Path/x", "", "not a type name (package/kind/Type)"},
    {"pelorin/idl/Path", "", "not a type name"},
    {"pelorin/msg/9Path", "msg", "not a message type name"},
    {"pelorin/msg/Path", "srv", "not a service type name (package/srv/Type)"},
    {"pelorin/srv/MapMark", "action", "not an action type name"},
  };
  // Only the distinctive part of each error is matched as a substring, so one case can check the
  // full text while the rest need only the reason.
  for (const auto & c : cases) {
    try {
      parse_type_name(c.text, c.kind);
      // Reached only when parsing does not throw.
      ADD_FAILURE() << c.text << " was read";
    } catch (const TypeError & error) {
      EXPECT_NE(std::string(error.what()).find(c.expected), std::string::npos) << error.what();
    }
  }
  // Without the "dds_" segment the DDS form is refused, as it is when nothing is left of the type
  // name after the trailing underscore.
  EXPECT_THROW(parse_dds_type_name("pelorin::msg::Path"), TypeError);
  EXPECT_THROW(parse_dds_type_name("pelorin::msg::dds_::_"), TypeError);
  // The parts of services and actions are messages of their own kind.
  EXPECT_EQ(parse_type_name("pelorin/srv/MapMark_Request").kind, "srv");
}

TEST(TypeNames, MessagesServicesAndActionsFoundByName)
{
  const MessageType & path = find_message_type("pelorin/msg/Path");
  EXPECT_EQ(path.name, "pelorin/msg/Path");
  ASSERT_NE(path.members, nullptr);
  EXPECT_STREQ(path.members->message_name_, "Path");
  EXPECT_NE(path.cdr, nullptr);
  // A second lookup returns the same object, so the reference stays valid across calls.
  EXPECT_EQ(&find_message_type("pelorin/msg/Path"), &path);  // found once
  // This overload rebuilds the slash name from the member table alone.
  EXPECT_EQ(type_name_of(path.members), "pelorin/msg/Path");

  const ServiceType & map_mark = find_service_type("pelorin/srv/MapMark");
  ASSERT_NE(map_mark.generic, nullptr);
  EXPECT_EQ(map_mark.request->name, "pelorin/srv/MapMark_Request");
  EXPECT_EQ(map_mark.response->name, "pelorin/srv/MapMark_Response");
  // The generic handle leads to the same tables as the request's and response's own.
  const rosidl_service_type_support_t * introspection = map_mark.generic->func(map_mark.generic,
      rosidl_typesupport_introspection_cpp::typesupport_identifier);
  ASSERT_NE(introspection, nullptr);
  // The data of that introspection handle is read as the service's member tables.
  const auto * service = static_cast<const rosidl_typesupport_introspection_cpp::ServiceMembers *>(
    introspection->data);
  EXPECT_EQ(service->request_members_, map_mark.request->members);
  EXPECT_EQ(service->response_members_, map_mark.response->members);

  const ActionType & planning = find_action_type("pelorin/action/LocalPlanning");
  ASSERT_NE(planning.generic, nullptr);
  // The action's generic handle must expose the support for its goal service.
  EXPECT_NE(planning.generic->goal_service_type_support, nullptr);
  EXPECT_EQ(planning.goal->name, "pelorin/action/LocalPlanning_Goal");
  EXPECT_EQ(planning.result->name, "pelorin/action/LocalPlanning_Result");
  EXPECT_EQ(planning.feedback->name, "pelorin/action/LocalPlanning_Feedback");

  const struct
  {
    const char * name;
    const char * expected;
  } missing[] = {
    {"ghost_msgs/msg/Thing", "package ghost_msgs is not installed"},
    {"pelorin/msg/Nothing", "package pelorin has no such message type"},
    {"pelorin/srv/Nothing", "package pelorin has no such service type"},
    {"pelorin/action/Nothing", "package pelorin has no such action type"},
  };
  // Each name goes to the lookup for its kind, chosen by its "/srv/" or "/action/" segment; any
  // other name is looked up as a message.
  for (const auto & c : missing) {
    try {
      const std::string name = c.name;
      if (name.find("/srv/") != std::string::npos) {
        find_service_type(name);
      } else if (name.find("/action/") != std::string::npos) {
        find_action_type(name);
      } else {
        find_message_type(name);
      }
      ADD_FAILURE() << c.name << " was found";
    } catch (const TypeError & error) {
      // The error must name the full type asked for as well as the reason, such as a missing
      // package or an unknown type within a package.
      EXPECT_NE(std::string(error.what()).find(c.name), std::string::npos) << error.what();
      EXPECT_NE(std::string(error.what()).find(c.expected), std::string::npos) << error.what();
    }
  }
}

}  // namespace
