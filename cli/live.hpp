// What the live verbs (topic, service list, action list) share: a participant on the domain
// with the graph of the domain listening from its start, and the QoS a ROS 2 tool would use
// to read a topic.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "fastdds/dds/domain/DomainParticipant.hpp"
#include "fastdds/dds/subscriber/qos/DataReaderQos.hpp"
#include "pelorin_dds/graph.hpp"

namespace pelorin_cli
{

// One participant on ROS_DOMAIN_ID over `transport` ("shm", "udp" or "both"), deleted with
// everything it created when the session ends. Stop signals are heeded from its start.
class LiveSession
{
public:
  LiveSession(const std::string & transport, const std::string & name);
  ~LiveSession();
  LiveSession(const LiveSession &) = delete;
  LiveSession & operator=(const LiveSession &) = delete;

  eprosima::fastdds::dds::DomainParticipant * participant() const {return participant_;}
  const pelorin_middleware::Graph & graph() const {return graph_;}
  // What is on the domain once discovery has settled, waiting at most `longest`.
  std::vector<pelorin_middleware::Endpoint> settled_endpoints(std::chrono::milliseconds longest)
  const;
  // The remote endpoints of the ROS topic, as soon as one shows and the rest of its
  // announcement is in, or none after `longest`.
  std::vector<pelorin_middleware::Endpoint> endpoints_of(const std::string & ros_topic,
    std::chrono::milliseconds longest) const;
  // The remote writers of the ROS topic, once there is at least one: waits for them (saying so
  // on stderr after a second) until a stop signal, which returns an empty list.
  std::vector<pelorin_middleware::Endpoint> wait_for_publishers(const std::string & ros_topic)
  const;

private:
  pelorin_middleware::Graph graph_;  // outlives the participant, which calls it
  eprosima::fastdds::dds::DomainParticipant * participant_;
};

// "/multi_paths" from "/multi_paths" or "multi_paths".
std::string absolute_topic(const std::string & name);

// The reader QoS of `ros2 topic echo`: reliable when every publisher is, transient local when
// every publisher is, and otherwise what every publisher offers. It keeps all samples not yet
// taken (up to 64), so that a reliable publisher waits for a slow reader instead of the reader
// losing messages.
eprosima::fastdds::dds::DataReaderQos reader_qos_for(
  const std::vector<pelorin_middleware::Endpoint> & publishers);

// "a, b, c"
std::string joined(const std::vector<std::string> & names);

// The seconds of `--spin-time`, for the verbs that list what discovery found.
std::chrono::milliseconds spin_time(double seconds);

}  // namespace pelorin_cli
