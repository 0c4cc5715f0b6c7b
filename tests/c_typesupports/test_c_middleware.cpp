// A C program reaches the C-side CDR type support through rosidl_typesupport_c by identifier
// and serializes a C structure: its octets are those of the C++ side for the same values.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "cdr_support.hpp"
#include "pelorin/srv/detail/map_mark__rosidl_typesupport_fastrtps_cpp.hpp"
#include "pelorin/srv/map_mark.hpp"

extern "C" size_t c_middleware_send_map_mark(uint8_t * out, size_t capacity);

TEST(CMiddleware, SerializesACStructureThroughTheGenericHandle) {
  std::vector<uint8_t> out(256, 0xee);
  const size_t written = c_middleware_send_map_mark(out.data(), out.size());
  ASSERT_GT(written, 4u);

  pelorin::srv::MapMark_Request expected;
  expected.enable = true;
  expected.mark_name = "charging dock";
  expected.mark_zones.resize(2);
  expected.mark_zones[1].points.resize(3);
  for (int i = 0; i < 3; ++i) {
    expected.mark_zones[1].points[i].x = 1.5f * static_cast<float>(i);
    expected.mark_zones[1].points[i].y = -2.0f;
  }
  const cdr_test::Bytes cpp = cdr_test::encode(CDR_OPS(pelorin, srv, MapMark_Request), expected);
  // The encapsulation header of a little-endian CDR stream, then the C++ side's octets.
  EXPECT_EQ(cdr_test::Bytes(out.begin(), out.begin() + 4), (cdr_test::Bytes{0, 1, 0, 0}));
  EXPECT_EQ(cdr_test::hex(cdr_test::Bytes(out.begin() + 4, out.begin() + written)), cdr_test::hex(cpp));
}

TEST(CMiddleware, RefusesWhatDoesNotFit) {
  std::vector<uint8_t> out(16);
  EXPECT_EQ(c_middleware_send_map_mark(out.data(), out.size()), 0u);
}
