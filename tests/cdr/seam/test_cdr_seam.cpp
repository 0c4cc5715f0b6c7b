// pelorin's CDR (C++ and C type supports) encodes a member of another package's type through
// that package's exported functions: with a stand-in nav_msgs CDR library loaded first, a
// pelorin Path's nav_path member is the stand-in's marker, sized and read by the stand-in.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "fastcdr/Cdr.h"
#include "fastcdr/FastBuffer.h"
#include "pelorin/msg/detail/path__functions.h"
#include "pelorin/msg/detail/path__rosidl_typesupport_fastrtps_c.h"
#include "pelorin/msg/detail/path__rosidl_typesupport_fastrtps_cpp.hpp"
#include "pelorin/msg/path.hpp"

#include "seam_marker.hpp"

namespace
{

using eprosima::fastcdr::Cdr;

// What follows nav_path in a Path: tolerance, move_backward, in_narrow_space, clean_state.
constexpr size_t kPathOctets = 4 + 4 + 1 + 1 + 2 + 4;

uint32_t first_number(const std::vector<char> & octets)
{
  uint32_t value = 0;
  std::memcpy(&value, octets.data(), sizeof(value));
  return value;
}

TEST(CdrSeam, CppPathMemberGoesThroughNavMsgsFunctions)
{
  pelorin::msg::Path path;
  path.nav_path.header.frame_id = "map";
  path.nav_path.poses.resize(3);
  path.tolerance = 0.5f;
  path.clean_state = 7;

  ASSERT_EQ(pelorin::msg::typesupport_fastrtps_cpp::get_serialized_size(path, 0), kPathOctets);
  std::vector<char> octets(kPathOctets, 0);
  eprosima::fastcdr::FastBuffer buffer(octets.data(), octets.size());
  Cdr writer(buffer);
  ASSERT_TRUE(pelorin::msg::typesupport_fastrtps_cpp::cdr_serialize(path, writer));
  EXPECT_EQ(writer.getSerializedDataLength(), kPathOctets);
  EXPECT_EQ(first_number(octets), seam::kMarker);

  pelorin::msg::Path read;
  Cdr reader(buffer);
  ASSERT_TRUE(pelorin::msg::typesupport_fastrtps_cpp::cdr_deserialize(reader, read));
  EXPECT_EQ(read.nav_path.header.stamp.sec, seam::kReadSeconds);
  EXPECT_EQ(read.tolerance, 0.5f);
  EXPECT_EQ(read.clean_state, 7);
}

TEST(CdrSeam, CPathMemberGoesThroughNavMsgsFunctions)
{
  pelorin__msg__Path path;
  ASSERT_TRUE(pelorin__msg__Path__init(&path));
  path.tolerance = 0.5f;
  path.clean_state = 7;

  ASSERT_EQ(get_serialized_size_pelorin__msg__Path(&path, 0), kPathOctets);
  std::vector<char> octets(kPathOctets, 0);
  eprosima::fastcdr::FastBuffer buffer(octets.data(), octets.size());
  Cdr writer(buffer);
  ASSERT_TRUE(cdr_serialize_pelorin__msg__Path(&path, writer));
  EXPECT_EQ(writer.getSerializedDataLength(), kPathOctets);
  EXPECT_EQ(first_number(octets), seam::kMarker);

  pelorin__msg__Path read;
  ASSERT_TRUE(pelorin__msg__Path__init(&read));
  Cdr reader(buffer);
  ASSERT_TRUE(cdr_deserialize_pelorin__msg__Path(reader, &read));
  EXPECT_EQ(read.nav_path.header.stamp.sec, seam::kReadSeconds);
  EXPECT_EQ(read.tolerance, 0.5f);
  EXPECT_EQ(read.clean_state, 7);
  pelorin__msg__Path__fini(&read);
  pelorin__msg__Path__fini(&path);
}

}  // namespace
