#ifndef PELORIN_DDS__ROS_NAMES_HPP_
#define PELORIN_DDS__ROS_NAMES_HPP_

#include <string>

// How ROS 2 names its topics and types on a DDS network, so that a ROS 2 node on the same
// domain finds what our programs publish. Pure string functions.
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
