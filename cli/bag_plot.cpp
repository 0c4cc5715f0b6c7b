// The positions of decoded messages drawn as SVG.
#include "bag_plot.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <sstream>

namespace pelorin_cli
{

namespace
{

using pelorin_bag::Value;

// Tick labels: the shortest text that reads back as the same number.
std::string real_text(double value)
{
  // 32 characters hold the shortest form of any double.
  char text[32];
  const auto end = std::to_chars(text, text + sizeof(text), value).ptr;
  return std::string(text, end);
}

using Path = std::vector<std::pair<double, double>>;

// Returns 0.0 when the field is missing or is not a real, so such a coordinate is drawn at zero.
double number_of(const Value & record, const char * name)
{
  for (const auto & [field, value] : record.fields) {
    if (field == name) {
      return value.kind == Value::Kind::real ? value.real : 0.0;
    }
  }
  return 0.0;
}

// `group` names the innermost list the walk is in ("" outside any): positions of the same
// list form one path.
void walk(const Value & value, const std::string & group, std::vector<std::string> & order,
  std::vector<std::pair<std::string, Path>> & paths)
{
  if (value.kind == Value::Kind::record) {
    // Only these two point types are recognised, at any depth of the message; a Pose's position is
    // caught because it is a Point record.
    if (value.type != nullptr &&
      (*value.type == "geometry_msgs/msg/Point" || *value.type == "geometry_msgs/msg/Point32"))
    {
      const double x = number_of(value, "x");
      const double y = number_of(value, "y");
      // Positions outside every list (empty group) never match an existing path, so each starts a
      // path of its own and is drawn as a single mark; positions under the same list share one
      // path.
      auto found = std::find_if(paths.begin(), paths.end(),
          [&](const auto & p) {return !group.empty() && p.first == group;});
      if (found == paths.end()) {
        paths.emplace_back(group, Path{});
        found = paths.end() - 1;
      }
      found->second.emplace_back(x, y);
      // The fields of a point are not walked any further.
      return;
    }
    for (const auto & [name, field] : value.fields) {
      walk(field, group, order, paths);
    }
  } else if (value.kind == Value::Kind::list) {
    // Each list gets a name of its own, and each element a new one for the lists inside it.
    const std::string list = group + "/" + std::to_string(order.size());
    // order.size() grows with every list, so names never repeat: the first list gets "/0", and
    // lists inside its elements get "/0/1", "/0/2" and so on, so each inner list forms its own
    // path.
    order.push_back(list);
    for (const Value & item : value.items) {
      walk(item, list, order, paths);
    }
  }
}

std::string time_text(int64_t nanoseconds)
{
  // Whole seconds are formatted in UTC by gmtime_r; the milliseconds are appended separately.
  const std::time_t seconds = static_cast<std::time_t>(nanoseconds / 1000000000);
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  char text[64];
  std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &parts);
  char fraction[16];
  // Milliseconds are zero-padded to three digits, e.g. 1500000000 ns gives ".500 UTC".
  std::snprintf(fraction, sizeof(fraction), ".%03d UTC",
    static_cast<int>((nanoseconds % 1000000000) / 1000000));
  return std::string(text) + fraction;
}

std::string escape_xml(const std::string & text)
{
  std::string out;
  // Covers the characters that are special in SVG text and in attribute values.
  for (char c : text) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

double tick_step(double span)
{
  // Aims at about eight ticks across the span, rounded up to 1, 2 or 5 times a power of ten: a
  // span of 10.5 gives raw 1.3125, magnitude 1 and a step of 2.
  const double raw = span / 8;
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  for (double factor : {1.0, 2.0, 5.0}) {
    if (raw <= factor * magnitude) {
      return factor * magnitude;
    }
  }
  // Reached only when raw is above 5 times the magnitude, which the floor of log10 keeps below 10
  // times it.
  return 10 * magnitude;
}

}  // namespace

PlotMessage find_positions(const Value & message)
{
  PlotMessage plot;
  std::vector<std::string> order;
  std::vector<std::pair<std::string, Path>> paths;
  // Group names only decide which positions share a path; they are dropped below, and paths keep
  // the order in which their first position was found.
  walk(message, "", order, paths);
  for (auto & [group, path] : paths) {
    plot.paths.push_back(std::move(path));
  }
  for (const auto & [name, field] : message.fields) {
    // Only a top-level header is looked at; the frame stays empty without one.
    if (name == "header" && field.kind == Value::Kind::record) {
      for (const auto & [inner, value] : field.fields) {
        if (inner == "frame_id") {
          plot.frame = value.string;
        }
      }
    }
  }
  return plot;
}

std::string svg_plot(const std::string & topic, const std::vector<PlotMessage> & messages)
{
  const char * const palette[] = {"#1f77b4", "#d62728", "#2ca02c", "#ff7f0e", "#9467bd",
    "#8c564b", "#e377c2", "#17becf", "#bcbd22", "#7f7f7f"};
  const double width = 900;
  const double height = 700;
  const double margin = 70;
  // The bounds start inverted so that the first finite point sets them; non-finite points are
  // skipped both here and in the count.
  double min_x = INFINITY, max_x = -INFINITY, min_y = INFINITY, max_y = -INFINITY;
  size_t points = 0;
  size_t path_count = 0;
  std::vector<std::string> frames;
  for (const PlotMessage & message : messages) {
    if (!message.frame.empty() &&
      std::find(frames.begin(), frames.end(), message.frame) == frames.end())
    {
      frames.push_back(message.frame);
    }
    for (const Path & path : message.paths) {
      ++path_count;
      for (const auto & [x, y] : path) {
        if (!std::isfinite(x) || !std::isfinite(y)) {
          continue;
        }
        min_x = std::min(min_x, x), max_x = std::max(max_x, x);
        min_y = std::min(min_y, y), max_y = std::max(max_y, y);
        ++points;
      }
    }
  }
  if (points == 0) {
    // With no finite point, a square from -1 to 1 is drawn so that the scale stays finite.
    min_x = min_y = -1, max_x = max_y = 1;
  }
  // Equal scales on both axes, with some room around the data.
  const double span = std::max({max_x - min_x, max_y - min_y, 1e-9}) * 1.05;
  const double center_x = (min_x + max_x) / 2;
  const double center_y = (min_y + max_y) / 2;
  // The larger extent sets one span for both axes, floored at 1e-9 so the division never fails,
  // plus 5% of room. 900 by 700 with a margin of 70 leaves 560 pixels, so data 10 m across gives a
  // span of 10.5 and about 53.3 pixels per metre.
  const double scale = std::min(width - 2 * margin, height - 2 * margin) / span;
  auto sx = [&](double x) {return width / 2 + (x - center_x) * scale;};
  // SVG y grows downward, hence the subtraction.
  auto sy = [&](double y) {return height / 2 - (y - center_y) * scale;};
  // Very large topics are thinned to about this many points; the caption says so.
  const size_t budget = 200000;
  // Ceiling division: 450000 positions give a stride of 3. The stride applies within each path,
  // counting from its first point.
  const size_t stride = points > budget ? (points + budget - 1) / budget : 1;

  std::ostringstream svg;
  // 40 extra pixels below the plot hold the caption.
  svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\"" <<
    height + 40 << "\" viewBox=\"0 0 " << width << " " << height + 40 << "\">\n";
  svg << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  // Axes with ticks in metres.
  const double step = tick_step(span);
  const double left = center_x - span / 2, right = center_x + span / 2;
  const double bottom = center_y - span / 2, top = center_y + span / 2;
  svg << "<g stroke=\"#ccc\" stroke-width=\"0.5\" font-family=\"sans-serif\" font-size=\"11\">\n";
  // The first grid line sits at the first multiple of step at or past the left edge.
  for (double x = std::ceil(left / step) * step; x <= right; x += step) {
    svg << "<line x1=\"" << sx(x) << "\" y1=\"" << sy(bottom) << "\" x2=\"" << sx(x) <<
      "\" y2=\"" << sy(top) << "\"/><text x=\"" << sx(x) << "\" y=\"" << sy(bottom) + 14 <<
      "\" stroke=\"none\" fill=\"#333\" text-anchor=\"middle\">" << real_text(x) << "</text>\n";
  }
  for (double y = std::ceil(bottom / step) * step; y <= top; y += step) {
    svg << "<line x1=\"" << sx(left) << "\" y1=\"" << sy(y) << "\" x2=\"" << sx(right) <<
      "\" y2=\"" << sy(y) << "\"/><text x=\"" << sx(left) - 6 << "\" y=\"" << sy(y) + 4 <<
      "\" stroke=\"none\" fill=\"#333\" text-anchor=\"end\">" << real_text(y) << "</text>\n";
  }
  svg << "</g>\n<text x=\"" << width / 2 << "\" y=\"" << sy(bottom) + 32 <<
    "\" font-family=\"sans-serif\" font-size=\"12\" text-anchor=\"middle\">x (m)</text>\n";
  svg << "<text x=\"16\" y=\"" << height / 2 << "\" font-family=\"sans-serif\" font-size=\"12\" "
    "transform=\"rotate(-90 16 " << height / 2 << ")\" text-anchor=\"middle\">y (m)</text>\n";

  size_t colour = 0;
  for (const PlotMessage & message : messages) {
    for (const Path & path : message.paths) {
      // The palette repeats after ten paths.
      const char * stroke = palette[colour++ % 10];
      // A one-point path is drawn as a dot, since a polyline needs two points to show.
      if (path.size() == 1) {
        svg << "<circle cx=\"" << sx(path[0].first) << "\" cy=\"" << sy(path[0].second) <<
          "\" r=\"3\" fill=\"" << stroke << "\"/>\n";
        continue;
      }
      svg << "<polyline fill=\"none\" stroke-width=\"1.5\" stroke=\"" << stroke << "\" points=\"";
      for (size_t i = 0; i < path.size(); i += stride) {
        if (std::isfinite(path[i].first) && std::isfinite(path[i].second)) {
          svg << sx(path[i].first) << "," << sy(path[i].second) << " ";
        }
      }
      svg << "\"/>\n";
    }
  }
  std::string caption = topic + ": " + std::to_string(messages.size()) + " messages, " +
    std::to_string(path_count) + " paths, " + std::to_string(points) + " positions";
  if (!frames.empty()) {
    // Only the first frame seen is named; "(and others)" marks that more frames occurred.
    caption += ", frame " + frames[0] + (frames.size() > 1 ? " (and others)" : "");
  }
  if (!messages.empty()) {
    // The range runs from the first to the last message as given, not from the smallest to the
    // largest timestamp.
    caption += ", " + time_text(messages.front().timestamp) + " to " +
      time_text(messages.back().timestamp);
  }
  if (stride > 1) {
    caption += ", every " + std::to_string(stride) + "th position drawn";
  }
  // Escaped because the topic and frame come from the bag's contents.
  svg << "<text x=\"" << width / 2 << "\" y=\"" << height + 28 <<
    "\" font-family=\"sans-serif\" font-size=\"13\" text-anchor=\"middle\">" <<
    escape_xml(caption) << "</text>\n</svg>\n";
  return svg.str();
}

}  // namespace pelorin_cli
