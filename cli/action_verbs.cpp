// pelorin action: actions: list, send_goal.
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "live.hpp"
#include "pelorin_dds/graph.hpp"
#include "verbs.hpp"

namespace pelorin_cli
{
namespace
{

// pelorin action list
struct ActionListOptions
{
  bool show_types = false;
  double spin_seconds = 2.0;
  std::string transport;
};

void add_action_list(CLI::App & action)
{
  auto options = std::make_shared<ActionListOptions>();
  CLI::App * list = action.add_subcommand("list", "the actions on the domain");
  list->add_flag("-t,--show-types", options->show_types, "each action's type too");
  list->add_option("--spin-time", options->spin_seconds,
    "how long to listen for the domain's announcements")
  ->capture_default_str()->check(CLI::PositiveNumber);
  add_transport_option(*list, options->transport);
  on_run(*list, [options]() -> int {
      LiveSession session(options->transport, "pelorin action list");
      const auto wait = spin_time(options->spin_seconds);
      const auto entries = pelorin_middleware::ros_actions(session.settled_endpoints(wait));
      for (const auto & entry : entries) {
        const std::string types = options->show_types ? " [" + joined(entry.types) + "]" : "";
        std::printf("%s%s\n", entry.name.c_str(), types.c_str());
      }
      return 0;
    });
}

// pelorin action send_goal
void add_action_send_goal(CLI::App & action)
{
  CLI::App * verb = action.add_subcommand("send_goal", "action send_goal");
  auto words = std::make_shared<std::vector<std::string>>();
  verb->add_option("arguments", *words, "name, type and request");
  on_run(*verb, [words]() -> int {
      throw std::runtime_error("action send_goal is not built yet");
    });
}

}  // namespace

void add_action_verbs(CLI::App & app)
{
  CLI::App * action = app.add_subcommand("action", "actions: list, send_goal");
  action->require_subcommand(1);
  add_action_list(*action);
  add_action_send_goal(*action);
}

}  // namespace pelorin_cli
