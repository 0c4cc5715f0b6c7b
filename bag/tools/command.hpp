// What the commands of pelorin_bag share.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

namespace pelorin_bag_tool
{

// Options after the command: `--name value`, flags, and lists (`--topics a b c`, which end at
// the next option); everything else is positional. `-o` is `--output`.
struct Arguments
{
  Arguments(int argc, char ** argv, int first, const std::set<std::string> & valued,
    const std::set<std::string> & flags, const std::set<std::string> & lists);
  std::string value(const std::string & name, const std::string & otherwise) const;
  bool has(const std::string & name) const {return options.count(name) > 0;}
  // A non-negative number; sets `error` otherwise.
  double number(const std::string & name, double otherwise);

  std::vector<std::string> positional;
  std::map<std::string, std::vector<std::string>> options;
  std::string error;
};

// Prints "pelorin_bag: reason" and returns 1.
int fail(const std::string & reason);

// Over Fast DDS (record_play.cpp), or a message saying it is not built (no_dds.cpp).
int record(Arguments & arguments);
int play(Arguments & arguments);

}  // namespace pelorin_bag_tool
