// How fast the layers handle small, large and very large messages: CDR of the C++ structures
// beside the memcpy of the same octets, then the C side and copies of a LocalPlanning result
// with 8 global paths of 50 poses each. Run: build/bin/pelorin_benchmarks, or
// scripts/benchmark.sh for the table of medians.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "fastcdr/Cdr.h"
#include "fastcdr/FastBuffer.h"
#include "pelorin/action/detail/local_planning__rosidl_typesupport_fastrtps_c.h"
#include "pelorin/action/detail/local_planning__rosidl_typesupport_fastrtps_cpp.hpp"
#include "geometry_msgs/msg/pose_stamped.h"
#include "pelorin/action/local_planning.h"
#include "pelorin/msg/path.h"
#include "pelorin/msg/detail/multi_paths__rosidl_typesupport_fastrtps_cpp.hpp"
#include "pelorin/msg/detail/movement_constraint__rosidl_typesupport_fastrtps_cpp.hpp"
#include "pelorin/msg/multi_paths.hpp"
#include "pelorin/msg/movement_constraint.hpp"
#include "pelorin/action/local_planning.hpp"

namespace {

pelorin::action::LocalPlanning_Result local_planning_result() {
  pelorin::action::LocalPlanning_Result result;
  result.global_paths.uuid = "benchmark-route";
  result.global_paths.paths.resize(8);
  for (auto& path : result.global_paths.paths) {
    path.nav_path.header.frame_id = "map";
    path.nav_path.poses.resize(50);
    for (std::size_t i = 0; i < path.nav_path.poses.size(); ++i) {
      path.nav_path.poses[i].header.frame_id = "map";
      path.nav_path.poses[i].pose.position.x = 0.1 * static_cast<double>(i);
    }
  }
  result.residues_zones.resize(4);
  for (auto& zone : result.residues_zones) zone.points.resize(16);
  return result;
}

// The three workloads: a small fixed-size message, a large action result and a very large
// message (100 paths x 100 poses, about 800 KB).
pelorin::msg::MovementConstraint movement_constraint() {
  pelorin::msg::MovementConstraint msg;
  msg.precise_goal_reaching = true;
  msg.allow_horizontal_movement = true;
  return msg;
}

pelorin::msg::MultiPaths multi_paths() {
  pelorin::msg::MultiPaths msg;
  msg.header.frame_id = "map";
  msg.uuid = "benchmark-multi-paths";
  msg.paths.resize(100);
  for (auto& path : msg.paths) {
    path.nav_path.header.frame_id = "map";
    path.nav_path.poses.resize(100);
    for (std::size_t i = 0; i < path.nav_path.poses.size(); ++i) {
      path.nav_path.poses[i].header.frame_id = "map";
      path.nav_path.poses[i].pose.position.x = 0.1 * static_cast<double>(i);
    }
  }
  return msg;
}

using pelorin::action::typesupport_fastrtps_cpp::cdr_deserialize;
using pelorin::action::typesupport_fastrtps_cpp::cdr_serialize;
using pelorin::action::typesupport_fastrtps_cpp::get_serialized_size;
using pelorin::msg::typesupport_fastrtps_cpp::cdr_deserialize;
using pelorin::msg::typesupport_fastrtps_cpp::cdr_serialize;
using pelorin::msg::typesupport_fastrtps_cpp::get_serialized_size;

template <typename T>
std::vector<char> encode(const T& msg) {
  std::vector<char> bytes(get_serialized_size(msg, 0));
  eprosima::fastcdr::FastBuffer fast(bytes.data(), bytes.size());
  eprosima::fastcdr::Cdr cdr(fast, eprosima::fastcdr::Cdr::LITTLE_ENDIANNESS,
                             eprosima::fastcdr::Cdr::DDS_CDR);
  cdr_serialize(msg, cdr);
  return bytes;
}

template <typename T>
void read(const std::vector<char>& bytes, T& target) {
  eprosima::fastcdr::FastBuffer fast(const_cast<char*>(bytes.data()), bytes.size());
  eprosima::fastcdr::Cdr cdr(fast, eprosima::fastcdr::Cdr::LITTLE_ENDIANNESS,
                             eprosima::fastcdr::Cdr::DDS_CDR);
  cdr_deserialize(cdr, target);
}

template <typename T>
void BM_Serialize(benchmark::State& state, T (*make)()) {
  const T msg = make();
  std::vector<char> buffer(get_serialized_size(msg, 0));
  for (auto _ : state) {
    eprosima::fastcdr::FastBuffer fast(buffer.data(), buffer.size());
    eprosima::fastcdr::Cdr cdr(fast, eprosima::fastcdr::Cdr::LITTLE_ENDIANNESS,
                               eprosima::fastcdr::Cdr::DDS_CDR);
    cdr_serialize(msg, cdr);
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * buffer.size()));
}

// Reading into a message that already holds the same shape reuses its storage: no
// allocation per iteration.
template <typename T>
void BM_DeserializePopulated(benchmark::State& state, T (*make)()) {
  const std::vector<char> bytes = encode(make());
  T target = make();
  for (auto _ : state) {
    read(bytes, target);
    benchmark::DoNotOptimize(&target);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

// Reading into a new message allocates every string and sequence (and frees them after).
template <typename T>
void BM_DeserializeEmpty(benchmark::State& state, T (*make)()) {
  const std::vector<char> bytes = encode(make());
  for (auto _ : state) {
    T target;
    read(bytes, target);
    benchmark::DoNotOptimize(&target);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

template <typename T>
void BM_Size(benchmark::State& state, T (*make)()) {
  const T msg = make();
  for (auto _ : state) benchmark::DoNotOptimize(get_serialized_size(msg, 0));
}

// The floor: copying the same number of octets.
template <typename T>
void BM_Memcpy(benchmark::State& state, T (*make)()) {
  const std::vector<char> bytes = encode(make());
  std::vector<char> copy(bytes.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), bytes.data(), bytes.size());
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

#define PELORIN_WORKLOAD(make)                          \
  BENCHMARK_CAPTURE(BM_Serialize, make, &make);           \
  BENCHMARK_CAPTURE(BM_DeserializePopulated, make, &make); \
  BENCHMARK_CAPTURE(BM_DeserializeEmpty, make, &make);    \
  BENCHMARK_CAPTURE(BM_Size, make, &make);                \
  BENCHMARK_CAPTURE(BM_Memcpy, make, &make)
PELORIN_WORKLOAD(movement_constraint);
PELORIN_WORKLOAD(local_planning_result);
PELORIN_WORKLOAD(multi_paths);
#undef PELORIN_WORKLOAD

// The C-side CDR type support on the C structure of the same result: what C and Python nodes
// pay, beside the C++ figures above.
class CResult {
 public:
  CResult() : msg_(pelorin__action__LocalPlanning_Result__create()) {
    const auto result = local_planning_result();
    bytes_.resize(get_serialized_size(result, 0));
    eprosima::fastcdr::FastBuffer fast(bytes_.data(), bytes_.size());
    eprosima::fastcdr::Cdr cdr(fast, eprosima::fastcdr::Cdr::LITTLE_ENDIANNESS,
                               eprosima::fastcdr::Cdr::DDS_CDR);
    cdr_serialize(result, cdr);
    read_into(msg_);
  }
  ~CResult() { pelorin__action__LocalPlanning_Result__destroy(msg_); }
  CResult(const CResult&) = delete;
  CResult& operator=(const CResult&) = delete;

  void read_into(pelorin__action__LocalPlanning_Result* target) {
    eprosima::fastcdr::FastBuffer fast(bytes_.data(), bytes_.size());
    eprosima::fastcdr::Cdr cdr(fast, eprosima::fastcdr::Cdr::LITTLE_ENDIANNESS,
                               eprosima::fastcdr::Cdr::DDS_CDR);
    cdr_deserialize_pelorin__action__LocalPlanning_Result(cdr, target);
  }
  const pelorin__action__LocalPlanning_Result* get() const { return msg_; }
  std::size_t size() const { return bytes_.size(); }

 private:
  pelorin__action__LocalPlanning_Result* msg_;
  std::vector<char> bytes_;
};

void BM_CSideCdrSerialize(benchmark::State& state) {
  CResult result;
  std::vector<char> buffer(result.size());
  for (auto _ : state) {
    eprosima::fastcdr::FastBuffer fast(buffer.data(), buffer.size());
    eprosima::fastcdr::Cdr cdr(fast, eprosima::fastcdr::Cdr::LITTLE_ENDIANNESS,
                               eprosima::fastcdr::Cdr::DDS_CDR);
    cdr_serialize_pelorin__action__LocalPlanning_Result(result.get(), cdr);
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * buffer.size()));
}
BENCHMARK(BM_CSideCdrSerialize);

void BM_CSideCdrDeserializeReusingMessage(benchmark::State& state) {
  CResult result;
  pelorin__action__LocalPlanning_Result* target = pelorin__action__LocalPlanning_Result__create();
  for (auto _ : state) {
    result.read_into(target);
    benchmark::DoNotOptimize(target);
  }
  pelorin__action__LocalPlanning_Result__destroy(target);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * result.size()));
}
BENCHMARK(BM_CSideCdrDeserializeReusingMessage);

void BM_CSideSerializedSize(benchmark::State& state) {
  CResult result;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        get_serialized_size_pelorin__action__LocalPlanning_Result(result.get(), 0));
  }
}
BENCHMARK(BM_CSideSerializedSize);

void BM_CppCopy(benchmark::State& state) {
  const auto result = local_planning_result();
  for (auto _ : state) {
    pelorin::action::LocalPlanning_Result copy = result;
    benchmark::DoNotOptimize(&copy);
  }
}
BENCHMARK(BM_CppCopy);

// C copy onto the same output: after the first round the output has room and nothing grows.
void BM_CCopyOntoSameOutput(benchmark::State& state) {
  pelorin__action__LocalPlanning_Result* source = pelorin__action__LocalPlanning_Result__create();
  pelorin__action__LocalPlanning_Result* target = pelorin__action__LocalPlanning_Result__create();
  pelorin__msg__Path__Sequence__init(&source->global_paths.paths, 8);
  for (size_t i = 0; i < source->global_paths.paths.size; ++i) {
    geometry_msgs__msg__PoseStamped__Sequence__init(
        &source->global_paths.paths.data[i].nav_path.poses, 50);
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(pelorin__action__LocalPlanning_Result__copy(source, target));
  }
  pelorin__action__LocalPlanning_Result__destroy(source);
  pelorin__action__LocalPlanning_Result__destroy(target);
}
BENCHMARK(BM_CCopyOntoSameOutput);

}  // namespace

BENCHMARK_MAIN();
