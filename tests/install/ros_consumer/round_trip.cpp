// Writes a pelorin/msg/Path to CDR through its generic C++ type support, as a middleware
// reaches it, and reads it back; exits with 1 if it comes back different. IDIOM names the way
// the program was linked.
#include <cstdio>
#include <vector>

#include "fastcdr/Cdr.h"
#include "fastcdr/FastBuffer.h"
#include "pelorin/msg/path.hpp"
#include "rosidl_typesupport_cpp/message_type_support.hpp"
#include "rosidl_typesupport_fastrtps_cpp/message_type_support.h"

int main() {
  using eprosima::fastcdr::Cdr;
  using eprosima::fastcdr::FastBuffer;
  pelorin::msg::Path path;
  path.tolerance = 0.25f;
  path.clean_state = 2;
  path.nav_path.header.frame_id = "map";
  path.nav_path.header.stamp.sec = 17;
  path.nav_path.poses.resize(3);
  path.nav_path.poses[2].pose.position.x = 1.5;
  const rosidl_message_type_support_t* handle = get_message_typesupport_handle(
      rosidl_typesupport_cpp::get_message_type_support_handle<pelorin::msg::Path>(),
      "rosidl_typesupport_fastrtps_cpp");
  if (handle == nullptr) return 1;
  const auto* callbacks = static_cast<const message_type_support_callbacks_t*>(handle->data);

  std::vector<char> storage(4 + callbacks->get_serialized_size(&path));
  FastBuffer out_buffer(storage.data(), storage.size());
  Cdr out(out_buffer, Cdr::DEFAULT_ENDIAN, Cdr::DDS_CDR);
  out.serialize_encapsulation();
  callbacks->cdr_serialize(&path, out);

  FastBuffer in_buffer(storage.data(), out.getSerializedDataLength());
  Cdr in(in_buffer, Cdr::DEFAULT_ENDIAN, Cdr::DDS_CDR);
  in.read_encapsulation();
  pelorin::msg::Path back;
  callbacks->cdr_deserialize(in, &back);
  const bool equal = back == path && back.nav_path.poses[2].pose.position.x == 1.5;
  std::printf("pelorin/msg/Path by %s: %zu octets, read back %s\n", IDIOM,
              out.getSerializedDataLength(), equal ? "equal" : "different");
  return equal ? 0 : 1;
}
