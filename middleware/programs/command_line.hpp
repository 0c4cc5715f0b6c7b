#ifndef PELORIN_DDS_PROGRAMS__COMMAND_LINE_HPP_
#define PELORIN_DDS_PROGRAMS__COMMAND_LINE_HPP_

#include <cstdint>
#include <map>
#include <set>
#include <string>

// The few options our programs take: "--name value" for the names in `valued`, "--name"
// alone for those in `flags`, and "--help" anywhere, which asks for the usage text.
namespace pelorin_middleware
{

struct CommandLine
{
  std::map<std::string, std::string> values;
  std::set<std::string> flags;
  std::string error;  // empty when the command line was understood
  bool help = false;  // --help was given: the rest of the line is neither read nor checked

  bool has(const std::string & name) const {return values.count(name) != 0;}
  bool flag(const std::string & name) const {return flags.count(name) != 0;}
  // The option's value as a number up to `max`, or `fallback` when it was not given; sets
  // `error` when it is not such a number.
  uint64_t number(const std::string & name, uint64_t fallback, uint64_t max);
};

CommandLine parse_command_line(int argc, char ** argv, const std::set<std::string> & valued,
  const std::set<std::string> & flags);

}  // namespace pelorin_middleware

#endif  // PELORIN_DDS_PROGRAMS__COMMAND_LINE_HPP_
