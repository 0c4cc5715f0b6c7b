// Writes a consumer_msgs/Reading to CDR through its generic C++ type support and reads it
// back; exits with 1 if it comes back different.
#include <cstdio>
#include <vector>

#include "consumer_msgs/msg/reading.hpp"
#include "fastcdr/Cdr.h"
#include "fastcdr/FastBuffer.h"
#include "rosidl_typesupport_cpp/message_type_support.hpp"
#include "rosidl_typesupport_fastrtps_cpp/message_type_support.h"

int main() {
  using eprosima::fastcdr::Cdr;
  using eprosima::fastcdr::FastBuffer;
  consumer_msgs::msg::Reading reading;
  reading.sensor = "lidar";
  reading.samples = {3, -1, 7};
  const rosidl_message_type_support_t* handle = get_message_typesupport_handle(
      rosidl_typesupport_cpp::get_message_type_support_handle<consumer_msgs::msg::Reading>(),
      "rosidl_typesupport_fastrtps_cpp");
  // A null handle means the dispatch found no type support named rosidl_typesupport_fastrtps_cpp
  // for this type; that exits 1, as a mismatch does.
  if (handle == nullptr) return 1;
  const auto* callbacks = static_cast<const message_type_support_callbacks_t*>(handle->data);

  // The 4 extra octets hold the encapsulation header that serialize_encapsulation writes ahead of
  // the body; get_serialized_size counts only the body.
  std::vector<char> storage(4 + callbacks->get_serialized_size(&reading));
  FastBuffer out_buffer(storage.data(), storage.size());
  Cdr out(out_buffer, Cdr::DEFAULT_ENDIAN, Cdr::DDS_CDR);
  out.serialize_encapsulation();
  callbacks->cdr_serialize(&reading, out);

  // The reader sees only the octets actually written, so a body that reads past them fails instead
  // of consuming leftover zeroes.
  FastBuffer in_buffer(storage.data(), out.getSerializedDataLength());
  Cdr in(in_buffer, Cdr::DEFAULT_ENDIAN, Cdr::DDS_CDR);
  // Reading the header first sets the byte order the body is decoded with.
  in.read_encapsulation();
  consumer_msgs::msg::Reading back;
  callbacks->cdr_deserialize(in, &back);
  const bool equal = back == reading && back.value == 1.5;
  std::printf("consumer_msgs/msg/Reading: %zu octets, read back %s\n",
              out.getSerializedDataLength(), equal ? "equal" : "different");
  return equal ? 0 : 1;
}
