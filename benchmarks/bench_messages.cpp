// How fast the layers handle small, large and very large messages (workloads.hpp): CDR of the
// C++ and of the C structures beside the memcpy of the same octets (workloads of the C side end
// in "_c"), then copies of a LocalPlanning result with 8 global paths of 50 poses each. Run:
// build/bin/pelorin_benchmarks, or scripts/benchmark.sh for the table of medians.
//
// Serialize and Deserialize* time the type support's work on a Fast-CDR stream that is reset
// for each message, as a writer that keeps its buffer and stream does. The *NewStream rows
// also build the FastBuffer and the Cdr for each message, as a writer that makes them per
// message does: for a small message most of that time is Fast-CDR's constructor.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "fastcdr/Cdr.h"
#include "fastcdr/FastBuffer.h"
#include "cdr_grammar/msg/covariance.h"
#include "cdr_grammar/msg/covariance.hpp"
#include "cdr_grammar/msg/detail/covariance__rosidl_typesupport_fastrtps_c.h"
#include "cdr_grammar/msg/detail/covariance__rosidl_typesupport_fastrtps_cpp.hpp"
#include "geometry_msgs/msg/detail/polygon__rosidl_typesupport_fastrtps_c.h"
#include "geometry_msgs/msg/detail/polygon__rosidl_typesupport_fastrtps_cpp.hpp"
#include "geometry_msgs/msg/polygon.h"
#include "geometry_msgs/msg/polygon.hpp"
#include "pelorin/action/detail/local_planning__rosidl_typesupport_fastrtps_c.h"
#include "pelorin/msg/detail/movement_constraint__rosidl_typesupport_fastrtps_c.h"
#include "pelorin/msg/detail/multi_paths__rosidl_typesupport_fastrtps_c.h"
#include "pelorin/msg/movement_constraint.h"
#include "pelorin/msg/multi_paths.h"
#include "pelorin/action/detail/local_planning__rosidl_typesupport_fastrtps_cpp.hpp"
#include "geometry_msgs/msg/pose_stamped.h"
#include "pelorin/action/local_planning.h"
#include "pelorin/msg/path.h"
#include "pelorin/msg/detail/multi_paths__rosidl_typesupport_fastrtps_cpp.hpp"
#include "pelorin/msg/detail/movement_constraint__rosidl_typesupport_fastrtps_cpp.hpp"
#include "pelorin/msg/multi_paths.hpp"
#include "pelorin/msg/movement_constraint.hpp"
#include "pelorin/action/local_planning.hpp"
#include "workloads.hpp"

namespace {

using namespace workloads;

using cdr_grammar::msg::typesupport_fastrtps_cpp::cdr_deserialize;
using cdr_grammar::msg::typesupport_fastrtps_cpp::cdr_serialize;
using cdr_grammar::msg::typesupport_fastrtps_cpp::get_serialized_size;
using geometry_msgs::msg::typesupport_fastrtps_cpp::cdr_deserialize;
using geometry_msgs::msg::typesupport_fastrtps_cpp::cdr_serialize;
using geometry_msgs::msg::typesupport_fastrtps_cpp::get_serialized_size;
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

// A Fast-CDR stream over `bytes`, kept across messages: reset() puts it back at the start.
class Stream {
 public:
  explicit Stream(std::vector<char>& bytes)
      : fast_(bytes.data(), bytes.size()),
        cdr_(fast_, eprosima::fastcdr::Cdr::LITTLE_ENDIANNESS, eprosima::fastcdr::Cdr::DDS_CDR) {}
  eprosima::fastcdr::Cdr& reset() {
    cdr_.reset();
    return cdr_;
  }

 private:
  eprosima::fastcdr::FastBuffer fast_;
  eprosima::fastcdr::Cdr cdr_;
};

template <typename T>
void BM_Serialize(benchmark::State& state, T (*make)()) {
  const T msg = make();
  std::vector<char> buffer(get_serialized_size(msg, 0));
  Stream stream(buffer);
  for (auto _ : state) {
    cdr_serialize(msg, stream.reset());
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * buffer.size()));
}

template <typename T>
void BM_SerializeNewStream(benchmark::State& state, T (*make)()) {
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
  std::vector<char> bytes = encode(make());
  Stream stream(bytes);
  T target = make();
  for (auto _ : state) {
    cdr_deserialize(stream.reset(), target);
    benchmark::DoNotOptimize(&target);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

template <typename T>
void BM_DeserializeNewStream(benchmark::State& state, T (*make)()) {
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
  std::vector<char> bytes = encode(make());
  Stream stream(bytes);
  for (auto _ : state) {
    T target;
    cdr_deserialize(stream.reset(), target);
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

#define PELORIN_WORKLOAD(make)                             \
  BENCHMARK_CAPTURE(BM_Serialize, make, &make);              \
  BENCHMARK_CAPTURE(BM_SerializeNewStream, make, &make);     \
  BENCHMARK_CAPTURE(BM_DeserializePopulated, make, &make);   \
  BENCHMARK_CAPTURE(BM_DeserializeNewStream, make, &make);   \
  BENCHMARK_CAPTURE(BM_DeserializeEmpty, make, &make);       \
  BENCHMARK_CAPTURE(BM_Size, make, &make);                   \
  BENCHMARK_CAPTURE(BM_Memcpy, make, &make)
PELORIN_WORKLOAD(movement_constraint);
PELORIN_WORKLOAD(local_planning_result);
PELORIN_WORKLOAD(local_planning_result_full);
PELORIN_WORKLOAD(multi_paths);
PELORIN_WORKLOAD(polygon);
PELORIN_WORKLOAD(covariance);
#undef PELORIN_WORKLOAD

// The C-side CDR type support on the C structures of the same workloads: what C and Python
// nodes pay, beside the C++ figures above. The C message is read from the C++ message's octets.
template <typename C>
struct COps {
  C* (*create)();
  void (*destroy)(C*);
  bool (*serialize)(const C*, eprosima::fastcdr::Cdr&);
  bool (*deserialize)(eprosima::fastcdr::Cdr&, C*);
  size_t (*size)(const void*, size_t);
};
#define PELORIN_C_OPS(type)                                                        \
  COps<type> {                                                                     \
    type##__create, type##__destroy, cdr_serialize_##type, cdr_deserialize_##type, \
        get_serialized_size_##type                                                 \
  }

template <typename C>
void read_c(const COps<C>& ops, const std::vector<char>& bytes, C* target) {
  eprosima::fastcdr::FastBuffer fast(const_cast<char*>(bytes.data()), bytes.size());
  eprosima::fastcdr::Cdr cdr(fast, eprosima::fastcdr::Cdr::LITTLE_ENDIANNESS,
                             eprosima::fastcdr::Cdr::DDS_CDR);
  ops.deserialize(cdr, target);
}

// A C message holding what `make` builds, destroyed with the benchmark.
template <typename T, typename C>
class CMessage {
 public:
  CMessage(T (*make)(), const COps<C>& ops) : ops_(ops), bytes_(encode(make())), msg_(ops.create()) {
    read_c(ops_, bytes_, msg_);
  }
  ~CMessage() { ops_.destroy(msg_); }
  CMessage(const CMessage&) = delete;
  CMessage& operator=(const CMessage&) = delete;
  C* get() const { return msg_; }
  const std::vector<char>& bytes() const { return bytes_; }

 private:
  COps<C> ops_;
  std::vector<char> bytes_;
  C* msg_;
};

template <typename T, typename C>
void BM_Serialize(benchmark::State& state, T (*make)(), COps<C> ops) {
  CMessage<T, C> msg(make, ops);
  std::vector<char> buffer(msg.bytes().size());
  Stream stream(buffer);
  for (auto _ : state) {
    ops.serialize(msg.get(), stream.reset());
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * buffer.size()));
}

template <typename T, typename C>
void BM_DeserializePopulated(benchmark::State& state, T (*make)(), COps<C> ops) {
  CMessage<T, C> msg(make, ops);
  std::vector<char> bytes = msg.bytes();
  Stream stream(bytes);
  for (auto _ : state) {
    ops.deserialize(stream.reset(), msg.get());
    benchmark::DoNotOptimize(msg.get());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * msg.bytes().size()));
}

template <typename T, typename C>
void BM_DeserializeEmpty(benchmark::State& state, T (*make)(), COps<C> ops) {
  std::vector<char> bytes = encode(make());
  Stream stream(bytes);
  for (auto _ : state) {
    C* target = ops.create();
    ops.deserialize(stream.reset(), target);
    benchmark::DoNotOptimize(target);
    ops.destroy(target);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

template <typename T, typename C>
void BM_Size(benchmark::State& state, T (*make)(), COps<C> ops) {
  CMessage<T, C> msg(make, ops);
  for (auto _ : state) benchmark::DoNotOptimize(ops.size(msg.get(), 0));
}

#define PELORIN_C_WORKLOAD(make, type)                                             \
  BENCHMARK_CAPTURE(BM_Serialize, make##_c, &make, PELORIN_C_OPS(type));            \
  BENCHMARK_CAPTURE(BM_DeserializePopulated, make##_c, &make, PELORIN_C_OPS(type)); \
  BENCHMARK_CAPTURE(BM_DeserializeEmpty, make##_c, &make, PELORIN_C_OPS(type));     \
  BENCHMARK_CAPTURE(BM_Size, make##_c, &make, PELORIN_C_OPS(type));                 \
  BENCHMARK_CAPTURE(BM_Memcpy, make##_c, &make)
PELORIN_C_WORKLOAD(movement_constraint, pelorin__msg__MovementConstraint);
PELORIN_C_WORKLOAD(local_planning_result, pelorin__action__LocalPlanning_Result);
PELORIN_C_WORKLOAD(local_planning_result_full, pelorin__action__LocalPlanning_Result);
PELORIN_C_WORKLOAD(multi_paths, pelorin__msg__MultiPaths);
PELORIN_C_WORKLOAD(polygon, geometry_msgs__msg__Polygon);
PELORIN_C_WORKLOAD(covariance, cdr_grammar__msg__Covariance);
#undef PELORIN_C_WORKLOAD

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
