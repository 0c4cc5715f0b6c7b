/*
 * Holds the helpers that service and action endpoints share. They turn a type-support handle into
 * its CDR callbacks, introspection table and DDS type name, and encode and decode messages with a
 * 4-octet encapsulation header. WireType moves a WireSample through Fast DDS: it encodes the
 * message pointer on write and keeps raw octets on read. Topics are counted per participant and
 * name under one global mutex, so endpoints can share a topic, and the last release deletes it.
 * ServiceEndpoints builds one side's topics, publisher, subscriber, reader and writer, and tears
 * down whatever was made if a step fails.
 */
#include "rpc_internal.hpp"

#include <cstdio>
#include <exception>
#include <map>
#include <mutex>
#include <sstream>
#include <utility>

#include "cdr_buffer/cdr_buffer.hpp"
#include "fastcdr/Cdr.h"
#include "fastcdr/FastBuffer.h"
#include "pelorin_dds/ros_names.hpp"
#include "rosidl_typesupport_fastrtps_cpp/identifier.hpp"
#include "rosidl_typesupport_fastrtps_cpp/service_type_support.h"
#include "rosidl_typesupport_introspection_cpp/field_types.hpp"
#include "rosidl_typesupport_introspection_cpp/identifier.hpp"
#include "rosidl_typesupport_introspection_cpp/service_introspection.hpp"

namespace pelorin_middleware
{
namespace rpc
{
namespace
{

using eprosima::fastcdr::Cdr;
using eprosima::fastcdr::FastBuffer;
using eprosima::fastrtps::rtps::SerializedPayload_t;
namespace introspection = rosidl_typesupport_introspection_cpp;

// This is the CDR encapsulation header: two octets of representation identifier and two of
// options.
constexpr uint32_t encapsulation_size = 4;

MessageType from_parts(const rosidl_message_type_support_t * cdr_handle,
  const MessageMembers * members)
{
  MessageType type;
  // The data field of the fastrtps_cpp handle holds the callbacks. from_parts expects the handle
  // to be that one, not the generic handle.
  type.cdr = static_cast<const message_type_support_callbacks_t *>(cdr_handle->data);
  type.members = members;
  // This forms "ns::dds_::Name_", the form that ros_type_name_of_dds_type reads back.
  type.dds_name = dds_type_name(type.cdr->message_namespace_, type.cdr->message_name_);
  return type;
}

void encode_into(const MessageType & type, const void * message, char * data, uint32_t size,
  uint32_t & length)
{
  // Zero-filled first: Fast-CDR skips alignment octets without writing them.
  FastBuffer buffer = cdr_buffer::zero_filled(data, size);
  Cdr cdr(buffer, Cdr::DEFAULT_ENDIAN, Cdr::DDS_CDR);
  // The header goes first, so that cdr_serialize writes after it and alignment counts from the
  // data that follows.
  cdr.serialize_encapsulation();
  type.cdr->cdr_serialize(message, cdr);
  // The length includes the header and may be below size, since get_serialized_size can count more
  // than is written.
  length = static_cast<uint32_t>(cdr.getSerializedDataLength());
}

// Topics of one participant in use by our endpoints, with the number of users of each.
std::mutex topics_mutex;
std::map<std::pair<dds::DomainParticipant *, std::string>, int> topic_users;

}  // namespace

ServiceTypes service_types(const rosidl_service_type_support_t * generic_handle)
{
  const rosidl_service_type_support_t * cdr = generic_handle == nullptr ? nullptr :
    get_service_typesupport_handle(generic_handle,
      rosidl_typesupport_fastrtps_cpp::typesupport_identifier);
  const rosidl_service_type_support_t * tables = generic_handle == nullptr ? nullptr :
    get_service_typesupport_handle(generic_handle, introspection::typesupport_identifier);
  if (cdr == nullptr || tables == nullptr) {
    throw std::runtime_error(
      "the service type has no rosidl_typesupport_fastrtps_cpp or introspection type support");
  }
  const auto * callbacks = static_cast<const service_type_support_callbacks_t *>(cdr->data);
  const auto * members = static_cast<const introspection::ServiceMembers *>(tables->data);
  return {from_parts(callbacks->request_members_, members->request_members_),
    from_parts(callbacks->response_members_, members->response_members_)};
}

MessageType message_type(const rosidl_message_type_support_t * generic_handle)
{
  const rosidl_message_type_support_t * cdr = generic_handle == nullptr ? nullptr :
    get_message_typesupport_handle(generic_handle,
      rosidl_typesupport_fastrtps_cpp::typesupport_identifier);
  const rosidl_message_type_support_t * table = generic_handle == nullptr ? nullptr :
    get_message_typesupport_handle(generic_handle, introspection::typesupport_identifier);
  if (cdr == nullptr || table == nullptr) {
    throw std::runtime_error(
      "the message type has no rosidl_typesupport_fastrtps_cpp or introspection type support");
  }
  return from_parts(cdr, static_cast<const MessageMembers *>(table->data));
}

std::vector<char> encode(const MessageType & type, const void * message)
{
  // The buffer is sized from the serialized size and then trimmed to what was actually written.
  std::vector<char> octets(encapsulation_size + type.cdr->get_serialized_size(message));
  uint32_t length = 0;
  encode_into(type, message, octets.data(), static_cast<uint32_t>(octets.size()), length);
  octets.resize(length);
  return octets;
}

bool decode(const MessageType & type, const std::vector<char> & octets, void * message,
  std::string & reason)
{
  // Anything under 4 octets cannot hold the header that read_encapsulation expects.
  if (octets.size() < encapsulation_size) {
    reason = "shorter than the encapsulation header";
    return false;
  }
  try {
    // FastBuffer takes a non-const pointer, but this buffer is only deserialized from.
    FastBuffer buffer(const_cast<char *>(octets.data()), octets.size());
    Cdr cdr(buffer, Cdr::DEFAULT_ENDIAN, Cdr::DDS_CDR);
    cdr.read_encapsulation();
    if (!type.cdr->cdr_deserialize(cdr, message)) {
      reason = "the octets do not form a " + type.dds_name;
      return false;
    }
    return true;
  } catch (const std::exception & error) {
    // Fast-CDR reports running past the end of the octets as an exception, which becomes the
    // reason here.
    reason = error.what();
    return false;
  }
}

WireType::WireType(const MessageType & type)
: type_(type)
{
  setName(type_.dds_name.c_str());
  // Every topic of this type is unkeyed, and getKey returns false to match.
  m_isGetKeyDefined = false;
  char bounds = 0;
  // The cap and rounding go to a multiple of 4 and at most 4096, so a maximum of 13 octets gives
  // 16 and one of 100000 gives 4096.
  const size_t size = encapsulation_size + type_.cdr->max_serialized_size(bounds);
  // The first guess of a payload's size; Fast DDS grows payloads as samples need.
  m_typeSize = static_cast<uint32_t>(std::min<size_t>((size + 3) & ~size_t{3}, 4096));
}

bool WireType::serialize(void * data, SerializedPayload_t * payload)
{
  const auto * sample = static_cast<const WireSample *>(data);
  try {
    // A sample with a message is encoded. One without is sent as its octets, for example a sample
    // just taken from a reader.
    if (sample->message != nullptr) {
      const uint32_t size = encapsulation_size + type_.cdr->get_serialized_size(sample->message);
      // A payload too small makes serialize return false rather than write past max_size.
      if (payload->max_size < size) {
        return false;
      }
      encode_into(type_, sample->message, reinterpret_cast<char *>(payload->data), size,
        payload->length);
    } else {
      if (payload->max_size < sample->octets.size()) {
        return false;
      }
      std::memcpy(payload->data, sample->octets.data(), sample->octets.size());
      payload->length = static_cast<uint32_t>(sample->octets.size());
    }
    // The second octet of the representation identifier is 0 for big-endian CDR, so the payload's
    // encapsulation follows what the octets hold.
    payload->encapsulation = payload->length >= 2 && payload->data[1] == 0 ? CDR_BE : CDR_LE;
    return true;
  } catch (const std::exception &) {
    return false;
  }
}

bool WireType::deserialize(SerializedPayload_t * payload, void * data)
{
  auto * sample = static_cast<WireSample *>(data);
  // No decoding happens here, so octets that fail to decode still reach the taker, who decides
  // what to do. Clearing message makes a later serialize of this sample send the octets.
  sample->message = nullptr;
  sample->octets.assign(reinterpret_cast<const char *>(payload->data),
    reinterpret_cast<const char *>(payload->data) + payload->length);
  return true;
}

std::function<uint32_t()> WireType::getSerializedSizeProvider(void * data)
{
  // The lambda captures this and the sample pointer, so it must run while both live. It gives the
  // same sizes that serialize writes.
  return [this, data]() {
           const auto * sample = static_cast<const WireSample *>(data);
           return sample->message != nullptr ?
                  encapsulation_size + type_.cdr->get_serialized_size(sample->message) :
                  static_cast<uint32_t>(sample->octets.size());
         };
}

const MessageMember & member(const MessageMembers * members, const char * name)
{
  // The search is linear by exact name, and the first match wins.
  for (uint32_t i = 0; i < members->member_count_; ++i) {
    if (std::strcmp(members->members_[i].name_, name) == 0) {
      return members->members_[i];
    }
  }
  throw std::runtime_error(std::string(members->message_namespace_) + "::" +
          members->message_name_ + " has no member " + name);
}

const MessageMembers * nested_members(const MessageMember & member)
{
  const rosidl_message_type_support_t * handle = member.members_ == nullptr ? nullptr :
    get_message_typesupport_handle(member.members_, introspection::typesupport_identifier);
  // The member must be a nested message whose table has introspection type support. Otherwise the
  // call throws.
  if (member.type_id_ != introspection::ROS_TYPE_MESSAGE || handle == nullptr) {
    throw std::runtime_error(std::string("the member ") + member.name_ + " is not a message");
  }
  return static_cast<const MessageMembers *>(handle->data);
}

dds::Topic * acquire_topic(dds::DomainParticipant * participant, const std::string & name,
  dds::TypeSupport type)
{
  // One lock covers registration, topic_users and topic creation, so two endpoints cannot both
  // create the same topic.
  std::lock_guard<std::mutex> lock(topics_mutex);
  const std::string type_name = type.get_type_name();
  // A type is registered only on the first use in a participant. Later WireType objects of the
  // same name are dropped with their TypeSupport.
  if (participant->find_type(type_name).empty() &&
    type.register_type(participant) != ReturnCode_t::RETCODE_OK)
  {
    throw std::runtime_error("cannot register the type " + type_name);
  }
  // The entry is created at 0 for a name not yet in use.
  int & users = topic_users[{participant, name}];
  dds::Topic * topic = nullptr;
  if (users > 0) {
    // The lookup returns a TopicDescription, and the dynamic_cast keeps only a real Topic. A null
    // result falls to the throw below.
    topic = dynamic_cast<dds::Topic *>(participant->lookup_topicdescription(name));
    if (topic != nullptr && topic->get_type_name() != type_name) {
      throw std::runtime_error("the topic " + name + " is in use with the type " +
              topic->get_type_name());
    }
  } else {
    topic = participant->create_topic(name, type_name, dds::TOPIC_QOS_DEFAULT);
  }
  if (topic == nullptr) {
    throw std::runtime_error("cannot create the topic " + name);
  }
  // The count grows only once a topic is in hand, so a throw above leaves it as it was.
  ++users;
  return topic;
}

void release_topic(dds::DomainParticipant * participant, dds::Topic * topic)
{
  // A null topic, as left by a partly built ServiceEndpoints, is ignored.
  if (topic == nullptr) {
    return;
  }
  std::lock_guard<std::mutex> lock(topics_mutex);
  auto found = topic_users.find({participant, topic->get_name()});
  // A topic not found in the map is left alone. The topic is deleted only when its count reaches
  // 0.
  if (found != topic_users.end() && --found->second == 0) {
    topic_users.erase(found);
    participant->delete_topic(topic);
  }
}

namespace
{

template<typename Qos>
void keep_last(Qos & qos, int32_t depth, dds::DurabilityQosPolicyKind durability)
{
  // All these endpoints are reliable and keep last depth, with the durability the caller gives.
  qos.reliability().kind = dds::RELIABLE_RELIABILITY_QOS;
  qos.history().kind = dds::KEEP_LAST_HISTORY_QOS;
  qos.history().depth = depth;
  qos.durability().kind = durability;
  // Samples vary in size: payloads are allocated to fit and grown when a larger one comes.
  qos.endpoint().history_memory_policy =
    eprosima::fastrtps::rtps::PREALLOCATED_WITH_REALLOC_MEMORY_MODE;
  qos.data_sharing().off();
}

dds::DataWriterQos writer_qos(int32_t depth, dds::DurabilityQosPolicyKind durability)
{
  dds::DataWriterQos qos = dds::DATAWRITER_QOS_DEFAULT;
  keep_last(qos, depth, durability);
  // A write blocks for at most 100 ms when the history is full, then fails.
  qos.reliability().max_blocking_time = {0, 100 * 1000 * 1000};
  // With synchronous publishing, write sends the sample in the caller's thread before it returns.
  qos.publish_mode().kind = dds::SYNCHRONOUS_PUBLISH_MODE;
  // Quick heartbeats (a local setting, not matched against readers): a lost sample is asked
  // for again within 100 ms instead of Fast DDS's default 3 s.
  qos.reliable_writer_qos().times.heartbeatPeriod = {0, 100 * 1000 * 1000};
  return qos;
}

dds::DataReaderQos reader_qos(int32_t depth, dds::DurabilityQosPolicyKind durability)
{
  dds::DataReaderQos qos = dds::DATAREADER_QOS_DEFAULT;
  keep_last(qos, depth, durability);
  return qos;
}

}  // namespace

dds::DataWriterQos service_writer_qos() {return writer_qos(10, dds::VOLATILE_DURABILITY_QOS);}
dds::DataReaderQos service_reader_qos() {return reader_qos(10, dds::VOLATILE_DURABILITY_QOS);}
dds::DataWriterQos feedback_writer_qos() {return writer_qos(10, dds::VOLATILE_DURABILITY_QOS);}
dds::DataReaderQos feedback_reader_qos() {return reader_qos(10, dds::VOLATILE_DURABILITY_QOS);}
dds::DataWriterQos status_writer_qos()
{
  // Transient local with depth 1 hands a reader that joins late the last status written.
  return writer_qos(1, dds::TRANSIENT_LOCAL_DURABILITY_QOS);
}
dds::DataReaderQos status_reader_qos()
{
  return reader_qos(1, dds::TRANSIENT_LOCAL_DURABILITY_QOS);
}

std::string guid_text(const eprosima::fastrtps::rtps::GUID_t & guid)
{
  std::ostringstream text;
  text << guid;
  return text.str();
}

void log_error(const std::string & text)
{
  std::fprintf(stderr, "pelorin_dds: %s\n", text.c_str());
}

void delete_endpoints(dds::DomainParticipant * participant, dds::Publisher *& publisher,
  dds::DataWriter *& writer, dds::Subscriber *& subscriber, dds::DataReader *& reader)
{
  // Writers and readers go before their publisher and subscriber, since DDS refuses to delete a
  // publisher or subscriber that still holds entities.
  if (writer != nullptr) {
    publisher->delete_datawriter(writer);
    writer = nullptr;
  }
  if (reader != nullptr) {
    subscriber->delete_datareader(reader);
    reader = nullptr;
  }
  if (publisher != nullptr) {
    participant->delete_publisher(publisher);
    publisher = nullptr;
  }
  if (subscriber != nullptr) {
    participant->delete_subscriber(subscriber);
    subscriber = nullptr;
  }
}

}  // namespace rpc

// Builds both topics, then a publisher and subscriber, then the reader and writer in that order.
// Any failure throws after releasing what was already made.
ServiceEndpoints::ServiceEndpoints(rpc::dds::DomainParticipant * participant_,
  const std::string & service_name_, const rosidl_service_type_support_t * type_support,
  Side side, rpc::dds::DataReaderListener * reader_listener,
  rpc::dds::DataWriterListener * writer_listener)
: participant(participant_), service_name(service_name_),
  types(rpc::service_types(type_support))
{
  namespace dds = rpc::dds;
  // This StatusMask operator<< combines the two statuses, so the reader listener hears about both
  // data and matches.
  const dds::StatusMask reader_mask = dds::StatusMask::data_available() <<
    dds::StatusMask::subscription_matched();
  try {
    // TypeSupport holds the new WireType. acquire_topic registers it only if the participant lacks
    // the type.
    request_topic = rpc::acquire_topic(participant, dds_request_topic_name(service_name),
        dds::TypeSupport(new rpc::WireType(types.request)));
    reply_topic = rpc::acquire_topic(participant, dds_reply_topic_name(service_name),
        dds::TypeSupport(new rpc::WireType(types.response)));
    publisher = participant->create_publisher(dds::PUBLISHER_QOS_DEFAULT);
    subscriber = participant->create_subscriber(dds::SUBSCRIBER_QOS_DEFAULT);
    if (publisher == nullptr || subscriber == nullptr) {
      throw std::runtime_error("cannot create a publisher or subscriber for " + service_name);
    }
    // The reader first, as a ROS 2 client does: its GUID goes into the first request.
    reader = subscriber->create_datareader(side == Side::server ? request_topic : reply_topic,
        rpc::service_reader_qos(), reader_listener, reader_mask);
    writer = publisher->create_datawriter(side == Side::server ? reply_topic : request_topic,
        rpc::service_writer_qos(), writer_listener, dds::StatusMask::publication_matched());
    if (reader == nullptr || writer == nullptr) {
      throw std::runtime_error("cannot create the endpoints of " + service_name);
    }
  } catch (...) {
    // When a constructor throws, the destructor does not run, so destroy runs here. It skips any
    // member still null.
    destroy();
    throw;
  }
}

ServiceEndpoints::~ServiceEndpoints()
{
  destroy();
}

void ServiceEndpoints::destroy()
{
  // The endpoints go before the topics, since a topic cannot be deleted while a reader or writer
  // still uses it.
  rpc::delete_endpoints(participant, publisher, writer, subscriber, reader);
  rpc::release_topic(participant, request_topic);
  rpc::release_topic(participant, reply_topic);
  // The pointers are cleared so that a second destroy call does nothing.
  request_topic = reply_topic = nullptr;
}

}  // namespace pelorin_middleware
