// pelorin service: services: list, call.
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "verbs.hpp"

namespace pelorin_cli
{
namespace
{

// pelorin service list
void add_service_list(CLI::App & service)
{
  CLI::App * list = service.add_subcommand("list", "the services on the domain");
  on_run(*list, []() -> int {throw std::runtime_error("service list is not built yet");});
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
