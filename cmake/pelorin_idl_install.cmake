# Installs the package pelorin_idl: the compiler, the type-support runtimes the generated
# libraries link, cdr_wire (the helpers of the generated CDR code), cdr_buffer (zero-filled
# buffers for middleware authors), the Python support
# (pelorin_idl_support, rosidl_cdr) and the CMake function,
# so that another project compiles its own interface package against an installed prefix:
#   find_package(pelorin_idl REQUIRED)   # or find_package(pelorin), which finds it too
#   pelorin_interface_package(my_msgs DEFINITIONS ${CMAKE_CURRENT_SOURCE_DIR} DEPENDENCIES pelorin)
set(runtimes rosidl_typesupport_c rosidl_typesupport_cpp rosidl_typesupport_fastrtps_c
  rosidl_typesupport_fastrtps_cpp rosidl_typesupport_introspection_c
  rosidl_typesupport_introspection_cpp)
set(share share/pelorin_idl/cmake)
# All of it is the install component pelorin_idl: an underlay of the nested interface packages
# is this component and theirs (cmake --install <build> --component pelorin_idl).
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME pelorin_idl)

install(TARGETS pelorin_idl EXPORT pelorin_idl-targets RUNTIME DESTINATION bin)
install(TARGETS ${runtimes} field_kinds pelorin_idl_support cdr_buffer cdr_wire EXPORT pelorin_idl-targets
  LIBRARY DESTINATION lib)
foreach(runtime ${runtimes})
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/runtime/standins/${runtime}/include/
    DESTINATION include/${runtime})
endforeach()
install(DIRECTORY ${PROJECT_SOURCE_DIR}/runtime/python/include/ DESTINATION include/pelorin_idl)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/runtime/cdr_buffer/include/ DESTINATION include/cdr_buffer)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/runtime/cdr_wire/include/ DESTINATION include/cdr_wire)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/runtime/field_kinds/include/ DESTINATION include/field_kinds)
install(EXPORT pelorin_idl-targets NAMESPACE pelorin_idl:: DESTINATION ${share})

install(DIRECTORY ${PROJECT_SOURCE_DIR}/runtime/python/pelorin_idl_support
  DESTINATION ${PELORIN_PYTHON_INSTALL_DIR} PATTERN "__pycache__" EXCLUDE)
set_target_properties(rosidl_cdr PROPERTIES INSTALL_RPATH "\$ORIGIN/../..")
install(TARGETS rosidl_cdr LIBRARY DESTINATION ${PELORIN_PYTHON_INSTALL_DIR})
install(TARGETS pelorin_idl_support_fields
  LIBRARY DESTINATION ${PELORIN_PYTHON_INSTALL_DIR}/pelorin_idl_support)

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/pelorin_idl-config.cmake.in
  ${PROJECT_BINARY_DIR}/pelorin_idl/pelorin_idl-config.cmake INSTALL_DESTINATION ${share})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/pelorin_idl/pelorin_idl-config-version.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/pelorin_idl/pelorin_idl-config.cmake
  ${PROJECT_BINARY_DIR}/pelorin_idl/pelorin_idl-config-version.cmake
  ${PROJECT_SOURCE_DIR}/cmake/dependencies.cmake
  ${PROJECT_SOURCE_DIR}/cmake/pelorin_interfaces.cmake
  ${PROJECT_SOURCE_DIR}/cmake/interface_package-config.cmake.in
  DESTINATION ${share})
unset(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME)
