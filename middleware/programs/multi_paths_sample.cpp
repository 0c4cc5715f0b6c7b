/*
 * Builds pseudo-random MultiPaths samples from a seed and a sequence number, hashes their content
 * with a local FNV-1a accumulator, and checks received samples against that hash. make_multi_paths
 * fills every field first and writes the digest into header.frame_id last, because content_digest
 * leaves that field out. verify_multi_paths recomputes the digest on the receiving side, so the
 * builder and the checker must walk the fields in the same order for the digests to agree.
 */
#include "multi_paths_sample.hpp"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <random>

namespace pelorin_middleware
{
namespace
{

// Folds octets into a 64-bit hash one at a time: XOR the octet in, then multiply, wrapping modulo
// 2^64.
class Fnv1a
{
public:
  // Hashes the value's in-memory bytes, so the digest depends on byte order and, for floating
  // point, on the exact bits: 0.0 and -0.0 hash differently.
  template<typename T>
  void add(const T & value)
  {
    unsigned char octets[sizeof(T)];
    std::memcpy(octets, &value, sizeof(T));
    add_octets(octets, sizeof(T));
  }
  void add(const std::string & text)
  {
    add(static_cast<uint64_t>(text.size()));  // so that "ab"+"c" differs from "a"+"bc"
    add_octets(reinterpret_cast<const unsigned char *>(text.data()), text.size());
  }
  uint64_t value() const {return hash_;}

private:
  void add_octets(const unsigned char * octets, size_t count)
  {
    for (size_t i = 0; i < count; ++i) {
      hash_ = (hash_ ^ octets[i]) * 0x100000001b3ULL;
    }
  }
  uint64_t hash_ = 0xcbf29ce484222325ULL;
};

// Used for path and pose headers only; the message's own header is hashed without its frame_id.
void add_header(Fnv1a & hash, const std_msgs::msg::Header & header)
{
  hash.add(header.stamp.sec);
  hash.add(header.stamp.nanosec);
  hash.add(header.frame_id);
}

std_msgs::msg::Header random_header(std::mt19937_64 & random, const char * frame)
{
  std_msgs::msg::Header header;
  // The modulo keeps sec in 0..1999999999, which fits int32_t, and nanosec below one second.
  header.stamp.sec = static_cast<int32_t>(random() % 2000000000);
  header.stamp.nanosec = static_cast<uint32_t>(random() % 1000000000);
  // The frame_id becomes the prefix followed by a number from 0 to 999, e.g. "map_417".
  header.frame_id = frame + std::to_string(random() % 1000);
  return header;
}

}  // namespace

pelorin::msg::MultiPaths make_multi_paths(uint64_t seed, uint32_t sequence)
{
  // Each (seed, sequence) pair always reproduces the same message, e.g. seed 1 and sequence 2 seed
  // the generator with 1000005.
  std::mt19937_64 random(seed * 1000003u + sequence);
  std::uniform_real_distribution<double> coordinate(-100.0, 100.0);
  pelorin::msg::MultiPaths message;
  // Only this header's stamp counts toward the digest; its frame_id is replaced at the end.
  message.header = random_header(random, "");
  message.uuid = std::to_string(sequence);
  // 0 to max_paths paths inclusive, so a message with no paths can occur.
  message.paths.resize(random() % (max_paths + 1));
  // The order of the draws below fixes the content; reordering them changes what every sequence
  // number produces.
  for (auto & path : message.paths) {
    path.nav_path.header = random_header(random, "map_");
    path.nav_path.poses.resize(random() % (max_poses_per_path + 1));
    for (auto & pose : path.nav_path.poses) {
      pose.header = random_header(random, "odom_");
      pose.pose.position.x = coordinate(random);
      pose.pose.position.y = coordinate(random);
      pose.pose.position.z = coordinate(random);
      pose.pose.orientation.x = coordinate(random);
      pose.pose.orientation.y = coordinate(random);
      pose.pose.orientation.z = coordinate(random);
      pose.pose.orientation.w = coordinate(random);
    }
    path.tolerance = static_cast<float>(coordinate(random));
    path.move_backward = random() % 2 == 1;
    path.in_narrow_space = random() % 2 == 1;
    path.clean_state = static_cast<int32_t>(random());
  }
  message.header.frame_id = digest_frame_id(content_digest(message));
  return message;
}

uint64_t content_digest(const pelorin::msg::MultiPaths & message)
{
  Fnv1a hash;
  hash.add(message.header.stamp.sec);
  hash.add(message.header.stamp.nanosec);
  hash.add(message.uuid);
  // Each count is hashed before its elements, so moving a pose from one path to the next changes
  // the digest.
  hash.add(static_cast<uint64_t>(message.paths.size()));
  for (const auto & path : message.paths) {
    add_header(hash, path.nav_path.header);
    hash.add(static_cast<uint64_t>(path.nav_path.poses.size()));
    for (const auto & pose : path.nav_path.poses) {
      add_header(hash, pose.header);
      const auto & p = pose.pose.position;
      const auto & o = pose.pose.orientation;
      for (double value : {p.x, p.y, p.z, o.x, o.y, o.z, o.w}) {
        hash.add(value);
      }
    }
    hash.add(path.tolerance);
    hash.add(path.move_backward);
    hash.add(path.in_narrow_space);
    hash.add(path.clean_state);
  }
  return hash.value();
}

std::string digest_frame_id(uint64_t digest)
{
  char text[32];
  // The digits are zero-padded to 16, so "digest " plus the digits is 23 characters and fits the
  // buffer with its terminator.
  std::snprintf(text, sizeof(text), "digest %016" PRIx64, digest);
  return text;
}

std::string verify_multi_paths(const pelorin::msg::MultiPaths & message,
  uint32_t expected_sequence)
{
  // The sequence is checked first; on a mismatch the report names the uuid that arrived.
  if (message.uuid != std::to_string(expected_sequence)) {
    return "expected sequence " + std::to_string(expected_sequence) + ", received \"" +
           message.uuid + "\"";
  }
  // Recomputed from the received content, so a change in any hashed field shows up as a mismatch
  // with frame_id.
  const std::string expected_frame_id = digest_frame_id(content_digest(message));
  if (message.header.frame_id != expected_frame_id) {
    return "sequence " + message.uuid + ": content has " + expected_frame_id +
           ", the talker sent \"" + message.header.frame_id + "\"";
  }
  return "";
}

std::string summary_line(const pelorin::msg::MultiPaths & message)
{
  // Poses are summed over all paths; an empty message gives 0 paths and 0 poses.
  size_t poses = 0;
  for (const auto & path : message.paths) {
    poses += path.nav_path.poses.size();
  }
  return "sequence " + message.uuid + ": " + std::to_string(message.paths.size()) + " paths, " +
         std::to_string(poses) + " poses, " + message.header.frame_id;
}

}  // namespace pelorin_middleware
