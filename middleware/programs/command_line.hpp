#ifndef PELORIN_DDS_PROGRAMS__COMMAND_LINE_HPP_
#define PELORIN_DDS_PROGRAMS__COMMAND_LINE_HPP_

#include <cstdint>
#include <string>

#include "CLI/CLI.hpp"
#include "pelorin_dds/localhost_participant.hpp"

// The options our programs take, through CLI11, and the parse that turns --help and usage
// errors into exit statuses.
namespace pelorin_middleware
{

// `--name N`: a whole number from 0 to `max`.
CLI::Option * add_number_option(CLI::App & app, const std::string & name, uint64_t & value,
  uint64_t max, const std::string & description);

// --transport, as parse_transport reads it; `transport` keeps its value when not given.
CLI::Option * add_transport_option(CLI::App & app, Transport & transport);

// Parses the command line: -1 when the program goes on, else the status to exit with at once:
// 0 after --help (the usage printed on standard output; the rest of the line is not checked),
// 2 after a usage error (one line on standard error).
int parse_command_line(CLI::App & app, int argc, char ** argv);

}  // namespace pelorin_middleware

#endif  // PELORIN_DDS_PROGRAMS__COMMAND_LINE_HPP_
