#ifndef PELORIN_DDS__RPC_INTERNAL_HPP_
#define PELORIN_DDS__RPC_INTERNAL_HPP_

// What the service and action sides share inside the library: the wire sample of requests and
// replies, the types a type-support handle yields, topics shared within a participant, QoS.
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "fastdds/dds/domain/DomainParticipant.hpp"
#include "fastdds/dds/publisher/DataWriter.hpp"
#include "fastdds/dds/publisher/DataWriterListener.hpp"
#include "fastdds/dds/publisher/Publisher.hpp"
#include "fastdds/dds/publisher/qos/DataWriterQos.hpp"
#include "fastdds/dds/subscriber/DataReader.hpp"
#include "fastdds/dds/subscriber/DataReaderListener.hpp"
#include "fastdds/dds/subscriber/Subscriber.hpp"
#include "fastdds/dds/subscriber/qos/DataReaderQos.hpp"
#include "fastdds/dds/topic/Topic.hpp"
#include "fastdds/dds/topic/TopicDataType.hpp"
#include "rosidl_runtime_c/message_type_support_struct.h"
#include "rosidl_runtime_c/service_type_support_struct.h"
#include "rosidl_typesupport_fastrtps_cpp/message_type_support.h"
#include "rosidl_typesupport_introspection_cpp/message_introspection.hpp"

namespace pelorin_middleware
{
namespace rpc
{

namespace dds = eprosima::fastdds::dds;
using rosidl_typesupport_introspection_cpp::MessageMember;
using rosidl_typesupport_introspection_cpp::MessageMembers;

// One message type as the wire sees it: its CDR functions, its table, its DDS type name.
struct MessageType
{
  const message_type_support_callbacks_t * cdr = nullptr;
  const MessageMembers * members = nullptr;
  std::string dds_name;
};

struct ServiceTypes
{
  MessageType request;
  MessageType response;
};

// Throw std::runtime_error when the handle lacks the CDR or the introspection type support.
ServiceTypes service_types(const rosidl_service_type_support_t * generic_handle);
MessageType message_type(const rosidl_message_type_support_t * generic_handle);

// The CDR of a message, with its 4-octet encapsulation header, as a DDS sample carries it.
std::vector<char> encode(const MessageType & type, const void * message);
// Reads octets into `message`; false with the reason when they do not decode.
bool decode(const MessageType & type, const std::vector<char> & octets, void * message,
  std::string & reason);

// The sample of request and reply topics. Written from `message` (encoded straight into the
// payload), read as the payload's octets, so that the receiving side decides what to do with
// octets that do not decode.
struct WireSample
{
  const void * message = nullptr;
  std::vector<char> octets;
};

class WireType : public dds::TopicDataType
{
public:
  explicit WireType(const MessageType & type);
  bool serialize(void * data, eprosima::fastrtps::rtps::SerializedPayload_t * payload) override;
  bool deserialize(eprosima::fastrtps::rtps::SerializedPayload_t * payload, void * data) override;
  std::function<uint32_t()> getSerializedSizeProvider(void * data) override;
  void * createData() override {return new WireSample;}
  void deleteData(void * data) override {delete static_cast<WireSample *>(data);}
  bool getKey(void *, eprosima::fastrtps::rtps::InstanceHandle_t *, bool) override {return false;}

private:
  MessageType type_;
};

// The member `name` of a message type; throws std::runtime_error when it has none.
const MessageMember & member(const MessageMembers * members, const char * name);
// The table of a nested message member.
const MessageMembers * nested_members(const MessageMember & member);

template<typename T>
T & field(void * message, const MessageMember & member)
{
  return *reinterpret_cast<T *>(static_cast<char *>(message) + member.offset_);
}
template<typename T>
const T & field(const void * message, const MessageMember & member)
{
  return *reinterpret_cast<const T *>(static_cast<const char *>(message) + member.offset_);
}

// Registers the type (or finds it registered) and creates the topic, or takes the one this
// participant already has under that name; release_topic deletes it with its last user.
dds::Topic * acquire_topic(dds::DomainParticipant * participant, const std::string & name,
  dds::TypeSupport type);
void release_topic(dds::DomainParticipant * participant, dds::Topic * topic);
// Deletes the writer and reader, then their publisher and subscriber, each that exists, and
// sets each pointer to nullptr.
void delete_endpoints(dds::DomainParticipant * participant, dds::Publisher *& publisher,
  dds::DataWriter *& writer, dds::Subscriber *& subscriber, dds::DataReader *& reader);

// Services, both directions and both sides: reliable, volatile, keep last 10.
dds::DataWriterQos service_writer_qos();
dds::DataReaderQos service_reader_qos();
// Action feedback (as a topic's default) and status (keep last 1, transient local).
dds::DataWriterQos feedback_writer_qos();
dds::DataReaderQos feedback_reader_qos();
dds::DataWriterQos status_writer_qos();
dds::DataReaderQos status_reader_qos();

std::string guid_text(const eprosima::fastrtps::rtps::GUID_t & guid);
// One line on standard error, prefixed "pelorin_dds: ".
void log_error(const std::string & text);

}  // namespace rpc

// The two topics of a service and one side's pair of endpoints on them: a server reads
// requests and writes replies, a client the other way round.
class ServiceEndpoints
{
public:
  enum class Side { server, client };
  ServiceEndpoints(rpc::dds::DomainParticipant * participant, const std::string & service_name,
    const rosidl_service_type_support_t * type_support, Side side,
    rpc::dds::DataReaderListener * reader_listener, rpc::dds::DataWriterListener * writer_listener);
  ~ServiceEndpoints();

  rpc::dds::DomainParticipant * participant;
  std::string service_name;
  rpc::ServiceTypes types;
  rpc::dds::Topic * request_topic = nullptr;
  rpc::dds::Topic * reply_topic = nullptr;
  rpc::dds::Publisher * publisher = nullptr;
  rpc::dds::Subscriber * subscriber = nullptr;
  rpc::dds::DataWriter * writer = nullptr;
  rpc::dds::DataReader * reader = nullptr;

private:
  void destroy();
};

}  // namespace pelorin_middleware

#endif  // PELORIN_DDS__RPC_INTERNAL_HPP_
