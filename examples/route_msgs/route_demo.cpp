// Builds a route_msgs/RoutePlan (holding a pelorin/MultiPaths), a FollowPath request (holding
// a pelorin/Path) and a pelorin/Path, writes each to CDR through its generic C++ type support
// and reads it back into a new message. Exits with 1 if any comes back different.
#include <cstdio>
#include <vector>

#include "fastcdr/Cdr.h"
#include "fastcdr/FastBuffer.h"
#include "pelorin/msg/path.hpp"
#include "rosidl_typesupport_cpp/message_type_support.hpp"
#include "rosidl_typesupport_fastrtps_cpp/message_type_support.h"
#include "route_msgs/msg/route_plan.hpp"
#include "route_msgs/srv/follow_path.hpp"

namespace {

template <typename Message>
bool round_trip(const char* name, const Message& message) {
  using eprosima::fastcdr::Cdr;
  using eprosima::fastcdr::FastBuffer;
  // As a middleware does: the generic handle, then the CDR type support it names.
  const rosidl_message_type_support_t* handle = get_message_typesupport_handle(
      rosidl_typesupport_cpp::get_message_type_support_handle<Message>(),
      "rosidl_typesupport_fastrtps_cpp");
  if (handle == nullptr) {
    std::fprintf(stderr, "%s: no CDR type support\n", name);
    return false;
  }
  const auto* callbacks = static_cast<const message_type_support_callbacks_t*>(handle->data);

  std::vector<char> storage(4 + callbacks->get_serialized_size(&message));
  FastBuffer out_buffer(storage.data(), storage.size());
  Cdr out(out_buffer, Cdr::DEFAULT_ENDIAN, Cdr::DDS_CDR);
  out.serialize_encapsulation();
  callbacks->cdr_serialize(&message, out);

  FastBuffer in_buffer(storage.data(), out.getSerializedDataLength());
  Cdr in(in_buffer, Cdr::DEFAULT_ENDIAN, Cdr::DDS_CDR);
  in.read_encapsulation();
  Message back;
  callbacks->cdr_deserialize(in, &back);
  const bool equal = back == message;
  std::printf("%s: %zu octets, read back %s\n", name, out.getSerializedDataLength(),
              equal ? "equal" : "different");
  return equal;
}

pelorin::msg::Path make_path(float tolerance, int poses) {
  pelorin::msg::Path path;
  path.tolerance = tolerance;
  path.clean_state = 2;
  path.nav_path.header.frame_id = "map";
  path.nav_path.poses.resize(poses);
  for (int i = 0; i < poses; ++i) path.nav_path.poses[i].pose.position.x = 0.5 * i;
  return path;
}

}  // namespace

int main() {
  route_msgs::msg::RoutePlan plan;
  plan.name = "dock";
  plan.priority = 3;
  plan.paths.uuid = "plan-1";
  plan.paths.paths = {make_path(0.1f, 2), make_path(0.2f, 3)};

  route_msgs::srv::FollowPath::Request request;
  request.path = make_path(0.05f, 4);
  request.reverse = true;

  bool ok = round_trip("route_msgs/msg/RoutePlan", plan);
  ok = round_trip("route_msgs/srv/FollowPath_Request", request) && ok;
  ok = round_trip("pelorin/msg/Path", make_path(0.3f, 5)) && ok;
  return ok ? 0 : 1;
}
