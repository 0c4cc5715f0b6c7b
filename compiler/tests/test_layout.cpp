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
      msg("Outer", "uint8 tag\nPose pose\nVec[2] pair\nfloat64 last\nint32 c\nfloat32 d\n"
                   "Vec[] seq\nbool flag\nint16 e\nMixed mixed\nint16 f\n"),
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
      {4, 5, 4, 2},   // c, d
      {6, 6, 0, 0},   // a sequence: its elements live elsewhere
      {7, 7, 0, 0},   // flag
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
  const idl::Run element = idl::uniform_element(pkg, outer.fields[6].type);
  EXPECT_EQ(element.width, 8u);
  EXPECT_EQ(element.count, 3u);
}

}  // namespace
