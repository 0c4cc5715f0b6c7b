/* Compiled with ${pelorin_INCLUDE_DIRS} alone: the C headers, with the C generic handle. */
#include "pelorin/msg/path.h"
#include "pelorin/srv/map_mark.h"
#include "rosidl_typesupport_c/message_type_support_dispatch.h"

int path_has_a_tolerance(const pelorin__msg__Path* path) { return path->tolerance >= 0.0f; }
