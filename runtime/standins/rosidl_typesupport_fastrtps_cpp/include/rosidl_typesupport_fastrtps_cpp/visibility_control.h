/*
 * Defines the per-platform marker that exports the runtime library's public symbols.
 */
#ifndef ROSIDL_TYPESUPPORT_FASTRTPS_CPP__VISIBILITY_CONTROL_H_
#define ROSIDL_TYPESUPPORT_FASTRTPS_CPP__VISIBILITY_CONTROL_H_

// Marks what the runtime library exports: the identifier.
#if defined _WIN32 || defined __CYGWIN__
  #ifdef ROSIDL_TYPESUPPORT_FASTRTPS_CPP_BUILDING_DLL
    #define ROSIDL_TYPESUPPORT_FASTRTPS_CPP_PUBLIC __declspec(dllexport)
  #else
    // Code using the DLL on Windows imports the symbol instead.
    #define ROSIDL_TYPESUPPORT_FASTRTPS_CPP_PUBLIC __declspec(dllimport)
  #endif
#else
  // Elsewhere default visibility keeps the symbol exported even when a build hides symbols by
  // default.
  #define ROSIDL_TYPESUPPORT_FASTRTPS_CPP_PUBLIC __attribute__ ((visibility("default")))
#endif

#endif  // ROSIDL_TYPESUPPORT_FASTRTPS_CPP__VISIBILITY_CONTROL_H_
