// pelorin_rpc_benchmark: round trips of the MapMark service, small and large, over shared
// memory and loopback UDP, beside a bare Fast DDS request/reply of the same octets (two
// topics, the same QoS, no identity handling) in the same run; then goals per second of an
// action whose goals succeed at once. Medians and 99th percentiles of wall time.
//   ROS_DOMAIN_ID=N pelorin_rpc_benchmark [--rounds N] [--transport shm|udp]
// Samples go through the transport (Fast DDS's in-process shortcut is off), as between two
// processes.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "../tests/raw_rpc_peer.hpp"
#include "fastrtps/attributes/LibrarySettingsAttributes.h"
#include "fastrtps/xmlparser/XMLProfileManager.h"
#include "pelorin/action/local_planning.hpp"
#include "pelorin/srv/map_mark.hpp"
#include "pelorin_dds/localhost_participant.hpp"
#include "pelorin_dds/ros_names.hpp"
#include "pelorin_dds/type_support_adapter.hpp"
#include "pelorin_dds/typed.hpp"
#include "rosidl_typesupport_cpp/message_type_support.hpp"

namespace
{

namespace dds = eprosima::fastdds::dds;
using namespace pelorin_middleware;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using MapMark = pelorin::srv::MapMark;
using LocalPlanning = pelorin::action::LocalPlanning;

// Owns one localhost participant for the given transport, on the domain from the environment, and
// deletes it on destruction.
struct Participant
{
  explicit Participant(Transport transport)
  : get(create_localhost_participant(domain_id_from_environment(), transport, "bench")) {}
  ~Participant() {delete_participant(get);}
  dds::DomainParticipant * get;
};

// Wall times of one series, in microseconds.
struct Figures
{
  double median_us;
  double p99_us;
};

// Sorts in place and picks by index: for 1000 samples the median is element 500 and the 99th
// percentile element 990; for 10, elements 5 and 9. Callers always pass at least 10 samples, since
// every rounds value is raised to 10.
Figures figures(std::vector<double> & micros)
{
  std::sort(micros.begin(), micros.end());
  return {micros[micros.size() / 2], micros[std::min(micros.size() - 1, micros.size() * 99 / 100)]};
}

// Each of the `zones` zones gets `points` points at (i, 0.5·i), so the octet count grows with
// zones × points: 4 points for the small load, 100 000 for the large.
MapMark::Request request_of(size_t zones, size_t points)
{
  MapMark::Request request;
  request.enable = true;
  request.mark_name = "kitchen";
  request.mark_zones.resize(zones);
  for (auto & zone : request.mark_zones) {
    zone.points.resize(points);
    for (size_t i = 0; i < points; ++i) {
      zone.points[i].x = static_cast<float>(i);
      zone.points[i].y = static_cast<float>(i) * 0.5f;
    }
  }
  return request;
}

// The octets the middleware's own adapter produces for a message, so the bare pair sends exactly
// what the service would.
template<typename Message>
raw_rpc::Octets octets_of(const Message & message)
{
  TypeSupportAdapter adapter(rosidl_typesupport_cpp::get_message_type_support_handle<Message>());
  eprosima::fastrtps::rtps::SerializedPayload_t payload(adapter.serialized_size(&message));
  adapter.serialize(const_cast<Message *>(&message), &payload);
  return raw_rpc::Octets(payload.data, payload.data + payload.length);
}

// The participants of one transport's runs, made once: Fast DDS numbers a process's
// participants on and on, and loopback UDP discovery reaches only the first four of them.
struct Side
{
  // Built once and shared by every load and by goals_per_second, so a run holds four participants
  // whatever the number of loads.
  explicit Side(Transport transport)
  : ours_server(transport), ours_client(transport), bare_server(transport),
    bare_client(transport) {}
  Participant ours_server;
  Participant ours_client;
  Participant bare_server;
  Participant bare_client;
};

// Timed calls of the library's ServiceClient and ServiceServer on the ours_ participants; the
// server answers success whenever the request has a zone.
Figures service_round_trips(Side & side, const MapMark::Request & request, int rounds)
{
  Participant & server_side = side.ours_server;
  Participant & client_side = side.ours_client;
  ServiceOptions options;
  options.reply_wait = 5s;
  ServiceServer<MapMark> server(server_side.get, "/bench_map_mark",
    [](const MapMark::Request & request, MapMark::Response & response) {
      response.success = !request.mark_zones.empty();
    }, options);
  ServiceClient<MapMark> client(client_side.get, "/bench_map_mark");
  // Discovery must match before timing starts; the exception ends the run in main.
  if (!client.wait_for_service(10s)) {
    throw std::runtime_error("no server");
  }
  std::vector<double> micros;
  // With rounds 1000 this runs rounds -100 to 999: 1100 calls, the last 1000 kept.
  for (int round = -rounds / 10; round < rounds; ++round) {  // the first tenth warms up
    const auto start = Clock::now();
    client.call(request, 10s);
    const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    if (round >= 0) {
      micros.push_back(us);
    }
  }
  return figures(micros);
}

// The same exchange without the service layer. raw_rpc peers on request and reply topics named
// like ROS service topics carry MapMark's DDS type names, so the octets and types match. A thread
// on the server side answers each request it takes with the fixed reply octets.
Figures bare_round_trips(Side & side, const raw_rpc::Octets & request,
  const raw_rpc::Octets & reply, int rounds)
{
  Participant & server_side = side.bare_server;
  Participant & client_side = side.bare_client;
  const std::string type_in = "pelorin::srv::dds_::MapMark_Request_";
  const std::string type_out = "pelorin::srv::dds_::MapMark_Response_";
  raw_rpc::Peer server(server_side.get, "rr/bench_bareReply", type_out, "rq/bench_bareRequest",
    type_in);
  raw_rpc::Peer client(client_side.get, "rq/bench_bareRequest", type_in, "rr/bench_bareReply",
    type_out);
  if (!client.wait_matched(10000ms) || !server.wait_matched(10000ms)) {
    throw std::runtime_error("the bare pair did not match");
  }
  std::atomic<bool> done{false};
  // Takes with a 100 ms timeout, so the thread sees `done` within about that long after the loop
  // ends.
  std::thread answer([&]() {
      raw_rpc::Octets octets;
      dds::SampleInfo info;
      while (!done) {
        if (server.take(octets, info, 100ms)) {
          eprosima::fastrtps::rtps::WriteParams params;
          server.write(reply, params);
        }
      }
    });
  std::vector<double> micros;
  raw_rpc::Octets octets;
  dds::SampleInfo info;
  for (int round = -rounds / 10; round < rounds; ++round) {
    const auto start = Clock::now();
    eprosima::fastrtps::rtps::WriteParams params;
    client.write(request, params);
    // The answering thread is stopped and joined before throwing, since destroying a joinable
    // std::thread calls std::terminate.
    if (!client.take(octets, info, 10000ms)) {
      done = true;
      answer.join();
      throw std::runtime_error("the bare reply did not come");
    }
    const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    if (round >= 0) {
      micros.push_back(us);
    }
  }
  done = true;
  answer.join();
  return figures(micros);
}

// Counts goals per second over sequential send_goal and get_result pairs on the ours_
// participants. The execute callback succeeds each goal at once with an empty result, so each goal
// costs only the exchange itself. 250 goals in 0.5 s give 500 goals/s.
double goals_per_second(Side & side, int goals)
{
  Participant & server_side = side.ours_server;
  Participant & client_side = side.ours_client;
  ActionServerOptions options;
  options.reply_wait = 5s;
  ActionServer<LocalPlanning> server(server_side.get, "/bench_planning", nullptr, nullptr,
    [](std::shared_ptr<TypedServerGoal<LocalPlanning>> goal) {
      goal->execute();
      goal->succeed(LocalPlanning::Result());
    }, options);
  ActionClient<LocalPlanning> client(client_side.get, "/bench_planning");
  if (!client.wait_for_action_server(10s)) {
    throw std::runtime_error("no action server");
  }
  const LocalPlanning::Goal goal;
  const auto start = Clock::now();
  for (int i = 0; i < goals; ++i) {
    const GoalResponse response = client.send_goal(goal, 10s);
    if (!response.accepted || client.get_result(response.id, 10s).status !=
      goal_status::succeeded)
    {
      throw std::runtime_error("a goal did not succeed");
    }
  }
  return goals / std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char ** argv)
{
  int rounds = 1000;
  std::string transport_text = "shm";
  // Options come in pairs: an unknown option is skipped with its value, and a lone trailing
  // argument is ignored. A --rounds below 10 or not a number becomes 10.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--rounds") == 0) {
      rounds = std::max(10, std::atoi(argv[i + 1]));
    } else if (std::strcmp(argv[i], "--transport") == 0) {
      transport_text = argv[i + 1];
    }
  }
  Transport transport;
  if (!parse_transport(transport_text, transport)) {
    std::fprintf(stderr, "usage: pelorin_rpc_benchmark [--rounds N] [--transport shm|udp]\n");
    return 2;
  }
  // Turns off Fast DDS's in-process delivery for the whole library before Side creates any
  // participant, so samples between this process's participants go through the transport.
  eprosima::fastrtps::LibrarySettingsAttributes settings;
  settings.intraprocess_delivery = eprosima::fastrtps::INTRAPROCESS_OFF;
  eprosima::fastrtps::xmlparser::XMLProfileManager::library_settings(settings);

  struct Load
  {
    const char * name;
    MapMark::Request request;
    int rounds;
  };
  // The large load runs a tenth of the rounds, at least 10: 1000 rounds give 100.
  const Load loads[] = {
    {"MapMark, 1 zone of 4 points", request_of(1, 4), rounds},
    {"MapMark, 100 zones of 1000 points", request_of(100, 1000), std::max(10, rounds / 10)},
  };
  // The same response for every load; the bare server sends its octets every time.
  MapMark::Response reply;
  reply.success = true;
  std::printf("| transport | request | octets | ours median / p99 (us) | bare median / p99 (us) "
    "| ours / bare (median) |\n|---|---|---|---|---|---|\n");
  try {
    Side side(transport);
    for (const Load & load : loads) {
      const raw_rpc::Octets request_octets = octets_of(load.request);
      const Figures ours = service_round_trips(side, load.request, load.rounds);
      const Figures bare = bare_round_trips(side, request_octets, octets_of(reply), load.rounds);
      std::printf("| %s | %s | %zu | %.0f / %.0f | %.0f / %.0f | %.2f |\n",
        transport_text.c_str(), load.name, request_octets.size(), ours.median_us, ours.p99_us,
        bare.median_us, bare.p99_us, ours.median_us / bare.median_us);
      std::fflush(stdout);
    }
    // Goals are a quarter of the rounds, at least 10: 1000 rounds give 250 goals.
    std::printf("LocalPlanning goals that succeed at once (send_goal + get_result), %s: "
      "%.0f goals/s\n", transport_text.c_str(), goals_per_second(side, std::max(10, rounds / 4)));
  } catch (const std::exception & error) {
    // Any exception (no server, no match, a lost reply, a failed goal) ends the run with status 1.
    std::fprintf(stderr, "pelorin_rpc_benchmark: %s\n", error.what());
    return 1;
  }
  return 0;
}
