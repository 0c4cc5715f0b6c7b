// Decoded messages in the formats of `pelorin bag export`: JSON lines, YAML documents, CSV.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "pelorin_bag/message_type.hpp"

namespace pelorin_cli
{

// One JSON object per line: {"topic", "type", "timestamp", "message"}, the message's fields in
// declaration order, numbers as numbers (NaN and infinities, which JSON lacks, as null) and
// invalid UTF-8 in strings replaced by U+FFFD. Ends in a line break.
std::string json_line(const std::string & topic, const std::string & type, int64_t timestamp,
  const pelorin_bag::Value & message);

// One YAML document: "---", then topic, type, timestamp and the message as `pelorin topic
// echo` prints it (pelorin_text).
std::string yaml_document(const std::string & topic, const std::string & type, int64_t timestamp,
  const pelorin_bag::MessageType & message_type, const void * message);

// The leaf fields of a message in declaration order: ("header.stamp.sec", "12"), with list
// elements numbered ("poses.3.pose.position.x"). Text as a CSV cell would hold it, unquoted.
void leaf_fields(const pelorin_bag::Value & value,
  std::vector<std::pair<std::string, std::string>> & out, const std::string & prefix = "");
// A CSV cell: quoted when it holds a comma, quote or line break.
std::string csv_cell(const std::string & text);

}  // namespace pelorin_cli
