// What `service call` and `action send_goal` share: a participant for the verb's
// --transport, names checked as ROS names, seconds as a wait.
#pragma once

#include <chrono>
#include <stdexcept>
#include <string>

#include "fastdds/dds/domain/DomainParticipant.hpp"
#include "pelorin_dds/localhost_participant.hpp"
#include "pelorin_dds/ros_names.hpp"
#include "verbs.hpp"

namespace pelorin_cli
{

// A localhost participant on ROS_DOMAIN_ID, deleted with everything in it at the end of its
// scope.
class VerbParticipant
{
public:
  VerbParticipant(const std::string & transport_text, const char * name)
  {
    pelorin_middleware::Transport transport = pelorin_middleware::Transport::both;
    if (!pelorin_middleware::parse_transport(transport_text, transport)) {
      usage_error("--transport must be shm, udp or both, not " + transport_text);
    }
    participant_ = pelorin_middleware::create_localhost_participant(domain_id(), transport, name);
    if (participant_ == nullptr) {
      throw std::runtime_error("cannot create the DDS participant");
    }
  }
  ~VerbParticipant() {pelorin_middleware::delete_participant(participant_);}
  VerbParticipant(const VerbParticipant &) = delete;
  VerbParticipant & operator=(const VerbParticipant &) = delete;
  eprosima::fastdds::dds::DomainParticipant * get() const {return participant_;}

private:
  eprosima::fastdds::dds::DomainParticipant * participant_ = nullptr;
};

// "/map_mark" or "map_mark" -> "/map_mark"; a usage error for a name ROS 2 would refuse.
inline std::string absolute_ros_name(const std::string & name)
{
  try {
    return pelorin_middleware::resolve_ros_name("/", name);
  } catch (const std::invalid_argument & error) {
    usage_error(error.what());
  }
}

inline std::chrono::nanoseconds seconds(double value)
{
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
    std::chrono::duration<double>(value));
}

// Each line of `text` indented by `indent` spaces, as ros2 prints messages inside its output.
inline std::string indented(const std::string & text, size_t indent)
{
  std::string out;
  bool line_start = true;
  for (char c : text) {
    if (line_start && c != '\n') {
      out.append(indent, ' ');
    }
    out += c;
    line_start = c == '\n';
  }
  return out;
}

}  // namespace pelorin_cli
