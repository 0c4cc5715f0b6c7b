// Everything spatial in decoded messages, drawn as an SVG picture (`pelorin bag plot`).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "pelorin_bag/message_type.hpp"

namespace pelorin_cli
{

// Everything spatial in one message: each list of positions (Point, Point32, a Pose's
// position) is a path; positions outside lists are single marks.
struct PlotMessage
{
  int64_t timestamp = 0;
  std::string frame;  // header.frame_id when the message has one
  std::vector<std::vector<std::pair<double, double>>> paths;
};
PlotMessage find_positions(const pelorin_bag::Value & message);
// An SVG drawing: one colour per path (per message when messages hold one path each), axes in
// metres, the topic, frame and time range in a caption.
std::string svg_plot(const std::string & topic, const std::vector<PlotMessage> & messages);

}  // namespace pelorin_cli
