// pelorin bag {info,export,plot,reindex,record,play}: ROS 2 bags of any interface package
// our compiler builds.
#include <sys/stat.h>

#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bag_export.hpp"
#include "bag_plot.hpp"
#include "bag_verbs.hpp"
#include "pelorin_bag/bag.hpp"
#include "pelorin_bag/message_type.hpp"
#include "verbs.hpp"

namespace pelorin_cli
{

using namespace pelorin_bag;

namespace
{

std::string seconds_text(int64_t nanoseconds)
{
  char text[32];
  // For example, 1500000000 ns prints "1.500s".
  std::snprintf(text, sizeof(text), "%.3fs", static_cast<double>(nanoseconds) / 1e9);
  return text;
}

std::string date_text(int64_t nanoseconds)
{
  const std::time_t seconds = static_cast<std::time_t>(nanoseconds / 1000000000);
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  char text[64];
  std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &parts);
  char full[96];
  // The nanoseconds within the second are zero-padded to nine digits, followed by the raw
  // nanosecond count in parentheses.
  std::snprintf(full, sizeof(full), "%s.%09" PRId64 " UTC (%" PRId64 ")", text,
    nanoseconds % 1000000000, nanoseconds);
  return full;
}

std::string size_text(uint64_t octets)
{
  const char * units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  double size = static_cast<double>(octets);
  int unit = 0;
  // Divides by 1024 until the size is below 1024, stopping at TiB: 1536 octets print "1.5 KiB",
  // and plain byte counts print without decimals.
  while (size >= 1024 && unit < 4) {
    size /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof(text), unit == 0 ? "%.0f %s" : "%.1f %s", size, units[unit]);
  return text;
}

int info(const std::string & folder)
{
  const Reader reader(folder);
  const BagInfo & bag = reader.info();
  uint64_t octets = 0;
  std::string files;
  for (const FileInfo & file : bag.files) {
    struct stat status;
    // A file that stat cannot reach is left out of the total rather than failing the command.
    if (stat((reader.folder() + "/" + file.path).c_str(), &status) == 0) {
      octets += static_cast<uint64_t>(status.st_size);
    }
    files += (files.empty() ? "" : ", ") + file.path;
  }
  uint64_t count = 0;
  // The total comes from the reader's topics, which can differ from the count in metadata; that
  // difference is reported below.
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
    // Later topic lines are padded to the label's width so they line up under the first one.
    label = "                   ";
  }
  if (reader.topics().empty()) {
    std::printf("%s(no topics)\n", label);
  }
  // A mismatch is only a note, and the command still returns 0.
  if (count != bag.message_count) {
    report("note: metadata.yaml counts " + std::to_string(bag.message_count) +
      " messages, the files hold " + std::to_string(count) + " (`pelorin bag reindex` updates it)");
  }
  return 0;
}

// Types of the topics, looked up once; a topic whose type is unknown is reported once and
// skipped, the others go on.
class TopicTypes
{
public:
  // The result, null included, is cached per topic name, so a topic that cannot be decoded is
  // reported once however many messages it has.
  const MessageType * find(const TopicInfo & topic)
  {
    auto known = types_.find(topic.name);
    if (known != types_.end()) {
      return known->second;
    }
    const MessageType * type = nullptr;
    // Only CDR-serialized topics are decoded; any other format makes the topic's type null.
    if (topic.serialization_format != "cdr") {
      report("topic " + topic.name + ": serialization format \"" + topic.serialization_format +
        "\" is not supported, its messages are skipped");
    } else {
      try {
        type = &find_message_type(topic.type);
      } catch (const BagError & error) {
        report("topic " + topic.name + ": " + error.what() + "; its messages are skipped");
      }
    }
    // Stays true once any topic has failed, which makes for_each_decoded return false.
    failed_ = failed_ || type == nullptr;
    types_[topic.name] = type;
    return type;
  }
  bool failed() const {return failed_;}

private:
  std::map<std::string, const MessageType *> types_;
  bool failed_ = false;
};

// Calls `use` with every decodable message of the filter (the message as stored, its type, and
// the message decoded into memory reused for the next one of its topic); reports the others
// with topic, index (within the topic) and timestamp. Returns false when anything was skipped.
template<typename Use>
bool for_each_decoded(const Reader & reader, const MessageFilter & filter, Use use)
{
  TopicTypes types;
  // Per-topic message counters that give the index used in error reports.
  std::map<std::string, uint64_t> index;
  // Decoding buffers are kept per message type, so topics of the same type share one and each
  // decode overwrites the previous message.
  std::map<const MessageType *, std::unique_ptr<DynamicMessage>> decoded;
  bool complete = true;
  Reader::Cursor cursor = reader.messages(filter);
  MessageView message;
  while (cursor.next(message)) {
    // Counted before the type check, so the index matches the message's place within its topic
    // even when messages are skipped.
    const uint64_t position = index[message.topic->name]++;
    const MessageType * type = types.find(*message.topic);
    if (type == nullptr) {
      continue;
    }
    std::unique_ptr<DynamicMessage> & memory = decoded[type];
    try {
      if (memory == nullptr) {
        memory = std::make_unique<DynamicMessage>(*type);
      }
      memory->deserialize(message.data, message.size);
    } catch (const BagError & error) {
      // The next message of this type gets a freshly built buffer.
      memory.reset();  // what a failed reading leaves is not used again
      complete = false;
      report("topic " + message.topic->name + " message " + std::to_string(position) +
        " (timestamp " + std::to_string(message.timestamp) + ") cannot be decoded: " +
        error.what());
      continue;
    }
    // The data pointer is valid only until the next message of the same type is decoded, so `use`
    // must not keep it past its call.
    use(message, *type, memory->data());
  }
  // False when any message failed to decode or any topic was skipped for its type.
  return complete && !types.failed();
}

struct ExportOptions
{
  std::string bag;
  std::vector<std::string> topics;
  std::string format;
  // Cap on the number of CSV columns after the timestamp.
  int64_t max_columns = 100000;
};

int export_csv(const Reader & reader, const MessageFilter & filter, size_t max_columns)
{
  // Passes with exactly one --topic, or when the bag holds a single topic so that no choice is
  // needed.
  if (filter.topics.size() != 1 && reader.topics().size() != 1) {
    usage_error("export --format csv writes one topic: name it with --topic");
  }
  // First pass: the columns, from the widest message.
  std::vector<std::string> columns;
  std::vector<std::pair<std::string, std::string>> leaves;
  // The bag is read twice: this pass only finds the columns, and the next one prints the rows. The
  // columns are the leaf paths of the message with the most leaves; on ties the first such message
  // wins.
  const bool complete = for_each_decoded(reader, filter,
      [&](const MessageView &, const MessageType & type, const void * message) {
        leaves.clear();
        leaf_fields(to_value(type.members, message), leaves);
        if (leaves.size() > columns.size()) {
          columns.clear();
          for (const auto & leaf : leaves) {
            columns.push_back(leaf.first);
          }
        }
      });
  const size_t total = columns.size();
  // Columns past the cap are dropped, and their values are left out of every row.
  if (columns.size() > max_columns) {
    columns.resize(max_columns);
    report("note: " + std::to_string(total) + " columns cut to the first " +
      std::to_string(max_columns) + " (--max-columns)");
  }
  std::map<std::string, size_t> column_of;
  std::printf("timestamp");
  for (size_t i = 0; i < columns.size(); ++i) {
    // Maps each path to its column so that each row can be filled by name.
    column_of[columns[i]] = i;
    std::printf(",%s", csv_cell(columns[i]).c_str());
  }
  std::printf("\n");
  std::vector<std::string> row;
  for_each_decoded(reader, filter,
    [&](const MessageView & view, const MessageType & type, const void * message) {
      leaves.clear();
      leaf_fields(to_value(type.members, message), leaves);
      // Every row has the header's width: paths this message lacks stay empty, and paths not among
      // the columns are dropped.
      row.assign(columns.size(), "");
      for (const auto & [path, text] : leaves) {
        auto column = column_of.find(path);
        if (column != column_of.end()) {
          row[column->second] = text;
        }
      }
      std::string line = std::to_string(view.timestamp);
      for (const std::string & cell : row) {
        line += "," + csv_cell(cell);
      }
      std::printf("%s\n", line.c_str());
    });
  // The first pass's result decides the exit code; both passes read the same messages.
  return complete ? 0 : 1;
}

int export_messages(const ExportOptions & options)
{
  const Reader reader(options.bag);
  MessageFilter filter;
  filter.topics = options.topics;
  if (options.format == "csv") {
    return export_csv(reader, filter, static_cast<size_t>(options.max_columns));
  }
  // The format option only allows jsonl, yaml and csv, so anything that is not jsonl at this point
  // is yaml.
  const bool json = options.format == "jsonl";
  const bool complete = for_each_decoded(reader, filter,
      [&](const MessageView & view, const MessageType & type, const void * message) {
        const std::string text = json ?
        json_line(view.topic->name, view.topic->type, view.timestamp,
        to_value(type.members, message)) :
        yaml_document(view.topic->name, view.topic->type, view.timestamp, type, message);
        // Each message's text is written as soon as it is decoded, so the output streams rather
        // than collecting in memory.
        std::fwrite(text.data(), 1, text.size(), stdout);
      });
  return complete ? 0 : 1;
}

struct PlotOptions
{
  std::string bag;
  std::string topic;
  std::string output;
};

int plot(const PlotOptions & options)
{
  const Reader reader(options.bag);
  MessageFilter filter;
  filter.topics.push_back(options.topic);
  std::vector<PlotMessage> messages;
  const bool complete = for_each_decoded(reader, filter,
      [&](const MessageView & view, const MessageType & type, const void * message) {
        // Positions from all messages are collected first, because the drawing's scale depends on
        // every point.
        messages.push_back(find_positions(to_value(type.members, message)));
        messages.back().timestamp = view.timestamp;
      });
  // The file is truncated and written even when no message decoded, which gives an empty drawing.
  std::ofstream file(options.output, std::ios::trunc);
  file << svg_plot(options.topic, messages);
  file.close();
  // close() flushes the stream, so a write error shows in its state only after the call.
  if (!file) {
    throw std::runtime_error(options.output + ": cannot be written");
  }
  size_t positions = 0;
  for (const PlotMessage & message : messages) {
    for (const auto & path : message.paths) {
      // Counts every position, non-finite ones included, which svg_plot leaves out of its own
      // count.
      positions += path.size();
    }
  }
  std::printf("%s: %zu messages, %zu positions drawn\n", options.output.c_str(), messages.size(),
    positions);
  // Exit 1 when some messages could not be decoded, even though the file was written.
  return complete ? 0 : 1;
}

int reindex_bag(const std::string & folder)
{
  // The counts printed come from the metadata that reindex rebuilt.
  const BagInfo bag = reindex(folder);
  std::printf("%s/metadata.yaml: %zu files, %zu topics, %" PRIu64 " messages\n",
    folder.c_str(), bag.files.size(), bag.topics.size(), bag.message_count);
  return 0;
}

CLI::Option * add_bag_argument(CLI::App & verb, std::string & folder)
{
  // Required positional argument, shared by the verbs that read an existing bag.
  return verb.add_option("bag", folder, "the bag folder (metadata.yaml and .db3 files)")
         ->required();
}

}  // namespace

void add_bag_commands(CLI::App & app)
{
  {
    CLI::App * verb = app.add_subcommand("info", "files, duration and topics of a bag");
    // Each verb keeps its parsed values in a shared_ptr held by its run callback, since parsing
    // fills them after this function has returned.
    auto folder = std::make_shared<std::string>();
    add_bag_argument(*verb, *folder);
    on_run(*verb, [folder]() {return info(*folder);});
  }
  {
    CLI::App * verb = app.add_subcommand("export", "the messages as JSON lines, YAML or CSV");
    auto options = std::make_shared<ExportOptions>();
    add_bag_argument(*verb, options->bag);
    // expected(1) together with TakeAll lets --topic be repeated, each use adding one topic.
    verb->add_option("--topic", options->topics, "only this topic (again for more)")
    ->expected(1)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    verb->add_option("--format", options->format, "jsonl, yaml or csv")->required()
    ->check(CLI::IsMember({"jsonl", "yaml", "csv"}));
    // The lower bound of 1 keeps the later cast to size_t positive.
    verb->add_option("--max-columns", options->max_columns,
      "csv: at most this many columns after the timestamp")->capture_default_str()
    ->check(CLI::Range(int64_t{1}, std::numeric_limits<int64_t>::max()));
    on_run(*verb, [options]() {return export_messages(*options);});
  }
  {
    CLI::App * verb = app.add_subcommand("plot", "the positions of a topic drawn as SVG");
    auto options = std::make_shared<PlotOptions>();
    add_bag_argument(*verb, options->bag);
    verb->add_option("--topic", options->topic, "the topic to draw")->required();
    verb->add_option("-o,--output", options->output, "the SVG file to write")->required();
    on_run(*verb, [options]() {return plot(*options);});
  }
  {
    CLI::App * verb = app.add_subcommand("reindex",
        "rebuild metadata.yaml from the .db3 files (after a killed recording)");
    auto folder = std::make_shared<std::string>();
    add_bag_argument(*verb, *folder);
    on_run(*verb, [folder]() {return reindex_bag(*folder);});
  }
  {
    CLI::App * verb = app.add_subcommand("record", "record topics of the domain into a new bag");
    auto options = std::make_shared<RecordOptions>();
    verb->add_option("-o,--output", options->output, "the bag folder to create")->required();
    // Zero is accepted as a duration.
    verb->add_option("--duration", options->duration, "stop after this many seconds")
    ->check(CLI::NonNegativeNumber);
    verb->add_option("--count", options->count, "stop after this many messages");
    // record and play default to the shm transport.
    add_transport_option(*verb, options->transport)->default_val("shm");
    verb->add_option("topics", options->topics, "the topics to record")->required();
    on_run(*verb, [options]() {return record(*options);});
  }
  {
    CLI::App * verb = app.add_subcommand("play", "publish the messages of a bag");
    auto options = std::make_shared<PlayOptions>();
    add_bag_argument(*verb, options->bag);
    verb->add_option("--rate", options->rate, "speed relative to the recording")
    ->capture_default_str()->check(CLI::PositiveNumber);
    verb->add_option("--topics", options->topics, "only these topics");
    verb->add_flag("--loop", options->loop, "start again at the end, until stopped");
    add_transport_option(*verb, options->transport)->default_val("shm");
    on_run(*verb, [options]() {return play(*options);});
  }
}

void add_bag_verbs(CLI::App & app)
{
  // The pelorin_bag entry point installs the same verbs at its top level; here they sit under
  // "bag".
  CLI::App * bag = app.add_subcommand("bag",
      "ROS 2 bags: info, export, plot, reindex, record, play");
  // Exactly one bag verb must follow.
  bag->require_subcommand(1);
  add_bag_commands(*bag);
}

}  // namespace pelorin_cli
