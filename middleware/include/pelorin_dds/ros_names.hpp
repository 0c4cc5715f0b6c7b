#ifndef PELORIN_DDS__ROS_NAMES_HPP_
#define PELORIN_DDS__ROS_NAMES_HPP_

#include <string>
#include <utility>

// How ROS 2 names its topics and types on a DDS network, so that a ROS 2 node on the same
// domain finds what our programs publish, and what a name seen on the network stands for.
// Pure string functions.
namespace pelorin_middleware
{

// "/multi_paths" or "multi_paths" -> "rt/multi_paths"
std::string dds_topic_name(const std::string & ros_topic);
// "/map_mark" -> "rq/map_markRequest"
std::string dds_request_topic_name(const std::string & ros_service);
// "/map_mark" -> "rr/map_markReply"
std::string dds_reply_topic_name(const std::string & ros_service);
// ("pelorin::msg", "MultiPaths") -> "pelorin::msg::dds_::MultiPaths_"; the namespace and
// name are those a CDR type-support record carries.
std::string dds_type_name(const std::string & cpp_namespace, const std::string & type_name);

// The reverse, for names discovered on the network, as the ROS 2 tools read them.
enum class RosNameKind { topic, service_request, service_reply, none };
struct RosName
{
  RosNameKind kind;
  std::string name;  // the absolute ROS name; "" for kind none
};
// "rt/multi_paths" -> {topic, "/multi_paths"}; "rq/map_markRequest" -> {service_request,
// "/map_mark"}; "rr/map_markReply" -> {service_reply, "/map_mark"}; anything else, such as
// "ros_discovery_info" or "rq/x" without its suffix, -> {none, ""}.
RosName ros_name_of_dds_topic(const std::string & dds_topic);
// "pelorin::msg::dds_::MultiPaths_" -> "pelorin/msg/MultiPaths",
// "pelorin::srv::dds_::MapMark_Request_" -> "pelorin/srv/MapMark_Request"; a name of any
// other form comes back unchanged.
std::string ros_type_name_of_dds_type(const std::string & dds_type);
// "pelorin::srv::dds_::MapMark_Request_" or "..._Response_" -> "pelorin/srv/MapMark" (and
// "pelorin::action::dds_::LocalPlanning_SendGoal_Request_" -> an action's own service,
// "pelorin/action/LocalPlanning_SendGoal"); "" for any other name.
std::string ros_service_type_of_dds_type(const std::string & dds_type);
// An action shows on the network as its feedback topic: ("/navigate/_action/feedback",
// "pkg/action/Nav_FeedbackMessage") -> {"/navigate", "pkg/action/Nav"}; empty strings for any
// other topic or type. Takes the names already turned back into ROS names.
std::pair<std::string, std::string> ros_action_of_feedback_topic(
  const std::string & ros_topic, const std::string & ros_type);
// A topic ROS 2 hides from its listings unless asked: one with a part beginning with '_', as
// in "/navigate/_action/status".
bool is_hidden_ros_name(const std::string & ros_name);
// The fully qualified ROS name of `name` for a node in `node_namespace` ("/" or "/robot1"):
// ("/robot1", "map_mark") -> "/robot1/map_mark"; an absolute name stays as it is. Throws
// std::invalid_argument for a name ROS 2 would refuse (empty, "//", a trailing "/", a
// character other than letters, digits, "_" and "/", a token starting with a digit).
std::string resolve_ros_name(const std::string & node_namespace, const std::string & name);
// The name of one part of an action: ("/local_planning", "send_goal") ->
// "/local_planning/_action/send_goal"; parts are send_goal, cancel_goal, get_result (services)
// and feedback, status (topics).
std::string action_part_name(const std::string & action_name, const std::string & part);

}  // namespace pelorin_middleware

#endif  // PELORIN_DDS__ROS_NAMES_HPP_
