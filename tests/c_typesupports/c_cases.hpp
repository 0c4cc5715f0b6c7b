// Every message type of every package (fill/all_types.hpp) as the C-side tests reach it: the
// C++ side of a seeded random message (its octets, its size, where its lengths and counts
// sit) and the C side (handles and functions). The per-type code here is small and free of
// assertions; the tests are plain loops over the cases, which keeps them quick to compile.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "../introspection/introspection_headers.hpp"
#include "all_types.hpp"
#include "cdr_grammar/msg/detail/everything__rosidl_typesupport_introspection_cpp.hpp"
#include "cdr_support.hpp"
#include "count_spots.hpp"
#include "fastcdr/Cdr.h"
#include "fastcdr/FastBuffer.h"
#include "fill.hpp"

namespace c_cases
{

using cdr_test::Bytes;
using eprosima::fastcdr::Cdr;
using eprosima::fastcdr::FastBuffer;

// The octets `write_message` appends to a stream of byte order `endian` that stands `offset`
// octets from its alignment origin (the first `offset` octets, zero, are the caller's).
inline Bytes write(Cdr::Endianness endian, size_t offset,
  const std::function<void(Cdr &)> & write_message)
{
  std::vector<char> memory(offset + (1 << 16), 0);
  FastBuffer buffer(memory.data(), memory.size());
  Cdr cdr(buffer, endian);
  cdr.jump(offset);
  write_message(cdr);
  return Bytes(memory.begin(), memory.begin() + cdr.getSerializedDataLength());
}

// Reads exactly `bytes`; returns the octets consumed.
inline size_t read(const Bytes & bytes, Cdr::Endianness endian, size_t offset,
  const std::function<void(Cdr &)> & read_message)
{
  std::vector<char> memory(bytes.begin(), bytes.end());
  FastBuffer buffer(memory.data(), memory.size());
  Cdr cdr(buffer, endian);
  cdr.jump(offset);
  read_message(cdr);
  return cdr.getSerializedDataLength();
}

template<typename T>
T random_message(uint32_t seed)
{
  T msg;
  cdr_test::Random random(seed);
  cdr_test::fill(msg, random);
  return msg;
}

template<typename T>
Bytes cpp_write(const cdr_test::Ops<T> & ops, uint32_t seed, Cdr::Endianness endian, size_t offset)
{
  const T msg = random_message<T>(seed);
  return write(endian, offset, [&](Cdr & cdr) {ops.serialize(msg, cdr);});
}

template<typename T>
bool cpp_reads_back(
  const cdr_test::Ops<T> & ops, const Bytes & bytes, Cdr::Endianness endian, size_t offset,
  uint32_t seed)
{
  T back;
  read(bytes, endian, offset, [&](Cdr & cdr) {ops.deserialize(cdr, back);});
  return back == random_message<T>(seed);
}

template<typename T>
std::vector<cdr_test::Spot> cpp_spots(uint32_t seed)
{
  namespace ts = rosidl_typesupport_introspection_cpp;
  const T msg = random_message<T>(seed);
  const auto * table = static_cast<const ts::MessageMembers *>(
    ts::get_message_type_support_handle<T>()->data);
  std::vector<cdr_test::Spot> spots;
  write(Cdr::LITTLE_ENDIANNESS, 0, [&](Cdr & cdr) {
    cdr_test::locate_message(cdr, table, &msg, spots);
  });
  return spots;
}

struct TypeCase
{
  const char * name;       // "geometry_msgs/PoseStamped"
  const char * namespace_; // "geometry_msgs::msg"
  const char * type;       // "PoseStamped"
  // The C++ side, for the random message of a seed.
  Bytes (* cpp_write)(uint32_t seed, Cdr::Endianness endian, size_t offset);
  bool (* cpp_reads_back)(const Bytes & bytes, Cdr::Endianness endian, size_t offset, uint32_t seed);
  size_t (* cpp_size)(uint32_t seed);
  std::vector<cdr_test::Spot> (* cpp_spots)(uint32_t seed);
  const rosidl_message_type_support_t * cpp_cdr;
  // The C side.
  const rosidl_message_type_support_t * c_cdr;
  const rosidl_message_type_support_t * c_introspection;
  void * (*create)();
  void (* destroy)(void *);
  bool (* are_equal)(const void *, const void *);
};

#define C_CASES_TYPE_CASE(pkg, kind, Type) \
  c_cases::TypeCase{#pkg "/" #Type, #pkg "::" #kind, #Type, \
    [](uint32_t seed, Cdr::Endianness endian, size_t offset) { \
      return c_cases::cpp_write(CDR_OPS(pkg, kind, Type), seed, endian, offset);}, \
    [](const Bytes & bytes, Cdr::Endianness endian, size_t offset, uint32_t seed) { \
      return c_cases::cpp_reads_back(CDR_OPS(pkg, kind, Type), bytes, endian, offset, seed);}, \
    [](uint32_t seed) { \
      return pkg::kind::typesupport_fastrtps_cpp::get_serialized_size( \
        c_cases::random_message<pkg::kind::Type>(seed), 0);}, \
    &c_cases::cpp_spots<pkg::kind::Type>, \
    rosidl_typesupport_fastrtps_cpp::get_message_type_support_handle<pkg::kind::Type>(), \
    rosidl_typesupport_fastrtps_c__get_message_type_support_handle__ ## pkg ## __ ## kind ## __ ## Type(), \
    rosidl_typesupport_introspection_c__get_message_type_support_handle__ ## pkg ## __ ## kind ## __ ## Type(), \
    [] {return static_cast<void *>(pkg ## __ ## kind ## __ ## Type ## __create());}, \
    [](void * m) {pkg ## __ ## kind ## __ ## Type ## __destroy( \
        static_cast<pkg ## __ ## kind ## __ ## Type *>(m));}, \
    [](const void * a, const void * b) { \
      return pkg ## __ ## kind ## __ ## Type ## __are_equal( \
        static_cast<const pkg ## __ ## kind ## __ ## Type *>(a), \
        static_cast<const pkg ## __ ## kind ## __ ## Type *>(b));}},

// Every message type of every package the tests build.
inline const std::vector<TypeCase> & all_cases()
{
  static const std::vector<TypeCase> cases{CDR_TEST_MESSAGE_TYPES(C_CASES_TYPE_CASE)};
  return cases;
}

// A C message that is destroyed with its type's function.
class CMessage
{
public:
  explicit CMessage(const TypeCase & c)
  : case_(c), msg_(c.create()) {}
  ~CMessage() {case_.destroy(msg_);}
  CMessage(const CMessage &) = delete;
  CMessage & operator=(const CMessage &) = delete;
  void * get() const {return msg_;}

private:
  const TypeCase & case_;
  void * msg_;
};

}  // namespace c_cases
