#ifndef PELORIN_DDS_PROGRAMS__MULTI_PATHS_SAMPLE_HPP_
#define PELORIN_DDS_PROGRAMS__MULTI_PATHS_SAMPLE_HPP_

#include <cstdint>
#include <string>

#include "pelorin/msg/multi_paths.hpp"

// The MultiPaths messages the talker sends and the listener checks: each carries its sequence
// number in `uuid` and, in `header.frame_id`, a digest of everything else it holds.
namespace pelorin_middleware
{

constexpr uint32_t max_paths = 100;
constexpr uint32_t max_poses_per_path = 100;

// Deterministic in (seed, sequence): 0 to max_paths paths of 0 to max_poses_per_path poses.
pelorin::msg::MultiPaths make_multi_paths(uint64_t seed, uint32_t sequence);

// FNV-1a over every value of the message except header.frame_id, where the digest travels.
uint64_t content_digest(const pelorin::msg::MultiPaths & message);
// What header.frame_id holds for a message with this digest.
std::string digest_frame_id(uint64_t digest);

// Empty when the message is sample number `expected_sequence` and its digest matches;
// otherwise says what is wrong.
std::string verify_multi_paths(const pelorin::msg::MultiPaths & message,
  uint32_t expected_sequence);

// "sequence 7: 12 paths, 530 poses, <frame_id>"
std::string summary_line(const pelorin::msg::MultiPaths & message);

}  // namespace pelorin_middleware

#endif  // PELORIN_DDS_PROGRAMS__MULTI_PATHS_SAMPLE_HPP_
