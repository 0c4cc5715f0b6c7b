// What the bag verbs share with record and play, which go over Fast DDS where it is built
// (record_play.cpp) and say otherwise that they are not (no_dds.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pelorin_cli
{

struct RecordOptions
{
  std::string output;
  double duration = 0;  // seconds; 0: until stopped
  uint64_t count = 0;  // messages; 0: until stopped
  std::string transport;
  std::vector<std::string> topics;
};

struct PlayOptions
{
  std::string bag;
  double rate = 1.0;
  std::vector<std::string> topics;  // empty: every topic
  bool loop = false;
  std::string transport;
};

int record(const RecordOptions & options);
int play(const PlayOptions & options);

}  // namespace pelorin_cli
