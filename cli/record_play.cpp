// record and play over Fast DDS, with ROS 2's names: samples travel as the octets a bag stores
// (encapsulation header and CDR), so neither command needs the types' code to move them.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "bag_verbs.hpp"
#include "fastdds/dds/domain/DomainParticipant.hpp"
#include "fastdds/dds/domain/DomainParticipantFactory.hpp"
#include "fastdds/dds/domain/DomainParticipantListener.hpp"
#include "fastdds/dds/publisher/DataWriter.hpp"
#include "fastdds/dds/publisher/Publisher.hpp"
#include "fastdds/dds/subscriber/DataReader.hpp"
#include "fastdds/dds/subscriber/DataReaderListener.hpp"
#include "fastdds/dds/subscriber/SampleInfo.hpp"
#include "fastdds/dds/subscriber/Subscriber.hpp"
#include "fastdds/dds/topic/Topic.hpp"
#include "fastdds/dds/topic/TopicDataType.hpp"
#include "pelorin_dds/localhost_participant.hpp"
#include "pelorin_bag/bag.hpp"
#include "pelorin_bag/message_type.hpp"
#include "pelorin_dds/ros_names.hpp"
#include "pelorin_dds/stop_signal.hpp"
#include "pelorin_types/type_names.hpp"
#include "verbs.hpp"
#include "yaml-cpp/yaml.h"

namespace pelorin_cli
{
namespace
{

namespace dds = eprosima::fastdds::dds;
using eprosima::fastrtps::rtps::SerializedPayload_t;
using namespace pelorin_middleware;

// A single deadline, computed once for all topics, so every topic together gets 30 s to find a
// subscriber.
constexpr auto match_timeout = std::chrono::seconds(30);
// Per writer: each topic gets its own 30 s for its subscribers to acknowledge what was played.
constexpr auto acknowledgement_timeout = std::chrono::seconds(30);

// One sample as it travels: the encapsulation header and the CDR octets.
struct RawSample
{
  std::vector<uint8_t> octets;
};

// A Fast DDS data type that moves RawSamples under a ROS 2 type's DDS name.
class RawType : public dds::TopicDataType
{
public:
  // The name comes from dds_type_of, the DDS name of the ROS type, so it matches the type name
  // that ROS 2 peers announce for the topic.
  explicit RawType(const std::string & dds_name)
  {
    setName(dds_name.c_str());
    // Keyless: all samples of a topic belong to one instance, and getKey returns false.
    m_isGetKeyDefined = false;
    m_typeSize = 4096;  // a first guess: payloads grow with the samples
  }
  bool serialize(void * data, SerializedPayload_t * payload) override
  {
    const auto & octets = static_cast<RawSample *>(data)->octets;
    // Fewer than 4 octets cannot hold the encapsulation header. A payload smaller than the sample
    // fails the serialization instead of cutting the sample short.
    if (octets.size() < 4 || payload->max_size < octets.size()) {
      return false;
    }
    std::memcpy(payload->data, octets.data(), octets.size());
    payload->length = static_cast<uint32_t>(octets.size());
    // The second header octet gives the byte order: a header starting 00 01 is little-endian CDR,
    // and any other value is taken as big-endian.
    payload->encapsulation = octets[1] == 1 ? CDR_LE : CDR_BE;
    return true;
  }
  bool deserialize(SerializedPayload_t * payload, void * data) override
  {
    auto & octets = static_cast<RawSample *>(data)->octets;
    // Copies the whole payload, header included, so the recorded octets are the bytes a bag
    // stores; they are not checked.
    octets.assign(payload->data, payload->data + payload->length);
    return true;
  }
  std::function<uint32_t()> getSerializedSizeProvider(void * data) override
  {
    // The size is read from the sample when the provider is called: its full octet count, header
    // included.
    return [data]() {return static_cast<uint32_t>(static_cast<RawSample *>(data)->octets.size());};
  }
  void * createData() override {return new RawSample;}
  void deleteData(void * data) override {delete static_cast<RawSample *>(data);}
  bool getKey(void *, eprosima::fastrtps::rtps::InstanceHandle_t *, bool) override {return false;}
};

// "pelorin::msg::dds_::MultiPaths_" -> "pelorin/msg/MultiPaths"; "" for other names.
std::string ros_type_name(const std::string & dds_name)
{
  try {
    // An unparsable name returns "", which record reports as not a ROS 2 message type, and that
    // topic is never subscribed.
    return pelorin_types::slash_name(pelorin_types::parse_dds_type_name(dds_name));
  } catch (const pelorin_types::TypeError &) {
    return "";
  }
}

// "pelorin/msg/MultiPaths" -> "pelorin::msg::dds_::MultiPaths_"
std::string dds_type_of(const std::string & ros_type)
{
  // No catch here, unlike ros_type_name: a parse error goes to the caller.
  return pelorin_types::dds_type_name(pelorin_types::parse_type_name(ros_type));
}

std::string ros_topic(const std::string & name)
{
  // An empty name stays empty, unlike absolute_topic in live.cpp, which turns "" into "/".
  return name.empty() || name[0] == '/' ? name : "/" + name;
}

// The offered QoS profile as rosbag2 writes it into a bag (history, reliability and durability
// by their rmw enum values; durations of "infinite").
std::string qos_profile_yaml(bool reliable, bool transient_local)
{
  // An infinite duration is written as sec 2147483647 and nsec 4294967295, the largest signed and
  // unsigned 32-bit values.
  const auto infinite = [](YAML::Emitter & out, const char * name) {
      out << YAML::Key << name << YAML::Value << YAML::BeginMap << YAML::Key << "sec" <<
        YAML::Value << 2147483647 << YAML::Key << "nsec" << YAML::Value << 4294967295u <<
        YAML::EndMap;
    };
  YAML::Emitter out;
  out << YAML::BeginSeq << YAML::BeginMap;
  out << YAML::Key << "history" << YAML::Value << 3;
  out << YAML::Key << "depth" << YAML::Value << 0;
  // A reliable writer writes 1 and a best-effort writer writes 2; durability likewise gives 1 for
  // transient local and 2 otherwise.
  out << YAML::Key << "reliability" << YAML::Value << (reliable ? 1 : 2);
  out << YAML::Key << "durability" << YAML::Value << (transient_local ? 1 : 2);
  infinite(out, "deadline");
  infinite(out, "lifespan");
  out << YAML::Key << "liveliness" << YAML::Value << 1;
  infinite(out, "liveliness_lease_duration");
  out << YAML::Key << "avoid_ros_namespace_conventions" << YAML::Value << false;
  out << YAML::EndMap << YAML::EndSeq;
  // The result is a YAML list holding one map, for example reliability 1 and durability 2 for a
  // reliable, volatile writer.
  return out.c_str();
}

struct DiscoveredTopic
{
  // The name with its "rt/" prefix removed, for example "/chatter".
  std::string ros_topic;
  std::string type;
  bool reliable = true;
  bool transient_local = false;
};

// Learns the topics' types from the writers it discovers, as recorders do.
class Discovery : public dds::DomainParticipantListener
{
public:
  explicit Discovery(std::set<std::string> wanted)
  : wanted_(std::move(wanted)) {}

  void on_publisher_discovery(dds::DomainParticipant *,
    eprosima::fastrtps::rtps::WriterDiscoveryInfo && info) override
  {
    // Only newly discovered writers count, so a topic's type and QoS come from writers as first
    // seen, never from later changes.
    if (info.status != eprosima::fastrtps::rtps::WriterDiscoveryInfo::DISCOVERED_WRITER) {
      return;
    }
    const std::string topic = info.info.topicName().to_string();
    // "rt/chatter" becomes "/chatter", which must be in wanted. Other prefixes, such as those of
    // services, are ignored, and so is every topic when wanted is empty.
    if (topic.rfind("rt/", 0) != 0 || !wanted_.count(topic.substr(2))) {
      return;
    }
    DiscoveredTopic found;
    found.ros_topic = topic.substr(2);
    found.type = ros_type_name(info.info.typeName().to_string());
    found.reliable = info.info.m_qos.m_reliability.kind == dds::RELIABLE_RELIABILITY_QOS;
    found.transient_local =
      info.info.m_qos.m_durability.kind == dds::TRANSIENT_LOCAL_DURABILITY_QOS;
    // The listener runs on a Fast DDS thread while the main loop calls take, hence the lock.
    std::lock_guard<std::mutex> lock(mutex_);
    // Every discovered writer adds an entry, so one topic can appear several times; the main loop
    // skips topics it has already subscribed.
    found_.push_back(found);
  }

  std::vector<DiscoveredTopic> take()
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Hands over the entries gathered since the last call, under the same lock the listener uses.
    return std::move(found_);
  }

private:
  std::set<std::string> wanted_;
  std::mutex mutex_;
  std::vector<DiscoveredTopic> found_;
};

// Stores every sample a reader takes, with its receive time.
class Recorder : public dds::DataReaderListener
{
public:
  Recorder(pelorin_bag::Writer & writer, std::mutex & mutex, std::string topic)
  : writer_(writer), mutex_(mutex), topic_(std::move(topic)) {}

  void on_data_available(dds::DataReader * reader) override
  {
    dds::SampleInfo info;
    // Takes every sample available, so one callback can store several messages. sample_ is reused,
    // and each deserialize replaces its octets.
    while (reader->take_next_sample(&sample_, &info) == ReturnCode_t::RETCODE_OK) {
      if (!info.valid_data) {
        continue;
      }
      // The receive time is read per sample, before the lock is taken, and becomes the message's
      // timestamp in the bag.
      const int64_t now = pelorin_bag::now_nanoseconds();
      std::lock_guard<std::mutex> lock(mutex_);
      // After the first failure, samples are still taken, which keeps the reader empty, but they
      // are no longer written.
      if (failed_.empty()) {
        try {
          writer_.write(topic_, now, sample_.octets.data(), sample_.octets.size());
        } catch (const std::exception & error) {
          failed_ = error.what();  // a full disk: the main loop stops the recording
        }
      }
    }
  }
  // Read under the writer's mutex.
  const std::string & failure() const {return failed_;}

private:
  pelorin_bag::Writer & writer_;
  std::mutex & mutex_;
  std::string topic_;
  RawSample sample_;
  std::string failed_;
};

std::string megabytes(uint64_t octets)
{
  char text[32];
  // For example, 1572864 octets gives "1.5 MiB".
  std::snprintf(text, sizeof(text), "%.1f MiB", static_cast<double>(octets) / (1024.0 * 1024.0));
  return text;
}

Transport transport_of(const std::string & text)
{
  Transport transport = Transport::shm;
  if (!parse_transport(text, transport)) {
    // A runtime error with status 1, unlike the usage error that live.cpp raises for a bad
    // transport.
    throw std::runtime_error("--transport " + text + " is not supported by this build");
  }
  return transport;
}

// A participant created disabled, so that its listener is in place before discovery starts.
dds::DomainParticipant * create_participant(Transport transport, const char * name)
{
  auto * factory = dds::DomainParticipantFactory::get_instance();
  dds::DomainParticipantFactoryQos factory_qos;
  factory->get_qos(factory_qos);
  // Changes the factory's setting: participants created after this stay disabled until enable() is
  // called.
  factory_qos.entity_factory().autoenable_created_entities = false;
  factory->set_qos(factory_qos);
  dds::DomainParticipant * participant =
    create_localhost_participant(domain_id_from_environment(), transport, name);
  if (participant == nullptr) {
    throw pelorin_bag::BagError("Fast DDS cannot create a participant");
  }
  return participant;
}

// Deletes the participant when the command ends, however it ends.
struct ParticipantGuard
{
  dds::DomainParticipant * participant;
  ~ParticipantGuard() {delete_participant(participant);}
};

}  // namespace

int record(const RecordOptions & options)
{
  const std::string & output = options.output;
  const double duration = options.duration;
  const uint64_t count = options.count;
  const Transport transport = transport_of(options.transport);
  std::set<std::string> wanted;
  for (const std::string & topic : options.topics) {
    // "chatter" and "/chatter" both become "/chatter", so duplicates collapse in the set.
    wanted.insert(ros_topic(topic));
  }
  stop_on_signals();
  // The bag writer, its mutex and the recorders are declared outside the participant's scope, so
  // they outlive every callback the participant can make.
  pelorin_bag::Writer writer(output);
  std::mutex mutex;
  Discovery discovery(wanted);
  std::vector<std::unique_ptr<Recorder>> recorders;
  std::string failure;
  {
    dds::DomainParticipant * participant = create_participant(transport, "pelorin bag record");
    // The guard's scope ends before writer.close(), so no reader callback can reach the writer
    // once it is closed.
    ParticipantGuard guard{participant};
    // Discovery only: with other statuses it would take data-on-readers from the readers.
    participant->set_listener(&discovery, dds::StatusMask::none());
    // Enabled only after set_listener, so no writer discovered earlier is missed.
    participant->enable();
    dds::Subscriber * subscriber = participant->create_subscriber(dds::SUBSCRIBER_QOS_DEFAULT);
    std::set<std::string> subscribed;
    // Progress is shown only on a terminal, since its lines rewrite themselves with carriage
    // returns.
    const bool progress = isatty(STDERR_FILENO);
    const auto start = std::chrono::steady_clock::now();
    auto last_flush = start;
    while (!stop_requested()) {
      for (const DiscoveredTopic & found : discovery.take()) {
        if (subscribed.count(found.ros_topic)) {
          continue;
        }
        if (found.type.empty()) {
          report("topic " + found.ros_topic + ": its DDS type is not a ROS 2 message type");
          // Marked as subscribed, so the problem is reported once per topic.
          subscribed.insert(found.ros_topic);
          continue;
        }
        {
          // The topic is created in the bag before its reader exists, so a Recorder never writes
          // to a topic the bag does not know. It is done under the mutex because callbacks of
          // other topics may be writing.
          std::lock_guard<std::mutex> lock(mutex);
          writer.create_topic(found.ros_topic, found.type,
            qos_profile_yaml(found.reliable, found.transient_local));
        }
        dds::TypeSupport type(new RawType(dds_type_of(found.type)));
        type.register_type(participant);
        dds::Topic * topic = participant->create_topic(dds_topic_name(found.ros_topic),
            type.get_type_name(), dds::TOPIC_QOS_DEFAULT);
        // Best effort when the writer first seen is best effort, because a reliable reader does
        // not match a best-effort writer.
        dds::DataReaderQos qos = reliable_reader_qos();
        if (!found.reliable) {
          qos.reliability().kind = dds::BEST_EFFORT_RELIABILITY_QOS;
        }
        // The Recorder is stored before create_datareader and held by unique_ptr, so its address
        // stays valid as the vector grows.
        recorders.push_back(std::make_unique<Recorder>(writer, mutex, found.ros_topic));
        if (topic == nullptr ||
          subscriber->create_datareader(topic, qos, recorders.back().get()) == nullptr)
        {
          // The throw leaves through the guard, which deletes the participant, and returns from
          // record without calling writer.close().
          throw std::runtime_error("cannot subscribe to " + found.ros_topic);
        }
        subscribed.insert(found.ros_topic);
        if (progress) {
          std::fprintf(stderr, "\rrecording %s (%s)\n", found.ros_topic.c_str(),
            found.type.c_str());
        }
      }
      const auto now = std::chrono::steady_clock::now();
      const double elapsed = std::chrono::duration<double>(now - start).count();
      uint64_t messages = 0;
      {
        std::lock_guard<std::mutex> lock(mutex);
        // Read under the mutex, because callbacks update the count and any failure.
        messages = writer.message_count();
        for (const auto & recorder : recorders) {
          // Only the first failure is kept.
          if (failure.empty() && !recorder->failure().empty()) {
            failure = recorder->failure();
          }
        }
        // Flushes at most every 500 ms.
        if (now - last_flush > std::chrono::milliseconds(500)) {
          writer.flush();  // so that a killed recording keeps what it received
          last_flush = now;
        }
        if (progress) {
          // For example, 300 messages after 2.0 s show as 150.0 messages/s; while elapsed is still
          // 0 the rate shows as 0.0.
          std::fprintf(stderr, "\r%" PRIu64 " messages, %s, %.1f messages/s   ", messages,
            megabytes(writer.octet_count()).c_str(), elapsed > 0 ? messages / elapsed : 0.0);
        }
      }
      // The count is checked only here, so more than `count` messages may be stored, since readers
      // keep writing between checks. With a duration of 5, the first pass with at least 5 s
      // elapsed ends the loop.
      if (!failure.empty() || (duration > 0 && elapsed >= duration) ||
        (count > 0 && messages >= count))
      {
        break;
      }
      // The 20 ms pause bounds how late a new topic, a stop or a limit is noticed.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (progress) {
      std::fputc('\n', stderr);
    }
  }  // the participant is gone: no sample arrives any more
  // Closed only after the participant is deleted, so no sample can arrive during or after close.
  writer.close();
  std::printf("%s: %" PRIu64 " messages, %" PRIu64 " octets recorded\n", output.c_str(),
    writer.message_count(), writer.octet_count());
  if (!failure.empty()) {
    // The summary is printed first, then status 1 from report.
    return report("recording stopped: " + failure + " (what was stored before stays readable)");
  }
  return 0;
}

int play(const PlayOptions & options)
{
  const double rate = options.rate;
  const Transport transport = transport_of(options.transport);
  // The bag is opened before signal handling and the participant, so a bag that cannot be read
  // fails before anything appears on the network.
  const pelorin_bag::Reader reader(options.bag);
  pelorin_bag::MessageFilter filter;
  // The same filter decides which topics get writers and which messages the cursor yields.
  filter.topics = options.topics;
  stop_on_signals();
  dds::DomainParticipant * participant = create_participant(transport, "pelorin bag play");
  ParticipantGuard guard{participant};
  participant->enable();
  dds::Publisher * publisher = participant->create_publisher(dds::PUBLISHER_QOS_DEFAULT);
  std::map<std::string, dds::DataWriter *> writers;
  for (const pelorin_bag::TopicInfo & topic : reader.topics()) {
    if (!filter.topics.empty() &&
      std::find(filter.topics.begin(), filter.topics.end(), topic.name) == filter.topics.end())
    {
      continue;
    }
    dds::TypeSupport type(new RawType(dds_type_of(topic.type)));
    type.register_type(participant);
    dds::Topic * dds_topic = participant->create_topic(dds_topic_name(topic.name),
        type.get_type_name(), dds::TOPIC_QOS_DEFAULT);
    dds::DataWriter * writer = dds_topic == nullptr ? nullptr :
      publisher->create_datawriter(dds_topic, reliable_writer_qos());
    if (writer == nullptr) {
      throw std::runtime_error("cannot publish on " + topic.name);
    }
    writers[topic.name] = writer;
  }
  // Every topic waits for a subscriber: what is published before one matches is lost.
  const auto deadline = std::chrono::steady_clock::now() + match_timeout;
  for (auto & [name, writer] : writers) {
    dds::PublicationMatchedStatus status;
    // If the status cannot be read, the loop ends as though the writer had matched.
    while (writer->get_publication_matched_status(status) == ReturnCode_t::RETCODE_OK &&
      status.current_count == 0)
    {
      if (stop_requested() || std::chrono::steady_clock::now() > deadline) {
        // After a stop the message leaves out " within 30 s".
        return report("no subscriber matched " + name + (stop_requested() ? "" : " within 30 s"));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  uint64_t published = 0;
  RawSample sample;
  do {
    // A new cursor on each pass, so every loop plays the bag from its start.
    pelorin_bag::Reader::Cursor cursor = reader.messages(filter);
    pelorin_bag::MessageView message;
    const auto start = std::chrono::steady_clock::now();
    // Timing is relative to the first message of the pass and to the pass's own start.
    int64_t first = 0;
    bool started = false;
    while (!stop_requested() && cursor.next(message)) {
      if (!started) {
        first = message.timestamp;
        started = true;
      }
      // For example, a message 12 s after the first, at rate 2, is due 6 s after start. Each due
      // time is counted from start, so slow writes do not add up, and a late message goes out at
      // once.
      const auto due = start + std::chrono::nanoseconds(
        static_cast<int64_t>(static_cast<double>(message.timestamp - first) / rate));
      while (!stop_requested() && std::chrono::steady_clock::now() < due) {
        // Sleeps at most 50 ms at a time, so a stop is noticed during long gaps.
        std::this_thread::sleep_until(std::min(due,
          std::chrono::steady_clock::now() + std::chrono::milliseconds(50)));
      }
      sample.octets.assign(message.data, message.data + message.size);
      // writers.at throws if the message's topic has no writer.
      if (!writers.at(message.topic->name)->write(&sample)) {
        return report("a message of " + message.topic->name + " (timestamp " +
                 std::to_string(message.timestamp) + ") could not be published");
      }
      ++published;
    }
  } while (options.loop && !stop_requested());
  for (auto & [name, writer] : writers) {
    const auto until = std::chrono::steady_clock::now() + acknowledgement_timeout;
    // Waits 100 ms (seconds and nanoseconds) at a time, repeating until every sample is
    // acknowledged, a stop is requested or the writer's 30 s pass.
    while (writer->wait_for_acknowledgments({0, 100 * 1000 * 1000}) != ReturnCode_t::RETCODE_OK) {
      if (stop_requested() || std::chrono::steady_clock::now() > until) {
        return report("the subscribers of " + name + " did not acknowledge every message");
      }
    }
  }
  std::printf("%s: %" PRIu64 " messages played\n", options.bag.c_str(), published);
  // A stop without --loop returns 1. With --loop only a stop ends playback, and that run returns
  // 0.
  return stop_requested() && !options.loop ? 1 : 0;
}

}  // namespace pelorin_cli
