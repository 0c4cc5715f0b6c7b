// pelorin_map_mark_server: the MapMark service on /map_mark (in --namespace), answered from
// marks held in memory: `enable` sets the mark `mark_name` to its zones, `enable: false`
// removes it. Each call is printed on one line. Runs until SIGINT or SIGTERM.
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "pelorin/srv/map_mark.hpp"
#include "pelorin_dds/stop_signal.hpp"
#include "pelorin_dds/typed.hpp"
#include "program.hpp"
#include "server_options.hpp"

namespace
{

using namespace pelorin_middleware;
using MapMark = pelorin::srv::MapMark;
using Zones = std::vector<geometry_msgs::msg::Polygon>;

// The marks, by name. Only the server's thread touches them.
class Marks
{
public:
  // Answers one request in place: a nameless request fails, enable stores the zones under the
  // name, and disable succeeds only if a mark of that name existed.
  void answer(const MapMark::Request & request, MapMark::Response & response)
  {
    const std::string & name = request.mark_name;
    if (name.empty()) {
      response.success = false;
      report("refused a mark without a name");
    } else if (request.enable) {
      // Checked before the assignment, which would create the entry and hide whether one was
      // there.
      const bool replaced = marks_.count(name) != 0;
      // Replaces the whole zone list, so an enable with no zones keeps the mark with an empty
      // list.
      marks_[name] = request.mark_zones;
      response.success = true;
      report(std::string(replaced ? "replaced" : "set") + " \"" + name + "\" with " +
        std::to_string(request.mark_zones.size()) + " zone(s)");
    } else {
      // erase returns how many entries it removed, 0 or 1 for a map, so clearing an unknown name
      // fails.
      response.success = marks_.erase(name) != 0;
      report(std::string(response.success ? "cleared" : "no mark to clear:") + " \"" + name + "\"");
    }
  }

private:
  void report(const std::string & what)
  {
    // The count printed is the one after the change.
    std::printf("map_mark: %s; %zu mark(s) held\n", what.c_str(), marks_.size());
    std::fflush(stdout);
  }

  std::map<std::string, Zones> marks_;
};

}  // namespace

int main(int argc, char ** argv)
{
  CLI::App app(
    "Serves the MapMark service (pelorin/srv/MapMark) on map_mark in the node namespace, on\n"
    "the DDS domain in ROS_DOMAIN_ID, until SIGINT or SIGTERM.", "pelorin_map_mark_server");
  ServerOptions options;
  add_server_options(app, options);
  const int parsed = parse_server_command_line(app, options, argc, argv);
  if (parsed != 0) {
    return parsed < 0 ? 0 : parsed;
  }
  const std::string service = resolve_ros_name(options.node_namespace, "map_mark");
  return run_on_participant("pelorin_map_mark_server", options.transport,
           [&](eprosima::fastdds::dds::DomainParticipant * participant) {
             // Declared before the server so that it outlives it; the handler captures it by
             // reference.
             Marks marks;
             ServiceServer<MapMark> server(participant, service,
             [&](const MapMark::Request & request, MapMark::Response & response) {
               marks.answer(request, response);
             });
             std::printf("pelorin_map_mark_server: serving %s (pelorin/srv/MapMark)\n",
             service.c_str());
             std::fflush(stdout);
             while (!stop_requested()) {
               std::this_thread::sleep_for(std::chrono::milliseconds(50));
             }
             return 0;
           });
}
