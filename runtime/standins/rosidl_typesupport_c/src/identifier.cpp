/*
 * Defines the identifier text that generic C type-support handles carry for dispatch.
 */
#include "rosidl_typesupport_c/identifier.h"

const char * rosidl_typesupport_c__typesupport_identifier = "rosidl_typesupport_c";
