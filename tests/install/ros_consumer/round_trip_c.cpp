// The C structures of pelorin/msg/Path (and of the nav_msgs, std_msgs and geometry_msgs types
// it nests) written to CDR through the C generic handle and the C-side CDR type support it
// names, as a middleware reaches them, and read back into a new structure; exits with 1 if it
// comes back different.
#include <cstdio>
#include <vector>

#include "fastcdr/Cdr.h"
#include "fastcdr/FastBuffer.h"
#include "geometry_msgs/msg/pose_stamped.h"
#include "pelorin/msg/path.h"
#include "rosidl_runtime_c/string_functions.h"
#include "rosidl_typesupport_c/message_type_support_dispatch.h"
#include "rosidl_typesupport_fastrtps_cpp/message_type_support.h"

extern "C" const rosidl_message_type_support_t*
rosidl_typesupport_c__get_message_type_support_handle__pelorin__msg__Path(void);

int main() {
  using eprosima::fastcdr::Cdr;
  using eprosima::fastcdr::FastBuffer;
  pelorin__msg__Path* path = pelorin__msg__Path__create();
  pelorin__msg__Path* back = pelorin__msg__Path__create();
  path->tolerance = 0.25f;
  path->clean_state = 2;
  rosidl_runtime_c__String__assign(&path->nav_path.header.frame_id, "map");
  geometry_msgs__msg__PoseStamped__Sequence__init(&path->nav_path.poses, 3);
  path->nav_path.poses.data[2].pose.position.x = 1.5;

  const rosidl_message_type_support_t* handle = get_message_typesupport_handle(
      rosidl_typesupport_c__get_message_type_support_handle__pelorin__msg__Path(),
      "rosidl_typesupport_fastrtps_c");
  if (handle == nullptr) return 1;
  const auto* callbacks = static_cast<const message_type_support_callbacks_t*>(handle->data);
  std::vector<char> storage(4 + callbacks->get_serialized_size(path));
  FastBuffer out_buffer(storage.data(), storage.size());
  Cdr out(out_buffer, Cdr::DEFAULT_ENDIAN, Cdr::DDS_CDR);
  out.serialize_encapsulation();
  callbacks->cdr_serialize(path, out);

  FastBuffer in_buffer(storage.data(), out.getSerializedDataLength());
  Cdr in(in_buffer, Cdr::DEFAULT_ENDIAN, Cdr::DDS_CDR);
  in.read_encapsulation();
  callbacks->cdr_deserialize(in, back);
  const bool equal = pelorin__msg__Path__are_equal(path, back) &&
                     back->nav_path.poses.size == 3 &&
                     back->nav_path.poses.data[2].pose.position.x == 1.5;
  std::printf("pelorin/msg/Path from C: %zu octets, read back %s\n",
              out.getSerializedDataLength(), equal ? "equal" : "different");
  pelorin__msg__Path__destroy(path);
  pelorin__msg__Path__destroy(back);
  return equal ? 0 : 1;
}
