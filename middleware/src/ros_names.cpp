/*
 * Maps between ROS names and the names Fast DDS uses on the wire. Resolving checks a relative
 * name, joins it to the node's namespace and returns an absolute name. The dds_* functions turn
 * that name into a DDS topic name with the "rt/", "rq/" or "rr/" prefix in place of the leading
 * slash. The ros_* functions go the other way, and return "" or the input unchanged when a name
 * lacks the expected form. All functions are free and hold no state.
 */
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
  // An empty name is not absolute, so with_prefix("rt/", "") gives just "rt/".
  const bool absolute = !ros_name.empty() && ros_name.front() == '/';
  return prefix + (absolute ? ros_name.substr(1) : ros_name);
}

bool starts_with(const std::string & text, const std::string & start)
{
  // compare on a text shorter than start compares fewer characters than start holds, so it returns
  // nonzero and the answer is false.
  return text.compare(0, start.size(), start) == 0;
}

bool ends_with(const std::string & text, const std::string & end)
{
  // The size test must come first, because text.size() - end.size() would wrap around when text is
  // shorter.
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// "rq/map_markRequest" with ("rq/", "Request") -> "/map_mark"; "" when the name has not that
// form or nothing between prefix and suffix.
std::string between(const std::string & dds_topic, const std::string & prefix,
  const std::string & suffix)
{
  // The strict size test also refuses the bare prefix: "rt/" with suffix "" has size 3, equal to 3
  // + 0, so it gives "".
  if (dds_topic.size() <= prefix.size() + suffix.size() || !starts_with(dds_topic, prefix) ||
    !ends_with(dds_topic, suffix))
  {
    return "";
  }
  return "/" + dds_topic.substr(prefix.size(), dds_topic.size() - prefix.size() - suffix.size());
}

// Throws std::invalid_argument, with what and the name in the message, at the first rule the name
// breaks.
void check_ros_name(const std::string & name, const char * what)
{
  const auto refuse = [&](const char * reason) {
      throw std::invalid_argument(std::string(what) + " \"" + name + "\" " + reason);
    };
  if (name.empty()) {
    refuse("is empty");
  }
  // The size test lets the root "/" pass while refusing "/a/".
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
    // A token is what follows the start or a slash, so "1a" and "/ns/2b" are refused while "a1/b2"
    // passes.
    if (std::isdigit(c) && (i == 0 || name[i - 1] == '/')) {
      refuse("has a token that starts with a digit");
    }
  }
}

}  // namespace

std::string resolve_ros_name(const std::string & node_namespace, const std::string & name)
{
  check_ros_name(name, "the name");
  // An absolute name is returned as it is, and the namespace is then neither defaulted nor
  // checked.
  if (name.front() == '/') {
    return name;
  }
  const std::string ns = node_namespace.empty() ? "/" : node_namespace;
  check_ros_name(ns, "the namespace");
  if (ns.front() != '/') {
    throw std::invalid_argument("the namespace \"" + ns + "\" does not start with /");
  }
  // Namespace "/robot" and name "map" give "/robot/map", and an empty namespace gives "/map"
  // rather than "//map".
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

RosName ros_name_of_dds_topic(const std::string & dds_topic)
{
  // An empty suffix means any non-empty rest after "rt/" counts as a topic. The three prefixes
  // differ, so at most one case can match.
  const std::string topic = between(dds_topic, "rt/", "");
  if (!topic.empty()) {
    return {RosNameKind::topic, topic};
  }
  const std::string request = between(dds_topic, "rq/", "Request");
  if (!request.empty()) {
    return {RosNameKind::service_request, request};
  }
  const std::string reply = between(dds_topic, "rr/", "Reply");
  if (!reply.empty()) {
    return {RosNameKind::service_reply, reply};
  }
  return {RosNameKind::none, ""};
}

std::string ros_type_name_of_dds_type(const std::string & dds_type)
{
  const std::string marker = "::dds_::";
  const auto at = dds_type.find(marker);
  // "pkg::srv::dds_::Foo_Request_" becomes "pkg/srv/Foo_Request". The input comes back unchanged
  // when the marker is missing or leading, the trailing "_" is absent, or nothing lies between
  // them.
  if (at == std::string::npos || at == 0 || !ends_with(dds_type, "_") ||
    dds_type.size() <= at + marker.size() + 1)
  {
    return dds_type;
  }
  std::string name = dds_type.substr(0, at);
  // Each pass turns the first remaining "::" into "/", until none are left.
  for (auto colons = name.find("::"); colons != std::string::npos; colons = name.find("::")) {
    name.replace(colons, 2, "/");
  }
  const size_t start = at + marker.size();
  return name + "/" + dds_type.substr(start, dds_type.size() - 1 - start);
}

std::string ros_service_type_of_dds_type(const std::string & dds_type)
{
  const std::string type = ros_type_name_of_dds_type(dds_type);
  // An unchanged result means the DDS name was not in the marker form.
  if (type == dds_type) {
    return "";
  }
  for (const std::string suffix : {"_Request", "_Response"}) {
    // "pkg/srv/Foo_Request" gives "pkg/srv/Foo". The slash check refuses a type whose name would
    // be empty, such as "pkg/srv/_Request".
    if (ends_with(type, suffix) && type[type.size() - suffix.size() - 1] != '/') {
      return type.substr(0, type.size() - suffix.size());
    }
  }
  return "";
}

std::pair<std::string, std::string> ros_action_of_feedback_topic(
  const std::string & ros_topic, const std::string & ros_type)
{
  const std::string topic_suffix = "/_action/feedback";
  const std::string type_suffix = "_FeedbackMessage";
  if (ros_topic.size() <= topic_suffix.size() || !ends_with(ros_topic, topic_suffix) ||
    ros_type.size() <= type_suffix.size() || !ends_with(ros_type, type_suffix) ||
    ros_type.find("/action/") == std::string::npos)
  {
    return {"", ""};
  }
  // "/fib/_action/feedback" with "pkg/action/Fib_FeedbackMessage" gives {"/fib",
  // "pkg/action/Fib"}.
  return {ros_topic.substr(0, ros_topic.size() - topic_suffix.size()),
    ros_type.substr(0, ros_type.size() - type_suffix.size())};
}

bool is_hidden_ros_name(const std::string & ros_name)
{
  // A name is hidden when any token starts with "_". "/a/_b" is hidden, and so is "_a", through
  // the check after the loop.
  for (size_t at = ros_name.find('/'); at != std::string::npos; at = ros_name.find('/', at + 1)) {
    if (at + 1 < ros_name.size() && ros_name[at + 1] == '_') {
      return true;
    }
  }
  return !ros_name.empty() && ros_name[0] == '_';
}

}  // namespace pelorin_middleware
