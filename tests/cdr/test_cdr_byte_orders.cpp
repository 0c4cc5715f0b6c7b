// Numbers that lie in memory as on the wire are written and read in runs, with one array call
// each, and members of mixed widths and bools in blocks, with one copy each. Their octets must be those of one write per number: every type, at every alignment and
// in both byte orders, against a writer that walks the introspection tables member by member,
// and read back from the big-endian stream as well as from the little-endian one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../introspection/introspection_headers.hpp"
#include "cdr_grammar/msg/detail/aligned__rosidl_typesupport_fastrtps_cpp.hpp"
#include "cdr_grammar/msg/detail/aligned__rosidl_typesupport_introspection_cpp.hpp"
#include "cdr_grammar/msg/detail/arrays__rosidl_typesupport_fastrtps_cpp.hpp"
#include "cdr_grammar/msg/detail/arrays__rosidl_typesupport_introspection_cpp.hpp"
#include "cdr_grammar/msg/blocks.h"
#include "cdr_grammar/msg/detail/blocks__rosidl_typesupport_fastrtps_c.h"
#include "cdr_grammar/msg/detail/blocks__rosidl_typesupport_fastrtps_cpp.hpp"
#include "cdr_grammar/msg/detail/blocks__rosidl_typesupport_introspection_cpp.hpp"
#include "cdr_grammar/msg/detail/gauge__rosidl_typesupport_fastrtps_cpp.hpp"
#include "cdr_grammar/msg/detail/gauge__rosidl_typesupport_introspection_cpp.hpp"
#include "cdr_grammar/msg/detail/covariance__rosidl_typesupport_fastrtps_cpp.hpp"
#include "cdr_grammar/msg/detail/covariance__rosidl_typesupport_introspection_cpp.hpp"
#include "cdr_grammar/msg/detail/everything__rosidl_typesupport_fastrtps_cpp.hpp"
#include "cdr_grammar/msg/detail/everything__rosidl_typesupport_introspection_cpp.hpp"
#include "cdr_grammar/msg/detail/limits__rosidl_typesupport_fastrtps_cpp.hpp"
#include "cdr_grammar/msg/detail/limits__rosidl_typesupport_introspection_cpp.hpp"
#include "count_spots.hpp"
#include "fill.hpp"
#include "geometry_msgs/msg/detail/polygon__rosidl_typesupport_fastrtps_cpp.hpp"
#include "geometry_msgs/msg/detail/pose_stamped__rosidl_typesupport_fastrtps_cpp.hpp"
#include "geometry_msgs/msg/detail/twist__rosidl_typesupport_fastrtps_cpp.hpp"
#include "pelorin_cdr.hpp"

namespace
{

namespace ts = rosidl_typesupport_introspection_cpp;
using cdr_test::Bytes;
using cdr_test::Ops;
using eprosima::fastcdr::Cdr;
using eprosima::fastcdr::FastBuffer;

// The octets written by `write` into a zero-filled stream of byte order `order` that stands at
// `offset` from its alignment origin, the first `offset` octets included.
template<typename Write>
Bytes written(Cdr::Endianness order, size_t offset, size_t room, Write write)
{
  std::vector<char> memory(offset + room, 0);
  FastBuffer buffer(memory.data(), memory.size());
  Cdr cdr(buffer, order);
  cdr.jump(offset);
  write(cdr);
  return Bytes(memory.begin(), memory.begin() + cdr.getSerializedDataLength());
}

template<typename T>
void check_orders(const Ops<T> & ops, const char * name)
{
  SCOPED_TRACE(name);
  const auto * table = static_cast<const ts::MessageMembers *>(
    ts::get_message_type_support_handle<T>()->data);
  for (uint32_t seed = 0; seed < 4; ++seed) {
    T msg;
    cdr_test::Random random(seed);
    cdr_test::fill(msg, random);
    for (Cdr::Endianness order : {Cdr::LITTLE_ENDIANNESS, Cdr::BIG_ENDIANNESS}) {
      for (size_t offset = 0; offset < 8; ++offset) {
        SCOPED_TRACE("seed " + std::to_string(seed) + " offset " + std::to_string(offset) +
          (order == Cdr::BIG_ENDIANNESS ? " big" : " little") + " endian");
        const size_t room = ops.size(msg, offset);
        const Bytes bytes = written(order, offset, room, [&](Cdr & cdr) {ops.serialize(msg, cdr);});
        std::vector<cdr_test::Spot> spots;
        const Bytes one_by_one = written(order, offset, room, [&](Cdr & cdr) {
              cdr_test::locate_message(cdr, table, &msg, spots);
            });
        ASSERT_EQ(cdr_test::hex(bytes), cdr_test::hex(one_by_one));

        T other;
        cdr_test::Random other_random(seed + 1000);
        cdr_test::fill(other, other_random);
        std::vector<char> input(bytes.begin(), bytes.end());
        FastBuffer buffer(input.data(), input.size());
        Cdr cdr(buffer, order);
        cdr.jump(offset);
        ops.deserialize(cdr, other);
        EXPECT_EQ(cdr.getSerializedDataLength(), bytes.size());
        EXPECT_TRUE(other == msg);
      }
    }
  }
}

TEST(CdrByteOrders, EveryTypeWritesTheOctetsOfOneWritePerNumberAndReadsThemBack)
{
#define CHECK(kind, Type) check_orders(PELORIN_OPS(kind, Type), #Type);
  PELORIN_MESSAGE_TYPES(CHECK)
#undef CHECK
  // Blocks of nested types in geometry_msgs: a pose, a twist, a polygon's points.
  check_orders(CDR_OPS(geometry_msgs, msg, PoseStamped), "PoseStamped");
  check_orders(CDR_OPS(geometry_msgs, msg, Twist), "Twist");
  check_orders(CDR_OPS(geometry_msgs, msg, Polygon), "Polygon");
  // Every kind of member, and runs next to what ends them.
  check_orders(CDR_OPS(cdr_grammar, msg, Everything), "Everything");
  check_orders(CDR_OPS(cdr_grammar, msg, Aligned), "Aligned");
  check_orders(CDR_OPS(cdr_grammar, msg, Arrays), "Arrays");
  check_orders(CDR_OPS(cdr_grammar, msg, Limits), "Limits");
  check_orders(CDR_OPS(cdr_grammar, msg, Covariance), "Covariance");
  // Blocks of mixed widths and bools, nested blocks, and what ends them.
  check_orders(CDR_OPS(cdr_grammar, msg, Gauge), "Gauge");
  check_orders(CDR_OPS(cdr_grammar, msg, Blocks), "Blocks");
}

// The octets of `msg` in a stream of byte order `order` standing at `offset`.
template<typename T>
Bytes octets_of(const Ops<T> & ops, const T & msg, Cdr::Endianness order, size_t offset)
{
  return written(order, offset, ops.size(msg, offset), [&](Cdr & cdr) {ops.serialize(msg, cdr);});
}

// Reads `bytes` through `read` from a stream of byte order `order` standing at `offset`;
// returns the octets consumed.
template<typename Read>
size_t read_octets(const Bytes & bytes, Cdr::Endianness order, size_t offset, Read read)
{
  std::vector<char> input(bytes.begin(), bytes.end());
  FastBuffer buffer(input.data(), input.size());
  Cdr cdr(buffer, order);
  cdr.jump(offset);
  read(cdr);
  return cdr.getSerializedDataLength();
}

// A bool octet other than 0 or 1 inside a block reads as it always has: as true, through the
// C++ and the C type support, with the rest of the message intact.
TEST(CdrByteOrders, BoolOctetsOtherThanZeroOrOneInABlockReadAsTrue)
{
  using cdr_grammar::msg::Blocks;
  const auto ops = CDR_OPS(cdr_grammar, msg, Blocks);
  struct Member
  {
    const char * name;
    bool & (*in)(Blocks &);
  };
  const Member members[] = {
    {"on", [](Blocks & m) -> bool & {return m.on;}},
    {"switches[2]", [](Blocks & m) -> bool & {return m.switches[2];}},
    {"gauges[1].saturated", [](Blocks & m) -> bool & {return m.gauges[1].saturated;}},
    {"gauge.valid", [](Blocks & m) -> bool & {return m.gauge.valid;}},
    {"flag", [](Blocks & m) -> bool & {return m.flag;}},
    {"lowered", [](Blocks & m) -> bool & {return m.lowered;}},
    {"wide_flag", [](Blocks & m) -> bool & {return m.wide_flag;}},
  };
  Blocks msg;
  cdr_test::Random random(7);
  cdr_test::fill(msg, random);
  for (const Member & member : members) {
    Blocks clear = msg;
    member.in(clear) = false;
    Blocks set = msg;
    member.in(set) = true;
    for (Cdr::Endianness order : {Cdr::LITTLE_ENDIANNESS, Cdr::BIG_ENDIANNESS}) {
      for (size_t offset = 0; offset < 8; ++offset) {
        SCOPED_TRACE(std::string(member.name) + " offset " + std::to_string(offset) +
          (order == Cdr::BIG_ENDIANNESS ? " big" : " little") + " endian");
        // The member's octet: where the octets of the message with it false and true differ.
        Bytes bytes = octets_of(ops, clear, order, offset);
        const Bytes with_true = octets_of(ops, set, order, offset);
        ASSERT_EQ(bytes.size(), with_true.size());
        size_t at = 0;
        while (at < bytes.size() && bytes[at] == with_true[at]) {
          ++at;
        }
        ASSERT_LT(at, bytes.size());
        for (uint8_t octet : {2, 0x80, 0xff}) {
          bytes[at] = octet;
          Blocks cpp;
          EXPECT_EQ(read_octets(bytes, order, offset, [&](Cdr & cdr) {ops.deserialize(cdr, cpp);}),
            bytes.size());
          EXPECT_TRUE(cpp == set);

          cdr_grammar__msg__Blocks * c = cdr_grammar__msg__Blocks__create();
          ASSERT_NE(c, nullptr);
          bool read = false;
          EXPECT_EQ(read_octets(bytes, order, offset, [&](Cdr & cdr) {
              read = cdr_deserialize_cdr_grammar__msg__Blocks(cdr, c);
            }), bytes.size());
          EXPECT_TRUE(read);
          // Written again, the C message gives the octets of the message with the bool true.
          const Bytes again = written(order, offset, bytes.size(), [&](Cdr & cdr) {
                cdr_serialize_cdr_grammar__msg__Blocks(c, cdr);
              });
          EXPECT_EQ(cdr_test::hex(again), cdr_test::hex(with_true));
          cdr_grammar__msg__Blocks__destroy(c);
        }
      }
    }
  }
}

}  // namespace
