// The demo's C step: the same LocalPlanning result as the C++ part, as a C structure.
#include "c_step.h"

#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>

#include "c_cdr_bridge.h"
#include "geometry_msgs/msg/pose_stamped.h"
#include "pelorin/action/local_planning.h"
#include "pelorin/msg/path.h"
#include "rosidl_runtime_c/string_functions.h"

// Declared here by hand: the generic C type-support getter for the result type, which
// send_through_cdr starts from as a middleware would.
const rosidl_message_type_support_t *
rosidl_typesupport_c__get_message_type_support_handle__pelorin__action__LocalPlanning_Result(void);

// Fills an initialised Path. Frame ids are "map", and pose i gets x = 0.5·i and y = 0.25·i, so 3
// poses give x values of 0, 0.5 and 1.0. Returns false at the first failed assignment or sizing,
// leaving what was set for the owner's __destroy.
static bool fill_path(pelorin__msg__Path * path, size_t poses, float tolerance)
{
  if (!rosidl_runtime_c__String__assign(&path->nav_path.header.frame_id, "map")) {
    return false;
  }
  // the record is empty after __init, so it can be sized directly
  if (!geometry_msgs__msg__PoseStamped__Sequence__init(&path->nav_path.poses, poses)) {
    return false;
  }
  for (size_t i = 0; i < poses; ++i) {
    geometry_msgs__msg__PoseStamped * pose = &path->nav_path.poses.data[i];
    if (!rosidl_runtime_c__String__assign(&pose->header.frame_id, "map")) {
      return false;
    }
    pose->pose.position.x = 0.5 * (double)i;
    pose->pose.position.y = 0.25 * (double)i;
  }
  path->tolerance = tolerance;
  path->clean_state = 1;
  return true;
}

// Builds a local path of 3 poses and two global paths of 2 and 4 poses, the counts run_c_step
// prints back. The chain stops at the first failure, and paths must be initialised with 2 elements
// before data[0] and data[1] are filled.
static bool fill_result(pelorin__action__LocalPlanning_Result * result)
{
  if (!fill_path(&result->local_path, 3, 0.05f) ||
    !rosidl_runtime_c__String__assign(&result->global_paths.uuid, "3f2c9a1e-route") ||
    !rosidl_runtime_c__String__assign(&result->global_paths.header.frame_id, "map") ||
    !pelorin__msg__Path__Sequence__init(&result->global_paths.paths, 2) ||
    !fill_path(&result->global_paths.paths.data[0], 2, 0.1f) ||
    !fill_path(&result->global_paths.paths.data[1], 4, 0.2f))
  {
    return false;
  }
  result->speed_limit.linear.x = 0.8;
  result->finished = true;
  result->cleaned_area = 12.5f;
  return true;
}

// The C structure on the wire as a C middleware sends it: the CDR type support found through
// the generic C handle by identifier, and the octets read back into another structure.
static void send_through_cdr(const pelorin__action__LocalPlanning_Result * result)
{
  // generic->func asks the generic handle for the type support registered under that identifier;
  // NULL is reported and the step skipped.
  const rosidl_message_type_support_t * generic =
    rosidl_typesupport_c__get_message_type_support_handle__pelorin__action__LocalPlanning_Result();
  const rosidl_message_type_support_t * cdr =
    generic->func(generic, "rosidl_typesupport_fastrtps_c");
  if (cdr == NULL) {
    printf("# C-side CDR: rosidl_typesupport_fastrtps_c unavailable\n");
    return;
  }
  // Static, so the 16 KiB buffer is not on the stack; a message larger than it makes
  // c_cdr_bridge_serialize return 0, printed as FAILED.
  static uint8_t octets[1 << 14];
  const size_t written = c_cdr_bridge_serialize(cdr, result, octets, sizeof(octets));
  pelorin__action__LocalPlanning_Result * received = pelorin__action__LocalPlanning_Result__create();
  // Reading is tried only after a non-empty write and a successful create; otherwise read stays
  // false.
  const bool read = written > 0 && received != NULL &&
    c_cdr_bridge_deserialize(cdr, octets, written, received);
  // written - 4 is the payload alone; the guard prints 0 instead of a wrapped size_t when nothing
  // was written.
  printf(
    "# C structure serialized through %s: %zu octets (4-octet encapsulation header + %zu); "
    "read back %s\n",
    cdr->typesupport_identifier, written, written > 4 ? written - 4 : 0,
    !read ? "FAILED" :
    pelorin__action__LocalPlanning_Result__are_equal(result, received) ? "equal" : "DIFFERENT");
  pelorin__action__LocalPlanning_Result__destroy(received);
}

void run_c_step(void)
{
  pelorin__action__LocalPlanning_Result * result = pelorin__action__LocalPlanning_Result__create();
  pelorin__action__LocalPlanning_Result * copy = pelorin__action__LocalPlanning_Result__create();
  // Both structures are destroyed after the if chain on every branch, including a partial fill or
  // a failed copy.
  if (!result || !copy || !fill_result(result)) {
    printf("# C structure: could not be built (out of memory)\n");
  } else if (!pelorin__action__LocalPlanning_Result__copy(result, copy)) {
    printf("# C structure: copy failed (out of memory)\n");
  } else {
    // The sizes printed are read from the copy, so they show what __copy carried over: 2 global
    // paths of 2 and 4 poses and a local path of 3.
    const bool equal = pelorin__action__LocalPlanning_Result__are_equal(result, copy);
    printf(
      "# C structure pelorin__action__LocalPlanning_Result: %zu global paths "
      "(%zu and %zu poses), local path of %zu poses; copy %s the original\n",
      copy->global_paths.paths.size,
      copy->global_paths.paths.data[0].nav_path.poses.size,
      copy->global_paths.paths.data[1].nav_path.poses.size,
      copy->local_path.nav_path.poses.size,
      equal ? "equals" : "DIFFERS FROM");
    // Only the original goes on the wire; the copy has already been compared with it.
    send_through_cdr(result);
  }
  pelorin__action__LocalPlanning_Result__destroy(copy);
  pelorin__action__LocalPlanning_Result__destroy(result);
}
