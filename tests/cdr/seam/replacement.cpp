// A stand-in for nav_msgs' CDR library, loaded before it (LD_PRELOAD): its Path functions
// write and read one marker number instead of a path. A package that encodes a nav_msgs/Path
// member through nav_msgs' exported functions picks these up; one that copied nav_msgs'
// encoding into itself does not.
#include <cstdint>

#include "nav_msgs/msg/detail/path__rosidl_typesupport_fastrtps_c.h"
#include "nav_msgs/msg/detail/path__rosidl_typesupport_fastrtps_cpp.hpp"

#include "seam_marker.hpp"

namespace
{

bool write_marker(eprosima::fastcdr::Cdr & cdr)
{
  cdr.serialize(seam::kMarker);
  return true;
}

// Reads the marker and leaves a sign of this library in the stamp.
template<typename Stamp>
bool read_marker(eprosima::fastcdr::Cdr & cdr, Stamp & stamp)
{
  uint32_t marker = 0;
  cdr.deserialize(marker);
  stamp.sec = seam::kReadSeconds;
  return marker == seam::kMarker;
}

size_t marker_size(size_t current_alignment)
{
  return eprosima::fastcdr::Cdr::alignment(current_alignment, 4) + 4;
}

}  // namespace

namespace nav_msgs::msg::typesupport_fastrtps_cpp
{

bool cdr_serialize(const nav_msgs::msg::Path &, eprosima::fastcdr::Cdr & cdr)
{
  return write_marker(cdr);
}

bool cdr_deserialize(eprosima::fastcdr::Cdr & cdr, nav_msgs::msg::Path & message)
{
  return read_marker(cdr, message.header.stamp);
}

size_t get_serialized_size(const nav_msgs::msg::Path &, size_t current_alignment)
{
  return marker_size(current_alignment);
}

}  // namespace nav_msgs::msg::typesupport_fastrtps_cpp

bool cdr_serialize_nav_msgs__msg__Path(const nav_msgs__msg__Path *, eprosima::fastcdr::Cdr & cdr)
{
  return write_marker(cdr);
}

bool cdr_deserialize_nav_msgs__msg__Path(eprosima::fastcdr::Cdr & cdr,
  nav_msgs__msg__Path * message)
{
  return read_marker(cdr, message->header.stamp);
}

size_t get_serialized_size_nav_msgs__msg__Path(const void *, size_t current_alignment)
{
  return marker_size(current_alignment);
}
