// ROS 2's names on the wire: topic prefixes, and type names taken from the CDR records of
// real handles (a message, a service's request and reply, an action's goal and feedback, and
// then every message type); and the way back from names discovered on the network.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "../../tests/common/pelorin_types.hpp"
#include "pelorin/action/controller.hpp"
#include "pelorin/action/crop_path_point.hpp"
#include "pelorin/action/force_global_path.hpp"
#include "pelorin/action/fuzzy_lift_free.hpp"
#include "pelorin/action/global_planning.hpp"
#include "pelorin/action/lift_free.hpp"
#include "pelorin/action/local_planning.hpp"
#include "pelorin/msg/movement_constraint.hpp"
#include "pelorin/msg/multi_paths.hpp"
#include "pelorin/msg/path.hpp"
#include "pelorin/srv/get_covered_points.hpp"
#include "pelorin/srv/map_mark.hpp"
#include "pelorin/srv/trigger_clean_coverage.hpp"
#include "pelorin_dds/ros_names.hpp"
#include "rosidl_typesupport_cpp/message_type_support.hpp"
#include "pelorin_dds/type_support_adapter.hpp"

namespace
{

using namespace pelorin_middleware;

// Plain topics get the prefix "rt", with or without a leading slash, so "/multi_paths" and
// "multi_paths" both give "rt/multi_paths". A service's request topic takes "rq" and the suffix
// "Request", and its reply topic takes "rr" and "Reply". An action's parts are ordinary names
// under "_action": send_goal is a service, so it gets rq and Request, while feedback is a topic
// and gets rt.
TEST(RosNames, TopicsOfMessagesServicesAndActions)
{
  struct Case
  {
    std::string dds_name;
    std::string expected;
  };
  const Case cases[] = {
    {dds_topic_name("/multi_paths"), "rt/multi_paths"},
    {dds_topic_name("multi_paths"), "rt/multi_paths"},
    {dds_topic_name("/robot1/multi_paths"), "rt/robot1/multi_paths"},
    {dds_request_topic_name("/map_mark"), "rq/map_markRequest"},
    {dds_reply_topic_name("/map_mark"), "rr/map_markReply"},
    {dds_reply_topic_name("/robot1/map_mark"), "rr/robot1/map_markReply"},
    {dds_request_topic_name("/local_planning/_action/send_goal"),
      "rq/local_planning/_action/send_goalRequest"},
    {dds_topic_name("/local_planning/_action/feedback"), "rt/local_planning/_action/feedback"},
  };
  for (const Case & c : cases) {
    EXPECT_EQ(c.dds_name, c.expected);
  }
}

// Wraps the generic C++ type support handle of T in a TypeSupportAdapter and returns the name it
// registers with Fast DDS; the adapter is a temporary and lives only for this call.
template<typename T>
std::string adapter_type_name()
{
  return TypeSupportAdapter(rosidl_typesupport_cpp::get_message_type_support_handle<T>())
         .getName();
}

// Every name has the form package::kind::dds_::Type_. A service's request and response, and an
// action's goal, feedback message and SendGoal request, each have a name of their own, for example
// MapMark_Request gives "pelorin::srv::dds_::MapMark_Request_".
TEST(RosNames, TypeNamesOfTheAdapter)
{
  struct Case
  {
    std::string adapter_name;
    std::string expected;
  };
  const Case cases[] = {
    {adapter_type_name<pelorin::msg::MultiPaths>(), "pelorin::msg::dds_::MultiPaths_"},
    {adapter_type_name<pelorin::srv::MapMark_Request>(), "pelorin::srv::dds_::MapMark_Request_"},
    {adapter_type_name<pelorin::srv::MapMark_Response>(),
      "pelorin::srv::dds_::MapMark_Response_"},
    {adapter_type_name<pelorin::action::LocalPlanning_Goal>(),
      "pelorin::action::dds_::LocalPlanning_Goal_"},
    {adapter_type_name<pelorin::action::LocalPlanning_FeedbackMessage>(),
      "pelorin::action::dds_::LocalPlanning_FeedbackMessage_"},
    {adapter_type_name<pelorin::action::LocalPlanning_SendGoal_Request>(),
      "pelorin::action::dds_::LocalPlanning_SendGoal_Request_"},
  };
  for (const Case & c : cases) {
    EXPECT_EQ(c.adapter_name, c.expected);
  }
}

// The macro runs once for each (kind, Type) entry of PELORIN_MESSAGE_TYPES and builds the expected
// name by stringizing, so an entry (msg, Path) would expect "pelorin::msg::dds_::Path_". It is
// undefined straight after, so it is not seen outside this test.
TEST(RosNames, EveryMessageTypeReachesItsCdrRecordThroughTheGenericHandle)
{
#define PELORIN_EXPECT_TYPE_NAME(kind, Type) \
  EXPECT_EQ(adapter_type_name<pelorin::kind::Type>(), "pelorin::" #kind "::dds_::" #Type "_");
  PELORIN_MESSAGE_TYPES(PELORIN_EXPECT_TYPE_NAME)
#undef PELORIN_EXPECT_TYPE_NAME
}

// ros_name_of_dds_topic picks the kind from the prefix: rt is a topic, and rq or rr is a service
// side whose suffix must be exactly Request or Reply. The suffix is stripped and the slash put
// back. Anything else, such as an unknown prefix, no prefix, a missing or wrong suffix, or an
// empty name left after stripping, gives kind none and an empty name.
TEST(RosNames, DdsTopicsBackToRosNames)
{
  struct Case
  {
    std::string dds_topic;
    RosNameKind kind;
    std::string ros_name;
  };
  const Case cases[] = {
    {"rt/multi_paths", RosNameKind::topic, "/multi_paths"},
    {"rt/robot1/multi_paths", RosNameKind::topic, "/robot1/multi_paths"},
    {"rt/local_planning/_action/feedback", RosNameKind::topic,
      "/local_planning/_action/feedback"},
    {"rq/map_markRequest", RosNameKind::service_request, "/map_mark"},
    {"rr/map_markReply", RosNameKind::service_reply, "/map_mark"},
    {"rq/robot1/marker/get_parametersRequest", RosNameKind::service_request,
      "/robot1/marker/get_parameters"},
    // A reply topic is named ...Reply, never ...Response; and no name without its suffix.
    {"rr/map_markResponse", RosNameKind::none, ""},
    {"rq/map_mark", RosNameKind::none, ""},
    {"rq/Request", RosNameKind::none, ""},
    {"rt/", RosNameKind::none, ""},
    {"ros_discovery_info", RosNameKind::none, ""},
    {"multi_paths", RosNameKind::none, ""},
    {"rx/multi_paths", RosNameKind::none, ""},
  };
  for (const Case & c : cases) {
    const RosName name = ros_name_of_dds_topic(c.dds_topic);
    // Streaming the DDS topic into the failure message shows which case failed.
    EXPECT_EQ(name.kind, c.kind) << c.dds_topic;
    EXPECT_EQ(name.name, c.ros_name) << c.dds_topic;
  }
  // Each way there and back.
  for (const std::string ros_name : {"/multi_paths", "/a/b/c", "/local_planning/_action/status"}) {
    EXPECT_EQ(ros_name_of_dds_topic(dds_topic_name(ros_name)).name, ros_name);
    EXPECT_EQ(ros_name_of_dds_topic(dds_request_topic_name(ros_name)).name, ros_name);
    EXPECT_EQ(ros_name_of_dds_topic(dds_reply_topic_name(ros_name)).name, ros_name);
  }
}

// ros_type_name_of_dds_type turns "a::b::dds_::T_" into "a/b/T" and leaves any other string as it
// is. ros_service_type_of_dds_type also drops a trailing _Request or _Response, so
// "pelorin/srv/MapMark_Request" gives "pelorin/srv/MapMark". An action's SendGoal_Request counts
// as a service side, but a FeedbackMessage does not. Stripping "_Request" from "_Request" leaves
// nothing, so the last case has a ROS type but no service type.
TEST(RosNames, DdsTypesBackToRosTypes)
{
  struct Case
  {
    std::string dds_type;
    std::string ros_type;  // the name unchanged when it is not a ROS type
    std::string service_type;  // "" when not a service's request or response
  };
  const Case cases[] = {
    {"pelorin::msg::dds_::MultiPaths_", "pelorin/msg/MultiPaths", ""},
    {"std_msgs::msg::dds_::String_", "std_msgs/msg/String", ""},
    {"pelorin::srv::dds_::MapMark_Request_", "pelorin/srv/MapMark_Request", "pelorin/srv/MapMark"},
    {"pelorin::srv::dds_::MapMark_Response_", "pelorin/srv/MapMark_Response",
      "pelorin/srv/MapMark"},
    {"rcl_interfaces::srv::dds_::GetParameters_Request_",
      "rcl_interfaces/srv/GetParameters_Request", "rcl_interfaces/srv/GetParameters"},
    {"pelorin::action::dds_::LocalPlanning_SendGoal_Request_",
      "pelorin/action/LocalPlanning_SendGoal_Request", "pelorin/action/LocalPlanning_SendGoal"},
    {"pelorin::action::dds_::LocalPlanning_FeedbackMessage_",
      "pelorin/action/LocalPlanning_FeedbackMessage", ""},
    {"rmw_dds_common::msg::dds_::ParticipantEntitiesInfo_",
      "rmw_dds_common/msg/ParticipantEntitiesInfo", ""},
    // Not of the ROS form: shown as they are.
    {"pelorin::msg::MultiPaths", "pelorin::msg::MultiPaths", ""},
    {"pelorin::msg::dds_::MultiPaths", "pelorin::msg::dds_::MultiPaths", ""},
    {"::dds_::X_", "::dds_::X_", ""},
    {"pelorin::msg::dds_::_", "pelorin::msg::dds_::_", ""},
    {"DDS::String", "DDS::String", ""},
    {"pelorin::srv::dds_::_Request_", "pelorin/srv/_Request", ""},
  };
  for (const Case & c : cases) {
    EXPECT_EQ(ros_type_name_of_dds_type(c.dds_type), c.ros_type) << c.dds_type;
    EXPECT_EQ(ros_service_type_of_dds_type(c.dds_type), c.service_type) << c.dds_type;
  }
  // Ties the adapter's registered name to the reverse conversion: the name written out must read
  // back as the ROS type.
  EXPECT_EQ(ros_type_name_of_dds_type(adapter_type_name<pelorin::msg::MultiPaths>()),
    "pelorin/msg/MultiPaths");
}

// ros_action_of_feedback_topic returns the action's name and type only when the topic ends in
// "/_action/feedback" with something before it and the type is an action's FeedbackMessage. For
// example, "/robot1/navigate/_action/feedback" with "nav2_msgs/action/Nav_FeedbackMessage" gives
// "/robot1/navigate" and "nav2_msgs/action/Nav". Otherwise both halves are empty.
TEST(RosNames, ActionsAndHiddenNames)
{
  struct Case
  {
    std::string topic;
    std::string type;
    std::string action;  // "" when the pair is no action's feedback
    std::string action_type;
  };
  const Case cases[] = {
    {"/local_planning/_action/feedback", "pelorin/action/LocalPlanning_FeedbackMessage",
      "/local_planning", "pelorin/action/LocalPlanning"},
    {"/robot1/navigate/_action/feedback", "nav2_msgs/action/Nav_FeedbackMessage",
      "/robot1/navigate", "nav2_msgs/action/Nav"},
    {"/local_planning/_action/status", "action_msgs/msg/GoalStatusArray", "", ""},
    {"/local_planning/_action/feedback", "pelorin/msg/MultiPaths", "", ""},
    {"/local_planning/feedback", "pelorin/action/LocalPlanning_FeedbackMessage", "", ""},
    {"/_action/feedback", "pelorin/action/LocalPlanning_FeedbackMessage", "", ""},
  };
  for (const Case & c : cases) {
    const auto action = ros_action_of_feedback_topic(c.topic, c.type);
    EXPECT_EQ(action.first, c.action) << c.topic;
    EXPECT_EQ(action.second, c.action_type) << c.topic;
  }
  // A name counts as hidden when any of its tokens starts with an underscore, either in the middle
  // ("_action") or first ("_x", "/_private"). An underscore inside or at the end of a token, as in
  // "/robot_1/x_", does not hide a name, and neither does the root "/".
  for (const std::string hidden : {"/local_planning/_action/status", "/_private", "_x"}) {
    EXPECT_TRUE(is_hidden_ros_name(hidden)) << hidden;
  }
  for (const std::string shown : {"/multi_paths", "/robot_1/x_", "/"}) {
    EXPECT_FALSE(is_hidden_ros_name(shown)) << shown;
  }
}

// A relative name is appended to the namespace, an absolute name is kept as it is, and the root or
// an empty namespace gives "/name". The call throws std::invalid_argument for an empty name, an
// empty token (a double or trailing slash), a character such as '-', or a token starting with a
// digit. It also throws for a namespace that is not absolute or that ends in a slash.
TEST(RosNames, NamesResolvedInANodeNamespace)
{
  struct Case
  {
    const char * node_namespace;
    const char * name;
    const char * resolved;  // nullptr: refused
  };
  const Case cases[] = {
    {"/", "map_mark", "/map_mark"},
    {"", "map_mark", "/map_mark"},
    {"/robot1", "map_mark", "/robot1/map_mark"},
    {"/robot1", "/map_mark", "/map_mark"},
    {"/a/b", "local_planning", "/a/b/local_planning"},
    {"/robot1", "", nullptr},
    {"/robot1", "map//mark", nullptr},
    {"/robot1", "map_mark/", nullptr},
    {"/robot1", "map-mark", nullptr},
    {"/robot1", "2d", nullptr},
    {"robot1", "map_mark", nullptr},
    {"/robot1/", "map_mark", nullptr},
  };
  for (const Case & c : cases) {
    // SCOPED_TRACE labels every failure in this iteration with the namespace and the name.
    SCOPED_TRACE(std::string(c.node_namespace) + " + " + c.name);
    if (c.resolved == nullptr) {
      EXPECT_THROW(resolve_ros_name(c.node_namespace, c.name), std::invalid_argument);
    } else {
      EXPECT_EQ(resolve_ros_name(c.node_namespace, c.name), c.resolved);
    }
  }
  // action_part_name puts a part under the action's "_action": "/robot1/navigate" with "send_goal"
  // gives "/robot1/navigate/_action/send_goal", and the request-topic naming then adds rq and
  // Request.
  EXPECT_EQ(dds_request_topic_name(action_part_name(resolve_ros_name("/robot1", "navigate"),
    "send_goal")), "rq/robot1/navigate/_action/send_goalRequest");
}

}  // namespace
