// The formats of `pelorin bag export` and the positions `plot` draws, from a decoded message.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "bag_export.hpp"
#include "bag_plot.hpp"
#include "pelorin/msg/multi_paths.hpp"
#include "pelorin_bag/message_type.hpp"

namespace
{

using namespace pelorin_cli;

// The uuid holds a quote and a newline to exercise escaping; the one path has two poses, the
// second at (3.5, -0.25).
pelorin::msg::MultiPaths sample()
{
  pelorin::msg::MultiPaths message;
  message.header.stamp.sec = 3;
  message.header.frame_id = "map";
  message.uuid = "quote\" and\nline";
  message.paths.resize(1);
  message.paths[0].nav_path.poses.resize(2);
  message.paths[0].nav_path.poses[0].pose.position.x = 3;
  message.paths[0].nav_path.poses[1].pose.position.x = 3.5;
  message.paths[0].nav_path.poses[1].pose.position.y = -0.25;
  return message;
}

const pelorin_bag::MessageType & multi_paths_type()
{
  return pelorin_bag::find_message_type("pelorin/msg/MultiPaths");
}

TEST(BagExport, JsonLinesKeepTheFieldOrderAndEscapeStrings)
{
  const pelorin::msg::MultiPaths message = sample();
  const std::string line = json_line("/paths", "pelorin/msg/MultiPaths", 1000,
      pelorin_bag::to_value(multi_paths_type().members, &message));
  // rfind at position 0 is a prefix check: the line must start with the topic, type and timestamp
  // keys, then the message fields in declaration order with the string escaped.
  EXPECT_EQ(line.rfind("{\"topic\":\"/paths\",\"type\":\"pelorin/msg/MultiPaths\","
    "\"timestamp\":1000,\"message\":{\"header\":{\"stamp\":{\"sec\":3,\"nanosec\":0},"
    "\"frame_id\":\"map\"},\"uuid\":\"quote\\\" and\\nline\",\"paths\":", 0), 0u) << line;
  // z was never set and prints as 0.0, a float, while the integer sec printed as 3.
  EXPECT_NE(line.find("\"position\":{\"x\":3.5,\"y\":-0.25,\"z\":0.0}"), std::string::npos) << line;
  // Exactly one newline, and it is the last character, so each message takes one line.
  EXPECT_EQ(line.back(), '\n');
  EXPECT_EQ(line.find('\n'), line.size() - 1);
}

TEST(BagExport, JsonReplacesInvalidUtf8AndWritesNullForNonFiniteNumbers)
{
  pelorin::msg::MultiPaths message = sample();
  // These are two bytes that are not valid UTF-8, and each is expected to be replaced on its own.
  message.uuid = "ok \xff\xfe end";
  // An infinite float must come out as JSON null.
  message.paths[0].tolerance = std::numeric_limits<float>::infinity();
  const std::string line = json_line("/paths", "pelorin/msg/MultiPaths", 0,
      pelorin_bag::to_value(multi_paths_type().members, &message));
  EXPECT_NE(line.find("\"uuid\":\"ok \xef\xbf\xbd\xef\xbf\xbd end\""), std::string::npos) << line;
  EXPECT_NE(line.find("\"tolerance\":null"), std::string::npos) << line;
}

TEST(BagExport, YamlDocumentsHoldTheMessageAsEchoPrintsIt)
{
  const pelorin::msg::MultiPaths message = sample();
  const std::string document = yaml_document("/paths", "pelorin/msg/MultiPaths", 1000,
      multi_paths_type(), &message);
  // The YAML starts with a document marker, nests in block style, and quotes and escapes the uuid;
  // the path list puts its '- ' item at the same indent as paths.
  EXPECT_EQ(document.rfind("---\ntopic: /paths\ntype: pelorin/msg/MultiPaths\ntimestamp: 1000\n"
    "message:\n  header:\n    stamp:\n      sec: 3\n      nanosec: 0\n    frame_id: map\n"
    "  uuid: \"quote\\\" and\\nline\"\n  paths:\n  - nav_path:\n", 0), 0u) << document;
}

TEST(BagExport, LeafFieldsAndPositions)
{
  const pelorin::msg::MultiPaths message = sample();
  const pelorin_bag::Value value = pelorin_bag::to_value(multi_paths_type().members, &message);
  std::vector<std::pair<std::string, std::string>> leaves;
  leaf_fields(value, leaves);
  // Leaves are named by dotted paths with sequence indexes as parts, and the first leaf is the
  // first field in declaration order.
  EXPECT_EQ(leaves[0], std::make_pair(std::string("header.stamp.sec"), std::string("3")));
  bool found = false;
  for (const auto & leaf : leaves) {
    found = found || (leaf.first == "paths.0.nav_path.poses.1.pose.position.x" &&
      leaf.second == "3.5");
  }
  EXPECT_TRUE(found);
  // A cell holding a comma or quote is wrapped in quotes, and each quote inside is doubled.
  EXPECT_EQ(csv_cell("a,\"b\""), "\"a,\"\"b\"\"\"");
  const PlotMessage plot = find_positions(value);
  EXPECT_EQ(plot.frame, "map");
  ASSERT_EQ(plot.paths.size(), 1u);
  // The first pose's y was never set, so its point is (3, 0).
  EXPECT_EQ(plot.paths[0], (std::vector<std::pair<double, double>>{{3, 0}, {3.5, -0.25}}));
}

}  // namespace
