// pelorin action: actions: list, send_goal.
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "verbs.hpp"

namespace pelorin_cli
{
namespace
{

// pelorin action list
void add_action_list(CLI::App & action)
{
  CLI::App * list = action.add_subcommand("list", "the actions on the domain");
  on_run(*list, []() -> int {throw std::runtime_error("action list is not built yet");});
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
