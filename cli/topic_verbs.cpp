// pelorin topic {list,info,echo,pub,hz}: live traffic on a ROS 2 domain.
#include <memory>
#include <stdexcept>
#include <string>

#include "verbs.hpp"

namespace pelorin_cli
{

void add_topic_verbs(CLI::App & app)
{
  CLI::App * topic = app.add_subcommand("topic", "live topics: list, info, echo, pub, hz");
  topic->require_subcommand(1);
  // Placeholders until the live verbs are written: each parses its shape and says so.
  for (const char * verb : {"list", "info", "echo", "pub", "hz"}) {
    CLI::App * command = topic->add_subcommand(verb, std::string("topic ") + verb);
    command->allow_extras(false);
    auto words = std::make_shared<std::vector<std::string>>();
    command->add_option("arguments", *words, "topic, type and message");
    const std::string name = verb;
    on_run(*command, [name, words]() -> int {
        throw std::runtime_error("topic " + name + " is not built yet");
      });
  }
}

}  // namespace pelorin_cli
