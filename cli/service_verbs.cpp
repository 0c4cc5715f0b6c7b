// pelorin service: services: list, call.
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "live.hpp"
#include "pelorin_dds/graph.hpp"
#include "pelorin_dds/ros_names.hpp"
#include "verbs.hpp"

namespace pelorin_cli
{
namespace
{

// pelorin service list
struct ServiceListOptions
{
  bool show_types = false;
  bool include_hidden = false;
  double spin_seconds = 2.0;
  std::string transport;
};

void add_service_list(CLI::App & service)
{
  auto options = std::make_shared<ServiceListOptions>();
  CLI::App * list = service.add_subcommand("list", "the services on the domain");
  list->add_flag("-t,--show-types", options->show_types, "each service's type too");
  list->add_flag("-a,--include-hidden-services", options->include_hidden,
    "services with a part beginning with '_' too, such as those of actions");
  list->add_option("--spin-time", options->spin_seconds,
    "how long to listen for the domain's announcements")
  ->capture_default_str()->check(CLI::PositiveNumber);
  add_transport_option(*list, options->transport);
  on_run(*list, [options]() -> int {
      LiveSession session(options->transport, "pelorin service list");
      const auto wait = spin_time(options->spin_seconds);
      const auto entries = pelorin_middleware::ros_services(session.settled_endpoints(wait));
      for (const auto & entry : entries) {
        if (pelorin_middleware::is_hidden_ros_name(entry.name) && !options->include_hidden) {
          continue;
        }
        const std::string types = options->show_types ? " [" + joined(entry.types) + "]" : "";
        std::printf("%s%s\n", entry.name.c_str(), types.c_str());
      }
      return 0;
    });
}

// pelorin service call
void add_service_call(CLI::App & service)
{
  CLI::App * verb = service.add_subcommand("call", "service call");
  auto words = std::make_shared<std::vector<std::string>>();
  verb->add_option("arguments", *words, "name, type and request");
  on_run(*verb, [words]() -> int {
      throw std::runtime_error("service call is not built yet");
    });
}

}  // namespace

void add_service_verbs(CLI::App & app)
{
  CLI::App * service = app.add_subcommand("service", "services: list, call");
  service->require_subcommand(1);
  add_service_list(*service);
  add_service_call(*service);
}

}  // namespace pelorin_cli
