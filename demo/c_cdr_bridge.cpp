/*
 * Turns a C type-support handle into the Fast-CDR callbacks it carries and runs them over a
 * caller's octet buffer, so C code can write and read CDR without building a Fast-CDR stream
 * itself. Both entry points check the handle with callbacks_of first. A wrong handle and a
 * Fast-CDR exception end the same way: 0 octets from the writer, false from the reader.
 */
#include "c_cdr_bridge.h"

#include <cstring>

#include "cdr_buffer/cdr_buffer.hpp"
#include "fastcdr/Cdr.h"
#include "fastcdr/FastBuffer.h"
#include "fastcdr/exceptions/Exception.h"
#include "rosidl_typesupport_fastrtps_c/identifier.h"
#include "rosidl_typesupport_fastrtps_cpp/message_type_support.h"

namespace {

const message_type_support_callbacks_t * callbacks_of(const rosidl_message_type_support_t * handle)
{
  // Only a handle whose identifier is the Fast-CDR C one is read as holding these callbacks; a
  // null or foreign handle yields nullptr.
  if (handle == nullptr ||
    std::strcmp(handle->typesupport_identifier, rosidl_typesupport_fastrtps_c__identifier) != 0)
  {
    return nullptr;
  }
  return static_cast<const message_type_support_callbacks_t *>(handle->data);
}

}  // namespace

size_t c_cdr_bridge_serialize(
  const rosidl_message_type_support_t * handle, const void * message, uint8_t * out,
  size_t capacity)
{
  const message_type_support_callbacks_t * callbacks = callbacks_of(handle);
  if (callbacks == nullptr) {
    return 0;
  }
  // Four octets of encapsulation header plus the payload size: a payload reported as 60 octets
  // needs a capacity of at least 64.
  const size_t size = 4 + static_cast<size_t>(callbacks->get_serialized_size(message));
  if (capacity < size) {
    return 0;
  }
  // Exactly the octets to be written, zero-filled: the alignment octets stay zero.
  eprosima::fastcdr::FastBuffer buffer =
    cdr_buffer::zero_filled(reinterpret_cast<char *>(out), size);
  eprosima::fastcdr::Cdr cdr(buffer, eprosima::fastcdr::Cdr::DEFAULT_ENDIAN,
    eprosima::fastcdr::Cdr::DDS_CDR);
  try {
    cdr.serialize_encapsulation();
    callbacks->cdr_serialize(message, cdr);
  } catch (const eprosima::fastcdr::exception::Exception &) {
    return 0;
  }
  return cdr.getSerializedDataLength();
}

bool c_cdr_bridge_deserialize(
  const rosidl_message_type_support_t * handle, const uint8_t * in, size_t size,
  void * message)
{
  const message_type_support_callbacks_t * callbacks = callbacks_of(handle);
  if (callbacks == nullptr) {
    return false;
  }
  // Fast-CDR reads through a non-const pointer; nothing is written.
  eprosima::fastcdr::FastBuffer buffer(reinterpret_cast<char *>(const_cast<uint8_t *>(in)), size);
  eprosima::fastcdr::Cdr cdr(buffer, eprosima::fastcdr::Cdr::DEFAULT_ENDIAN,
    eprosima::fastcdr::Cdr::DDS_CDR);
  try {
    cdr.read_encapsulation();
    // The callback's own verdict is returned, and an exception Fast-CDR throws while reading
    // becomes false as well.
    return callbacks->cdr_deserialize(cdr, message);
  } catch (const eprosima::fastcdr::exception::Exception &) {
    return false;
  }
}
