/*
 * Keeps a live picture of the DDS graph, fed by Fast DDS discovery callbacks, and turns it into
 * ROS-level summaries. The callbacks update a map of participant names, keyed by GUID prefix text,
 * and a map of endpoints, keyed by full GUID text, all under one mutex. Each update bumps a change
 * counter and wakes the waiters in settle() and wait_for_change(). endpoints() copies the map out,
 * and the free functions then group that copy by ROS name, leaving out this process's own
 * endpoints.
 */
#include "pelorin_dds/graph.hpp"

#include <algorithm>
#include <set>
#include <sstream>
#include <utility>

#include "fastdds/dds/domain/DomainParticipant.hpp"
#include "fastdds/rtps/builtin/data/ReaderProxyData.h"
#include "fastdds/rtps/builtin/data/WriterProxyData.h"
#include "fastdds/rtps/participant/ParticipantDiscoveryInfo.h"
#include "fastdds/rtps/reader/ReaderDiscoveryInfo.h"
#include "fastdds/rtps/writer/WriterDiscoveryInfo.h"
#include "pelorin_dds/ros_names.hpp"

namespace pelorin_middleware
{
namespace
{

namespace dds = eprosima::fastdds::dds;
namespace rtps = eprosima::fastrtps::rtps;
using Clock = std::chrono::steady_clock;

template<typename Printable>
std::string text_of(const Printable & value)
{
  std::ostringstream text;
  text << value;
  return text.str();
}

// Infinite durations come out as -1, and finite ones as whole nanoseconds; for example, 2 s and
// 500 ns give 2000000500.
int64_t nanoseconds(const eprosima::fastrtps::Duration_t & duration)
{
  if (duration == eprosima::fastrtps::c_TimeInfinite) {
    return -1;
  }
  return static_cast<int64_t>(duration.seconds) * 1000000000 + duration.nanosec;
}

// Any kind not listed, not only persistent, is reported as "PERSISTENT".
const char * durability_name(dds::DurabilityQosPolicyKind kind)
{
  switch (kind) {
    case dds::VOLATILE_DURABILITY_QOS: return "VOLATILE";
    case dds::TRANSIENT_LOCAL_DURABILITY_QOS: return "TRANSIENT_LOCAL";
    case dds::TRANSIENT_DURABILITY_QOS: return "TRANSIENT";
    default: return "PERSISTENT";
  }
}

const char * liveliness_name(dds::LivelinessQosPolicyKind kind)
{
  switch (kind) {
    case dds::AUTOMATIC_LIVELINESS_QOS: return "AUTOMATIC";
    case dds::MANUAL_BY_PARTICIPANT_LIVELINESS_QOS: return "MANUAL_BY_PARTICIPANT";
    default: return "MANUAL_BY_TOPIC";
  }
}

template<typename Qos>
EndpointQos qos_of(const Qos & qos)
{
  EndpointQos summary;
  summary.reliable = qos.m_reliability.kind == dds::RELIABLE_RELIABILITY_QOS;
  summary.durability = durability_name(qos.m_durability.kind);
  summary.liveliness = liveliness_name(qos.m_liveliness.kind);
  summary.deadline = nanoseconds(qos.m_deadline.period);
  summary.lifespan = nanoseconds(qos.m_lifespan.duration);
  summary.liveliness_lease = nanoseconds(qos.m_liveliness.lease_duration);
  return summary;
}

template<typename ProxyData>
Endpoint endpoint_of(const ProxyData & data, bool writer, const dds::DomainParticipant * own)
{
  Endpoint endpoint;
  endpoint.dds_topic = data.topicName().to_string();
  endpoint.dds_type = data.typeName().to_string();
  endpoint.guid = text_of(data.guid());
  endpoint.writer = writer;
  // An endpoint is local when its GUID prefix matches this participant's. The summaries below skip
  // local endpoints, so a process does not count itself.
  endpoint.local = own != nullptr && data.guid().guidPrefix == own->guid().guidPrefix;
  endpoint.qos = qos_of(data.m_qos);
  return endpoint;
}

// Keeps the list unique and sorted; a duplicate type changes nothing.
void add_type(std::vector<std::string> & types, const std::string & type)
{
  if (std::find(types.begin(), types.end(), type) == types.end()) {
    types.push_back(type);
    std::sort(types.begin(), types.end());
  }
}

// The entry of `name` in a list kept sorted by name.
template<typename Entry>
Entry & entry_named(std::vector<Entry> & entries, const std::string & name)
{
  // Binary search needs the list already sorted by name. Inserting at the lower bound keeps it
  // sorted. The returned reference is valid only until the next insertion into the same vector.
  auto at = std::lower_bound(entries.begin(), entries.end(), name,
      [](const Entry & entry, const std::string & key) {return entry.name < key;});
  if (at == entries.end() || at->name != name) {
    at = entries.insert(at, Entry{});
    at->name = name;
  }
  return *at;
}

}  // namespace

std::vector<Endpoint> Graph::endpoints() const
{
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Endpoint> list;
  for (const auto & [guid, endpoint] : endpoints_) {
    (void)guid;
    list.push_back(endpoint);
    // The participant's key is the GUID text before the first '|', which is the same prefix the
    // participant callback stores names under. An endpoint whose participant is unknown keeps an
    // empty participant name.
    const auto prefix = endpoint.guid.substr(0, endpoint.guid.find('|'));
    const auto participant = participants_.find(prefix);
    if (participant != participants_.end()) {
      list.back().participant = participant->second;
    }
  }
  return list;
}

void Graph::settle(std::chrono::milliseconds quiet, std::chrono::milliseconds longest) const
{
  const auto start = Clock::now();
  const auto end = start + longest;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // Waits until `quiet` has passed with no change, counted from the later of the start and the
    // last change, but never past `longest`. With quiet 200 ms and longest 1 s, a change at +100
    // ms moves the deadline to +300 ms.
    const auto until = std::min(std::max(last_change_, start) + quiet, end);
    if (Clock::now() >= until) {
      return;
    }
    // A wake-up from a change or a spurious one just recomputes the deadline on the next turn.
    change_.wait_until(lock, until);
  }
}

bool Graph::wait_for_change(std::chrono::milliseconds timeout) const
{
  std::unique_lock<std::mutex> lock(mutex_);
  // The counter is read under the lock, so only changes made after this call count and
  // notifications sent earlier are ignored.
  const uint64_t seen = changes_;
  return change_.wait_for(lock, timeout, [&] {return changes_ != seen;});
}

// Callers hold mutex_; this updates the counter and timestamp that the waiters read under that
// lock.
void Graph::changed()
{
  ++changes_;
  last_change_ = Clock::now();
  change_.notify_all();
}

void Graph::on_participant_discovery(dds::DomainParticipant *,
  rtps::ParticipantDiscoveryInfo && info)
{
  const std::string guid = text_of(info.info.m_guid);
  const std::string prefix = guid.substr(0, guid.find('|'));
  std::lock_guard<std::mutex> lock(mutex_);
  if (info.status == rtps::ParticipantDiscoveryInfo::REMOVED_PARTICIPANT ||
    info.status == rtps::ParticipantDiscoveryInfo::DROPPED_PARTICIPANT)
  {
    participants_.erase(prefix);
    for (auto at = endpoints_.begin(); at != endpoints_.end(); ) {
      // The endpoints of a participant that is gone are dropped along with it, matched by the GUID
      // prefix at the start of their key.
      at = at->first.compare(0, prefix.size(), prefix) == 0 ? endpoints_.erase(at) : std::next(at);
    }
  } else {
    // Every other status, including a change, records or renames the participant.
    participants_[prefix] = info.info.m_participantName.to_string();
  }
  changed();
}

void Graph::on_subscriber_discovery(dds::DomainParticipant * participant,
  rtps::ReaderDiscoveryInfo && info)
{
  Endpoint endpoint = endpoint_of(info.info, false, participant);
  std::lock_guard<std::mutex> lock(mutex_);
  // Any status other than removal inserts the reader or overwrites its entry, so a QoS change
  // replaces the old record.
  if (info.status == rtps::ReaderDiscoveryInfo::REMOVED_READER) {
    endpoints_.erase(endpoint.guid);
  } else {
    endpoints_[endpoint.guid] = std::move(endpoint);
  }
  changed();
}

void Graph::on_publisher_discovery(dds::DomainParticipant * participant,
  rtps::WriterDiscoveryInfo && info)
{
  Endpoint endpoint = endpoint_of(info.info, true, participant);
  std::lock_guard<std::mutex> lock(mutex_);
  if (info.status == rtps::WriterDiscoveryInfo::REMOVED_WRITER) {
    endpoints_.erase(endpoint.guid);
  } else {
    endpoints_[endpoint.guid] = std::move(endpoint);
  }
  changed();
}

std::vector<RosTopic> ros_topics(const std::vector<Endpoint> & endpoints)
{
  std::vector<RosTopic> topics;
  for (const Endpoint & endpoint : endpoints) {
    const RosName name = ros_name_of_dds_topic(endpoint.dds_topic);
    // Service and action parts map to other name kinds and are left out here.
    if (endpoint.local || name.kind != RosNameKind::topic) {
      continue;
    }
    RosTopic & topic = entry_named(topics, name.name);
    add_type(topic.types, ros_type_name_of_dds_type(endpoint.dds_type));
    ++(endpoint.writer ? topic.publishers : topic.subscribers);
  }
  return topics;
}

std::vector<RosServer> ros_services(const std::vector<Endpoint> & endpoints)
{
  std::vector<RosServer> services;
  for (const Endpoint & endpoint : endpoints) {
    const RosName name = ros_name_of_dds_topic(endpoint.dds_topic);
    const std::string type = ros_service_type_of_dds_type(endpoint.dds_type);
    if (endpoint.local || type.empty() || (name.kind != RosNameKind::service_request &&
      name.kind != RosNameKind::service_reply))
    {
      continue;
    }
    RosServer & service = entry_named(services, name.name);
    add_type(service.types, type);
    // Only readers are counted, so each side counts once: a reader of the request topic is a
    // server, and a reader of the reply topic is a client.
    if (!endpoint.writer) {
      ++(name.kind == RosNameKind::service_request ? service.servers : service.clients);
    }
  }
  return services;
}

std::vector<RosServer> ros_actions(const std::vector<Endpoint> & endpoints)
{
  std::vector<RosServer> actions;
  for (const Endpoint & endpoint : endpoints) {
    const RosName name = ros_name_of_dds_topic(endpoint.dds_topic);
    if (endpoint.local || name.kind != RosNameKind::topic) {
      continue;
    }
    // An action is recognised by its feedback topic alone; the writer there is the server and each
    // reader is a client. Other topics give an empty name and are skipped.
    const auto [action_name, action_type] = ros_action_of_feedback_topic(name.name,
        ros_type_name_of_dds_type(endpoint.dds_type));
    if (action_name.empty()) {
      continue;
    }
    RosServer & action = entry_named(actions, action_name);
    add_type(action.types, action_type);
    ++(endpoint.writer ? action.servers : action.clients);
  }
  return actions;
}

std::vector<Endpoint> endpoints_of_topic(const std::vector<Endpoint> & endpoints,
  const std::string & ros_topic)
{
  std::vector<Endpoint> found;
  for (const Endpoint & endpoint : endpoints) {
    const RosName name = ros_name_of_dds_topic(endpoint.dds_topic);
    if (!endpoint.local && name.kind == RosNameKind::topic && name.name == ros_topic) {
      found.push_back(endpoint);
    }
  }
  // Writers come first, and each group keeps the order it had in `endpoints`.
  std::stable_partition(found.begin(), found.end(), [](const Endpoint & e) {return e.writer;});
  return found;
}

}  // namespace pelorin_middleware
