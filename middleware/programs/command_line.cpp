#include "command_line.hpp"

#include <cerrno>
#include <cstdlib>

namespace pelorin_middleware
{

uint64_t CommandLine::number(const std::string & name, uint64_t fallback, uint64_t max)
{
  if (!has(name)) {
    return fallback;
  }
  const std::string & text = values[name];
  char * end = nullptr;
  errno = 0;
  const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
  if (text.empty() || text[0] < '0' || text[0] > '9' || *end != '\0' || errno != 0 ||
    value > max)
  {
    error = "--" + name + " needs a number from 0 to " + std::to_string(max) + ", not \"" +
      text + "\"";
    return fallback;
  }
  return value;
}

CommandLine parse_command_line(int argc, char ** argv, const std::set<std::string> & valued,
  const std::set<std::string> & flags)
{
  CommandLine line;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--help") {
      line.help = true;
      return line;
    }
  }
  for (int i = 1; i < argc && line.error.empty(); ++i) {
    const std::string arg = argv[i];
    const std::string name = arg.rfind("--", 0) == 0 ? arg.substr(2) : "";
    if (valued.count(name) != 0) {
      if (i + 1 == argc) {
        line.error = arg + " needs a value";
      } else {
        line.values[name] = argv[++i];
      }
    } else if (flags.count(name) != 0) {
      line.flags.insert(name);
    } else {
      line.error = "unknown argument \"" + arg + "\"";
    }
  }
  return line;
}

}  // namespace pelorin_middleware
