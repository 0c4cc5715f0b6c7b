#include "pelorin_dds/ros_names.hpp"

#include <cctype>
#include <stdexcept>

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

void check_ros_name(const std::string & name, const char * what)
{
  const auto refuse = [&](const char * reason) {
      throw std::invalid_argument(std::string(what) + " \"" + name + "\" " + reason);
    };
  if (name.empty()) {
    refuse("is empty");
  }
  if (name.size() > 1 && name.back() == '/') {
    refuse("ends with /");
  }
  if (name.find("//") != std::string::npos) {
    refuse("contains //");
  }
  for (size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (!std::isalnum(c) && c != '_' && c != '/') {
      refuse("may hold only letters, digits, _ and /");
    }
    if (std::isdigit(c) && (i == 0 || name[i - 1] == '/')) {
      refuse("has a token that starts with a digit");
    }
  }
}

}  // namespace

std::string resolve_ros_name(const std::string & node_namespace, const std::string & name)
{
  check_ros_name(name, "the name");
  if (name.front() == '/') {
    return name;
  }
  const std::string ns = node_namespace.empty() ? "/" : node_namespace;
  check_ros_name(ns, "the namespace");
  if (ns.front() != '/') {
    throw std::invalid_argument("the namespace \"" + ns + "\" does not start with /");
  }
  return ns == "/" ? "/" + name : ns + "/" + name;
}

std::string action_part_name(const std::string & action_name, const std::string & part)
{
  return action_name + "/_action/" + part;
}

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
