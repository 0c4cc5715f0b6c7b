// pelorin_bag: `pelorin bag` under its former name, so that existing scripts keep working.
#include "verbs.hpp"

int main(int argc, char ** argv)
{
  return pelorin_cli::run_command(argc, argv, "pelorin_bag", pelorin_cli::add_bag_commands);
}
