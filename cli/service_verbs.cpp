// pelorin service: services: list, call.
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "live.hpp"
#include "pelorin_dds/graph.hpp"
#include "pelorin_dds/ros_names.hpp"
#include "pelorin_dds/service.hpp"
#include "pelorin_text/message_yaml.hpp"
#include "pelorin_types/type_names.hpp"
#include "rpc_verbs.hpp"
#include "verbs.hpp"

namespace pelorin_cli
{
namespace
{

// pelorin service list
struct ServiceListOptions
{
  // With this set, each line gets the service's types in brackets, joined after its name.
  bool show_types = false;
  // Without this flag, names that is_hidden_ros_name flags are skipped.
  bool include_hidden = false;
  // This is the number of seconds handed to spin_time; the CLI::PositiveNumber check below refuses
  // zero and negative values.
  double spin_seconds = 2.0;
  std::string transport;
};

void add_service_list(CLI::App & service)
{
  // The callback captures this shared struct and outlives this function; CLI11 writes the parsed
  // values into it before the callback reads them.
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
      // Endpoints gathered during the wait are grouped into services by ros_services.
      const auto entries = pelorin_middleware::ros_services(session.settled_endpoints(wait));
      for (const auto & entry : entries) {
        // A hidden service is skipped only when -a was not given.
        if (pelorin_middleware::is_hidden_ros_name(entry.name) && !options->include_hidden) {
          continue;
        }
        // With -t, a line reads `/map_mark [pelorin/srv/MapMark]`.
        const std::string types = options->show_types ? " [" + joined(entry.types) + "]" : "";
        std::printf("%s%s\n", entry.name.c_str(), types.c_str());
      }
      return 0;
    });
}

// pelorin service call NAME TYPE [REQUEST] [--timeout S] [--transport T]
void add_service_call(CLI::App & service)
{
  struct Options
  {
    std::string name;
    std::string type;
    // The request is optional; with none given, an empty YAML map is parsed into the request.
    std::string request = "{}";
    double timeout = 10.0;
    std::string transport;
  };
  auto options = std::make_shared<Options>();
  CLI::App * verb = service.add_subcommand("call",
      "call a service once and print its reply; exit 0 on a reply, 1 otherwise");
  verb->add_option("service_name", options->name, "the service, e.g. /map_mark")->required();
  verb->add_option("service_type", options->type, "its type, e.g. pelorin/srv/MapMark")
  ->required();
  verb->add_option("request", options->request,
    "the request as YAML, e.g. '{enable: true, mark_name: kitchen}' (default {})");
  // The one timeout bounds the wait for the server and then, separately, the wait for the reply,
  // so a call can take up to twice its value.
  verb->add_option("--timeout", options->timeout,
    "seconds to wait for the server, then for the reply")->capture_default_str()
  ->check(CLI::PositiveNumber);
  add_transport_option(*verb, options->transport);
  on_run(*verb, [options]() -> int {
      using namespace pelorin_middleware;
      // The name and type are checked before any participant exists, so a bad name is a usage
      // error that never opens the network.
      const std::string name = absolute_ros_name(options->name);
      const pelorin_types::ServiceType & type = pelorin_types::find_service_type(options->type);
      VerbParticipant participant(options->transport, "pelorin service call");
      GenericServiceClient client(participant.get(), name, type.generic);
      GenericMessage request(client.request_members());
      try {
        // A YAML problem lies in the user's input, so it exits with status 2 through usage_error
        // and not as a runtime failure.
        pelorin_text::from_yaml(client.request_members(), options->request, request.get());
      } catch (const pelorin_text::TextError & error) {
        usage_error(std::string("the request: ") + error.what());
      }
      // With no server in time, the verb reports on stderr and exits 1 without sending the
      // request.
      if (!client.wait_for_service(seconds(options->timeout))) {
        return report("no server of " + name + " within " + std::to_string(options->timeout) +
        " s");
      }
      // Flow style keeps the request on the same line as its prefix.
      pelorin_text::YamlStyle flow;
      flow.flow = true;
      std::printf("requester: making request: %s\n",
        pelorin_text::to_yaml(client.request_members(), request.get(), flow).c_str());
      // The flush makes the request line appear before a slow or failing call writes anything
      // else.
      std::fflush(stdout);
      GenericMessage response(client.response_members());
      try {
        client.call(request.get(), response.get(), seconds(options->timeout));
      } catch (const RpcError & error) {
        // A call that throws RpcError ends with its text on stderr and exit status 1.
        return report(error.what());
      }
      std::printf("response:\n%s",
        pelorin_text::to_yaml(client.response_members(), response.get()).c_str());
      return 0;
    });
}

}  // namespace

void add_service_verbs(CLI::App & app)
{
  CLI::App * service = app.add_subcommand("service", "services: list, call");
  // Exactly one of list or call must follow `service`.
  service->require_subcommand(1);
  add_service_list(*service);
  add_service_call(*service);
}

}  // namespace pelorin_cli
