// pelorin action: actions: list, send_goal.
#include <cstdio>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "live.hpp"
#include "pelorin_dds/action.hpp"
#include "pelorin_dds/graph.hpp"
#include "pelorin_text/message_yaml.hpp"
#include "pelorin_types/type_names.hpp"
#include "rpc_verbs.hpp"
#include "verbs.hpp"

namespace pelorin_cli
{
namespace
{

// pelorin action list
struct ActionListOptions
{
  // When set, each name is followed by its types, joined inside brackets.
  bool show_types = false;
  // Seconds to listen before listing; CLI::PositiveNumber rejects zero and negatives.
  double spin_seconds = 2.0;
  std::string transport;
};

void add_action_list(CLI::App & action)
{
  // The options live in a shared_ptr because CLI11 writes parsed values into these fields after
  // this function returns, and the run callback copies the pointer to keep them alive.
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
      // Only endpoints announced within the spin time are seen, so a short --spin-time can leave
      // out actions whose participants announce late.
      const auto entries = pelorin_middleware::ros_actions(session.settled_endpoints(wait));
      for (const auto & entry : entries) {
        // With -t a line reads, for example, "/local_planning [pelorin/action/LocalPlanning]";
        // without it only the name is printed.
        const std::string types = options->show_types ? " [" + joined(entry.types) + "]" : "";
        std::printf("%s%s\n", entry.name.c_str(), types.c_str());
      }
      return 0;
    });
}

// pelorin action send_goal NAME TYPE [GOAL] [--feedback] [--timeout S] [--transport T]
void add_action_send_goal(CLI::App & action)
{
  struct Options
  {
    std::string name;
    std::string type;
    std::string goal = "{}";
    bool feedback = false;
    double timeout = 60.0;
    std::string transport;
  };
  // Shared for the same reason as in the list verb: the run callback reads these fields after
  // parsing is over.
  auto options = std::make_shared<Options>();
  CLI::App * verb = action.add_subcommand("send_goal",
      "send a goal, wait for its result and print it; exit 0 when it succeeded, 1 otherwise");
  verb->add_option("action_name", options->name, "the action, e.g. /local_planning")->required();
  verb->add_option("action_type", options->type, "its type, e.g. pelorin/action/LocalPlanning")
  ->required();
  verb->add_option("goal", options->goal,
    "the goal as YAML, e.g. '{max_speed: 1.5}' (default {})");
  verb->add_flag("--feedback,-f", options->feedback, "print the goal's feedback as it comes");
  // The same value bounds each of the three waits separately, so a run can take up to three times
  // this value.
  verb->add_option("--timeout", options->timeout,
    "seconds to wait for the server, for the goal's acceptance and for its result")
  ->capture_default_str()->check(CLI::PositiveNumber);
  add_transport_option(*verb, options->transport);
  on_run(*verb, [options]() -> int {
      using namespace pelorin_middleware;
      const std::string name = absolute_ros_name(options->name);
      const pelorin_types::ActionType & type = pelorin_types::find_action_type(options->type);
      VerbParticipant participant(options->transport, "pelorin action send_goal");
      GenericActionClient client(participant.get(), name, type.generic);
      // The goal is read before anything goes on the network: bad text is a usage error.
      GenericMessage goal(client.goal_members());
      try {
        // The parsed goal serves only to reject bad text early and to print the goal; the request
        // itself is filled again from the same text inside send_goal.
        pelorin_text::from_yaml(client.goal_members(), options->goal, goal.get());
      } catch (const pelorin_text::TextError & error) {
        usage_error(std::string("the goal: ") + error.what());
      }
      // Feedback comes on Fast DDS's threads; lines are printed whole, none after the result.
      std::mutex print_mutex;
      // Cleared under print_mutex once the result is in, so a feedback callback that fires late
      // prints nothing.
      bool printing_feedback = options->feedback;
      if (options->feedback) {
        const auto * members = client.feedback_members();
        client.on_feedback([&print_mutex, &printing_feedback, members](const GoalId &,
          const void * feedback) {
            // The YAML text is built before the lock is taken, so the lock is held only while
            // printing.
            const std::string text = pelorin_text::to_yaml(members, feedback);
            std::lock_guard<std::mutex> lock(print_mutex);
            if (printing_feedback) {
              std::printf("Feedback:\n%s\n", indented(text, 4).c_str());
              std::fflush(stdout);
            }
          });
      }
      // Every line written to stdout goes through print_mutex, so status lines and feedback lines
      // never interleave.
      const auto say = [&print_mutex](const std::string & text) {
          std::lock_guard<std::mutex> lock(print_mutex);
          std::fputs(text.c_str(), stdout);
          std::fflush(stdout);
        };
      say("Waiting for an action server to become available...\n");
      // Gives up when no server appears within the timeout; nothing has been sent at that point.
      if (!client.wait_for_action_server(seconds(options->timeout))) {
        return report("no server of " + name + " within " + std::to_string(options->timeout) +
        " s");
      }
      say("Sending goal:\n" +
        indented(pelorin_text::to_yaml(client.goal_members(), goal.get()), 5) + "\n");
      GoalResponse accepted;
      GoalResult result;
      try {
        accepted = client.send_goal([&](void * slot) {
              // The goal part of the request: the same type, filled from the same text.
              pelorin_text::from_yaml(client.goal_members(), options->goal, slot);
            }, seconds(options->timeout));
        // A rejected goal exits with 1 and no result is waited for.
        if (!accepted.accepted) {
          say("Goal was rejected.\n");
          return 1;
        }
        say("Goal accepted with ID: " + goal_id_text(accepted.id) + "\n\n");
        // Waits for the final result of the accepted goal, bounded by its own timeout.
        result = client.get_result(accepted.id, seconds(options->timeout));
      } catch (const RpcError & error) {
        return report(error.what());
      }
      {
        std::lock_guard<std::mutex> lock(print_mutex);
        // Switching feedback off before the result is printed is what keeps feedback lines from
        // appearing after it.
        printing_feedback = false;
      }
      say("Result:\n" + indented(pelorin_text::to_yaml(client.result_members(), result.result), 4) +
        "\nGoal finished with status: " + goal_status_name(result.status) + "\n");
      // Exit 0 only for a succeeded status; any other final status gives 1.
      return result.status == goal_status::succeeded ? 0 : 1;
    });
}

}  // namespace

void add_action_verbs(CLI::App & app)
{
  // A bare "pelorin action" is a usage error: exactly one of list or send_goal must follow.
  CLI::App * action = app.add_subcommand("action", "actions: list, send_goal");
  action->require_subcommand(1);
  add_action_list(*action);
  add_action_send_goal(*action);
}

}  // namespace pelorin_cli
