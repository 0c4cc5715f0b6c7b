/*
 * Runs the command line with CLI11: run_command builds the app, lets the caller add its verbs,
 * parses, and turns the outcome into an exit status. Each verb registers its work through on_run,
 * whose callback stores the verb's return value in a shared status that run_command returns once
 * parsing is done. A usage_error thrown by a verb is a CLI::ParseError and ends with status 2 and
 * the verbs read so far. Any other exception is printed by report and ends with 1.
 */
#include <cstdio>
#include <exception>
#include <memory>
#include <stdexcept>

#include "verbs.hpp"

namespace pelorin_cli
{
namespace
{

// Function-local statics, so the name and status exist before any verb runs, and report and
// run_command share them.
std::string & program_name()
{
  static std::string name = "pelorin";
  return name;
}

int & exit_status()
{
  static int status = 0;
  return status;
}

// "pelorin bag export": the command and the verbs given, as far as they were read.
std::string command_path(const CLI::App & app)
{
  std::string path = app.get_name();
  const CLI::App * current = &app;
  for (;;) {
    const auto chosen = current->get_subcommands();
    if (chosen.empty()) {
      return path;
    }
    current = chosen.front();
    path += " " + current->get_name();
  }
}

}  // namespace

void on_run(CLI::App & verb, std::function<int()> run)
{
  // The callback runs inside app.parse, so run_command reads the stored status only after parse
  // returns.
  verb.callback([run]() {exit_status() = run();});
}

int report(const std::string & text)
{
  std::fprintf(stderr, "%s: %s\n", program_name().c_str(), text.c_str());
  return 1;
}

void usage_error(const std::string & text)
{
  throw CLI::ValidationError(text);
}

CLI::Option * add_transport_option(CLI::App & verb, std::string & transport)
{
  // Set before add_option, so capture_default_str shows "both" and the value stays "both" when the
  // option is not given.
  transport = "both";
  return verb.add_option("--transport", transport,
           "how to reach peers on this machine: shared memory, UDP on 127.0.0.1, or both")
         ->check(CLI::IsMember({"shm", "udp", "both"}))->capture_default_str();
}

int run_command(int argc, char ** argv, const std::string & name,
  const std::function<void(CLI::App &)> & add_verbs)
{
  program_name() = name;
  // Reset so that a second call does not return the status of an earlier run.
  exit_status() = 0;
  CLI::App app("Live and recorded data of ROS 2 interface packages built by pelorin", name);
  app.set_version_flag("--version", std::string(name) + " " + PELORIN_VERSION);
  app.require_subcommand(1);
  add_verbs(app);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp & help) {
    return app.exit(help);
  } catch (const CLI::CallForAllHelp & help) {
    return app.exit(help);
  } catch (const CLI::CallForVersion & version) {
    return app.exit(version);
  } catch (const CLI::ParseError & error) {
    // One line naming the problem; --help tells the rest.
    std::fprintf(stderr, "%s: %s (see --help)\n", command_path(app).c_str(), error.what());
    // Status 2 marks a usage problem, apart from the 1 that report returns.
    return 2;
  } catch (const std::exception & error) {
    return report(error.what());
  }
  return exit_status();
}

}  // namespace pelorin_cli
