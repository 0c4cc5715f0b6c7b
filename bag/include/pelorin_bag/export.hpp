#ifndef PELORIN_BAG__EXPORT_HPP_
#define PELORIN_BAG__EXPORT_HPP_

// Decoded messages as text (JSON, YAML, CSV columns) and their positions as an SVG drawing.

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "pelorin_bag/message_type.hpp"

namespace pelorin_bag
{

// One JSON value: numbers as numbers (NaN and infinities, which JSON lacks, as null),
// strings escaped, lists as arrays, records as objects.
void write_json(std::ostream & out, const Value & value);
std::string json_string(const std::string & text);
// The record as a YAML block (yaml-cpp emits it).
std::string yaml_text(const Value & value);

// The leaf fields of a message in declaration order: ("header.stamp.sec", "12"), with list
// elements numbered ("poses.3.pose.position.x"). Text as a CSV cell would hold it, unquoted.
void leaf_fields(const Value & value, std::vector<std::pair<std::string, std::string>> & out,
  const std::string & prefix = "");
// A CSV cell: quoted when it holds a comma, quote or line break.
std::string csv_cell(const std::string & text);

// Everything spatial in one message: each list of positions (Point, Point32, a Pose's
// position) is a path; positions outside lists are single marks.
struct PlotMessage
{
  int64_t timestamp = 0;
  std::string frame;  // header.frame_id when the message has one
  std::vector<std::vector<std::pair<double, double>>> paths;
};
PlotMessage find_positions(const Value & message);
// An SVG drawing: one colour per path (per message when messages hold one path each), axes in
// metres, the topic, frame and time range in a caption.
std::string svg_plot(const std::string & topic, const std::vector<PlotMessage> & messages);

}  // namespace pelorin_bag

#endif  // PELORIN_BAG__EXPORT_HPP_
