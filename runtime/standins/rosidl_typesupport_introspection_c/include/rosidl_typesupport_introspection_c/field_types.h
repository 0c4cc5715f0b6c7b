/*
 * Lists the numeric codes stored in a C introspection member's type_id_, plus alias names for four
 * of them.
 */
#ifndef ROSIDL_TYPESUPPORT_INTROSPECTION_C__FIELD_TYPES_H_
#define ROSIDL_TYPESUPPORT_INTROSPECTION_C__FIELD_TYPES_H_

// The type codes of rosidl_typesupport_introspection_c__MessageMember::type_id_; the same
// values as the C++ introspection type support's.
enum rosidl_typesupport_introspection_c_field_types
{
  // The primary codes run from 1 to 18 with no entry for 0, one distinct value per kind.
  rosidl_typesupport_introspection_c__ROS_TYPE_FLOAT = 1,
  rosidl_typesupport_introspection_c__ROS_TYPE_DOUBLE = 2,
  rosidl_typesupport_introspection_c__ROS_TYPE_LONG_DOUBLE = 3,
  rosidl_typesupport_introspection_c__ROS_TYPE_CHAR = 4,
  rosidl_typesupport_introspection_c__ROS_TYPE_WCHAR = 5,
  rosidl_typesupport_introspection_c__ROS_TYPE_BOOLEAN = 6,
  rosidl_typesupport_introspection_c__ROS_TYPE_OCTET = 7,
  rosidl_typesupport_introspection_c__ROS_TYPE_UINT8 = 8,
  rosidl_typesupport_introspection_c__ROS_TYPE_INT8 = 9,
  rosidl_typesupport_introspection_c__ROS_TYPE_UINT16 = 10,
  rosidl_typesupport_introspection_c__ROS_TYPE_INT16 = 11,
  rosidl_typesupport_introspection_c__ROS_TYPE_UINT32 = 12,
  rosidl_typesupport_introspection_c__ROS_TYPE_INT32 = 13,
  rosidl_typesupport_introspection_c__ROS_TYPE_UINT64 = 14,
  rosidl_typesupport_introspection_c__ROS_TYPE_INT64 = 15,
  rosidl_typesupport_introspection_c__ROS_TYPE_STRING = 16,
  rosidl_typesupport_introspection_c__ROS_TYPE_WSTRING = 17,
  rosidl_typesupport_introspection_c__ROS_TYPE_MESSAGE = 18,

  // These aliases reuse earlier values rather than adding codes: FLOAT32 equals FLOAT (1), FLOAT64
  // DOUBLE (2), BOOL BOOLEAN (6), BYTE OCTET (7), so one switch on type_id_ cannot list both names
  // of a pair as cases.
  rosidl_typesupport_introspection_c__ROS_TYPE_FLOAT32 = 1,
  rosidl_typesupport_introspection_c__ROS_TYPE_FLOAT64 = 2,
  rosidl_typesupport_introspection_c__ROS_TYPE_BOOL = 6,
  rosidl_typesupport_introspection_c__ROS_TYPE_BYTE = 7,
};

#endif  // ROSIDL_TYPESUPPORT_INTROSPECTION_C__FIELD_TYPES_H_
