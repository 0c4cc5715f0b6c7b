#include "pelorin_dds/ros_names.hpp"

namespace pelorin_middleware
{
namespace
{

// ROS names are absolute ("/ns/name"); on the wire the leading slash gives way to the prefix.
std::string with_prefix(const char * prefix, const std::string & ros_name)
{
  const bool absolute = !ros_name.empty() && ros_name.front() == '/';
  return prefix + (absolute ? ros_name.substr(1) : ros_name);
}

}  // namespace

std::string dds_topic_name(const std::string & ros_topic)
{
  return with_prefix("rt/", ros_topic);
}

std::string dds_request_topic_name(const std::string & ros_service)
{
  return with_prefix("rq/", ros_service) + "Request";
}

std::string dds_reply_topic_name(const std::string & ros_service)
{
  return with_prefix("rr/", ros_service) + "Reply";
}

std::string dds_type_name(const std::string & cpp_namespace, const std::string & type_name)
{
  return cpp_namespace + "::dds_::" + type_name + "_";
}

}  // namespace pelorin_middleware
