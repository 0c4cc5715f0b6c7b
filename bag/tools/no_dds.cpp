// Built without Fast DDS: record and play say so.
#include "command.hpp"

namespace pelorin_bag_tool
{

int record(Arguments &)
{
  return fail("record needs Fast DDS (libfastrtps-dev), which this build lacks");
}

int play(Arguments &)
{
  return fail("play needs Fast DDS (libfastrtps-dev), which this build lacks");
}

}  // namespace pelorin_bag_tool
