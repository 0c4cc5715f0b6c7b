#ifndef PELORIN_BAG__BAG_HPP_
#define PELORIN_BAG__BAG_HPP_

// ROS 2 Humble bags with the "sqlite3" storage: a folder holding metadata.yaml and NAME_<i>.db3
// files. Writer and Reader are the only code that knows the layout; the command line and the
// Python package go through them.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "rosidl_runtime_c/message_type_support_struct.h"

namespace pelorin_bag
{

// Every failure of the bag library: the text names the file, topic or type concerned.
class BagError : public std::runtime_error
{
public:
  using std::runtime_error::runtime_error;
};

struct TopicInfo
{
  std::string name;
  std::string type;  // "pkg/msg/Type"
  std::string serialization_format = "cdr";
  std::string offered_qos_profiles;  // YAML text, may be empty
  uint64_t message_count = 0;
};

struct FileInfo
{
  std::string path;  // relative to the bag folder
  int64_t starting_time = 0;  // nanoseconds since the epoch
  int64_t duration = 0;  // nanoseconds
  uint64_t message_count = 0;
};

// What metadata.yaml holds.
struct BagInfo
{
  int version = 5;
  std::string storage_identifier = "sqlite3";
  int64_t starting_time = 0;
  int64_t duration = 0;
  uint64_t message_count = 0;
  std::vector<TopicInfo> topics;
  std::vector<FileInfo> files;
};

// metadata.yaml of `folder`; BagError when it is missing or malformed.
BagInfo read_metadata(const std::string & folder);
void write_metadata(const std::string & folder, const BagInfo & info);
// The summary rebuilt from the .db3 files of `folder` (each named in the folder, sorted by
// name), as `reindex` writes it.
BagInfo scan_files(const std::string & folder);
// scan_files, then write_metadata; returns what was written.
BagInfo reindex(const std::string & folder);

class Db3File;

struct WriterOptions
{
  // Messages are committed in transactions of this many; close() and flush() commit the rest.
  size_t messages_per_transaction = 1000;
  // 0: no limit. Past this size of its .db3 file the writer fails as it does on a full disk:
  // the write throws and what was committed before stays readable.
  uint64_t max_file_octets = 0;
};

// Writes one bag folder (NAME_0.db3 inside it). The folder must not exist or be empty.
// metadata.yaml is written by close(), which the destructor calls.
class Writer
{
public:
  explicit Writer(const std::string & folder, WriterOptions options = {});
  ~Writer();
  Writer(const Writer &) = delete;
  Writer & operator=(const Writer &) = delete;

  // Declares a topic; writing to an undeclared topic is an error. Declaring a topic again with
  // the same type does nothing; with another type it is an error.
  void create_topic(const std::string & name, const std::string & type,
    const std::string & offered_qos_profiles = "");
  bool has_topic(const std::string & name) const;
  // `data` is the serialized message with its 4-octet encapsulation header.
  void write(const std::string & topic, int64_t timestamp, const uint8_t * data, size_t size);
  // Serializes a C++ message through its generic type-support handle (any package); the topic
  // is created with the handle's type when it does not exist yet, and must have that type.
  void write(const std::string & topic, int64_t timestamp, const void * ros_message,
    const rosidl_message_type_support_t * generic_handle);
  // Commits what has been written, so that it survives a crash of the process.
  void flush();
  // Commits and writes metadata.yaml; the writer accepts nothing afterwards.
  void close();

  const std::string & folder() const {return folder_;}
  uint64_t message_count() const {return message_count_;}
  uint64_t octet_count() const {return octet_count_;}

private:
  std::string folder_;
  WriterOptions options_;
  std::unique_ptr<Db3File> file_;
  std::vector<TopicInfo> topics_;
  std::vector<int64_t> topic_ids_;
  size_t in_transaction_ = 0;
  uint64_t message_count_ = 0;
  uint64_t octet_count_ = 0;
  int64_t first_time_ = 0;
  int64_t last_time_ = 0;
  std::vector<uint8_t> buffer_;
  bool closed_ = false;
};

// One stored message; `data` stays valid until the cursor moves on.
struct MessageView
{
  const TopicInfo * topic = nullptr;
  int64_t timestamp = 0;
  const uint8_t * data = nullptr;
  size_t size = 0;
};

struct MessageFilter
{
  std::vector<std::string> topics;  // empty: every topic
  std::optional<int64_t> start;  // timestamps from start (included)
  std::optional<int64_t> end;  // up to end (included)
};

// Reads a bag folder: its metadata.yaml, then the files it lists (each checked on opening).
class Reader
{
public:
  explicit Reader(const std::string & folder);
  ~Reader();
  Reader(const Reader &) = delete;
  Reader & operator=(const Reader &) = delete;

  const std::string & folder() const {return folder_;}
  const BagInfo & info() const {return info_;}
  // The topics of the bag, with their message counts taken from the files.
  const std::vector<TopicInfo> & topics() const {return topics_;}

  // Messages of all files in timestamp order (ties in the order they were written).
  class Cursor
  {
public:
    Cursor(Cursor &&) noexcept;
    ~Cursor();
    // False at the end; BagError when a file cannot be read.
    bool next(MessageView & message);

private:
    friend class Reader;
    struct Source;
    Cursor() = default;
    std::vector<std::unique_ptr<Source>> sources_;
    Source * current_ = nullptr;
  };
  Cursor messages(const MessageFilter & filter = {}) const;

private:
  std::string folder_;
  BagInfo info_;
  std::vector<TopicInfo> topics_;
  std::vector<std::unique_ptr<Db3File>> files_;
};

// Nanoseconds since the epoch, now.
int64_t now_nanoseconds();

}  // namespace pelorin_bag

#endif  // PELORIN_BAG__BAG_HPP_
