// pelorin_listener: receives MultiPaths messages on rt/multi_paths, checks that they come in
// sequence and match their digests, prints each, and ends after N of them.
#include <chrono>
#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <thread>

#include "command_line.hpp"
#include "fastdds/dds/core/condition/WaitSet.hpp"
#include "fastdds/dds/subscriber/DataReader.hpp"
#include "fastdds/dds/subscriber/SampleInfo.hpp"
#include "fastdds/dds/subscriber/Subscriber.hpp"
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
using Clock = std::chrono::steady_clock;

constexpr const char * usage =
  "usage: pelorin_listener --count N [--timeout SECONDS] [--summary] [--delay MILLISECONDS]\n"
  "                        [--stall MILLISECONDS] [--transport shm|udp]\n"
  "Receives N MultiPaths messages on the ROS 2 topic /multi_paths of domain ROS_DOMAIN_ID,\n"
  "prints each as YAML (or one line with --summary) and exits 0 once all N have arrived in\n"
  "sequence, each matching its digest; exits 1 at the first that does not, or when the\n"
  "timeout (default 60 s) passes first. --delay and --stall make it a slow subscriber: it\n"
  "pauses that long after each message, and once after the first one (default 0); a talker\n"
  "then waits for it, and nothing is lost.\n"
  "--help prints this text.\n";

// Adds the program name and returns the shared helper's failure status, so callers can write
// `return fail(...)`.
int fail(const std::string & reason)
{
  return pelorin_middleware::fail("pelorin_listener", reason);
}

// Filled by main; count, timeout, delay and stall are each held within the range their option
// sets.
struct Options
{
  uint64_t count;
  uint64_t timeout_seconds;
  uint64_t delay_milliseconds;
  uint64_t stall_milliseconds;
  bool summary;
};

// Sleeps in short steps, so that a stop signal is heeded.
void pause(uint64_t milliseconds)
{
  // With 0 milliseconds the end has already passed, so no sleep happens.
  const auto end = Clock::now() + std::chrono::milliseconds(milliseconds);
  while (Clock::now() < end && !stop_requested()) {
    // Each step sleeps at most 50 ms: a pause of 120 ms sleeps 50, 50, then about 20, checking for
    // a stop request between steps.
    std::this_thread::sleep_for(std::min<Clock::duration>(end - Clock::now(),
      std::chrono::milliseconds(50)));
  }
}

// Takes what has arrived; 1 on a message that does not verify, 0 when `received` reached
// the count, -1 to go on waiting.
int take_available(fastdds::DataReader * reader, const Options & options, uint64_t & received)
{
  pelorin::msg::MultiPaths message;
  fastdds::SampleInfo info;
  // Drains every sample already queued before returning, so one wake-up handles a burst.
  while (reader->take_next_sample(&message, &info) == ReturnCode_t::RETCODE_OK) {
    // A sample without valid data carries no message and does not count.
    if (!info.valid_data) {
      continue;
    }
    // The count so far is the expected sequence number: the first message is checked against 0,
    // the next against 1.
    const std::string problem = verify_multi_paths(message, static_cast<uint32_t>(received));
    if (!problem.empty()) {
      return fail(problem);
    }
    if (options.summary) {
      std::printf("%s\n", summary_line(message).c_str());
    } else {
      std::printf("---\n%s", pelorin::msg::to_yaml(message).c_str());
    }
    std::fflush(stdout);
    // Counting before the pause lets the last message end the run without a pause after it.
    if (++received == options.count) {
      return 0;
    }
    // With --delay 10 and --stall 500 the pause is 510 ms after the first message and 10 ms after
    // each later one.
    pause(options.delay_milliseconds + (received == 1 ? options.stall_milliseconds : 0));
  }
  return -1;
}

int listen(fastdds::DomainParticipant * participant, const Options & options)
{
  // Samples the adapter rejects are reported on standard error; the adapter is then handed to the
  // TypeSupport below.
  auto * adapter = new TypeSupportAdapter(
    rosidl_typesupport_cpp::get_message_type_support_handle<pelorin::msg::MultiPaths>());
  adapter->on_rejected([](const std::string & reason) {
      std::fprintf(stderr, "pelorin_listener: dropped a malformed sample: %s\n", reason.c_str());
    });
  fastdds::TypeSupport type(adapter);
  if (type.register_type(participant) != ReturnCode_t::RETCODE_OK) {
    return fail("cannot register the type " + type.get_type_name());
  }
  // Each creation depends on the one before; a null anywhere leaves reader null and gives one
  // failure message.
  fastdds::Topic * topic = participant->create_topic(dds_topic_name("/multi_paths"),
      type.get_type_name(), fastdds::TOPIC_QOS_DEFAULT);
  fastdds::Subscriber * subscriber = topic == nullptr ? nullptr :
    participant->create_subscriber(fastdds::SUBSCRIBER_QOS_DEFAULT);
  fastdds::DataReader * reader = subscriber == nullptr ? nullptr :
    subscriber->create_datareader(topic, reliable_reader_qos());
  if (reader == nullptr) {
    return fail("cannot create the data reader");
  }
  // Only data arrival wakes the wait set.
  reader->get_statuscondition().set_enabled_statuses(fastdds::StatusMask::data_available());
  fastdds::WaitSet wait_set;
  wait_set.attach_condition(reader->get_statuscondition());

  const auto deadline = Clock::now() + std::chrono::seconds(options.timeout_seconds);
  uint64_t received = 0;
  // A count of 0 succeeds at once, after the reader has been made.
  if (options.count == 0) {
    return 0;
  }
  for (;;) {
    const int status = take_available(reader, options, received);
    // 0 when all have arrived, 1 on a bad message; -1 falls through to the stop and deadline
    // checks.
    if (status >= 0) {
      return status;
    }
    if (stop_requested()) {
      return fail("stopped by a signal with " + std::to_string(received) + " of " +
               std::to_string(options.count) + " messages received");
    }
    // The deadline is fixed once, before the loop, so time spent printing and pausing counts
    // against it.
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) {
      return fail("timeout after " + std::to_string(options.timeout_seconds) + " s with " +
               std::to_string(received) + " of " + std::to_string(options.count) +
               " messages received");
    }
    const auto left_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    fastdds::ConditionSeq active;
    // Wake at least every 100 ms: data that was already there when the condition last
    // triggered does not trigger it again.
    const int64_t wait_ns = std::min<int64_t>(left_ns, 100000000);
    // With 2.35 s left the wait is 100 ms, with 30 ms left it is 30 ms; either fits the unsigned
    // 32-bit nanosecond field.
    wait_set.wait(active, eprosima::fastrtps::Duration_t(0, static_cast<uint32_t>(wait_ns)));
  }
}

}  // namespace

int main(int argc, char ** argv)
{
  // Value-initialised, so delay, stall and summary start at zero and false; the timeout default is
  // set next.
  Options options{};
  options.timeout_seconds = 60;
  Transport transport = Transport::shm;
  CLI::App app(usage, "pelorin_listener");
  // The cap keeps the count within the 32-bit sequence numbers that verify_multi_paths is given.
  add_number_option(app, "count", options.count, UINT32_MAX, "messages to receive")->required();
  // At most one day.
  add_number_option(app, "timeout", options.timeout_seconds, 86400, "seconds to wait for them");
  add_number_option(app, "delay", options.delay_milliseconds, 60000,
    "milliseconds to pause after each message");
  add_number_option(app, "stall", options.stall_milliseconds, 600000,
    "milliseconds to pause once, after the first message");
  app.add_flag("--summary", options.summary, "one line per message instead of its YAML");
  add_transport_option(app, transport);
  const int status = parse_command_line(app, argc, argv);
  if (status >= 0) {
    return status;
  }
  return run_on_participant("pelorin_listener", transport,
      [&](fastdds::DomainParticipant * participant) {return listen(participant, options);});
}
