// pelorin_talker: publishes N MultiPaths messages on rt/multi_paths and ends once the
// listeners have acknowledged them all.
#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <thread>

#include "command_line.hpp"
#include "fastdds/dds/publisher/DataWriter.hpp"
#include "fastdds/dds/publisher/Publisher.hpp"
#include "fastdds/dds/topic/Topic.hpp"
#include "localhost_participant.hpp"
#include "program.hpp"
#include "multi_paths_sample.hpp"
#include "pelorin/msg/multi_paths.hpp"
#include "ros_names.hpp"
#include "stop_signal.hpp"
#include "rosidl_typesupport_cpp/message_type_support.hpp"
#include "type_support_adapter.hpp"

namespace
{

namespace fastdds = eprosima::fastdds::dds;
using namespace pelorin_middleware;

constexpr const char * usage =
  "usage: pelorin_talker --count N [--seed S] [--transport shm|udp]\n"
  "Publishes N MultiPaths messages on the ROS 2 topic /multi_paths of domain ROS_DOMAIN_ID\n"
  "once a listener is matched (waits up to 30 s for one, and up to 30 s for the last\n"
  "acknowledgement).\n";
constexpr auto match_timeout = std::chrono::seconds(30);
constexpr auto acknowledgement_timeout = std::chrono::seconds(30);

int fail(const std::string & reason)
{
  return pelorin_middleware::fail("pelorin_talker", reason);
}

bool wait_for_listener(fastdds::DataWriter * writer)
{
  const auto deadline = std::chrono::steady_clock::now() + match_timeout;
  fastdds::PublicationMatchedStatus status;
  // Polls every 20 ms, so a match or a signal is seen within about 20 ms, for at most 30 s.
  while (std::chrono::steady_clock::now() < deadline && !stop_requested()) {
    writer->get_publication_matched_status(status);
    if (status.current_count > 0) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// Waits in short steps, so that a stop signal is heeded.
bool wait_for_acknowledgments(fastdds::DataWriter * writer)
{
  const auto deadline = std::chrono::steady_clock::now() + acknowledgement_timeout;
  while (std::chrono::steady_clock::now() < deadline && !stop_requested()) {
    // Each call blocks for at most 100 ms (0 s plus 100,000,000 ns); the 30 s deadline bounds the
    // repeated calls.
    if (writer->wait_for_acknowledgments({0, 100 * 1000 * 1000}) == ReturnCode_t::RETCODE_OK) {
      return true;
    }
  }
  return false;
}

int publish(fastdds::DomainParticipant * participant, uint64_t count, uint64_t seed)
{
  // The TypeSupport below owns the adapter; this raw pointer is kept only to total the octets
  // sent.
  auto * adapter = new TypeSupportAdapter(
    rosidl_typesupport_cpp::get_message_type_support_handle<pelorin::msg::MultiPaths>());
  fastdds::TypeSupport type(adapter);
  if (type.register_type(participant) != ReturnCode_t::RETCODE_OK) {
    return fail("cannot register the type " + type.get_type_name());
  }
  fastdds::Topic * topic = participant->create_topic(dds_topic_name("/multi_paths"),
      type.get_type_name(), fastdds::TOPIC_QOS_DEFAULT);
  // Each step runs only when the one before succeeded, so the single null check on writer covers
  // topic, publisher and writer.
  fastdds::Publisher * publisher = topic == nullptr ? nullptr :
    participant->create_publisher(fastdds::PUBLISHER_QOS_DEFAULT);
  fastdds::DataWriter * writer = publisher == nullptr ? nullptr :
    publisher->create_datawriter(topic, reliable_writer_qos());
  if (writer == nullptr) {
    return fail("cannot create the data writer");
  }
  if (!wait_for_listener(writer)) {
    // The reason tells a signal apart from a timeout, since both end the wait with false.
    return fail(stop_requested() ? "stopped by a signal before a listener matched" :
                "no listener matched within 30 s");
  }
  uint64_t octets = 0;
  for (uint64_t sequence = 0; sequence < count; ++sequence) {
    if (stop_requested()) {
      return fail("stopped by a signal after " + std::to_string(sequence) + " messages");
    }
    pelorin::msg::MultiPaths message =
      make_multi_paths(seed, static_cast<uint32_t>(sequence));
    if (!writer->write(&message)) {
      return fail("message " + std::to_string(sequence) + " could not be written");
    }
    // Totals header plus payload per message, recomputed from the message itself.
    octets += adapter->serialized_size(&message);
  }
  // All count messages are written before this wait, so a single acknowledgement wait covers every
  // one of them.
  if (!wait_for_acknowledgments(writer)) {
    return fail(stop_requested() ? "stopped by a signal before every message was acknowledged" :
                "the listeners did not acknowledge every message within 30 s");
  }
  // The casts match %llu, since uint64_t need not be unsigned long long.
  std::printf("pelorin_talker: %llu messages (%llu octets) published and acknowledged\n",
    static_cast<unsigned long long>(count), static_cast<unsigned long long>(octets));
  return 0;
}

}  // namespace

int main(int argc, char ** argv)
{
  CommandLine line = parse_command_line(argc, argv, {"count", "seed", "transport"}, {});
  const uint64_t count = line.number("count", 0, UINT32_MAX);
  const uint64_t seed = line.number("seed", 1, UINT64_MAX);
  const Transport transport = count_and_transport(line);
  // Errors from every option are checked once here, after all parsing, and exit with status 2 and
  // the usage text.
  if (!line.error.empty()) {
    std::fprintf(stderr, "pelorin_talker: %s\n%s", line.error.c_str(), usage);
    return 2;
  }
  return run_on_participant("pelorin_talker", transport,
      [&](fastdds::DomainParticipant * participant) {return publish(participant, count, seed);});
}
