/*
 * Reads the messages of a bag folder in timestamp order across all its .db3 files. The constructor
 * loads metadata.yaml, opens each listed file and merges topics by name, refusing a topic whose
 * type changes between files. messages prepares one ordered query per file as a Source and steps
 * each one to its first row. Cursor::next then merges the sources by repeatedly taking the
 * earliest pending row.
 */
#include <algorithm>
#include <map>

#include "db3_file.hpp"
#include "pelorin_bag/bag.hpp"

namespace pelorin_bag
{

// One file's messages in timestamp order, one row ahead.
struct Reader::Cursor::Source
{
  std::unique_ptr<Statement> select;
  // These point into the reader's topics_, so a cursor relies on the Reader that made it still
  // being alive.
  std::map<int64_t, const TopicInfo *> topics;  // topic id -> the reader's topic
  bool has_row = false;
  // Column 1 of the query is the timestamp.
  int64_t timestamp() const {return select->integer(1);}
};

Reader::Reader(const std::string & folder)
: folder_(folder), info_(read_metadata(folder))
{
  if (info_.files.empty()) {
    throw BagError(folder + "/metadata.yaml: lists no .db3 file");
  }
  for (const FileInfo & file : info_.files) {
    files_.push_back(Db3File::open(folder + "/" + file.path));
    for (auto & [id, topic] : files_.back()->topics()) {
      (void)id;
      auto known = std::find_if(topics_.begin(), topics_.end(),
          [&](const TopicInfo & t) {return t.name == topic.name;});
      if (known == topics_.end()) {
        topics_.push_back(topic);
      } else if (known->type != topic.type) {
        throw BagError(files_.back()->path() + ": topic " + topic.name + " has the type " +
                topic.type + " here and " + known->type + " in an earlier file");
      } else {
        known->message_count += topic.message_count;
      }
    }
  }
}

Reader::~Reader() = default;

Reader::Cursor::Cursor(Cursor &&) noexcept = default;
Reader::Cursor::~Cursor() = default;

Reader::Cursor Reader::messages(const MessageFilter & filter) const
{
  // Unknown names are refused up front rather than silently matching nothing.
  for (const std::string & name : filter.topics) {
    if (std::none_of(topics_.begin(), topics_.end(),
      [&](const TopicInfo & t) {return t.name == name;}))
    {
      throw BagError(folder_ + ": has no topic " + name);
    }
  }
  Cursor cursor;
  for (const auto & file : files_) {
    auto source = std::make_unique<Cursor::Source>();
    std::string ids;
    for (auto & [id, topic] : file->topics()) {
      if (!filter.topics.empty() &&
        std::find(filter.topics.begin(), filter.topics.end(), topic.name) == filter.topics.end())
      {
        continue;
      }
      for (const TopicInfo & known : topics_) {
        if (known.name == topic.name) {
          source->topics[id] = &known;
        }
      }
      // The file's own topic ids are collected, for example "1,3", because ids may differ from
      // file to file.
      ids += (ids.empty() ? "" : ",") + std::to_string(id);
    }
    // A file with none of the wanted topics gets no source at all.
    if (ids.empty()) {
      continue;
    }
    std::string sql = "SELECT topic_id, timestamp, data FROM messages WHERE topic_id IN (" + ids +
      ")";
    if (filter.start) {
      sql += " AND timestamp >= " + std::to_string(*filter.start);
    }
    if (filter.end) {
      sql += " AND timestamp <= " + std::to_string(*filter.end);
    }
    // Within one file, equal timestamps come back in insertion order.
    sql += " ORDER BY timestamp, id";
    source->select = std::make_unique<Statement>(file->handle(), sql, file->path());
    source->has_row = source->select->step();
    cursor.sources_.push_back(std::move(source));
  }
  return cursor;
}

bool Reader::Cursor::next(MessageView & message)
{
  // The row handed out last time is left only now: its octets were valid until this call.
  if (current_ != nullptr) {
    current_->has_row = current_->select->step();
    current_ = nullptr;
  }
  for (const auto & source : sources_) {
    // The strict < keeps the earlier source on equal timestamps, so ties between files follow the
    // order in which files are listed.
    if (source->has_row && (current_ == nullptr || source->timestamp() < current_->timestamp())) {
      current_ = source.get();
    }
  }
  if (current_ == nullptr) {
    return false;
  }
  Statement & row = *current_->select;
  const auto topic = current_->topics.find(row.integer(0));
  message.topic = topic->second;
  message.timestamp = row.integer(1);
  message.data = row.blob(2);
  message.size = row.blob_size(2);
  return true;
}

}  // namespace pelorin_bag
