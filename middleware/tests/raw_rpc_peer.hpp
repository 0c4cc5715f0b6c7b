// A bare Fast DDS peer of a service, for tests and the benchmark: raw octets on rq/<name>Request
// and rr/<name>Reply under given type names, with the related sample identity set or read by
// hand, exactly as a ROS 2 Humble client or server puts it on the wire.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "fastdds/dds/domain/DomainParticipant.hpp"
#include "fastdds/dds/publisher/DataWriter.hpp"
#include "fastdds/dds/publisher/Publisher.hpp"
#include "fastdds/dds/subscriber/DataReader.hpp"
#include "fastdds/dds/subscriber/DataReaderListener.hpp"
#include "fastdds/dds/subscriber/SampleInfo.hpp"
#include "fastdds/dds/subscriber/Subscriber.hpp"
#include "fastdds/dds/topic/Topic.hpp"
#include "fastdds/dds/topic/TopicDataType.hpp"
#include "fastdds/rtps/common/WriteParams.h"

namespace raw_rpc
{

namespace dds = eprosima::fastdds::dds;
using Octets = std::vector<char>;

// Samples that are already octets (encapsulation header included), sent and received as
// they are.
class OctetsType : public dds::TopicDataType
{
public:
  // Registers under exactly the given name, so a ROS 2 endpoint matches only when this name equals
  // the type name that endpoint uses; 64 is only the declared size, and serialize still checks
  // each payload's max_size.
  explicit OctetsType(const std::string & name)
  {
    setName(name.c_str());
    m_typeSize = 64;
    // Without a key, every sample of the topic falls on one instance, and getKey never fills a
    // handle.
    m_isGetKeyDefined = false;
  }
  // Copies the octets verbatim, including the encapsulation header the caller already put at their
  // front; a payload smaller than the octets makes serialize return false, which makes the write
  // fail.
  bool serialize(void * data, eprosima::fastrtps::rtps::SerializedPayload_t * payload) override
  {
    const auto & octets = *static_cast<const Octets *>(data);
    if (payload->max_size < octets.size()) {
      return false;
    }
    // An empty vector may have no data pointer, so memcpy is skipped and the payload goes out with
    // length zero.
    if (!octets.empty()) {
      std::memcpy(payload->data, octets.data(), octets.size());
    }
    payload->length = static_cast<uint32_t>(octets.size());
    payload->encapsulation = CDR_LE;
    return true;
  }
  // Replaces the vector's contents with every payload byte, header included, so a reader sees
  // exactly what the other side wrote; it never fails.
  bool deserialize(eprosima::fastrtps::rtps::SerializedPayload_t * payload, void * data) override
  {
    auto & octets = *static_cast<Octets *>(data);
    octets.assign(reinterpret_cast<char *>(payload->data),
      reinterpret_cast<char *>(payload->data) + payload->length);
    return true;
  }
  // Captures the size when called, so a 36-octet sample reports 36 and its payload is made big
  // enough for serialize's size check.
  std::function<uint32_t()> getSerializedSizeProvider(void * data) override
  {
    const auto size = static_cast<uint32_t>(static_cast<const Octets *>(data)->size());
    return [size]() {return size;};
  }
  // Samples live as heap Octets vectors; take_next_sample in Peer fills such a vector through
  // deserialize.
  void * createData() override {return new Octets();}
  void deleteData(void * data) override {delete static_cast<Octets *>(data);}
  bool getKey(void *, eprosima::fastrtps::rtps::InstanceHandle_t *, bool) override {return false;}
};

// Reliable, keep-last 10 and volatile: a reader that matches late gets nothing written before it,
// so tests call wait_matched before writing; data sharing off keeps samples on the transport, and
// the realloc memory mode lets payloads grow past the declared 64 octets.
inline dds::DataWriterQos writer_qos()
{
  dds::DataWriterQos qos = dds::DATAWRITER_QOS_DEFAULT;
  qos.reliability().kind = dds::RELIABLE_RELIABILITY_QOS;
  qos.history().kind = dds::KEEP_LAST_HISTORY_QOS;
  qos.history().depth = 10;
  qos.durability().kind = dds::VOLATILE_DURABILITY_QOS;
  qos.endpoint().history_memory_policy =
    eprosima::fastrtps::rtps::PREALLOCATED_WITH_REALLOC_MEMORY_MODE;
  qos.data_sharing().off();
  return qos;
}

// The same settings as the writer, so a reliable writer and reader on both sides match each other.
inline dds::DataReaderQos reader_qos()
{
  dds::DataReaderQos qos = dds::DATAREADER_QOS_DEFAULT;
  qos.reliability().kind = dds::RELIABLE_RELIABILITY_QOS;
  qos.history().kind = dds::KEEP_LAST_HISTORY_QOS;
  qos.history().depth = 10;
  qos.durability().kind = dds::VOLATILE_DURABILITY_QOS;
  qos.endpoint().history_memory_policy =
    eprosima::fastrtps::rtps::PREALLOCATED_WITH_REALLOC_MEMORY_MODE;
  qos.data_sharing().off();
  return qos;
}

// A writer on one topic and a reader on another, both of raw octets.
class Peer : public dds::DataReaderListener
{
public:
  // The listener is this object, so on_data_available can run once the reader exists; the mutex
  // and counter it uses are members already built before the body runs.
  Peer(dds::DomainParticipant * participant, const std::string & write_topic,
    const std::string & write_type, const std::string & read_topic, const std::string & read_type)
  : participant_(participant)
  {
    dds::TypeSupport(new OctetsType(write_type)).register_type(participant);
    dds::TypeSupport(new OctetsType(read_type)).register_type(participant);
    out_topic_ = participant->create_topic(write_topic, write_type, dds::TOPIC_QOS_DEFAULT);
    in_topic_ = participant->create_topic(read_topic, read_type, dds::TOPIC_QOS_DEFAULT);
    publisher_ = participant->create_publisher(dds::PUBLISHER_QOS_DEFAULT);
    subscriber_ = participant->create_subscriber(dds::SUBSCRIBER_QOS_DEFAULT);
    if (out_topic_ == nullptr || in_topic_ == nullptr) {
      throw std::runtime_error("raw peer: cannot create its topics");
    }
    // The reader is created before the writer, so a reply cannot be written before there is a
    // reader to receive it.
    reader = subscriber_->create_datareader(in_topic_, reader_qos(), this);
    writer = publisher_->create_datawriter(out_topic_, writer_qos());
    if (reader == nullptr || writer == nullptr) {
      throw std::runtime_error("raw peer: cannot create its endpoints");
    }
  }
  // Deletes each entity before its factory: the endpoints first, since the publisher and
  // subscriber refuse deletion while they still hold them, and the topics last, since the
  // endpoints use them.
  ~Peer() override
  {
    publisher_->delete_datawriter(writer);
    subscriber_->delete_datareader(reader);
    participant_->delete_publisher(publisher_);
    participant_->delete_subscriber(subscriber_);
    participant_->delete_topic(out_topic_);
    participant_->delete_topic(in_topic_);
  }

  // Only counts and wakes; the samples stay in the reader until take removes them. Notifying after
  // the lock is released spares the woken thread from blocking on it again.
  void on_data_available(dds::DataReader *) override
  {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++arrivals_;
    }
    arrived_.notify_all();
  }

  // Waits until both endpoints have matched someone.
  bool wait_matched(std::chrono::milliseconds timeout)
  {
    // Polls every 10 ms and needs both counts above zero; any matching peer counts, not a
    // particular one, and false means the deadline passed first.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    dds::PublicationMatchedStatus out;
    dds::SubscriptionMatchedStatus in;
    while (std::chrono::steady_clock::now() < deadline) {
      writer->get_publication_matched_status(out);
      reader->get_subscription_matched_status(in);
      if (out.current_count > 0 && in.current_count > 0) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // Writes with these params; returns the sample identity Fast DDS gave the sample.
  eprosima::fastrtps::rtps::SampleIdentity write(const Octets & octets,
    eprosima::fastrtps::rtps::WriteParams & params)
  {
    // Writes a copy because write takes a non-const pointer to the sample.
    Octets copy = octets;
    if (!writer->write(&copy, params)) {
      throw std::runtime_error("raw peer: write failed");
    }
    // Write fills the params' sample identity (writer GUID and sequence number); a reply written
    // with that identity as its related sample identity is tied to this request.
    return params.sample_identity();
  }

  // Takes the next sample, waiting up to the timeout; false when none came.
  bool take(Octets & octets, dds::SampleInfo & info, std::chrono::milliseconds timeout)
  {
    // Each pass reads the arrival count before draining the reader, so a sample that comes between
    // the drain and the wait changes the count and ends the wait at once instead of being missed.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      uint64_t seen = 0;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        seen = arrivals_;
      }
      while (reader->take_next_sample(&octets, &info) == ReturnCode_t::RETCODE_OK) {
        // Samples without valid data, such as state changes of the writer, are skipped and the
        // drain goes on.
        if (info.valid_data) {
          return true;
        }
      }
      std::unique_lock<std::mutex> lock(mutex_);
      // Wakes on any change of the counter; false only when the deadline passes with no new
      // arrival, after which the loop drains again.
      if (!arrived_.wait_until(lock, deadline, [&]() {return arrivals_ != seen;})) {
        return false;
      }
    }
  }

  // Public so tests can write with their own params or read match status directly.
  dds::DataWriter * writer = nullptr;
  dds::DataReader * reader = nullptr;

private:
  dds::DomainParticipant * participant_;
  dds::Topic * out_topic_ = nullptr;
  dds::Topic * in_topic_ = nullptr;
  dds::Publisher * publisher_ = nullptr;
  dds::Subscriber * subscriber_ = nullptr;
  // Guards arrivals_ only; the reader has its own locking.
  std::mutex mutex_;
  std::condition_variable arrived_;
  // Counts listener calls, not samples, and is only compared for change; its value means nothing
  // else.
  uint64_t arrivals_ = 0;
};

}  // namespace raw_rpc
