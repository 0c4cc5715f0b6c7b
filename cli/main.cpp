// pelorin: live and recorded data of the interface packages our compiler builds, with the
// verbs of ROS 2's command line (bag, topic, interface, service, action).
#include "verbs.hpp"

int main(int argc, char ** argv)
{
  return pelorin_cli::run_command(argc, argv, "pelorin", [](CLI::App & app) {
             pelorin_cli::add_bag_verbs(app);
             pelorin_cli::add_topic_verbs(app);
             pelorin_cli::add_interface_verbs(app);
             pelorin_cli::add_service_verbs(app);
             pelorin_cli::add_action_verbs(app);
           });
}
