// The talker's messages and the listener's check: content is reproducible, and the check
// notices a message that is out of sequence or differs in any value.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "multi_paths_sample.hpp"

namespace
{

using pelorin::msg::MultiPaths;
using namespace pelorin_middleware;

TEST(MultiPathsSample, ContentFollowsSeedAndSequenceWithinTheSizeLimits)
{
  // The first argument is the seed and the second the sequence: equal arguments give equal
  // messages, and another seed gives a different one.
  EXPECT_EQ(make_multi_paths(3, 9), make_multi_paths(3, 9));
  EXPECT_NE(make_multi_paths(3, 9), make_multi_paths(4, 9));
  std::set<size_t> path_counts;
  // Over 40 sequences with one seed, each message's uuid is its sequence, it passes its own check,
  // and sizes stay under the limits.
  for (uint32_t sequence = 0; sequence < 40; ++sequence) {
    const MultiPaths message = make_multi_paths(1, sequence);
    EXPECT_EQ(message.uuid, std::to_string(sequence));
    EXPECT_EQ(verify_multi_paths(message, sequence), "");
    EXPECT_LE(message.paths.size(), max_paths);
    for (const auto & path : message.paths) {
      EXPECT_LE(path.nav_path.poses.size(), max_poses_per_path);
    }
    path_counts.insert(message.paths.size());
  }
  // More than 20 distinct path counts in 40 messages, so the sizes do not cycle through a few
  // values.
  EXPECT_GT(path_counts.size(), 20u);  // sizes vary from message to message
}

TEST(MultiPathsSample, VerificationNoticesEveryChange)
{
  // The cases below reach into paths[0], paths[1] and the first pose, so these preconditions are
  // asserted before any case runs.
  const MultiPaths original = make_multi_paths(5, 2);
  ASSERT_GE(original.paths.size(), 2u);
  ASSERT_FALSE(original.paths[0].nav_path.poses.empty());
  struct Case
  {
    const char * name;
    std::function<void(MultiPaths &)> change;
  };
  // Each case alters one value of a copy, down to 1e-9 in a coordinate or one bit of the header's
  // frame_id, and the check must report it.
  const Case cases[] = {
    {"stamp", [](MultiPaths & m) {m.header.stamp.nanosec += 1;}},
    {"path order", [](MultiPaths & m) {std::swap(m.paths[0], m.paths[1]);}},
    {"a path lost", [](MultiPaths & m) {m.paths.pop_back();}},
    {"a pose lost", [](MultiPaths & m) {m.paths[0].nav_path.poses.pop_back();}},
    {"pose coordinate", [](MultiPaths & m) {m.paths[0].nav_path.poses[0].pose.position.y += 1e-9;}},
    {"pose frame", [](MultiPaths & m) {m.paths[0].nav_path.poses[0].header.frame_id += "x";}},
    {"tolerance", [](MultiPaths & m) {m.paths[1].tolerance += 0.5f;}},
    {"flag", [](MultiPaths & m) {m.paths[1].move_backward = !m.paths[1].move_backward;}},
    {"clean state", [](MultiPaths & m) {m.paths[1].clean_state ^= 1;}},
    {"digest", [](MultiPaths & m) {m.header.frame_id[7] ^= 1;}},
  };
  for (const Case & c : cases) {
    SCOPED_TRACE(c.name);
    MultiPaths changed = original;
    c.change(changed);
    EXPECT_NE(verify_multi_paths(changed, 2), "");
  }
  // An unchanged message checked against the wrong sequence fails too, and the message names the
  // sequence that was expected.
  EXPECT_NE(verify_multi_paths(original, 3).find("expected sequence 3"), std::string::npos);
}

}  // namespace
