// The reader's guard against impossible string lengths and sequence counts, for every string
// and count of every type, over a buffer the caller owns and over one Fast-CDR owns (filled
// by serializing, then corrupted in place). A refused item leaves the buffer as it was (size
// and address), allocates nothing and puts the stream back where the item began.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../introspection/introspection_headers.hpp"
#include "cdr_grammar/msg/detail/everything__rosidl_typesupport_introspection_cpp.hpp"
#include "count_spots.hpp"
#include "counting_new.hpp"
#include "fastcdr/exceptions/NotEnoughMemoryException.h"
#include "fill.hpp"
#include "pelorin_cdr.hpp"
#include "cdr_grammar/msg/detail/everything__rosidl_typesupport_fastrtps_cpp.hpp"
#include "geometry_msgs/msg/detail/polygon__rosidl_typesupport_fastrtps_cpp.hpp"
#include "std_msgs/msg/detail/header__rosidl_typesupport_fastrtps_cpp.hpp"

namespace
{

namespace ts = rosidl_typesupport_introspection_cpp;
using cdr_test::Spot;
using cdr_test::Bytes;
using cdr_test::Ops;
using eprosima::fastcdr::Cdr;
using eprosima::fastcdr::FastBuffer;
using eprosima::fastcdr::exception::NotEnoughMemoryException;

void put_u32(char * at, uint32_t value)
{
  std::memcpy(at, &value, 4);  // the streams below are little-endian, like the host
}

// Reads `cdr` into `target`, which already holds the uncorrupted message, so that every item
// before the refused one is re-read in place without allocating.
template<typename T>
void expect_refused(const Ops<T> & ops, Cdr & cdr, T & target, const Spot & spot,
  uint32_t value)
{
  SCOPED_TRACE(std::string(spot.name) + " at " + std::to_string(spot.field) + " claims " +
    std::to_string(value));
  cdr_test::reset_allocations();
  EXPECT_THROW(ops.deserialize(cdr, target), NotEnoughMemoryException);
  EXPECT_EQ(cdr_test::allocations().calls, 0u);
  EXPECT_EQ(cdr.getSerializedDataLength(), spot.item);
}

// The smallest count of `spot`'s units that `left` octets cannot hold.
uint32_t one_past(size_t left, const Spot & spot)
{
  return static_cast<uint32_t>(left / spot.least + 1);
}

template<typename T>
void check_guard(const Ops<T> & ops, const char * name)
{
  SCOPED_TRACE(name);
  const auto * table = static_cast<const ts::MessageMembers *>(
    ts::get_message_type_support_handle<T>()->data);
  for (uint32_t seed = 0; seed < 4; ++seed) {
    SCOPED_TRACE(seed);
    T msg;
    cdr_test::Random random(seed);
    cdr_test::fill(msg, random);
    const Bytes bytes = cdr_test::encode(ops, msg);
    std::vector<Spot> spots;
    {
      std::vector<char> memory(bytes.size() + 64, 0);
      FastBuffer buffer(memory.data(), memory.size());
      Cdr cdr(buffer, Cdr::LITTLE_ENDIANNESS);
      cdr_test::locate_message(cdr, table, &msg, spots);
      ASSERT_EQ(Bytes(memory.begin(), memory.begin() + cdr.getSerializedDataLength()), bytes);
    }
    T target;
    cdr_test::decode(ops, bytes, target);

    for (const Spot & spot : spots) {
      // Over the caller's buffer of exactly the encoding: the first count the rest of the
      // input cannot hold, and counts far beyond it.
      const size_t left = bytes.size() - spot.field - 4;
      for (uint32_t value : {one_past(left, spot), 5000000u, 0xffffffffu}) {
        std::vector<char> memory(bytes.begin(), bytes.end());
        put_u32(&memory[spot.field], value);
        FastBuffer buffer(memory.data(), memory.size());
        Cdr cdr(buffer, Cdr::LITTLE_ENDIANNESS);
        expect_refused(ops, cdr, target, spot, value);
      }
      // Over a buffer Fast-CDR allocated while the message was written into it.
      FastBuffer owned;
      Cdr writer(owned, Cdr::LITTLE_ENDIANNESS);
      ops.serialize(msg, writer);
      const char * address = owned.getBuffer();
      const size_t size = owned.getBufferSize();
      const size_t owned_left = size - spot.field - 4;
      for (uint32_t value : {one_past(owned_left, spot), 5000000u, 0xffffffffu}) {
        put_u32(owned.getBuffer() + spot.field, value);
        Cdr cdr(owned, Cdr::LITTLE_ENDIANNESS);
        expect_refused(ops, cdr, target, spot, value);
        EXPECT_EQ(owned.getBuffer(), address);
        EXPECT_EQ(owned.getBufferSize(), size);
      }
    }
  }
}

TEST(CdrGuard, ImpossibleLengthsAndCountsOfEveryTypeAreRefusedInPlace)
{
#define CHECK(kind, Type) check_guard(PELORIN_OPS(kind, Type), #Type);
  PELORIN_MESSAGE_TYPES(CHECK)
#undef CHECK
  // Wide strings, bounded strings and sequences, fixed arrays of strings.
  check_guard(CDR_OPS(cdr_grammar, msg, Everything), "Everything");
}

// The guard refuses exactly what the input cannot hold: a string that ends at the last octet
// and elements that fill the input to the end are read.
TEST(CdrGuard, RefusesOnlyWhatTheInputCannotHold)
{
  const auto header = CDR_OPS(std_msgs, msg, Header);
  std_msgs::msg::Header h;
  // stamp, then frame_id's length and its octets up to the end of the input.
  Bytes bytes{0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 'a', 'b', 0};
  EXPECT_EQ(cdr_test::decode(header, bytes, h), bytes.size());
  EXPECT_EQ(h.frame_id, "ab");
  bytes[8] = 4;
  EXPECT_THROW(cdr_test::decode(header, bytes, h), NotEnoughMemoryException);
  EXPECT_EQ(h.frame_id, "ab");

  // Point32 takes 12 octets: 35 octets after the count hold two points, not three.
  const auto polygon = CDR_OPS(geometry_msgs, msg, Polygon);
  geometry_msgs::msg::Polygon p;
  Bytes points(4 + 35, 0);
  points[0] = 2;
  EXPECT_EQ(cdr_test::decode(polygon, points, p), 4 + 24u);
  EXPECT_EQ(p.points.size(), 2u);
  points[0] = 3;
  geometry_msgs::msg::Polygon fresh;
  EXPECT_THROW(cdr_test::decode(polygon, points, fresh), NotEnoughMemoryException);
  EXPECT_EQ(fresh.points.capacity(), 0u);  // refused before anything was allocated
}

}  // namespace
