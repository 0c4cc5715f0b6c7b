// Runs one CDR operation of one benchmark workload a given number of times, for an instruction
// count that does not depend on the machine's load:
//   valgrind --tool=callgrind --toggle-collect='*measured*'
//     build/bin/pelorin_cdr_instructions local_planning_result_full deserialize 100
// counts the instructions of 100 operations (benchmarks/instructions.sh prints them all).
// Operations: serialize, deserialize (into a message of the same shape), size; a workload
// ending in "_c" runs the C type support on the C structure read from the same octets.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "cdr_grammar/msg/covariance.h"
#include "cdr_grammar/msg/detail/covariance__rosidl_typesupport_fastrtps_c.h"
#include "cdr_grammar/msg/detail/covariance__rosidl_typesupport_fastrtps_cpp.hpp"
#include "fastcdr/Cdr.h"
#include "fastcdr/FastBuffer.h"
#include "geometry_msgs/msg/detail/polygon__rosidl_typesupport_fastrtps_c.h"
#include "geometry_msgs/msg/detail/polygon__rosidl_typesupport_fastrtps_cpp.hpp"
#include "geometry_msgs/msg/polygon.h"
#include "pelorin/action/detail/local_planning__rosidl_typesupport_fastrtps_c.h"
#include "pelorin/action/detail/local_planning__rosidl_typesupport_fastrtps_cpp.hpp"
#include "pelorin/action/local_planning.h"
#include "pelorin/msg/detail/movement_constraint__rosidl_typesupport_fastrtps_c.h"
#include "pelorin/msg/detail/movement_constraint__rosidl_typesupport_fastrtps_cpp.hpp"
#include "pelorin/msg/detail/multi_paths__rosidl_typesupport_fastrtps_c.h"
#include "pelorin/msg/detail/multi_paths__rosidl_typesupport_fastrtps_cpp.hpp"
#include "pelorin/msg/movement_constraint.h"
#include "pelorin/msg/multi_paths.h"
#include "workloads.hpp"

namespace {

using eprosima::fastcdr::Cdr;
using eprosima::fastcdr::FastBuffer;
using pelorin::action::typesupport_fastrtps_cpp::cdr_deserialize;
using pelorin::action::typesupport_fastrtps_cpp::cdr_serialize;
using pelorin::action::typesupport_fastrtps_cpp::get_serialized_size;
using pelorin::msg::typesupport_fastrtps_cpp::cdr_deserialize;
using pelorin::msg::typesupport_fastrtps_cpp::cdr_serialize;
using pelorin::msg::typesupport_fastrtps_cpp::get_serialized_size;
using geometry_msgs::msg::typesupport_fastrtps_cpp::cdr_deserialize;
using geometry_msgs::msg::typesupport_fastrtps_cpp::cdr_serialize;
using geometry_msgs::msg::typesupport_fastrtps_cpp::get_serialized_size;
using cdr_grammar::msg::typesupport_fastrtps_cpp::cdr_deserialize;
using cdr_grammar::msg::typesupport_fastrtps_cpp::cdr_serialize;
using cdr_grammar::msg::typesupport_fastrtps_cpp::get_serialized_size;

// The three operations of one workload, each on the message and buffers set up beforehand.
struct Operations {
  std::function<void()> serialize, deserialize, size;
};

// The work that callgrind counts; kept out of line so that its name can be toggled on.
__attribute__((noinline)) void measured(const std::function<void()>& operation, long count) {
  for (long i = 0; i < count; ++i) operation();
}

template <typename T>
struct CppWorkload {
  T msg;
  std::vector<char> bytes;
  T target;

  explicit CppWorkload(T (*make)()) : msg(make()), target(make()) {
    bytes.resize(get_serialized_size(msg, 0));
    FastBuffer fast(bytes.data(), bytes.size());
    Cdr cdr(fast, Cdr::LITTLE_ENDIANNESS, Cdr::DDS_CDR);
    cdr_serialize(msg, cdr);
  }

  Operations operations() {
    return {[this] {
              FastBuffer fast(bytes.data(), bytes.size());
              Cdr cdr(fast, Cdr::LITTLE_ENDIANNESS, Cdr::DDS_CDR);
              cdr_serialize(msg, cdr);
            },
            [this] {
              FastBuffer fast(bytes.data(), bytes.size());
              Cdr cdr(fast, Cdr::LITTLE_ENDIANNESS, Cdr::DDS_CDR);
              cdr_deserialize(cdr, target);
            },
            [this] { sink += get_serialized_size(msg, 0); }};
  }
  size_t sink = 0;
};

// The C structure of the same type, read from the C++ message's octets.
template <typename C>
struct CWorkload {
  C* (*create)();
  void (*destroy)(C*);
  bool (*serialize)(const C*, Cdr&);
  bool (*deserialize)(Cdr&, C*);
  size_t (*size)(const void*, size_t);
  std::vector<char> bytes;
  C* msg = nullptr;
  size_t sink = 0;

  void read_into(C* target) {
    FastBuffer fast(bytes.data(), bytes.size());
    Cdr cdr(fast, Cdr::LITTLE_ENDIANNESS, Cdr::DDS_CDR);
    deserialize(cdr, target);
  }

  Operations operations() {
    msg = create();
    read_into(msg);
    return {[this] {
              FastBuffer fast(bytes.data(), bytes.size());
              Cdr cdr(fast, Cdr::LITTLE_ENDIANNESS, Cdr::DDS_CDR);
              serialize(msg, cdr);
            },
            [this] { read_into(msg); }, [this] { sink += size(msg, 0); }};
  }
};
#define C_WORKLOAD(type, octets) \
  CWorkload<type> { type##__create, type##__destroy, cdr_serialize_##type, cdr_deserialize_##type, \
                    get_serialized_size_##type, octets }


// The workload's operations, set up; the objects live until the program ends.
template <typename W>
Operations keep(W* workload) { return workload->operations(); }

Operations setup(const std::string& name) {
  using namespace workloads;
  if (name == "movement_constraint") return keep(new CppWorkload(&movement_constraint));
  if (name == "local_planning_result") return keep(new CppWorkload(&local_planning_result));
  if (name == "local_planning_result_full") {
    return keep(new CppWorkload(&local_planning_result_full));
  }
  if (name == "multi_paths") return keep(new CppWorkload(&multi_paths));
  if (name == "polygon") return keep(new CppWorkload(&polygon));
  if (name == "covariance") return keep(new CppWorkload(&covariance));
  if (name == "movement_constraint_c") {
    return keep(new C_WORKLOAD(pelorin__msg__MovementConstraint,
                               CppWorkload(&movement_constraint).bytes));
  }
  if (name == "local_planning_result_c") {
    return keep(new C_WORKLOAD(pelorin__action__LocalPlanning_Result,
                               CppWorkload(&local_planning_result).bytes));
  }
  if (name == "local_planning_result_full_c") {
    return keep(new C_WORKLOAD(pelorin__action__LocalPlanning_Result,
                               CppWorkload(&local_planning_result_full).bytes));
  }
  if (name == "multi_paths_c") {
    return keep(new C_WORKLOAD(pelorin__msg__MultiPaths, CppWorkload(&multi_paths).bytes));
  }
  if (name == "polygon_c") {
    return keep(new C_WORKLOAD(geometry_msgs__msg__Polygon, CppWorkload(&polygon).bytes));
  }
  if (name == "covariance_c") {
    return keep(new C_WORKLOAD(cdr_grammar__msg__Covariance, CppWorkload(&covariance).bytes));
  }
  std::fprintf(stderr, "unknown workload %s\n", name.c_str());
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s WORKLOAD serialize|deserialize|size COUNT\n", argv[0]);
    return 2;
  }
  const Operations ops = setup(argv[1]);
  const std::string op = argv[2];
  const std::function<void()>& operation = op == "serialize" ? ops.serialize
                                           : op == "deserialize" ? ops.deserialize
                                                                 : ops.size;
  if (op != "serialize" && op != "deserialize" && op != "size") {
    std::fprintf(stderr, "unknown operation %s\n", argv[2]);
    return 2;
  }
  operation();  // binds the library functions it calls, outside the count
  measured(operation, std::atol(argv[3]));
  return 0;
}
