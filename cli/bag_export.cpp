/*
 * Turns decoded bag messages into the text of the export formats: one compact JSON object per
 * line, one YAML document per message, and flattened leaf fields with CSV quoting for rows. JSON
 * and CSV work from the pelorin_bag::Value tree, which json_of and leaf_fields walk recursively.
 * The YAML form is instead produced by pelorin_text from the message's raw memory and its type
 * members. The helpers share no state, so callers may use them in any order, once per message.
 */
#include "bag_export.hpp"

#include <charconv>

#include "nlohmann/json.hpp"
#include "pelorin_text/message_yaml.hpp"
#include "yaml-cpp/yaml.h"

namespace pelorin_cli
{
namespace
{

using pelorin_bag::Value;

// Keeps the fields in the order of their definitions.
using Json = nlohmann::ordered_json;

// Records become objects keyed in field order and lists become arrays, recursing to any depth;
// each scalar maps to the JSON value of the same kind.
Json json_of(const Value & value)
{
  switch (value.kind) {
    case Value::Kind::record: {
        Json object = Json::object();
        for (const auto & [name, field] : value.fields) {
          object[name] = json_of(field);
        }
        return object;
      }
    case Value::Kind::list: {
        Json array = Json::array();
        for (const Value & item : value.items) {
          array.push_back(json_of(item));
        }
        return array;
      }
    case Value::Kind::boolean: return value.boolean;
    case Value::Kind::integer: return value.integer;
    case Value::Kind::unsigned_integer: return value.unsigned_integer;
    case Value::Kind::real: return value.real;  // dumped as null when not finite
    case Value::Kind::string: return value.string;
  }
  // Reached only for a kind the switch does not handle.
  return nullptr;
}

// The shortest text that reads back as the same double.
std::string real_text(double value)
{
  // 32 characters hold the shortest form of any double, e.g. 0.1 becomes "0.1".
  char text[32];
  const auto end = std::to_chars(text, text + sizeof(text), value).ptr;
  return std::string(text, end);
}

std::string scalar_text(const Value & value)
{
  switch (value.kind) {
    case Value::Kind::boolean: return value.boolean ? "true" : "false";
    case Value::Kind::integer: return std::to_string(value.integer);
    case Value::Kind::unsigned_integer: return std::to_string(value.unsigned_integer);
    case Value::Kind::real: return real_text(value.real);
    case Value::Kind::string: return value.string;
    // Records and lists have no single text; leaf_fields never passes them here.
    default: return "";
  }
}

}  // namespace

std::string json_line(const std::string & topic, const std::string & type, int64_t timestamp,
  const Value & message)
{
  Json line = Json::object();
  line["topic"] = topic;
  line["type"] = type;
  line["timestamp"] = timestamp;
  line["message"] = json_of(message);
  // An indent of -1 dumps everything on one line, and the replace handler puts U+FFFD in place of
  // invalid UTF-8 instead of throwing.
  return line.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::string yaml_document(const std::string & topic, const std::string & type, int64_t timestamp,
  const pelorin_bag::MessageType & message_type, const void * message)
{
  YAML::Emitter head;
  head << YAML::BeginMap << YAML::Key << "topic" << YAML::Value << topic << YAML::Key <<
    "type" << YAML::Value << type << YAML::Key << "timestamp" << YAML::Value << timestamp <<
    YAML::EndMap;
  std::string document = "---\n" + std::string(head.c_str()) + "\nmessage:";
  const std::string body = pelorin_text::to_yaml(message_type.members, message);
  // An empty message stays on the key's line as "message: {}" rather than opening an indented
  // block.
  if (body == "{}\n") {
    return document + " {}\n";
  }
  document += '\n';
  // The message's block, two columns in.
  for (size_t line = 0; line < body.size(); ) {
    const size_t end = body.find('\n', line);
    // Each line keeps its line break and gets a two-space indent, e.g. "x: 1\n" becomes "  x:
    // 1\n", so the message nests under the "message:" key.
    document += "  " + body.substr(line, end - line + 1);
    line = end + 1;
  }
  return document;
}

void leaf_fields(const Value & value, std::vector<std::pair<std::string, std::string>> & out,
  const std::string & prefix)
{
  // No dot goes before the first name, so top-level fields read "header" rather than ".header".
  const std::string dot = prefix.empty() ? "" : prefix + ".";
  if (value.kind == Value::Kind::record) {
    for (const auto & [name, field] : value.fields) {
      leaf_fields(field, out, dot + name);
    }
  } else if (value.kind == Value::Kind::list) {
    for (size_t i = 0; i < value.items.size(); ++i) {
      leaf_fields(value.items[i], out, dot + std::to_string(i));
    }
  } else {
    // A scalar at the top level gets an empty column name.
    out.emplace_back(prefix, scalar_text(value));
  }
}

std::string csv_cell(const std::string & text)
{
  if (text.find_first_of(",\"\r\n") == std::string::npos) {
    return text;
  }
  std::string out = "\"";
  for (char c : text) {
    // Quotes inside the cell are doubled: a"b, becomes "a""b,".
    out += c == '"' ? std::string("\"\"") : std::string(1, c);
  }
  return out + "\"";
}

}  // namespace pelorin_cli
