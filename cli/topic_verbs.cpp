// pelorin topic {list,info,echo,pub,hz}: live topics on a ROS 2 domain, found by discovery
// and read or written with any type a compiled package provides.
#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "fastdds/dds/core/condition/WaitSet.hpp"
#include "fastdds/dds/publisher/DataWriter.hpp"
#include "fastdds/dds/publisher/Publisher.hpp"
#include "fastdds/dds/subscriber/DataReader.hpp"
#include "fastdds/dds/subscriber/SampleInfo.hpp"
#include "fastdds/dds/subscriber/Subscriber.hpp"
#include "fastdds/dds/topic/Topic.hpp"
#include "fastdds/dds/topic/TopicDataType.hpp"
#include "live.hpp"
#include "pelorin_dds/localhost_participant.hpp"
#include "pelorin_dds/ros_names.hpp"
#include "pelorin_dds/stop_signal.hpp"
#include "pelorin_dds/type_support_adapter.hpp"
#include "pelorin_text/message_yaml.hpp"
#include "pelorin_types/type_names.hpp"
#include "verbs.hpp"

namespace pelorin_cli
{
namespace
{

namespace dds = eprosima::fastdds::dds;
using namespace pelorin_middleware;
using Clock = std::chrono::steady_clock;

// ---- topic list / topic info

struct ListOptions
{
  bool show_types = false;
  bool include_hidden = false;
  double spin_seconds = 2.0;
  std::string transport;
};

int list_topics(const ListOptions & options)
{
  LiveSession session(options.transport, "pelorin topic list");
  for (const RosTopic & topic :
    ros_topics(session.settled_endpoints(spin_time(options.spin_seconds))))
  {
    if (is_hidden_ros_name(topic.name) && !options.include_hidden) {
      continue;
    }
    const std::string types = options.show_types ? " [" + joined(topic.types) + "]" : "";
    std::printf("%s%s\n", topic.name.c_str(), types.c_str());
  }
  return 0;
}

struct InfoOptions
{
  std::string topic;
  bool verbose = false;
  double spin_seconds = 5.0;  // the longest wait for the topic to show
  std::string transport;
};

std::string duration_text(int64_t nanoseconds)
{
  return nanoseconds < 0 ? "Infinite" : std::to_string(nanoseconds) + " nanoseconds";
}

void print_endpoint(const Endpoint & endpoint, const std::string & type)
{
  std::printf("Participant name: %s\n", endpoint.participant.empty() ? "_UNKNOWN_" :
    endpoint.participant.c_str());
  std::printf("Topic type: %s\n", type.c_str());
  std::printf("Endpoint type: %s\n", endpoint.writer ? "PUBLISHER" : "SUBSCRIPTION");
  std::printf("GID: %s\n", endpoint.guid.c_str());
  std::printf("QoS profile:\n");
  std::printf("  Reliability: %s\n", endpoint.qos.reliable ? "RELIABLE" : "BEST_EFFORT");
  std::printf("  History (Depth): UNKNOWN\n");  // not announced on the wire
  std::printf("  Durability: %s\n", endpoint.qos.durability.c_str());
  std::printf("  Lifespan: %s\n", duration_text(endpoint.qos.lifespan).c_str());
  std::printf("  Deadline: %s\n", duration_text(endpoint.qos.deadline).c_str());
  std::printf("  Liveliness: %s\n", endpoint.qos.liveliness.c_str());
  std::printf("  Liveliness lease duration: %s\n\n",
    duration_text(endpoint.qos.liveliness_lease).c_str());
}

int topic_info(const InfoOptions & options)
{
  const std::string name = absolute_topic(options.topic);
  LiveSession session(options.transport, "pelorin topic info");
  const std::vector<Endpoint> endpoints = session.endpoints_of(name,
      spin_time(options.spin_seconds));
  if (endpoints.empty()) {
    return report("unknown topic " + name);
  }
  std::vector<std::string> types;
  for (const Endpoint & endpoint : endpoints) {
    const std::string type = ros_type_name_of_dds_type(endpoint.dds_type);
    if (std::find(types.begin(), types.end(), type) == types.end()) {
      types.push_back(type);
    }
  }
  const auto publishers = static_cast<size_t>(std::count_if(endpoints.begin(), endpoints.end(),
    [](const Endpoint & endpoint) {return endpoint.writer;}));
  std::printf("Type: %s\n", joined(types).c_str());
  std::printf("%sPublisher count: %zu\n%s", options.verbose ? "\n" : "", publishers,
    options.verbose ? "\n" : "");
  for (size_t i = 0; options.verbose && i < publishers; ++i) {
    print_endpoint(endpoints[i], ros_type_name_of_dds_type(endpoints[i].dds_type));
  }
  std::printf("%sSubscription count: %zu\n%s", options.verbose ? "" : "",
    endpoints.size() - publishers, options.verbose ? "\n" : "");
  for (size_t i = publishers; options.verbose && i < endpoints.size(); ++i) {
    print_endpoint(endpoints[i], ros_type_name_of_dds_type(endpoints[i].dds_type));
  }
  return 0;
}

// ---- what echo, pub and hz share

// The one type of the topic's publishers; a runtime error when they disagree.
std::string type_of_publishers(const std::string & topic, const std::vector<Endpoint> & publishers)
{
  std::string type;
  for (const Endpoint & endpoint : publishers) {
    const std::string found = ros_type_name_of_dds_type(endpoint.dds_type);
    if (!type.empty() && found != type) {
      throw std::runtime_error("topic " + topic + " has publishers of more than one type (" +
              type + ", " + found + "): give the type");
    }
    type = found;
  }
  return type;
}

const pelorin_types::MessageType & message_type(const std::string & name)
{
  return pelorin_types::find_message_type(
    pelorin_types::slash_name(pelorin_types::parse_type_name(name, "msg")));
}

// Waits on a reader in steps of at most 100 ms, so that stop signals are heeded: data already
// there when the condition last triggered does not trigger it again.
class ReaderWait
{
public:
  explicit ReaderWait(dds::DataReader * reader)
  {
    reader->get_statuscondition().set_enabled_statuses(dds::StatusMask::data_available());
    wait_set_.attach_condition(reader->get_statuscondition());
  }
  void wait()
  {
    dds::ConditionSeq active;
    wait_set_.wait(active, eprosima::fastrtps::Duration_t(0, 100 * 1000 * 1000));
  }

private:
  dds::WaitSet wait_set_;
};

dds::DataReader * subscribe(dds::DomainParticipant * participant, const std::string & topic,
  dds::TopicDataType * type_support, const dds::DataReaderQos & qos)
{
  dds::TypeSupport type(type_support);
  if (type.register_type(participant) != ReturnCode_t::RETCODE_OK) {
    throw std::runtime_error("cannot register the type " + type.get_type_name());
  }
  dds::Topic * dds_topic = participant->create_topic(dds_topic_name(topic),
      type.get_type_name(), dds::TOPIC_QOS_DEFAULT);
  dds::Subscriber * subscriber = dds_topic == nullptr ? nullptr :
    participant->create_subscriber(dds::SUBSCRIBER_QOS_DEFAULT);
  dds::DataReader * reader = subscriber == nullptr ? nullptr :
    subscriber->create_datareader(dds_topic, qos);
  if (reader == nullptr) {
    throw std::runtime_error("cannot subscribe to " + topic);
  }
  return reader;
}

// ---- topic echo

struct EchoOptions
{
  std::string topic;
  std::string type;
  bool once = false;
  uint64_t count = 0;  // 0: until stopped
  bool flow = false;
  std::string field;
  std::string transport;
};

// A message of a type known at run time, made and freed by the adapter.
struct Sample
{
  dds::TopicDataType * type;
  void * data;
  ~Sample() {type->deleteData(data);}
};

int echo(const EchoOptions & options)
{
  const std::string name = absolute_topic(options.topic);
  // The type's name is checked before anything goes on the network.
  const pelorin_types::MessageType * type = options.type.empty() ? nullptr :
    &message_type(options.type);
  LiveSession session(options.transport, "pelorin topic echo");
  const std::vector<Endpoint> publishers = session.wait_for_publishers(name);
  if (stop_requested()) {
    return 0;
  }
  if (type == nullptr) {
    type = &message_type(type_of_publishers(name, publishers));
  }
  auto * adapter = new TypeSupportAdapter(type->generic);
  adapter->on_rejected([](const std::string & reason) {report("dropped a sample: " + reason);});
  dds::DataReader * reader = subscribe(session.participant(), name, adapter,
      reader_qos_for(publishers));
  const Sample sample{adapter, adapter->createData()};
  if (sample.data == nullptr) {
    throw std::runtime_error(type->name + " has no introspection type support");
  }
  const uint64_t count = options.once ? 1 : options.count;
  pelorin_text::YamlStyle style;
  style.flow = options.flow;
  ReaderWait wait(reader);
  uint64_t printed = 0;
  while (!stop_requested()) {
    dds::SampleInfo info;
    while (reader->take_next_sample(sample.data, &info) == ReturnCode_t::RETCODE_OK) {
      if (!info.valid_data) {
        continue;
      }
      const std::string text = options.field.empty() ?
        pelorin_text::to_yaml(type->members, sample.data, style) :
        pelorin_text::to_yaml_field(type->members, sample.data, options.field, style);
      std::fwrite(text.data(), 1, text.size(), stdout);
      std::fputs("---\n", stdout);
      std::fflush(stdout);
      if (++printed == count) {
        return 0;
      }
    }
    wait.wait();
  }
  return 0;
}

// ---- topic pub

struct PubOptions
{
  std::string topic;
  std::string type;
  std::string values = "{}";
  uint64_t times = 0;  // 0: until stopped
  bool once = false;
  double rate = 1.0;
  std::string transport;
};

bool subscriber_matched(dds::DataWriter * writer)
{
  dds::PublicationMatchedStatus status;
  writer->get_publication_matched_status(status);
  return status.current_count > 0;
}

// Sleeps until `until` in short steps, so that a stop signal is heeded.
void sleep_until(Clock::time_point until)
{
  while (!stop_requested() && Clock::now() < until) {
    std::this_thread::sleep_for(std::min<Clock::duration>(until - Clock::now(),
      std::chrono::milliseconds(50)));
  }
}

int pub(const PubOptions & options)
{
  const std::string name = absolute_topic(options.topic);
  const pelorin_types::MessageType & type = message_type(options.type);
  auto * adapter = new TypeSupportAdapter(type.generic);
  dds::TypeSupport type_support(adapter);
  // The message is read, and refused, before anything goes on the network.
  const Sample message{adapter, adapter->createData()};
  pelorin_text::from_yaml(type.members, options.values, message.data);
  const std::string shown = pelorin_text::to_yaml(type.members, message.data, {true});

  LiveSession session(options.transport, "pelorin topic pub");
  dds::DomainParticipant * participant = session.participant();
  if (type_support.register_type(participant) != ReturnCode_t::RETCODE_OK) {
    throw std::runtime_error("cannot register the type " + type_support.get_type_name());
  }
  dds::Topic * topic = participant->create_topic(dds_topic_name(name),
      type_support.get_type_name(), dds::TOPIC_QOS_DEFAULT);
  dds::Publisher * publisher = topic == nullptr ? nullptr :
    participant->create_publisher(dds::PUBLISHER_QOS_DEFAULT);
  dds::DataWriter * writer = publisher == nullptr ? nullptr :
    publisher->create_datawriter(topic, reliable_writer_qos());
  if (writer == nullptr) {
    throw std::runtime_error("cannot publish on " + name);
  }
  std::printf("publisher: waiting for a subscriber of %s\n", name.c_str());
  std::fflush(stdout);
  while (!stop_requested() && !subscriber_matched(writer)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const uint64_t times = options.once ? 1 : options.times;
  const auto period = std::chrono::duration_cast<Clock::duration>(
    std::chrono::duration<double>(1.0 / options.rate));
  auto next = Clock::now();
  for (uint64_t sent = 0; !stop_requested() && (times == 0 || sent < times); ) {
    const ReturnCode_t code = writer->write(message.data, dds::HANDLE_NIL);
    if (code == ReturnCode_t::RETCODE_TIMEOUT || code == ReturnCode_t::RETCODE_OUT_OF_RESOURCES) {
      continue;  // a full history: the subscribers have not yet acknowledged the earlier ones
    }
    if (code != ReturnCode_t::RETCODE_OK) {
      throw std::runtime_error("message " + std::to_string(sent + 1) + " could not be written");
    }
    ++sent;
    std::printf("publishing #%" PRIu64 ": %s", sent, shown.c_str());
    std::fflush(stdout);
    next += period;
    if (times == 0 || sent < times) {
      sleep_until(next);
    }
  }
  // The last messages reach the subscribers before the writer goes.
  while (!stop_requested() &&
    writer->wait_for_acknowledgments({0, 100 * 1000 * 1000}) != ReturnCode_t::RETCODE_OK &&
    subscriber_matched(writer))
  {
  }
  return 0;
}

// ---- topic hz

struct HzOptions
{
  std::string topic;
  std::string type;
  size_t window = 10000;
  uint64_t reports = 0;  // 0: until stopped
  std::string transport;
};

// Samples taken as they come, unread: hz needs only their arrival, and so works for any type.
class OpaqueType : public dds::TopicDataType
{
public:
  explicit OpaqueType(const std::string & dds_name)
  {
    setName(dds_name.c_str());
    m_isGetKeyDefined = false;
    m_typeSize = 4096;
  }
  bool serialize(void *, eprosima::fastrtps::rtps::SerializedPayload_t *) override {return false;}
  bool deserialize(eprosima::fastrtps::rtps::SerializedPayload_t *, void *) override
  {
    return true;
  }
  std::function<uint32_t()> getSerializedSizeProvider(void *) override
  {
    return []() {return 0u;};
  }
  void * createData() override {return new char;}
  void deleteData(void * data) override {delete static_cast<char *>(data);}
  bool getKey(void *, eprosima::fastrtps::rtps::InstanceHandle_t *, bool) override {return false;}
};

// The arrival times of the last `window` messages.
class RateWindow
{
public:
  explicit RateWindow(size_t window)
  : window_(window) {}
  void add(double seconds)
  {
    times_.push_back(seconds);
    if (times_.size() > window_) {
      times_.pop_front();
    }
    ++received_;
  }
  uint64_t received() const {return received_;}
  // "average rate: ...\n\tmin: ...", as ros2 topic hz prints it; "" with fewer than two.
  std::string report() const
  {
    if (times_.size() < 2) {
      return "";
    }
    const size_t periods = times_.size() - 1;
    double sum = 0.0;
    double low = 1e300;
    double high = 0.0;
    for (size_t i = 1; i < times_.size(); ++i) {
      const double period = times_[i] - times_[i - 1];
      sum += period;
      low = std::min(low, period);
      high = std::max(high, period);
    }
    const double mean = sum / static_cast<double>(periods);
    double squares = 0.0;
    for (size_t i = 1; i < times_.size(); ++i) {
      const double deviation = times_[i] - times_[i - 1] - mean;
      squares += deviation * deviation;
    }
    const double deviation = std::sqrt(squares / static_cast<double>(periods));
    char text[200];
    std::snprintf(text, sizeof(text),
      "average rate: %.3f\n\tmin: %.3fs max: %.3fs std dev: %.5fs window: %zu\n",
      mean > 0.0 ? 1.0 / mean : 0.0, low, high, deviation, times_.size());
    return text;
  }

private:
  size_t window_;
  std::deque<double> times_;
  uint64_t received_ = 0;
};

int hz(const HzOptions & options)
{
  const std::string name = absolute_topic(options.topic);
  std::string dds_type;
  if (!options.type.empty()) {
    dds_type = pelorin_types::dds_type_name(pelorin_types::parse_type_name(options.type, "msg"));
  }
  LiveSession session(options.transport, "pelorin topic hz");
  const std::vector<Endpoint> publishers = session.wait_for_publishers(name);
  if (stop_requested()) {
    return 0;
  }
  if (dds_type.empty()) {
    dds_type = pelorin_types::dds_type_name(pelorin_types::parse_type_name(
        type_of_publishers(name, publishers), "msg"));
  }
  dds::DataReader * reader = subscribe(session.participant(), name, new OpaqueType(dds_type),
      reader_qos_for(publishers));
  ReaderWait wait(reader);
  RateWindow window(options.window);
  char unused = 0;
  const auto start = Clock::now();
  auto next_report = start + std::chrono::seconds(1);
  uint64_t reports = 0;
  uint64_t reported_at = 0;
  while (!stop_requested()) {
    dds::SampleInfo info;
    while (reader->take_next_sample(&unused, &info) == ReturnCode_t::RETCODE_OK) {
      if (info.valid_data) {
        window.add(std::chrono::duration<double>(Clock::now() - start).count());
      }
    }
    if (Clock::now() >= next_report) {
      next_report += std::chrono::seconds(1);
      const std::string text = window.report();
      if (window.received() == reported_at || text.empty()) {
        std::printf("no new messages\n");
      } else {
        std::fputs(text.c_str(), stdout);
        reported_at = window.received();
        if (++reports == options.reports) {
          std::fflush(stdout);
          return 0;
        }
      }
      std::fflush(stdout);
    }
    wait.wait();
  }
  return 0;
}

// ---- the verbs

void add_spin_time(CLI::App & verb, double & seconds)
{
  verb.add_option("--spin-time", seconds, "how long to listen for the domain's announcements")
  ->capture_default_str()->check(CLI::PositiveNumber);
}

}  // namespace

void add_topic_verbs(CLI::App & app)
{
  CLI::App * topic = app.add_subcommand("topic", "live topics: list, info, echo, pub, hz");
  topic->require_subcommand(1);
  {
    auto options = std::make_shared<ListOptions>();
    CLI::App * verb = topic->add_subcommand("list", "the topics on the domain");
    verb->add_flag("-t,--show-types", options->show_types, "each topic's types too");
    verb->add_flag("-a,--include-hidden-topics", options->include_hidden,
      "topics with a part beginning with '_' too");
    add_spin_time(*verb, options->spin_seconds);
    add_transport_option(*verb, options->transport);
    on_run(*verb, [options]() {return list_topics(*options);});
  }
  {
    auto options = std::make_shared<InfoOptions>();
    CLI::App * verb = topic->add_subcommand("info", "a topic's type, publishers, subscriptions");
    verb->add_option("topic", options->topic, "the topic, e.g. /multi_paths")->required();
    verb->add_flag("-v,--verbose", options->verbose, "each endpoint with its QoS");
    add_spin_time(*verb, options->spin_seconds);
    add_transport_option(*verb, options->transport);
    on_run(*verb, [options]() {return topic_info(*options);});
  }
  {
    auto options = std::make_shared<EchoOptions>();
    CLI::App * verb = topic->add_subcommand("echo", "print the messages of a topic as YAML");
    verb->add_option("topic", options->topic, "the topic, e.g. /multi_paths")->required();
    verb->add_option("type", options->type,
      "its type, e.g. pelorin/msg/MultiPaths (default: the publishers')");
    verb->add_flag("--once", options->once, "print one message and exit");
    verb->add_option("--count", options->count, "exit after this many messages (0: never)");
    verb->add_flag("--flow-style", options->flow, "each message on one line");
    verb->add_option("--field", options->field, "print only this member, e.g. header.stamp");
    add_transport_option(*verb, options->transport);
    on_run(*verb, [options]() {return echo(*options);});
  }
  {
    auto options = std::make_shared<PubOptions>();
    CLI::App * verb = topic->add_subcommand("pub",
        "publish a message given as YAML, once a subscriber is there");
    verb->add_option("topic", options->topic, "the topic, e.g. /marks")->required();
    verb->add_option("type", options->type, "its type, e.g. pelorin/msg/MovementConstraint")
    ->required();
    verb->add_option("values", options->values,
      "the fields to set, as YAML, e.g. '{precise_goal_reaching: true}'")
    ->capture_default_str();
    verb->add_option("-t,--times", options->times, "publish this many times (0: until stopped)")
    ->capture_default_str();
    verb->add_flag("-1,--once", options->once, "publish once");
    verb->add_option("-r,--rate", options->rate, "messages per second")
    ->capture_default_str()->check(CLI::PositiveNumber);
    add_transport_option(*verb, options->transport);
    on_run(*verb, [options]() {return pub(*options);});
  }
  {
    auto options = std::make_shared<HzOptions>();
    CLI::App * verb = topic->add_subcommand("hz", "the rate at which a topic's messages come");
    verb->add_option("topic", options->topic, "the topic, e.g. /multi_paths")->required();
    verb->add_option("type", options->type, "its type (default: the publishers')");
    verb->add_option("-w,--window", options->window, "measure over the last N messages")
    ->capture_default_str()->check(CLI::Range(size_t{2}, size_t{1} << 30));
    verb->add_option("--reports", options->reports,
      "exit after this many reports of the rate (0: never)")->capture_default_str();
    add_transport_option(*verb, options->transport);
    on_run(*verb, [options]() {return hz(*options);});
  }
}

}  // namespace pelorin_cli
