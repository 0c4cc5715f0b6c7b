// Which members lie in memory as on the wire: decided from the model for both sides.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layout.hpp"
#include "parser.hpp"

namespace {

idl::Package demo() {
  const idl::KnownTypes deps = {{"geometry_msgs", {"Point"}}, {"builtin_interfaces", {"Time"}}};
  const auto msg = [](const std::string& name, const std::string& text) {
    return idl::Definition{name + ".msg", "msg", name, text};
  };
  return idl::parse_package("demo", {
      msg("Vec", "float64 x\nfloat64 y\nfloat64 z\n"),
      msg("Pose", "Vec position\nfloat64[4] orientation\n"),
      msg("Pair", "int32 a\nuint32 b\n"),
      msg("Mixed", "float64 a\nint32 b\n"),
      msg("Flagged", "float64 a\nbool b\n"),
      msg("Foreign", "geometry_msgs/Point p\nfloat64 after\n"),
      msg("Texts", "float64 a\nstring s\n"),
      msg("Outer", "uint8 tag\nPose pose\nVec[2] pair\nfloat64 last\nVec[] seq\nint32 c\n"
                   "float32 d\nbool flag\nint16 e\nMixed mixed\nint16 f\n"),
      msg("Gauge", "float32 value\nint16 raw\nbool valid\nbool saturated\n"),
      msg("Lead", "bool a\nint16 b\n"),
      msg("Switches", "bool a\nuint8 b\nbool[2] c\n"),
      msg("ManyFlags", "bool[70] flags\n"),
      msg("Blocks", "uint8 tag\nfloat64 x\nint16 level\nbool on\nuint8 mode\nbool[4] sw\n"
                    "Gauge[2] gauges\nstring label\nGauge gauge\nbool flag\nfloat64[8] samples\n"
                    "bool after\nint16 low\nbool lowered\nint32 wider\nbool f\nint16 gap\n"
                    "Lead lead\nuint8 u\nSwitches s\nMixed mixed\n"),
  }, deps);
}

idl::TypeName type(const std::string& name) { return {"demo", "msg", name}; }

TEST(Layout, UniformTypesAreNumbersOfOneWidthOfThisPackage) {
  const idl::Package pkg = demo();
  struct Case {
    const char* name;
    std::size_t width, count;
  };
  for (const Case& c : std::vector<Case>{
           {"Vec", 8, 3}, {"Pose", 8, 7}, {"Pair", 4, 2},
           {"Mixed", 0, 0},    // two widths: padding after the int32 in memory
           {"Flagged", 0, 0},  // a bool is never moved unchecked
           {"Foreign", 0, 0},  // another package's type is its package's business
           {"Texts", 0, 0}, {"Outer", 0, 0}}) {
    SCOPED_TRACE(c.name);
    const idl::Run r = idl::uniform_type(pkg, type(c.name));
    EXPECT_EQ(r.width, c.width);
    EXPECT_EQ(r.count, c.count);
  }
  EXPECT_FALSE(idl::uniform_type(pkg, {"geometry_msgs", "msg", "Point"}).is_run());
}

TEST(Layout, ConsecutiveMembersOfOneWidthFormOneRun) {
  const idl::Package pkg = demo();
  const idl::Message& outer = *pkg.find(type("Outer"));
  struct Item {
    std::size_t first, last, width, count;
  };
  const std::vector<Item> expected = {
      {0, 0, 1, 1},   // tag
      {1, 3, 8, 14},  // pose (7), pair (2 x 3), last
      {4, 4, 0, 0},   // a sequence: its elements live elsewhere
      {5, 7, 0, 0},   // c, d and flag: a block with a bool, not a run
      {8, 8, 2, 1},   // e
      {9, 9, 0, 0},   // mixed
      {10, 10, 2, 1}, // f: not joined to e across mixed
  };
  const std::vector<idl::LayoutItem> items = idl::layout_items(pkg, outer);
  ASSERT_EQ(items.size(), expected.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(items[i].first, expected[i].first);
    EXPECT_EQ(items[i].last, expected[i].last);
    EXPECT_EQ(items[i].run.width, expected[i].width);
    EXPECT_EQ(items[i].run.count, expected[i].count);
  }
  // The elements of the sequence are one block of their own.
  const idl::Run element = idl::uniform_element(pkg, outer.fields[4].type);
  EXPECT_EQ(element.width, 8u);
  EXPECT_EQ(element.count, 3u);
}

TEST(Layout, PlainTypesLieInMemoryAsOnTheWireWithoutPadding) {
  const idl::Package pkg = demo();
  struct Case {
    const char* name;
    std::size_t octets, align, first_width, last_width;
    unsigned long long bools;
  };
  for (const Case& c : std::vector<Case>{
           {"Vec", 24, 8, 8, 8, 0}, {"Pose", 56, 8, 8, 8, 0},
           {"Gauge", 8, 4, 4, 1, 0xc0},
           {"Lead", 0, 0, 0, 0, 0},       // padding after the bool
           {"Mixed", 0, 0, 0, 0, 0},      // padding at the end
           {"Flagged", 0, 0, 0, 0, 0},    // padding at the end
           {"Switches", 4, 1, 1, 1, 0xd},
           {"ManyFlags", 0, 0, 0, 0, 0},  // bools past the 64 octets a block tracks
           {"Foreign", 0, 0, 0, 0, 0}, {"Texts", 0, 0, 0, 0, 0}}) {
    SCOPED_TRACE(c.name);
    const idl::Plain p = idl::plain_type(pkg, type(c.name));
    EXPECT_EQ(p.octets, c.octets);
    EXPECT_EQ(p.align, c.align);
    EXPECT_EQ(p.first_width, c.first_width);
    EXPECT_EQ(p.last_width, c.last_width);
    EXPECT_EQ(p.bools, c.bools);
  }
}

TEST(Layout, BlocksStartAtTheirWidestNumberAndEndAtPaddingOrAWiderMember) {
  const idl::Package pkg = demo();
  const idl::Message& blocks = *pkg.find(type("Blocks"));
  struct Item {
    std::size_t first, last, run_width, octets, align, last_width;
    unsigned long long bools;
  };
  const std::vector<Item> expected = {
      {0, 0, 1, 0, 0, 0, 0},                       // tag: a single octet
      {1, 6, 0, 32, 8, 1, 0xc0c0f400ull},  // x to gauges: mixed widths and bools
      {7, 7, 0, 0, 0, 0, 0},                       // label
      {8, 9, 0, 9, 4, 1, 0x1c0},                   // gauge and flag
      {10, 10, 8, 0, 0, 0, 0},                     // samples: a wider member ends the block
      {11, 11, 0, 1, 1, 1, 1},                     // after: past the 64 octets of samples
      {12, 13, 0, 3, 2, 1, 0x4},                   // low, lowered
      {14, 15, 0, 5, 4, 1, 0x10},                  // wider, f
      {16, 16, 2, 0, 0, 0, 0},                     // gap: padding before it
      {17, 17, 0, 0, 0, 0, 0},                     // lead: padding inside, its own functions
      {18, 19, 0, 5, 1, 1, 0x1a},                  // u, s: octets only
      {20, 20, 0, 0, 0, 0, 0},                     // mixed: padding at its end
  };
  const std::vector<idl::LayoutItem> items = idl::layout_items(pkg, blocks);
  ASSERT_EQ(items.size(), expected.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(items[i].first, expected[i].first);
    EXPECT_EQ(items[i].last, expected[i].last);
    EXPECT_EQ(items[i].run.width, expected[i].run_width);
    EXPECT_EQ(items[i].block.octets, expected[i].octets);
    EXPECT_EQ(items[i].block.align, expected[i].align);
    EXPECT_EQ(items[i].block.last_width, expected[i].last_width);
    EXPECT_EQ(items[i].block.bools, expected[i].bools);
  }
}

}  // namespace
