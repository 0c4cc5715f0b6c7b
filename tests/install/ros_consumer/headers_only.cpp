// Compiled with ${pelorin_INCLUDE_DIRS} alone: the C++ headers of a message, a service and an
// action, the generic handle's header and the headers of the nested packages they include.
#include "pelorin/action/controller.hpp"
#include "pelorin/msg/path.hpp"
#include "pelorin/srv/map_mark.hpp"
#include "rosidl_typesupport_cpp/message_type_support.hpp"
#include "rosidl_typesupport_fastrtps_cpp/message_type_support.h"

const rosidl_message_type_support_t* path_handle() {
  return rosidl_typesupport_cpp::get_message_type_support_handle<pelorin::msg::Path>();
}
