#ifndef PELORIN_DDS__GRAPH_HPP_
#define PELORIN_DDS__GRAPH_HPP_

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "fastdds/dds/domain/DomainParticipantListener.hpp"

// What is on a domain: the writers and readers discovered, with their topics, types and QoS,
// and the ROS 2 topics, services and actions they make up.
namespace pelorin_middleware
{

// What an endpoint announces of its QoS (the history is not announced).
struct EndpointQos
{
  bool reliable = false;
  std::string durability;  // "VOLATILE", "TRANSIENT_LOCAL", "TRANSIENT" or "PERSISTENT"
  std::string liveliness;  // "AUTOMATIC", "MANUAL_BY_PARTICIPANT" or "MANUAL_BY_TOPIC"
  // Nanoseconds; -1 for infinite.
  int64_t deadline = -1;
  int64_t lifespan = -1;
  int64_t liveliness_lease = -1;
};

struct Endpoint
{
  std::string dds_topic;
  std::string dds_type;
  std::string guid;  // as Fast DDS prints it
  std::string participant;  // the participant's name, "" when not (yet) known
  bool writer = false;
  bool local = false;  // of the participant the graph listens on
  EndpointQos qos;
};

// A participant listener that keeps every endpoint discovered on the domain. Give it to
// create_localhost_participant so that it hears from the start; it must outlive the
// participant. Safe to read from any thread while Fast DDS's threads fill it.
class Graph : public eprosima::fastdds::dds::DomainParticipantListener
{
public:
  std::vector<Endpoint> endpoints() const;
  // Waits until nothing new has been heard for `quiet` (counted from the call at the
  // earliest), but no longer than `longest`: the domain's announcements arrive within a few
  // hundred milliseconds on one machine.
  void settle(std::chrono::milliseconds quiet, std::chrono::milliseconds longest) const;
  // Waits up to `timeout` for a change, and returns whether one came.
  bool wait_for_change(std::chrono::milliseconds timeout) const;

  void on_participant_discovery(eprosima::fastdds::dds::DomainParticipant * participant,
    eprosima::fastrtps::rtps::ParticipantDiscoveryInfo && info) override;
  void on_subscriber_discovery(eprosima::fastdds::dds::DomainParticipant * participant,
    eprosima::fastrtps::rtps::ReaderDiscoveryInfo && info) override;
  void on_publisher_discovery(eprosima::fastdds::dds::DomainParticipant * participant,
    eprosima::fastrtps::rtps::WriterDiscoveryInfo && info) override;

private:
  void changed();

  mutable std::mutex mutex_;
  mutable std::condition_variable change_;
  uint64_t changes_ = 0;
  std::chrono::steady_clock::time_point last_change_ = std::chrono::steady_clock::now();
  std::map<std::string, Endpoint> endpoints_;  // by GUID
  std::map<std::string, std::string> participants_;  // GUID prefix -> name
};

// The ROS 2 view of a set of endpoints. Endpoints of the local participant are left out, as
// the tools leave out their own. Each list is sorted by name; `types` are sorted and distinct.
struct RosTopic
{
  std::string name;
  std::vector<std::string> types;  // "pkg/msg/Type", or the DDS name of a non-ROS type
  size_t publishers = 0;
  size_t subscribers = 0;
};
// A service (rq/ and rr/ topics) or an action (its feedback topic): servers answer, clients
// ask. A service's server reads requests and a client reads replies; an action's server writes
// feedback and a client reads it.
struct RosServer
{
  std::string name;
  std::vector<std::string> types;  // "pkg/srv/Name" or "pkg/action/Name"
  size_t servers = 0;
  size_t clients = 0;
};
std::vector<RosTopic> ros_topics(const std::vector<Endpoint> & endpoints);
std::vector<RosServer> ros_services(const std::vector<Endpoint> & endpoints);
std::vector<RosServer> ros_actions(const std::vector<Endpoint> & endpoints);
// The remote endpoints on the ROS topic `ros_topic` ("/multi_paths"), writers first.
std::vector<Endpoint> endpoints_of_topic(const std::vector<Endpoint> & endpoints,
  const std::string & ros_topic);

}  // namespace pelorin_middleware

#endif  // PELORIN_DDS__GRAPH_HPP_
