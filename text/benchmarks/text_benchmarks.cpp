// Messages to YAML and back: what `pelorin topic echo` spends per message, and what `topic
// pub` spends reading the text it is given.
#include <benchmark/benchmark.h>

#include <string>

#include "pelorin/msg/multi_paths.hpp"
#include "pelorin_text/message_yaml.hpp"
#include "pelorin_types/type_names.hpp"

namespace
{

// Builds a message with `paths` paths of `poses` poses each, so the text size grows with both
// arguments; x grows with the pose index and y differs per path, so the numbers differ from line
// to line; path 0 gets y = 1/3, whose shortest exact text runs to many digits.
pelorin::msg::MultiPaths multi_paths(size_t paths, size_t poses)
{
  pelorin::msg::MultiPaths message;
  message.header.frame_id = "map";
  message.uuid = "benchmark";
  message.paths.resize(paths);
  for (size_t p = 0; p < paths; ++p) {
    message.paths[p].nav_path.poses.resize(poses);
    for (size_t i = 0; i < poses; ++i) {
      auto & pose = message.paths[p].nav_path.poses[i];
      pose.header.frame_id = "map";
      pose.pose.position.x = 0.1 * static_cast<double>(i);
      pose.pose.position.y = 1.0 / static_cast<double>(p + 3);
      pose.pose.orientation.w = 1;
    }
  }
  return message;
}

// Looks the type up by name on every call, so the lookup's cost is part of each timed iteration.
const pelorin_text::MessageMembers * members()
{
  return pelorin_types::find_message_type("pelorin/msg/MultiPaths").members;
}

// range(2) picks the flow style when it is 1 and the block style when it is 0; the bytes reported
// are those of the YAML produced.
void ToYaml(benchmark::State & state)
{
  const auto message = multi_paths(static_cast<size_t>(state.range(0)),
      static_cast<size_t>(state.range(1)));
  size_t octets = 0;
  for (auto _ : state) {
    const std::string text = pelorin_text::to_yaml(members(), &message, {state.range(2) == 1});
    octets += text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(octets));
}
// args: paths, poses per path, flow
BENCHMARK(ToYaml)->Args({100, 100, 0})->Args({100, 100, 1})->Args({8, 50, 0})
->Unit(benchmark::kMillisecond);

// The text is written once in flow style, outside the timed loop; each iteration reads it into a
// fresh default message, so every list is resized from empty each time.
void FromYaml(benchmark::State & state)
{
  const auto message = multi_paths(static_cast<size_t>(state.range(0)),
      static_cast<size_t>(state.range(1)));
  const std::string text = pelorin_text::to_yaml(members(), &message, {true});
  for (auto _ : state) {
    pelorin::msg::MultiPaths back;
    pelorin_text::from_yaml(members(), text, &back);
    benchmark::DoNotOptimize(back.paths.data());
  }
  // Reports the text read: iterations times its length.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(FromYaml)->Args({8, 50})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
