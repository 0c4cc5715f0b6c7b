/*
 * Adds the programs' shared CLI11 options and runs the parse: number options take plain digits
 * within a range, --transport goes through parse_transport, and parse_command_line turns help
 * requests and parse errors into exit statuses, returning -1 when the program should carry on.
 */
#include "command_line.hpp"

#include <cstdio>

namespace pelorin_middleware
{

CLI::Option * add_number_option(CLI::App & app, const std::string & name, uint64_t & value,
  uint64_t max, const std::string & description)
{
  // Digits only: "-1" is no count, though strtoull would wrap it around.
  const CLI::Validator digits([](const std::string & text) {
      // A CLI11 validator accepts by returning an empty string; an empty text, or one such as "+5"
      // or "1e3", is refused.
      return text.empty() || text.find_first_not_of("0123456789") != std::string::npos ?
             "needs a whole number, not \"" + text + "\"" : std::string();
    }, "");
  // Digits are checked first, so the range check only sees plain numbers; with max 60000, "60001"
  // passes the first check and fails the second.
  return app.add_option("--" + name, value, description)->check(digits)
         ->check(CLI::Range(uint64_t{0}, max));
}

CLI::Option * add_transport_option(CLI::App & app, Transport & transport)
{
  return app.add_option_function<std::string>("--transport",
           [&transport](const std::string & text) {
             if (!parse_transport(text, transport)) {
               // Throwing ValidationError makes CLI11 treat this like any other usage error, so
               // parse_command_line exits with 2.
               throw CLI::ValidationError("--transport", "no such transport: " + text);
             }
           }, "shared memory (shm), UDP on 127.0.0.1 (udp) or both; default shm");
}

int parse_command_line(CLI::App & app, int argc, char ** argv)
{
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp & help) {
    // app.exit prints the help and returns CLI11's status for it.
    return app.exit(help);
  } catch (const CLI::ParseError & error) {
    std::fprintf(stderr, "%s: %s (see --help)\n", app.get_name().c_str(), error.what());
    return 2;
  }
  return -1;
}

}  // namespace pelorin_middleware
