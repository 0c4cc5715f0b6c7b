// Built without Fast DDS: record and play say so, and the live verbs are absent.
#include <stdexcept>

#include "bag_verbs.hpp"
#include "verbs.hpp"

namespace pelorin_cli
{

int record(const RecordOptions &)
{
  throw std::runtime_error("record needs Fast DDS (libfastrtps-dev), which this build lacks");
}

int play(const PlayOptions &)
{
  throw std::runtime_error("play needs Fast DDS (libfastrtps-dev), which this build lacks");
}

void add_topic_verbs(CLI::App &) {}
void add_service_verbs(CLI::App &) {}
void add_action_verbs(CLI::App &) {}

}  // namespace pelorin_cli
