// pelorin_bag: inspect, export, plot, reindex, record and play ROS 2 bags of any interface
// package our compiler builds.
#include <sys/stat.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "command.hpp"
#include "pelorin_bag/bag.hpp"
#include "pelorin_bag/export.hpp"
#include "pelorin_bag/message_type.hpp"

namespace pelorin_bag_tool
{

using namespace pelorin_bag;

const char * const usage =
  "usage: pelorin_bag COMMAND ...\n"
  "  info BAG\n"
  "  export BAG [--topic T]... --format jsonl|yaml|csv [--max-columns N]\n"
  "  plot BAG --topic T -o FILE.svg\n"
  "  reindex BAG\n"
  "  record -o BAG [--duration S] [--count N] [--transport shm|udp] TOPIC...\n"
  "  play BAG [--rate R] [--topics T...] [--loop] [--transport shm|udp]\n";

// Parses the words from `first` on. For "bag --topic /a --format csv", positional is ["bag"],
// topic is ["/a"] and format is ["csv"]. For "--topics a b --loop c", topics is [a, b], loop is
// [""] and c is positional. A single-dash word other than -o is positional. An unknown option, or
// a valued option with no word after it, sets error, and a later error replaces an earlier one.
Arguments::Arguments(int argc, char ** argv, int first, const std::set<std::string> & valued,
  const std::set<std::string> & flags, const std::set<std::string> & lists)
{
  std::string list;
  for (int i = first; i < argc; ++i) {
    const std::string word = argv[i];
    const std::string name = word.rfind("--", 0) == 0 ? word.substr(2) :
      word == "-o" ? std::string("output") : std::string();
    if (name.empty()) {
      (list.empty() ? positional : options[list]).push_back(word);
    } else if (flags.count(name)) {
      // A flag is stored as one empty value so has() sees it; a flag also ends an open list.
      options[name].push_back("");
      list.clear();
    } else if (lists.count(name)) {
      // Creates the entry even if no item follows, so has() is true for an empty list.
      options[name];
      list = name;
    } else if (valued.count(name) && i + 1 < argc) {
      // The next word is taken as the value even if it starts with "--".
      options[name].push_back(argv[++i]);
      list.clear();
    } else {
      error = "unknown option or missing value: " + word;
    }
  }
}

std::string Arguments::value(const std::string & name, const std::string & otherwise) const
{
  auto found = options.find(name);
  // The last occurrence wins: "--format csv --format yaml" gives yaml.
  return found == options.end() || found->second.empty() ? otherwise : found->second.back();
}

double Arguments::number(const std::string & name, double otherwise)
{
  const std::string text = value(name, "");
  if (text.empty()) {
    return otherwise;
  }
  char * end = nullptr;
  const double number = std::strtod(text.c_str(), &end);
  // This rejects trailing text such as "5s", negatives, and NaN, because NaN >= 0 is false. The
  // parsed number is still returned, so callers must check error.
  if (*end != '\0' || !(number >= 0)) {
    error = "--" + name + " needs a non-negative number, not " + text;
  }
  return number;
}

int fail(const std::string & reason)
{
  std::fprintf(stderr, "pelorin_bag: %s\n", reason.c_str());
  return 1;
}

namespace
{

std::string seconds_text(int64_t nanoseconds)
{
  char text[32];
  // For example, 1500000000 ns prints as "1.500s".
  std::snprintf(text, sizeof(text), "%.3fs", static_cast<double>(nanoseconds) / 1e9);
  return text;
}

std::string date_text(int64_t nanoseconds)
{
  // Whole seconds become a UTC date, and the remainder is printed with nine digits. For 1500000000
  // this gives "1970-01-01 00:00:01.500000000 UTC (1500000000)".
  const std::time_t seconds = static_cast<std::time_t>(nanoseconds / 1000000000);
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  char text[64];
  std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &parts);
  char full[96];
  std::snprintf(full, sizeof(full), "%s.%09" PRId64 " UTC (%" PRId64 ")", text,
    nanoseconds % 1000000000, nanoseconds);
  return full;
}

std::string size_text(uint64_t octets)
{
  const char * units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  double size = static_cast<double>(octets);
  int unit = 0;
  // Divides by 1024 at most four times, up to TiB. For example, 1000 prints as "1000 B" and 1536
  // as "1.5 KiB".
  while (size >= 1024 && unit < 4) {
    size /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof(text), unit == 0 ? "%.0f %s" : "%.1f %s", size, units[unit]);
  return text;
}

int info(const Arguments & arguments)
{
  // run has already checked that there is exactly one positional argument.
  const Reader reader(arguments.positional[0]);
  const BagInfo & bag = reader.info();
  uint64_t octets = 0;
  std::string files;
  for (const FileInfo & file : bag.files) {
    struct stat status;
    // A file that cannot be stat'ed adds nothing to the size.
    if (stat((reader.folder() + "/" + file.path).c_str(), &status) == 0) {
      octets += static_cast<uint64_t>(status.st_size);
    }
    files += (files.empty() ? "" : ", ") + file.path;
  }
  // Sums the per-topic counts, to compare them with the metadata total at the end.
  uint64_t count = 0;
  for (const TopicInfo & topic : reader.topics()) {
    count += topic.message_count;
  }
  std::printf("Files:             %s\n", files.c_str());
  std::printf("Bag size:          %s\n", size_text(octets).c_str());
  std::printf("Storage id:        %s\n", bag.storage_identifier.c_str());
  std::printf("Duration:          %s\n", seconds_text(bag.duration).c_str());
  std::printf("Start:             %s\n", date_text(bag.starting_time).c_str());
  std::printf("End:               %s\n", date_text(bag.starting_time + bag.duration).c_str());
  std::printf("Messages:          %" PRIu64 "\n", count);
  const char * label = "Topic information: ";
  for (const TopicInfo & topic : reader.topics()) {
    std::printf("%sTopic: %s | Type: %s | Count: %" PRIu64 " | Serialization Format: %s\n",
      label, topic.name.c_str(), topic.type.c_str(), topic.message_count,
      topic.serialization_format.c_str());
    // The label is printed on the first topic line only; later lines are padded to the same width.
    label = "                   ";
  }
  if (reader.topics().empty()) {
    std::printf("%s(no topics)\n", label);
  }
  // A mismatch is only a note; info still returns 0.
  if (count != bag.message_count) {
    std::fprintf(stderr, "pelorin_bag: note: metadata.yaml counts %" PRIu64 " messages, the files "
      "hold %" PRIu64 " (`pelorin_bag reindex` updates it)\n", bag.message_count, count);
  }
  return 0;
}

// Types of the topics, looked up once; a topic whose type is unknown is reported once and
// skipped, the others go on.
class TopicTypes
{
public:
  // Results are cached by topic name, unknown ones as null, so a topic that fails is reported
  // once. failed_ stays set once any topic fails.
  const MessageType * find(const TopicInfo & topic)
  {
    auto known = types_.find(topic.name);
    if (known != types_.end()) {
      return known->second;
    }
    const MessageType * type = nullptr;
    // Only topics in "cdr" are decoded.
    if (topic.serialization_format != "cdr") {
      fail("topic " + topic.name + ": serialization format \"" + topic.serialization_format +
        "\" is not supported, its messages are skipped");
    } else {
      try {
        type = &find_message_type(topic.type);
      } catch (const BagError & error) {
        fail("topic " + topic.name + ": " + error.what() + "; its messages are skipped");
      }
    }
    failed_ = failed_ || type == nullptr;
    types_[topic.name] = type;
    return type;
  }
  bool failed() const {return failed_;}

private:
  std::map<std::string, const MessageType *> types_;
  bool failed_ = false;
};

// Calls `use` with every decodable message of the filter; reports the others with topic, index
// (within the topic) and timestamp. Returns false when anything was skipped.
template<typename Use>
bool for_each_decoded(const Reader & reader, const MessageFilter & filter, Use use)
{
  TopicTypes types;
  std::map<std::string, uint64_t> index;
  bool complete = true;
  Reader::Cursor cursor = reader.messages(filter);
  MessageView message;
  while (cursor.next(message)) {
    // The per-topic index advances before any skip, so a reported index is the message's position
    // among all of its topic's messages.
    const uint64_t position = index[message.topic->name]++;
    const MessageType * type = types.find(*message.topic);
    if (type == nullptr) {
      continue;
    }
    try {
      use(message, decode(*type, message.data, message.size));
    } catch (const BagError & error) {
      complete = false;
      fail("topic " + message.topic->name + " message " + std::to_string(position) +
        " (timestamp " + std::to_string(message.timestamp) + ") cannot be decoded: " +
        error.what());
    }
  }
  // Returns false if any message failed to decode or any topic's type could not be used.
  return complete && !types.failed();
}

MessageFilter filter_of(const Arguments & arguments, const char * option)
{
  // Only the topic list comes from the arguments; the time bounds stay unset, so every timestamp
  // passes.
  MessageFilter filter;
  auto topics = arguments.options.find(option);
  if (topics != arguments.options.end()) {
    filter.topics = topics->second;
  }
  return filter;
}

int export_csv(const Reader & reader, const MessageFilter & filter, size_t max_columns)
{
  // CSV needs a single topic: either exactly one named with --topic, or a bag that has only one.
  if (filter.topics.size() != 1 && reader.topics().size() != 1) {
    return fail("export --format csv writes one topic: name it with --topic");
  }
  // First pass: the columns, from the widest message.
  std::vector<std::string> columns;
  std::vector<std::pair<std::string, std::string>> leaves;
  // The first pass keeps the leaf names of the message with the most leaves. If A has x, y and B
  // has x, y, z, the columns are x, y, z, and leaves absent from the widest message are dropped in
  // the second pass.
  bool complete = for_each_decoded(reader, filter, [&](const MessageView &, const Value & value) {
        leaves.clear();
        leaf_fields(value, leaves);
        if (leaves.size() > columns.size()) {
          columns.clear();
          for (const auto & leaf : leaves) {
            columns.push_back(leaf.first);
          }
        }
      });
  const size_t total = columns.size();
  if (columns.size() > max_columns) {
    columns.resize(max_columns);
    std::fprintf(stderr, "pelorin_bag: note: %zu columns cut to the first %zu "
      "(--max-columns)\n", total, max_columns);
  }
  // Maps each leaf path to its column, so leaves in another order still land in the right cell.
  std::map<std::string, size_t> column_of;
  std::printf("timestamp");
  for (size_t i = 0; i < columns.size(); ++i) {
    column_of[columns[i]] = i;
    std::printf(",%s", csv_cell(columns[i]).c_str());
  }
  std::printf("\n");
  std::vector<std::string> row;
  // The second pass reads the bag again and writes one row per message in the same order; only the
  // first pass's completeness decides the exit code.
  for_each_decoded(reader, filter, [&](const MessageView & message, const Value & value) {
      leaves.clear();
      leaf_fields(value, leaves);
      // The row is reset for each message, so leaves a message lacks become empty cells.
      row.assign(columns.size(), "");
      for (const auto & [path, text] : leaves) {
        auto column = column_of.find(path);
        if (column != column_of.end()) {
          row[column->second] = text;
        }
      }
      std::string line = std::to_string(message.timestamp);
      for (const std::string & cell : row) {
        line += "," + csv_cell(cell);
      }
      std::printf("%s\n", line.c_str());
    });
  return complete ? 0 : 1;
}

int export_messages(Arguments & arguments)
{
  const Reader reader(arguments.positional[0]);
  const MessageFilter filter = filter_of(arguments, "topic");
  const std::string format = arguments.value("format", "");
  if (format == "csv") {
    const double max_columns = 100000;
    // The limit becomes a size_t, so a fractional value is truncated: 2.7 gives 2.
    const size_t limit = static_cast<size_t>(arguments.number("max-columns", max_columns));
    if (!arguments.error.empty()) {
      return fail(arguments.error);
    }
    return export_csv(reader, filter, limit);
  }
  if (format != "jsonl" && format != "yaml") {
    return fail("export needs --format jsonl, yaml or csv");
  }
  std::ostringstream line;
  const bool complete = for_each_decoded(reader, filter,
      [&](const MessageView & message, const Value & value) {
        // One stream is reused and cleared for each message.
        line.str("");
        if (format == "jsonl") {
          line << "{\"topic\": " << json_string(message.topic->name) << ", \"type\": " <<
            json_string(message.topic->type) << ", \"timestamp\": " << message.timestamp <<
            ", \"message\": ";
          write_json(line, value);
          line << "}\n";
        } else {
          // Each YAML document is a record of topic, type, timestamp and message, in that order,
          // and starts with "---".
          Value document;
          document.fields.emplace_back("topic", Value{});
          document.fields.back().second.kind = Value::Kind::string;
          document.fields.back().second.string = message.topic->name;
          document.fields.emplace_back("type", Value{});
          document.fields.back().second.kind = Value::Kind::string;
          document.fields.back().second.string = message.topic->type;
          document.fields.emplace_back("timestamp", Value{});
          document.fields.back().second.kind = Value::Kind::integer;
          document.fields.back().second.integer = message.timestamp;
          document.fields.emplace_back("message", value);
          line << "---\n" << yaml_text(document) << "\n";
        }
        const std::string text = line.str();
        // Each message goes to stdout as soon as it is formatted.
        std::fwrite(text.data(), 1, text.size(), stdout);
      });
  return complete ? 0 : 1;
}

int plot(const Arguments & arguments)
{
  const std::string topic = arguments.value("topic", "");
  const std::string output = arguments.value("output", "");
  if (topic.empty() || output.empty()) {
    return fail("plot needs --topic T and -o FILE.svg");
  }
  const Reader reader(arguments.positional[0]);
  MessageFilter filter;
  filter.topics.push_back(topic);
  std::vector<PlotMessage> messages;
  const bool complete = for_each_decoded(reader, filter,
      [&](const MessageView & message, const Value & value) {
        messages.push_back(find_positions(value));
        // find_positions builds the entry from the decoded value; the timestamp is added
        // afterwards.
        messages.back().timestamp = message.timestamp;
      });
  std::ofstream file(output, std::ios::trunc);
  file << svg_plot(topic, messages);
  // Closing before the check makes a failed final flush show up in the stream state.
  file.close();
  if (!file) {
    return fail(output + ": cannot be written");
  }
  size_t positions = 0;
  for (const PlotMessage & message : messages) {
    for (const auto & path : message.paths) {
      positions += path.size();
    }
  }
  std::printf("%s: %zu messages, %zu positions drawn\n", output.c_str(), messages.size(),
    positions);
  // The SVG is written even when messages were skipped; the exit code is then 1.
  return complete ? 0 : 1;
}

int reindex_bag(const Arguments & arguments)
{
  // Rebuilds metadata.yaml from the files and returns what it wrote.
  const BagInfo bag = reindex(arguments.positional[0]);
  std::printf("%s/metadata.yaml: %zu files, %zu topics, %" PRIu64 " messages\n",
    arguments.positional[0].c_str(), bag.files.size(), bag.topics.size(), bag.message_count);
  return 0;
}

}  // namespace

int run(int argc, char ** argv)
{
  if (argc < 2) {
    std::fputs(usage, stderr);
    return 2;
  }
  const std::string command = argv[1];
  // Every command shares one option set, so "--loop" or "--rate" is accepted on info too and
  // ignored there.
  Arguments arguments(argc, argv, 2, {"format", "output", "max-columns", "duration", "count",
      "rate", "transport", "topic"}, {"loop"}, {"topics"});
  // --topic takes one value each time it is given
  auto topic = arguments.options.find("topic");
  // export accepts --topic several times; every other command accepts it once.
  if (topic != arguments.options.end() && topic->second.size() > 1 && command != "export") {
    arguments.error = "--topic takes one topic";
  }
  // record takes topics as positional words; every other command takes exactly one bag folder.
  const bool takes_bag = command != "record";
  if (arguments.error.empty() && takes_bag && arguments.positional.size() != 1) {
    arguments.error = command + " takes one bag folder";
  }
  if (!arguments.error.empty()) {
    // Usage errors exit with 2; a failure inside a command exits with 1 through fail.
    std::fprintf(stderr, "pelorin_bag: %s\n%s", arguments.error.c_str(), usage);
    return 2;
  }
  try {
    if (command == "info") {
      return info(arguments);
    } else if (command == "export") {
      return export_messages(arguments);
    } else if (command == "plot") {
      return plot(arguments);
    } else if (command == "reindex") {
      return reindex_bag(arguments);
    } else if (command == "record") {
      return record(arguments);
    } else if (command == "play") {
      return play(arguments);
    }
  } catch (const std::exception & error) {
    // Any std::exception from a command, BagError included, becomes "pelorin_bag: reason" on
    // stderr with exit code 1.
    return fail(error.what());
  }
  std::fprintf(stderr, "pelorin_bag: unknown command %s\n%s", command.c_str(), usage);
  return 2;
}

}  // namespace pelorin_bag_tool

int main(int argc, char ** argv)
{
  return pelorin_bag_tool::run(argc, argv);
}
