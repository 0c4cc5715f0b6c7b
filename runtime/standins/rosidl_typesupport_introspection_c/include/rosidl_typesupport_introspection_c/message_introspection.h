#ifndef ROSIDL_TYPESUPPORT_INTROSPECTION_C__MESSAGE_INTROSPECTION_H_
#define ROSIDL_TYPESUPPORT_INTROSPECTION_C__MESSAGE_INTROSPECTION_H_

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "rosidl_runtime_c/message_initialization.h"
#include "rosidl_runtime_c/message_type_support_struct.h"

#ifdef __cplusplus
extern "C" {
#endif

// One field of a C message structure. The array functions are set for array fields (resize
// for sequences only); their first argument is the address of the array member inside a
// message (message + offset_): a C array, or the element type's __Sequence record.
typedef struct rosidl_typesupport_introspection_c__MessageMember_s
{
  const char * name_;
  uint8_t type_id_;                               // a rosidl_typesupport_introspection_c__ROS_TYPE_*
  size_t string_upper_bound_;                     // 0: unbounded
  const rosidl_message_type_support_t * members_;  // ROS_TYPE_MESSAGE: the nested type's handle
  bool is_array_;
  size_t array_size_;                             // fixed size, or bound when is_upper_bound_
  bool is_upper_bound_;
  uint32_t offset_;                               // offsetof the member in the structure
  const void * default_value_;
  size_t (* size_function)(const void *);
  const void * (*get_const_function)(const void *, size_t index);
  void * (*get_function)(void *, size_t index);
  void (* fetch_function)(const void *, size_t index, void *);
  void (* assign_function)(void *, size_t index, const void *);
  bool (* resize_function)(void *, size_t size);
} rosidl_typesupport_introspection_c__MessageMember;

// One C message type: its name, size, members in declaration order, and how to initialise and
// finalise it in caller-provided memory.
typedef struct rosidl_typesupport_introspection_c__MessageMembers_s
{
  const char * message_namespace_;  // "package__kind"
  const char * message_name_;
  uint32_t member_count_;
  size_t size_of_;
  const rosidl_typesupport_introspection_c__MessageMember * members_;
  void (* init_function)(void *, enum rosidl_runtime_c__message_initialization);
  void (* fini_function)(void *);
} rosidl_typesupport_introspection_c__MessageMembers;

#ifdef __cplusplus
}
#endif

#endif  // ROSIDL_TYPESUPPORT_INTROSPECTION_C__MESSAGE_INTROSPECTION_H_
