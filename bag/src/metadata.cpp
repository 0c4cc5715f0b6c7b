// metadata.yaml, through yaml-cpp.
#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "db3_file.hpp"
#include "pelorin_bag/bag.hpp"
#include "yaml-cpp/yaml.h"

namespace pelorin_bag
{
namespace
{

// Every other key lives in the map under this one.
const char * const top_key = "rosbag2_bagfile_information";

std::string metadata_path(const std::string & folder)
{
  return folder + "/metadata.yaml";
}

// map is const, so operator[] only looks a key up and never adds it. A node that is not a map at
// all is reported as missing the key, so callers can chain this on nested nodes without checking
// their kind.
const YAML::Node required(const YAML::Node & map, const char * key, const std::string & where)
{
  if (!map.IsMap() || !map[key]) {
    throw BagError(where + ": no \"" + key + "\"");
  }
  return map[key];
}

template<typename T>
T scalar(const YAML::Node & map, const char * key, const std::string & where)
{
  const YAML::Node node = required(map, key, where);
  try {
    return node.as<T>();
  } catch (const YAML::Exception &) {
    throw BagError(where + ": \"" + key + "\" has an unexpected value");
  }
}

int64_t nested_time(const YAML::Node & map, const char * key, const char * unit,
  const std::string & where)
{
  // Example: for duration: {nanoseconds: 5}, nested_time(top, "duration", "nanoseconds", where)
  // returns 5, and errors name "<where>: duration".
  return scalar<int64_t>(required(map, key, where), unit, where + ": " + key);
}

}  // namespace

// A file name inside the bag folder: no folders, so that metadata cannot point elsewhere.
void check_file_name(const std::string & name, const std::string & where)
{
  // The empty name, "." and ".." are refused too: each would resolve to the folder itself or to
  // its parent.
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
    throw BagError(where + ": file path \"" + name + "\" is not a file name of the bag folder");
  }
}

BagInfo read_metadata(const std::string & folder)
{
  const std::string where = metadata_path(folder);
  std::ifstream stream(where);
  if (!stream) {
    throw BagError(where + ": missing (`pelorin bag reindex " + folder +
            "` rebuilds it from the .db3 files)");
  }
  YAML::Node root;
  try {
    root = YAML::Load(stream);
  } catch (const YAML::Exception & error) {
    throw BagError(where + ": malformed: " + error.what());
  }
  const YAML::Node top = required(root, top_key, where);
  BagInfo info;
  info.version = scalar<int>(top, "version", where);
  info.storage_identifier = scalar<std::string>(top, "storage_identifier", where);
  // Only sqlite3 is accepted, because every listed file is opened as a .db3 database.
  if (info.storage_identifier != "sqlite3") {
    throw BagError(where + ": storage \"" + info.storage_identifier +
            "\" is not supported (only sqlite3)");
  }
  info.duration = nested_time(top, "duration", "nanoseconds", where);
  info.starting_time = nested_time(top, "starting_time", "nanoseconds_since_epoch", where);
  info.message_count = scalar<uint64_t>(top, "message_count", where);
  const YAML::Node topics = required(top, "topics_with_message_count", where);
  // "topics_with_message_count:" with nothing after it parses as null. Iterating a null node
  // yields nothing, so a bag with no topics is accepted.
  if (!topics.IsSequence() && !topics.IsNull()) {
    throw BagError(where + ": topics_with_message_count is not a list");
  }
  for (const YAML::Node & entry : topics) {
    const YAML::Node metadata = required(entry, "topic_metadata", where);
    TopicInfo topic;
    topic.name = scalar<std::string>(metadata, "name", where);
    topic.type = scalar<std::string>(metadata, "type", where);
    topic.serialization_format = scalar<std::string>(metadata, "serialization_format", where);
    // offered_qos_profiles is optional; when it is absent, the TopicInfo default is kept.
    if (metadata["offered_qos_profiles"]) {
      topic.offered_qos_profiles = scalar<std::string>(metadata, "offered_qos_profiles", where);
    }
    topic.message_count = scalar<uint64_t>(entry, "message_count", where);
    info.topics.push_back(topic);
  }
  const YAML::Node paths = required(top, "relative_file_paths", where);
  if (!paths.IsSequence()) {
    throw BagError(where + ": relative_file_paths is not a list");
  }
  for (const YAML::Node & path : paths) {
    FileInfo file;
    try {
      file.path = path.as<std::string>();
    } catch (const YAML::Exception &) {
      throw BagError(where + ": relative_file_paths holds something other than a path");
    }
    // Every listed path is checked here, so the Reader only opens files inside the bag folder.
    check_file_name(file.path, where);
    info.files.push_back(file);
  }
  // Per-file details are optional (older bags have none).
  if (top["files"] && top["files"].IsSequence()) {
    for (const YAML::Node & entry : top["files"]) {
      const std::string path = scalar<std::string>(entry, "path", where);
      // Entries are matched to relative_file_paths by path. An entry with no match is ignored, and
      // a listed file with no entry keeps its FileInfo defaults.
      for (FileInfo & file : info.files) {
        if (file.path == path) {
          file.starting_time = nested_time(entry, "starting_time", "nanoseconds_since_epoch", where);
          file.duration = nested_time(entry, "duration", "nanoseconds", where);
          file.message_count = scalar<uint64_t>(entry, "message_count", where);
        }
      }
    }
  }
  return info;
}

void write_metadata(const std::string & folder, const BagInfo & info)
{
  // The whole document is built in memory first, so an emitter error is caught before anything
  // touches the disk.
  YAML::Emitter out;
  out << YAML::BeginMap << YAML::Key << top_key << YAML::Value << YAML::BeginMap;
  out << YAML::Key << "version" << YAML::Value << info.version;
  out << YAML::Key << "storage_identifier" << YAML::Value << info.storage_identifier;
  out << YAML::Key << "duration" << YAML::Value << YAML::BeginMap
      << YAML::Key << "nanoseconds" << YAML::Value << info.duration << YAML::EndMap;
  out << YAML::Key << "starting_time" << YAML::Value << YAML::BeginMap
      << YAML::Key << "nanoseconds_since_epoch" << YAML::Value << info.starting_time
      << YAML::EndMap;
  out << YAML::Key << "message_count" << YAML::Value << info.message_count;
  out << YAML::Key << "topics_with_message_count" << YAML::Value << YAML::BeginSeq;
  for (const TopicInfo & topic : info.topics) {
    out << YAML::BeginMap << YAML::Key << "topic_metadata" << YAML::Value << YAML::BeginMap
        << YAML::Key << "name" << YAML::Value << topic.name
        << YAML::Key << "type" << YAML::Value << topic.type
        << YAML::Key << "serialization_format" << YAML::Value << topic.serialization_format
        << YAML::Key << "offered_qos_profiles" << YAML::Value
        << YAML::DoubleQuoted << topic.offered_qos_profiles << YAML::EndMap
        << YAML::Key << "message_count" << YAML::Value << topic.message_count << YAML::EndMap;
  }
  out << YAML::EndSeq;
  out << YAML::Key << "compression_format" << YAML::Value << YAML::DoubleQuoted << "";
  out << YAML::Key << "compression_mode" << YAML::Value << YAML::DoubleQuoted << "";
  out << YAML::Key << "relative_file_paths" << YAML::Value << YAML::BeginSeq;
  for (const FileInfo & file : info.files) {
    out << file.path;
  }
  out << YAML::EndSeq;
  // The per-file section is always written and is read back by read_metadata.
  out << YAML::Key << "files" << YAML::Value << YAML::BeginSeq;
  for (const FileInfo & file : info.files) {
    out << YAML::BeginMap << YAML::Key << "path" << YAML::Value << file.path
        << YAML::Key << "starting_time" << YAML::Value << YAML::BeginMap
        << YAML::Key << "nanoseconds_since_epoch" << YAML::Value << file.starting_time
        << YAML::EndMap
        << YAML::Key << "duration" << YAML::Value << YAML::BeginMap
        << YAML::Key << "nanoseconds" << YAML::Value << file.duration << YAML::EndMap
        << YAML::Key << "message_count" << YAML::Value << file.message_count << YAML::EndMap;
  }
  out << YAML::EndSeq << YAML::EndMap << YAML::EndMap;
  if (!out.good()) {
    throw BagError(metadata_path(folder) + ": cannot be written: " + out.GetLastError());
  }
  // A temporary file renamed into place: a reader never sees half a file.
  const std::string path = metadata_path(folder);
  const std::string temporary = path + ".tmp";
  {
    std::ofstream stream(temporary, std::ios::trunc);
    stream << out.c_str() << "\n";
    stream.flush();
    if (!stream) {
      // The partial temporary file is removed on failure, so no stale .tmp is left in the folder.
      std::remove(temporary.c_str());
      throw BagError(path + ": cannot be written");
    }
  }
  // On POSIX, rename replaces an existing metadata.yaml in one step.
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    throw BagError(path + ": cannot be written");
  }
}

// Rebuilds a BagInfo from the .db3 files alone, opening each one read-only; metadata.yaml is
// neither read nor written here.
BagInfo scan_files(const std::string & folder)
{
  DIR * directory = opendir(folder.c_str());
  if (directory == nullptr) {
    throw BagError(folder + ": not a folder");
  }
  std::vector<std::string> names;
  while (const dirent * entry = readdir(directory)) {
    const std::string name = entry->d_name;
    // The length test skips a file named only ".db3".
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".db3") == 0) {
      names.push_back(name);
    }
  }
  closedir(directory);
  if (names.empty()) {
    throw BagError(folder + ": holds no .db3 file");
  }
  // Files are listed, and their topics merged, in name order.
  std::sort(names.begin(), names.end());
  BagInfo info;
  int64_t end = 0;
  for (const std::string & name : names) {
    std::unique_ptr<Db3File> file = Db3File::open(folder + "/" + name);
    FileInfo summary = file->summary();
    summary.path = name;
    // Topics are merged by name and their counts summed; the type, format and profiles of the
    // first file that has the topic are kept.
    for (auto & [id, topic] : file->topics()) {
      (void)id;
      auto known = std::find_if(info.topics.begin(), info.topics.end(),
          [&](const TopicInfo & t) {return t.name == topic.name;});
      if (known == info.topics.end()) {
        info.topics.push_back(topic);
      } else {
        known->message_count += topic.message_count;
      }
    }
    // Files without messages are listed but leave the time range alone. Example: one file starts
    // at 100 and lasts 50, another starts at 120 and lasts 100. Then starting_time is 100, end is
    // 220 and duration is 120.
    if (summary.message_count > 0) {
      // The message_count test makes the first file with messages set starting_time, whatever the
      // default was.
      if (info.message_count == 0 || summary.starting_time < info.starting_time) {
        info.starting_time = summary.starting_time;
      }
      end = std::max(end, summary.starting_time + summary.duration);
      info.message_count += summary.message_count;
    }
    info.files.push_back(summary);
  }
  info.duration = info.message_count > 0 ? end - info.starting_time : 0;
  return info;
}

BagInfo reindex(const std::string & folder)
{
  // metadata.yaml is only written after every file has been read.
  BagInfo info = scan_files(folder);
  write_metadata(folder, info);
  return info;
}

}  // namespace pelorin_bag
