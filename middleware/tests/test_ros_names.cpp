// ROS 2's names on the wire: topic prefixes, and type names taken from the CDR records of
// real handles (a message, a service's request and reply, an action's goal and feedback, and
// then every message type).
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

template<typename T>
std::string adapter_type_name()
{
  return TypeSupportAdapter(rosidl_typesupport_cpp::get_message_type_support_handle<T>())
         .getName();
}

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

TEST(RosNames, EveryMessageTypeReachesItsCdrRecordThroughTheGenericHandle)
{
#define PELORIN_EXPECT_TYPE_NAME(kind, Type) \
  EXPECT_EQ(adapter_type_name<pelorin::kind::Type>(), "pelorin::" #kind "::dds_::" #Type "_");
  PELORIN_MESSAGE_TYPES(PELORIN_EXPECT_TYPE_NAME)
#undef PELORIN_EXPECT_TYPE_NAME
}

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
    SCOPED_TRACE(std::string(c.node_namespace) + " + " + c.name);
    if (c.resolved == nullptr) {
      EXPECT_THROW(resolve_ros_name(c.node_namespace, c.name), std::invalid_argument);
    } else {
      EXPECT_EQ(resolve_ros_name(c.node_namespace, c.name), c.resolved);
    }
  }
  EXPECT_EQ(dds_request_topic_name(action_part_name(resolve_ros_name("/robot1", "navigate"),
    "send_goal")), "rq/robot1/navigate/_action/send_goalRequest");
}

}  // namespace
