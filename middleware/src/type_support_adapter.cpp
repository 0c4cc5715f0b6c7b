/*
 * Adapts a ROS 2 message type to a Fast DDS topic data type. The constructor finds the type's
 * Fast-CDR callbacks and its introspection members, names the type and sizes its payload.
 * serialize and deserialize wrap the callbacks' CDR in a four-octet encapsulation header.
 * createData and deleteData build and destroy samples through the introspection init and fini
 * functions. A refused sample is reported through rejected_ when it is set.
 */
#include "pelorin_dds/type_support_adapter.hpp"

#include <exception>
#include <stdexcept>

#include "cdr_buffer/cdr_buffer.hpp"
#include "fastcdr/Cdr.h"
#include "fastcdr/FastBuffer.h"
#include "rosidl_typesupport_fastrtps_cpp/identifier.hpp"
#include "rosidl_typesupport_introspection_cpp/identifier.hpp"
#include "rosidl_typesupport_introspection_cpp/message_introspection.hpp"
#include "pelorin_dds/ros_names.hpp"

namespace pelorin_middleware
{
namespace
{

using eprosima::fastcdr::Cdr;
using eprosima::fastcdr::FastBuffer;
using eprosima::fastrtps::rtps::SerializedPayload_t;
namespace introspection = rosidl_typesupport_introspection_cpp;

constexpr uint32_t encapsulation_size = 4;
constexpr char bounded_flag = 1;  // in the bounds octet of the record's max_serialized_size

const message_type_support_callbacks_t * cdr_callbacks(
  const rosidl_message_type_support_t * generic_handle)
{
  // A null handle finds no CDR support either, so the constructor throws before callbacks_ could
  // be used.
  const rosidl_message_type_support_t * cdr = generic_handle == nullptr ? nullptr :
    get_message_typesupport_handle(generic_handle,
      rosidl_typesupport_fastrtps_cpp::typesupport_identifier);
  if (cdr == nullptr) {
    throw std::runtime_error("the type has no rosidl_typesupport_fastrtps_cpp type support");
  }
  return static_cast<const message_type_support_callbacks_t *>(cdr->data);
}

const introspection::MessageMembers * members_of(const rosidl_message_type_support_t * handle)
{
  return handle == nullptr ? nullptr :
         static_cast<const introspection::MessageMembers *>(handle->data);
}

}  // namespace

TypeSupportAdapter::TypeSupportAdapter(const rosidl_message_type_support_t * generic_handle)
: callbacks_(cdr_callbacks(generic_handle)),
  introspection_(get_message_typesupport_handle(generic_handle,
    introspection::typesupport_identifier))
{
  setName(dds_type_name(callbacks_->message_namespace_, callbacks_->message_name_).c_str());
  m_isGetKeyDefined = false;
  char bounds = 0;
  const size_t max_size = callbacks_->max_serialized_size(bounds);
  bounded_ = (bounds & bounded_flag) != 0;
  // For an unbounded type this is the size of its smallest sample: the first guess of a
  // preallocated payload, which Fast DDS grows as samples need.
  const size_t size = encapsulation_size + max_size;
  // Rounds up to a multiple of four: a max_size of 13 gives 17, stored as 20.
  m_typeSize = static_cast<uint32_t>((size + 3) & ~size_t{3});
}

uint32_t TypeSupportAdapter::serialized_size(const void * message) const
{
  // The callbacks' size for this message, plus the encapsulation header.
  return encapsulation_size + callbacks_->get_serialized_size(message);
}

bool TypeSupportAdapter::serialize(void * data, SerializedPayload_t * payload)
{
  const uint32_t size = serialized_size(data);
  // Refuses rather than writing past a buffer smaller than header plus message.
  if (payload->max_size < size) {
    return false;
  }
  try {
    // Exactly the octets to be written, zero-filled: Fast-CDR skips alignment octets without
    // writing them, and the same message must always become the same octets.
    FastBuffer buffer = cdr_buffer::zero_filled(reinterpret_cast<char *>(payload->data), size);
    Cdr cdr(buffer, Cdr::DEFAULT_ENDIAN, Cdr::DDS_CDR);
    cdr.serialize_encapsulation();
    callbacks_->cdr_serialize(data, cdr);
    // The octets Fast-CDR actually wrote, the four header octets included.
    payload->length = static_cast<uint32_t>(cdr.getSerializedDataLength());
    payload->encapsulation = cdr.endianness() == Cdr::BIG_ENDIANNESS ? CDR_BE : CDR_LE;
    return true;
  } catch (const std::exception &) {
    return false;
  }
}

bool TypeSupportAdapter::deserialize(SerializedPayload_t * payload, void * data)
{
  try {
    // Only payload->length octets are readable, so a truncated or corrupt sample makes Fast-CDR
    // throw, and that sample ends up as false.
    FastBuffer buffer(reinterpret_cast<char *>(payload->data), payload->length);
    Cdr cdr(buffer, Cdr::DEFAULT_ENDIAN, Cdr::DDS_CDR);
    cdr.read_encapsulation();
    callbacks_->cdr_deserialize(cdr, data);
    return true;
  } catch (const std::exception & error) {
    if (rejected_) {
      rejected_(std::string(getName()) + " sample of " + std::to_string(payload->length) +
        " octets refused: " + error.what());
    }
    return false;
  }
}

std::function<uint32_t()> TypeSupportAdapter::getSerializedSizeProvider(void * data)
{
  // Captures this and data, so the provider may be called only while both still live.
  return [this, data]() {return serialized_size(data);};
}

void * TypeSupportAdapter::createData()
{
  const introspection::MessageMembers * members = members_of(introspection_);
  if (members == nullptr) {
    return nullptr;
  }
  // Raw storage of size_of_ octets with the message built in place; deleteData undoes this in
  // reverse: fini, then operator delete.
  void * message = ::operator new(members->size_of_);
  members->init_function(message, rosidl_runtime_cpp::MessageInitialization::ALL);
  return message;
}

void TypeSupportAdapter::deleteData(void * data)
{
  const introspection::MessageMembers * members = members_of(introspection_);
  if (members == nullptr || data == nullptr) {
    return;
  }
  members->fini_function(data);
  ::operator delete(data);
}

// No keys, in line with m_isGetKeyDefined being false.
bool TypeSupportAdapter::getKey(void *, eprosima::fastrtps::rtps::InstanceHandle_t *, bool)
{
  return false;
}

}  // namespace pelorin_middleware
