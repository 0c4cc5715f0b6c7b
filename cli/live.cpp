/*
 * Implements LiveSession and the helpers of live.hpp on top of the middleware's Graph. The
 * constructor heeds stop signals first and then creates the participant with graph_ passed in, so
 * the graph hears discovery from the start. Each waiting method polls graph_ in short steps and
 * checks stop_requested, so a signal ends any wait. Endpoint lists come from graph_.endpoints(),
 * filtered by ROS topic.
 */
#include "live.hpp"

#include <algorithm>
#include <stdexcept>
#include <thread>

#include "pelorin_dds/localhost_participant.hpp"
#include "pelorin_dds/stop_signal.hpp"
#include "verbs.hpp"

namespace pelorin_cli
{
namespace
{

namespace dds = eprosima::fastdds::dds;
using namespace pelorin_middleware;

Transport transport_of(const std::string & text)
{
  Transport transport = Transport::both;
  if (!parse_transport(text, transport)) {
    // Throws CLI::ValidationError, so a bad transport counts as a usage error rather than a
    // runtime failure.
    usage_error("--transport must be shm, udp or both, not " + text);
  }
  return transport;
}

}  // namespace

LiveSession::LiveSession(const std::string & transport, const std::string & name)
{
  // Called before the participant exists, so a signal during creation or discovery is already
  // heeded.
  stop_on_signals();
  participant_ = create_localhost_participant(domain_id(), transport_of(transport), name, &graph_);
  if (participant_ == nullptr) {
    throw std::runtime_error("Fast DDS cannot create a participant on domain " +
            std::to_string(domain_id()));
  }
}

LiveSession::~LiveSession()
{
  delete_participant(participant_);
}

std::vector<Endpoint> LiveSession::settled_endpoints(std::chrono::milliseconds longest) const
{
  graph_.settle(std::chrono::milliseconds(500), longest);
  return graph_.endpoints();
}

std::vector<Endpoint> LiveSession::endpoints_of(const std::string & ros_topic,
  std::chrono::milliseconds longest) const
{
  const auto end = std::chrono::steady_clock::now() + longest;
  // Ends on a stop, at the deadline, or at the first endpoint of the topic; each wait_for_change
  // lasts at most 100 ms, so the stop and the deadline are checked often.
  while (!stop_requested() && std::chrono::steady_clock::now() < end &&
    endpoints_of_topic(graph_.endpoints(), ros_topic).empty())
  {
    graph_.wait_for_change(std::chrono::milliseconds(100));
  }
  // This settle also runs after a timeout or a stop, so the call can take longer than `longest`.
  graph_.settle(std::chrono::milliseconds(300), std::chrono::milliseconds(1000));
  return endpoints_of_topic(graph_.endpoints(), ros_topic);
}

std::vector<Endpoint> LiveSession::wait_for_publishers(const std::string & ros_topic) const
{
  const auto start = std::chrono::steady_clock::now();
  bool said = false;
  while (!stop_requested()) {
    std::vector<Endpoint> publishers = endpoints_of_topic(graph_.endpoints(), ros_topic);
    // Only writers count; readers on the same topic are not publishers.
    publishers.erase(std::remove_if(publishers.begin(), publishers.end(),
      [](const Endpoint & endpoint) {return !endpoint.writer;}), publishers.end());
    if (!publishers.empty()) {
      // Others announced at the same moment come in with it.
      graph_.settle(std::chrono::milliseconds(100), std::chrono::milliseconds(300));
      publishers = endpoints_of_topic(graph_.endpoints(), ros_topic);
      publishers.erase(std::remove_if(publishers.begin(), publishers.end(),
        [](const Endpoint & endpoint) {return !endpoint.writer;}), publishers.end());
      return publishers;
    }
    // The notice is printed once, on the first pass after more than a second of waiting.
    if (!said && std::chrono::steady_clock::now() - start > std::chrono::seconds(1)) {
      report("waiting for a publisher of " + ros_topic);
      said = true;
    }
    graph_.wait_for_change(std::chrono::milliseconds(100));
  }
  // Reached only when a stop is requested.
  return {};
}

std::string absolute_topic(const std::string & name)
{
  // An empty name becomes "/".
  return !name.empty() && name[0] == '/' ? name : "/" + name;
}

dds::DataReaderQos reader_qos_for(const std::vector<Endpoint> & publishers)
{
  dds::DataReaderQos qos = reliable_reader_qos();
  const bool all_reliable = std::all_of(publishers.begin(), publishers.end(),
      [](const Endpoint & endpoint) {return endpoint.qos.reliable;});
  // With no publishers, all_of still holds for reliability, so the reader stays reliable, but
  // transient local needs at least one publisher and stays off.
  const bool all_transient_local = !publishers.empty() &&
    std::all_of(publishers.begin(), publishers.end(),
      [](const Endpoint & endpoint) {return endpoint.qos.durability == "TRANSIENT_LOCAL";});
  if (!all_reliable) {
    qos.reliability().kind = dds::BEST_EFFORT_RELIABILITY_QOS;
  }
  if (all_transient_local) {
    qos.durability().kind = dds::TRANSIENT_LOCAL_DURABILITY_QOS;
  }
  return qos;
}

std::string joined(const std::vector<std::string> & names)
{
  std::string text;
  for (const std::string & name : names) {
    text += (text.empty() ? "" : ", ") + name;
  }
  return text;
}

std::chrono::milliseconds spin_time(double seconds)
{
  // Truncates toward zero: 1.5 s gives 1500 ms and 0.0004 s gives 0 ms.
  return std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000));
}

}  // namespace pelorin_cli
