/*
 * Records messages into a bag folder that holds one SQLite file, grouping inserts into
 * transactions and writing the metadata when the writer closes. The constructor creates the
 * folder, or accepts an existing empty one, and opens `<folder name>_0.db3` in it. Topics are
 * registered by create_topic. The typed write serializes to CDR and passes the octets to the raw
 * write. The raw write opens a transaction on the first message of a batch and commits through
 * flush once messages_per_transaction messages are pending. Per-topic counts, the first and last
 * timestamps and the totals stay in the writer until close turns them into the metadata; the
 * destructor also calls close.
 */
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "cdr_buffer/cdr_buffer.hpp"
#include "db3_file.hpp"
#include "fastcdr/Cdr.h"
#include "pelorin_bag/bag.hpp"
#include "pelorin_bag/message_type.hpp"
#include "rosidl_typesupport_fastrtps_cpp/message_type_support.h"

namespace pelorin_bag
{
namespace
{

// Strips trailing slashes but keeps a lone "/", then returns the text after the last slash. For
// example, "/tmp/run/" gives "run", which names the file "run_0.db3".
std::string base_name(const std::string & folder)
{
  std::string trimmed = folder;
  while (trimmed.size() > 1 && trimmed.back() == '/') {
    trimmed.pop_back();
  }
  const auto slash = trimmed.find_last_of('/');
  return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

// Read only: the folder is the user's, with its own mode and owner.
bool is_empty_folder(const std::string & folder)
{
  // A folder that cannot be opened, because it is missing or not readable, counts as not empty, so
  // the constructor refuses it.
  DIR * directory = opendir(folder.c_str());
  if (directory == nullptr) {
    return false;
  }
  bool empty = true;
  while (const dirent * entry = readdir(directory)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") {
      empty = false;
      break;
    }
  }
  closedir(directory);
  return empty;
}

}  // namespace

// Reads the system clock as a count of nanoseconds since its epoch.
int64_t now_nanoseconds()
{
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
    std::chrono::system_clock::now().time_since_epoch()).count();
}

Writer::Writer(const std::string & folder, WriterOptions options)
: folder_(folder), options_(options)
{
  // Zero is treated as one, so every message commits on its own.
  if (options_.messages_per_transaction == 0) {
    options_.messages_per_transaction = 1;
  }
  // EEXIST is accepted only for an empty folder, so an existing bag is never written into. Any
  // other errno is reported through strerror.
  if (mkdir(folder.c_str(), 0755) != 0) {
    const int error = errno;
    if (error != EEXIST || !is_empty_folder(folder)) {
      throw BagError(folder + ": cannot create the bag folder (" +
              (error == EEXIST ? std::string("it exists and is not empty") : std::strerror(error)) +
              ")");
    }
  }
  // For the folder "out/run" this opens "out/run/run_0.db3". max_file_octets caps the file, and a
  // write past the cap throws.
  file_ = Db3File::create(folder + "/" + base_name(folder) + "_0.db3", options_.max_file_octets);
}

Writer::~Writer()
{
  // A destructor must not throw, so a failure in close is dropped here.
  try {
    close();
  } catch (const std::exception &) {
    // What was committed stays readable; reindex rebuilds the metadata.
  }
}

void Writer::create_topic(const std::string & name, const std::string & type,
  const std::string & offered_qos_profiles)
{
  // The duplicate search comes before the name check. Declaring a name again with the same type
  // changes nothing, which lets the typed write call this for every message. A different type
  // throws.
  if (closed_) {
    throw BagError(folder_ + ": the writer is closed");
  }
  for (const TopicInfo & topic : topics_) {
    if (topic.name == name) {
      if (topic.type != type) {
        throw BagError("topic " + name + " has the type " + topic.type + ", not " + type);
      }
      return;
    }
  }
  if (name.empty() || type.empty()) {
    throw BagError("a topic needs a name and a type");
  }
  TopicInfo topic;
  topic.name = name;
  topic.type = type;
  topic.offered_qos_profiles = offered_qos_profiles;
  // topic_ids_ and topics_ run in parallel. The raw write uses the index it finds in topics_ to
  // pick the file's id from topic_ids_.
  topic_ids_.push_back(file_->add_topic(topic));
  topics_.push_back(topic);
}

bool Writer::has_topic(const std::string & name) const
{
  return std::any_of(topics_.begin(), topics_.end(),
           [&](const TopicInfo & topic) {return topic.name == name;});
}

void Writer::write(const std::string & topic, int64_t timestamp, const uint8_t * data, size_t size)
{
  if (closed_) {
    throw BagError(folder_ + ": the writer is closed");
  }
  size_t index = 0;
  while (index < topics_.size() && topics_[index].name != topic) {
    ++index;
  }
  if (index == topics_.size()) {
    throw BagError("topic " + topic + " was not created in " + folder_);
  }
  // in_transaction_ counts the messages pending in the open transaction; zero means none is open.
  if (in_transaction_ == 0) {
    file_->begin();
  }
  ++in_transaction_;
  file_->insert(topic_ids_[index], timestamp, data, size);
  ++topics_[index].message_count;
  // Timestamps may come in any order, and the first message seeds both bounds. For example, 1007,
  // 1004, 1001 give first 1001 and last 1007.
  if (message_count_ == 0 || timestamp < first_time_) {
    first_time_ = timestamp;
  }
  if (message_count_ == 0 || timestamp > last_time_) {
    last_time_ = timestamp;
  }
  ++message_count_;
  octet_count_ += size;
  // With a batch of 3, the 3rd, 6th and 9th messages commit here; a 10th stays pending until flush
  // or close.
  if (in_transaction_ >= options_.messages_per_transaction) {
    flush();
  }
}

void Writer::write(const std::string & topic, int64_t timestamp, const void * ros_message,
  const rosidl_message_type_support_t * generic_handle)
{
  const message_type_support_callbacks_t * callbacks = cdr_callbacks_of(generic_handle);
  // This either registers the topic under the message's type name or throws when the topic already
  // has another type.
  create_topic(topic, type_name_of(callbacks));  // or checks that the topic has this type
  // The 4 extra octets are the CDR encapsulation header written by serialize_encapsulation.
  // buffer_ only grows and is reused across calls.
  const size_t size = 4 + callbacks->get_serialized_size(ros_message);
  buffer_.resize(std::max(buffer_.size(), size));
  eprosima::fastcdr::FastBuffer buffer =
    cdr_buffer::zero_filled(reinterpret_cast<char *>(buffer_.data()), size);
  eprosima::fastcdr::Cdr cdr(buffer, eprosima::fastcdr::Cdr::DEFAULT_ENDIAN,
    eprosima::fastcdr::Cdr::DDS_CDR);
  try {
    cdr.serialize_encapsulation();
    callbacks->cdr_serialize(ros_message, cdr);
  } catch (const std::exception & error) {
    throw BagError("topic " + topic + ": cannot serialize the message: " + error.what());
  }
  // Stores the length the Cdr object reports, header included.
  write(topic, timestamp, buffer_.data(), cdr.getSerializedDataLength());
}

void Writer::flush()
{
  // The counter is cleared before commit. After a commit that throws, the next write therefore
  // opens a new transaction.
  if (in_transaction_ > 0) {
    in_transaction_ = 0;
    file_->commit();
  }
}

void Writer::close()
{
  if (closed_) {
    return;
  }
  // Set before anything can throw, so a later call, such as the destructor's after a failed close,
  // returns at once.
  closed_ = true;
  try {
    flush();
    file_->execute("PRAGMA journal_mode=DELETE");
  } catch (const BagError &) {
    // What was committed stays in the file (SQLite rolls the rest back on closing): the
    // metadata then describes what the file holds.
    file_.reset();
    // The file is released first. reindex then rebuilds the metadata from what the file holds; its
    // own failure is ignored, and the first error is rethrown.
    try {
      reindex(folder_);
    } catch (const BagError &) {
    }
    throw;
  }
  const std::string path = file_->path();
  file_.reset();
  BagInfo info;
  info.starting_time = first_time_;
  // The span of the timestamps: writes from 1000 to 1009 give 9.
  info.duration = last_time_ - first_time_;
  info.message_count = message_count_;
  info.topics = topics_;
  FileInfo file;
  // The metadata names the file relative to the bag folder.
  file.path = base_name(folder_) + "_0.db3";
  file.starting_time = first_time_;
  file.duration = info.duration;
  file.message_count = message_count_;
  info.files.push_back(file);
  write_metadata(folder_, info);
}

}  // namespace pelorin_bag
