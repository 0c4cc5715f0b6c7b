// What the verbs of the pelorin command share. Each group of verbs lives in a file of its own
// and adds itself to the command with one add_*_verbs function.
//
// A verb keeps its options in a std::shared_ptr'd struct that its callback captures (CLI11
// writes into them while parsing), and runs through `on_run`. It reports a runtime failure by
// throwing (std::runtime_error: "pelorin: <reason>", exit status 1) or by returning 1 after
// reporting its own problems with `report`; a usage problem found after parsing throws
// `usage_error` (one line, exit status 2).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "CLI/CLI.hpp"

namespace pelorin_cli
{

// The groups: each adds its word ("bag", "topic", ...) to `app` and its verbs under it.
void add_bag_verbs(CLI::App & app);
void add_topic_verbs(CLI::App & app);
void add_interface_verbs(CLI::App & app);
void add_service_verbs(CLI::App & app);
void add_action_verbs(CLI::App & app);

// The bag verbs on `app` itself, for the pelorin_bag alias.
void add_bag_commands(CLI::App & app);

// Builds the command named `name`, parses the line and runs the verb: the exit status.
int run_command(int argc, char ** argv, const std::string & name,
  const std::function<void(CLI::App &)> & add_verbs);

// Runs `verb` when it is the one given; its result is the exit status.
void on_run(CLI::App & verb, std::function<int()> run);

// "<program>: <text>" on stderr (warnings and problems a verb reports and goes on past); the
// program is "pelorin" (or "pelorin_bag"). Returns 1, for `return report(...)`.
int report(const std::string & text);

// A usage problem found by a verb after parsing: one line, exit status 2.
[[noreturn]] void usage_error(const std::string & text);

// --transport shm|udp|both (default both), for every verb that goes on the network.
CLI::Option * add_transport_option(CLI::App & verb, std::string & transport);

// ROS_DOMAIN_ID, as ROS 2 reads it (unset: 0); std::runtime_error when it is not a domain.
uint32_t domain_id();

}  // namespace pelorin_cli
