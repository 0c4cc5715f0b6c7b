// pelorin_talker: publishes N MultiPaths messages on rt/multi_paths and ends once the
// listeners have acknowledged them all, waiting for a slow listener up to an overall deadline.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <thread>

#include "command_line.hpp"
#include "fastdds/dds/publisher/DataWriter.hpp"
#include "fastdds/dds/publisher/Publisher.hpp"
#include "fastdds/dds/topic/Topic.hpp"
#include "pelorin_dds/localhost_participant.hpp"
#include "program.hpp"
#include "multi_paths_sample.hpp"
#include "pelorin/msg/multi_paths.hpp"
#include "pelorin_dds/ros_names.hpp"
#include "pelorin_dds/stop_signal.hpp"
#include "rosidl_typesupport_cpp/message_type_support.hpp"
#include "pelorin_dds/type_support_adapter.hpp"

namespace
{

namespace fastdds = eprosima::fastdds::dds;
using namespace pelorin_middleware;

constexpr const char * usage =
  "usage: pelorin_talker --count N [--seed S] [--rate HZ] [--timeout SECONDS]\n"
  "                      [--transport shm|udp|both]\n"
  "Publishes N MultiPaths messages on the ROS 2 topic /multi_paths of domain ROS_DOMAIN_ID\n"
  "once a listener is matched, and exits 0 when the listeners have acknowledged them all.\n"
  "The publisher is reliable: at most 64 messages are on their way unacknowledged, and when\n"
  "a listener is slower than the talker, the talker waits for it to catch up; no message is\n"
  "dropped. It gives up, exiting 1 with the reason, only when the whole run (waiting for a\n"
  "listener, publishing, the last acknowledgement) takes longer than the timeout (default\n"
  "60 s, kept to within about a second), when the listener goes away before the end, or on\n"
  "SIGINT/SIGTERM. --rate paces the messages (default 0: as fast as the listeners take them).\n"
  "--help prints this text.\n";

using Clock = std::chrono::steady_clock;

int fail(const std::string & reason)
{
  return pelorin_middleware::fail("pelorin_talker", reason);
}

bool listener_matched(fastdds::DataWriter * writer)
{
  fastdds::PublicationMatchedStatus status;
  writer->get_publication_matched_status(status);
  return status.current_count > 0;
}

bool wait_for_listener(fastdds::DataWriter * writer, Clock::time_point deadline)
{
  while (Clock::now() < deadline && !stop_requested()) {
    if (listener_matched(writer)) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

std::string code_name(const ReturnCode_t & code)
{
  switch (code()) {
    case ReturnCode_t::RETCODE_ERROR: return "error";
    case ReturnCode_t::RETCODE_BAD_PARAMETER: return "bad parameter";
    case ReturnCode_t::RETCODE_PRECONDITION_NOT_MET: return "precondition not met";
    case ReturnCode_t::RETCODE_NOT_ENABLED: return "not enabled";
    case ReturnCode_t::RETCODE_ALREADY_DELETED: return "already deleted";
    default: return "return code " + std::to_string(code());
  }
}

// Why publishing stopped short, or "" when the message was written. Fast DDS refuses a write
// with TIMEOUT or OUT_OF_RESOURCES while its history holds 64 unacknowledged messages, and
// (Fast DDS 2.9) sometimes also a few milliseconds into the wait, as the acknowledgement that
// frees the history comes in: both mean "not yet", so the same message is written again until
// the deadline. A refused write adds nothing to the history, so nothing is sent twice.
std::string write_when_accepted(fastdds::DataWriter * writer, pelorin::msg::MultiPaths & message,
  uint64_t sequence, uint64_t count, Clock::time_point deadline, uint64_t timeout_seconds)
{
  const std::string progress = std::to_string(sequence) + " of " + std::to_string(count) +
    " messages";
  for (;;) {
    if (stop_requested()) {
      return "stopped by a signal after " + progress;
    }
    const ReturnCode_t code = writer->write(&message, fastdds::HANDLE_NIL);
    if (code == ReturnCode_t::RETCODE_OK) {
      return "";
    }
    if (code != ReturnCode_t::RETCODE_TIMEOUT && code != ReturnCode_t::RETCODE_OUT_OF_RESOURCES) {
      return "message " + std::to_string(sequence) + " could not be written (" + code_name(code) +
             ")";
    }
    if (!listener_matched(writer)) {
      return "the listener went away after " + progress;
    }
    if (Clock::now() >= deadline) {
      return "timeout after " + std::to_string(timeout_seconds) + " s with " + progress +
             " written: the listener did not acknowledge the earlier ones in time";
    }
    // A short pause, so that a write refused at once is not retried in a busy loop.
    writer->wait_for_acknowledgments({0, 10 * 1000 * 1000});
  }
}

// Waits in short steps, so that a stop signal is heeded. A listener that has received every
// message may leave before its last acknowledgement comes in; Fast DDS then counts the
// messages as acknowledged, as it does for every reader that is gone.
std::string wait_for_acknowledgments(fastdds::DataWriter * writer, uint64_t count,
  Clock::time_point deadline, uint64_t timeout_seconds)
{
  for (;;) {
    if (writer->wait_for_acknowledgments({0, 100 * 1000 * 1000}) == ReturnCode_t::RETCODE_OK) {
      return "";
    }
    if (stop_requested()) {
      return "stopped by a signal before every message was acknowledged";
    }
    if (Clock::now() >= deadline) {
      return "timeout after " + std::to_string(timeout_seconds) + " s with all " +
             std::to_string(count) + " messages written but not all acknowledged";
    }
  }
}

struct Options
{
  uint64_t count;
  uint64_t seed;
  uint64_t timeout_seconds;
  double rate;  // messages per second; 0: no pause
};

// Sleeps until `until` in short steps, so that a stop signal is heeded.
void sleep_until(Clock::time_point until)
{
  while (!stop_requested() && Clock::now() < until) {
    std::this_thread::sleep_for(std::min<Clock::duration>(until - Clock::now(),
      std::chrono::milliseconds(50)));
  }
}

int publish(fastdds::DomainParticipant * participant, const Options & options)
{
  const auto deadline = Clock::now() + std::chrono::seconds(options.timeout_seconds);
  auto * adapter = new TypeSupportAdapter(
    rosidl_typesupport_cpp::get_message_type_support_handle<pelorin::msg::MultiPaths>());
  fastdds::TypeSupport type(adapter);
  if (type.register_type(participant) != ReturnCode_t::RETCODE_OK) {
    return fail("cannot register the type " + type.get_type_name());
  }
  fastdds::Topic * topic = participant->create_topic(dds_topic_name("/multi_paths"),
      type.get_type_name(), fastdds::TOPIC_QOS_DEFAULT);
  fastdds::Publisher * publisher = topic == nullptr ? nullptr :
    participant->create_publisher(fastdds::PUBLISHER_QOS_DEFAULT);
  fastdds::DataWriter * writer = publisher == nullptr ? nullptr :
    publisher->create_datawriter(topic, reliable_writer_qos());
  if (writer == nullptr) {
    return fail("cannot create the data writer");
  }
  if (!wait_for_listener(writer, deadline)) {
    return fail(stop_requested() ? "stopped by a signal before a listener matched" :
                "no listener matched within " + std::to_string(options.timeout_seconds) + " s");
  }
  uint64_t octets = 0;
  const auto period = std::chrono::duration_cast<Clock::duration>(
    std::chrono::duration<double>(options.rate > 0.0 ? 1.0 / options.rate : 0.0));
  const auto start = Clock::now();
  for (uint64_t sequence = 0; sequence < options.count; ++sequence) {
    if (options.rate > 0.0) {
      // Each message at its time from the start, so that a late one does not delay the rest.
      sleep_until(std::min(deadline, start + period * static_cast<int64_t>(sequence)));
    }
    pelorin::msg::MultiPaths message =
      make_multi_paths(options.seed, static_cast<uint32_t>(sequence));
    const std::string problem = write_when_accepted(writer, message, sequence, options.count,
        deadline, options.timeout_seconds);
    if (!problem.empty()) {
      return fail(problem);
    }
    octets += adapter->serialized_size(&message);
  }
  const std::string problem = wait_for_acknowledgments(writer, options.count, deadline,
      options.timeout_seconds);
  if (!problem.empty()) {
    return fail(problem);
  }
  std::printf("pelorin_talker: %llu messages (%llu octets) published and acknowledged\n",
    static_cast<unsigned long long>(options.count), static_cast<unsigned long long>(octets));
  return 0;
}

}  // namespace

int main(int argc, char ** argv)
{
  Options options{};
  options.seed = 1;
  options.timeout_seconds = 60;
  options.rate = 0.0;
  Transport transport = Transport::shm;
  CLI::App app(usage, "pelorin_talker");
  add_number_option(app, "count", options.count, UINT32_MAX, "messages to publish")->required();
  add_number_option(app, "seed", options.seed, UINT64_MAX, "the seed of their contents");
  add_number_option(app, "timeout", options.timeout_seconds, 86400, "seconds for the whole run");
  app.add_option("--rate", options.rate, "messages per second (0: as fast as they are taken)")
  ->check(CLI::Range(0.0, 1e6));
  add_transport_option(app, transport);
  const int status = parse_command_line(app, argc, argv);
  if (status >= 0) {
    return status;
  }
  return run_on_participant("pelorin_talker", transport,
      [&](fastdds::DomainParticipant * participant) {return publish(participant, options);});
}
