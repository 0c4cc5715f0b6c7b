// Writes raw samples on rt/multi_paths under the MultiPaths type name: message 0, a truncated
// message, one with a corrupt paths count, one that is only a header, then message 1. A
// listener must drop the three bad ones and receive both good ones. With --out-of-sequence it
// writes messages 1 and 0, in that order, and nothing else.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "fastdds/dds/publisher/DataWriter.hpp"
#include "fastdds/dds/publisher/Publisher.hpp"
#include "fastdds/dds/topic/Topic.hpp"
#include "pelorin_dds/localhost_participant.hpp"
#include "multi_paths_sample.hpp"
#include "pelorin_dds/ros_names.hpp"
#include "rosidl_typesupport_cpp/message_type_support.hpp"
#include "pelorin_dds/type_support_adapter.hpp"

namespace
{

namespace fastdds = eprosima::fastdds::dds;
using eprosima::fastrtps::rtps::SerializedPayload_t;
using Octets = std::vector<unsigned char>;
using namespace pelorin_middleware;

// Samples that are already octets, published as they are.
class RawBytesType : public fastdds::TopicDataType
{
public:
  // Registers under whatever name it is given, so the raw octets go out under that type name.
  explicit RawBytesType(const std::string & name)
  {
    setName(name.c_str());
    m_typeSize = 4;
    m_isGetKeyDefined = false;
  }
  bool serialize(void * data, SerializedPayload_t * payload) override
  {
    const auto & octets = *static_cast<const Octets *>(data);
    // A sample larger than the buffer Fast DDS offers is refused, not cut short.
    if (payload->max_size < octets.size()) {
      return false;
    }
    // An empty sample skips memcpy and is sent as zero octets.
    if (!octets.empty()) {
      std::memcpy(payload->data, octets.data(), octets.size());
    }
    payload->length = static_cast<uint32_t>(octets.size());
    // Marked little-endian whatever the octets hold; the samples carry their own encapsulation
    // header.
    payload->encapsulation = CDR_LE;
    return true;
  }
  // This type only writes, so any attempt to read a sample fails.
  bool deserialize(SerializedPayload_t *, void *) override {return false;}
  std::function<uint32_t()> getSerializedSizeProvider(void * data) override
  {
    const auto size = static_cast<uint32_t>(static_cast<const Octets *>(data)->size());
    return [size]() {return size;};
  }
  // Samples are std::vector<unsigned char>, and deleteData must delete that same type.
  void * createData() override {return new Octets();}
  void deleteData(void * data) override {delete static_cast<Octets *>(data);}
  bool getKey(void *, eprosima::fastrtps::rtps::InstanceHandle_t *, bool) override
  {
    return false;
  }
};

int fail(const std::string & reason)
{
  std::fprintf(stderr, "malformed_sample_writer: %s\n", reason.c_str());
  return 1;
}

// The samples to write, in order; false, with the reason in `problem`, when the adapter
// refuses to serialize one of the good messages they are made from.
bool samples(bool out_of_sequence, std::vector<Octets> & out, std::string & problem)
{
  TypeSupportAdapter adapter(
    rosidl_typesupport_cpp::get_message_type_support_handle<pelorin::msg::MultiPaths>());
  std::vector<Octets> good;
  size_t count_at = 0;
  for (uint32_t sequence : {0u, 1u}) {
    pelorin::msg::MultiPaths message = make_multi_paths(1, sequence);
    // The payload is sized exactly to the adapter's header plus message.
    SerializedPayload_t payload(adapter.serialized_size(&message));
    if (!adapter.serialize(&message, &payload)) {
      problem = "message " + std::to_string(sequence) + " was refused by the serializer";
      return false;
    }
    // Keeps exactly the written octets before the payload is freed.
    good.emplace_back(payload.data, payload.data + payload.length);
    message.paths.clear();
    // With paths emptied, the code takes the size less four octets as the offset of the paths
    // count, header included: an emptied size of 40 puts the count at octets 36 to 39.
    count_at = adapter.serialized_size(&message) - 4;
  }
  // Keeps the four-octet overwrite below inside message 0.
  if (count_at + 4 > good[0].size()) {
    problem = "message 0 is shorter than its own header";
    return false;
  }
  if (out_of_sequence) {
    out = {good[1], good[0]};
    return true;
  }
  // The first half of message 0: 120 octets become 60.
  Octets truncated(good[0].begin(), good[0].begin() + good[0].size() / 2);
  Octets corrupt_count = good[0];
  // A count far larger than the sample could hold, so reading the sample must fail.
  const uint32_t huge = 0x7ffffff0;
  std::memcpy(&corrupt_count[count_at], &huge, 4);
  // Only the four-octet encapsulation header, with no message after it.
  Octets header_only(good[0].begin(), good[0].begin() + 4);
  // The three bad samples sit between the two good ones.
  out = {good[0], truncated, corrupt_count, header_only, good[1]};
  return true;
}

int write_samples(fastdds::DomainParticipant * participant, std::vector<Octets> & to_write)
{
  // Uses the MultiPaths name with raw octets, so readers of that type match this writer.
  fastdds::TypeSupport type(new RawBytesType("pelorin::msg::dds_::MultiPaths_"));
  type.register_type(participant);
  fastdds::Topic * topic = participant->create_topic(dds_topic_name("/multi_paths"),
      type.get_type_name(), fastdds::TOPIC_QOS_DEFAULT);
  fastdds::Publisher * publisher = participant->create_publisher(fastdds::PUBLISHER_QOS_DEFAULT);
  fastdds::DataWriter * writer = topic == nullptr || publisher == nullptr ? nullptr :
    publisher->create_datawriter(topic, reliable_writer_qos());
  if (writer == nullptr) {
    return fail("cannot create the data writer");
  }
  fastdds::PublicationMatchedStatus status;
  // Up to 1500 polls 20 ms apart, about 30 s; status starts at zero matches, so the loop sleeps
  // before its first check.
  for (int i = 0; i < 1500 && status.current_count == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    writer->get_publication_matched_status(status);
  }
  if (status.current_count == 0) {
    return fail("no listener matched within 30 s");
  }
  for (Octets & sample : to_write) {
    if (!writer->write(&sample)) {
      return fail("a sample could not be written");
    }
  }
  // {30, 0} is 30 s and 0 ns in one blocking wait, so a signal does not cut it short.
  if (writer->wait_for_acknowledgments({30, 0}) != ReturnCode_t::RETCODE_OK) {
    return fail("the samples were not acknowledged within 30 s");
  }
  return 0;
}

}  // namespace

int main(int argc, char ** argv)
{
  // Takes no argument or exactly the flag; anything else is a usage error.
  const bool out_of_sequence = argc == 2 && std::string(argv[1]) == "--out-of-sequence";
  if (argc > 1 && !out_of_sequence) {
    return fail("usage: malformed_sample_writer [--out-of-sequence]");
  }
  std::vector<Octets> to_write;
  std::string problem;
  // Samples are built before any participant exists, so a serializer refusal exits without
  // creating one.
  if (!samples(out_of_sequence, to_write, problem)) {
    return fail(problem);
  }
  fastdds::DomainParticipant * participant = create_localhost_participant(
    domain_id_from_environment(), Transport::shm, "malformed_sample_writer");
  if (participant == nullptr) {
    return fail("cannot create the domain participant");
  }
  const int status = write_samples(participant, to_write);
  // Deleted whatever write_samples returned, once it was created.
  delete_participant(participant);
  return status;
}
