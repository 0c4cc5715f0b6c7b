/* A middleware written in C, compiled as C11: it holds a C structure of pelorin's MapMark
 * request, finds the type's CDR type support through the generic C handle by identifier (as
 * rmw does, rosidl_typesupport_c loading libpelorin__rosidl_typesupport_fastrtps_c), and
 * serializes the structure through it, then reads the octets back into a second structure. */
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "c_cdr_bridge.h"
#include "geometry_msgs/msg/point32.h"
#include "geometry_msgs/msg/polygon.h"
#include "pelorin/srv/map_mark.h"
#include "rosidl_runtime_c/message_type_support_struct.h"
#include "rosidl_runtime_c/string_functions.h"
#include "rosidl_typesupport_c/identifier.h"

const rosidl_message_type_support_t *
rosidl_typesupport_c__get_message_type_support_handle__pelorin__srv__MapMark_Request(void);

size_t c_middleware_send_map_mark(uint8_t * out, size_t capacity);

static bool fill(pelorin__srv__MapMark_Request * request)
{
  request->enable = true;
  if (!rosidl_runtime_c__String__assign(&request->mark_name, "charging dock") ||
    !geometry_msgs__msg__Polygon__Sequence__init(&request->mark_zones, 2) ||
    !geometry_msgs__msg__Point32__Sequence__init(&request->mark_zones.data[1].points, 3))
  {
    return false;
  }
  for (size_t i = 0; i < 3; ++i) {
    request->mark_zones.data[1].points.data[i].x = 1.5f * (float)i;
    request->mark_zones.data[1].points.data[i].y = -2.0f;
  }
  return true;
}

/* The octets written (header included), or 0 when any step fails or the structure read back
 * differs from the one written. */
size_t c_middleware_send_map_mark(uint8_t * out, size_t capacity)
{
  const rosidl_message_type_support_t * generic =
    rosidl_typesupport_c__get_message_type_support_handle__pelorin__srv__MapMark_Request();
  if (generic->typesupport_identifier != rosidl_typesupport_c__typesupport_identifier) {
    return 0;
  }
  const rosidl_message_type_support_t * cdr =
    generic->func(generic, "rosidl_typesupport_fastrtps_c");
  if (cdr == NULL || strcmp(cdr->typesupport_identifier, "rosidl_typesupport_fastrtps_c") != 0) {
    return 0;
  }
  size_t written = 0;
  pelorin__srv__MapMark_Request * request = pelorin__srv__MapMark_Request__create();
  pelorin__srv__MapMark_Request * received = pelorin__srv__MapMark_Request__create();
  if (request != NULL && received != NULL && fill(request)) {
    written = c_cdr_bridge_serialize(cdr, request, out, capacity);
    if (written == 0 || !c_cdr_bridge_deserialize(cdr, out, written, received) ||
      !pelorin__srv__MapMark_Request__are_equal(request, received))
    {
      written = 0;
    }
  }
  pelorin__srv__MapMark_Request__destroy(received);
  pelorin__srv__MapMark_Request__destroy(request);
  return written;
}
