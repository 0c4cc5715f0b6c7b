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

}  // namespace pelorin_middleware

#endif  // PELORIN_DDS__ROS_NAMES_HPP_
