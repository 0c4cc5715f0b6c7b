// The talker's messages as text, for the tests of the pelorin command's live verbs:
//   echo_output_check --check FILE SEED COUNT   reads what `pelorin topic echo` printed (blocks
//       separated by "---" lines), reads each block back into a MultiPaths and checks that
//       message i equals the talker's message i of SEED and carries its digest; exit 0 when all
//       COUNT are there and equal.
//   echo_output_check --yaml SEED               prints the talker's first message of SEED as
//       flow YAML, for `pelorin topic pub`.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "multi_paths_sample.hpp"
#include "pelorin/msg/multi_paths.hpp"
#include "pelorin_text/message_yaml.hpp"
#include "rosidl_typesupport_cpp/message_type_support.hpp"
#include "rosidl_typesupport_introspection_cpp/identifier.hpp"

namespace
{

using namespace pelorin_middleware;

const pelorin_text::MessageMembers * members()
{
  const rosidl_message_type_support_t * generic =
    rosidl_typesupport_cpp::get_message_type_support_handle<pelorin::msg::MultiPaths>();
  const rosidl_message_type_support_t * introspection = get_message_typesupport_handle(generic,
      rosidl_typesupport_introspection_cpp::typesupport_identifier);
  return static_cast<const pelorin_text::MessageMembers *>(introspection->data);
}

std::vector<std::string> blocks_of(const std::string & path)
{
  std::ifstream file(path);
  std::vector<std::string> blocks(1);
  std::string line;
  while (std::getline(file, line)) {
    if (line == "---") {
      blocks.emplace_back();
    } else {
      blocks.back() += line + "\n";
    }
  }
  blocks.pop_back();  // what follows the last "---"
  return blocks;
}

int check(const std::string & path, uint64_t seed, uint32_t count)
{
  const std::vector<std::string> blocks = blocks_of(path);
  if (blocks.size() != count) {
    std::fprintf(stderr, "%zu messages printed, %u expected\n", blocks.size(), count);
    return 1;
  }
  for (uint32_t i = 0; i < count; ++i) {
    pelorin::msg::MultiPaths message;
    message.paths.resize(1);  // stale content that reading must replace
    pelorin_text::from_yaml(members(), blocks[i], &message);
    const std::string problem = verify_multi_paths(message, i);
    if (!problem.empty()) {
      std::fprintf(stderr, "message %u: %s\n", i, problem.c_str());
      return 1;
    }
    if (!(message == make_multi_paths(seed, i))) {
      std::fprintf(stderr, "message %u differs from the one the talker sent\n", i);
      return 1;
    }
  }
  std::printf("%u messages printed, each equal to the one the talker sent\n", count);
  return 0;
}

}  // namespace

int main(int argc, char ** argv)
{
  const std::string mode = argc > 1 ? argv[1] : "";
  try {
    if (mode == "--check" && argc == 5) {
      return check(argv[2], std::strtoull(argv[3], nullptr, 10),
               static_cast<uint32_t>(std::strtoul(argv[4], nullptr, 10)));
    }
    if (mode == "--yaml" && argc == 3) {
      const pelorin::msg::MultiPaths message = make_multi_paths(
        std::strtoull(argv[2], nullptr, 10), 0);
      std::fputs(pelorin_text::to_yaml(members(), &message, {true}).c_str(), stdout);
      return 0;
    }
  } catch (const std::exception & error) {
    std::fprintf(stderr, "echo_output_check: %s\n", error.what());
    return 1;
  }
  std::fprintf(stderr, "usage: echo_output_check --check FILE SEED COUNT | --yaml SEED\n");
  return 2;
}
