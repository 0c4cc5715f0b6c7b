# pelorin_interface_package(<package> [NO_INSTALL]
#   DEFINITIONS <dir holding msg/ srv/ action/>
#   [INTERFACES <msg/X.msg, srv/Y.srv, action/Z.action under DEFINITIONS>...]
#   DEPENDENCIES <interface packages whose types the definitions nest>...)
#
# INTERFACES gives the package's definitions in the order its generated code follows within
# each kind (the Python extension module registers its types in that order); without it every
# definition under DEFINITIONS is taken, in the order of their file names.
#
# Compiles the package's definitions with pelorin_idl and defines one shared library per
# layer, each named lib<package>__<layer>.so:
#   <package>__rosidl_generator_c                 C structures and functions
#   <package>__rosidl_typesupport_fastrtps_cpp    CDR serialization of the C++ structures
#   <package>__rosidl_typesupport_introspection_cpp
#   <package>__rosidl_typesupport_cpp             C++ generic handles (dispatch)
#   <package>__rosidl_typesupport_c               C generic handles (dispatch)
#   <package>__rosidl_typesupport_fastrtps_c      CDR serialization of the C structures
#   <package>__rosidl_typesupport_introspection_c C introspection tables
#   <package>__rosidl_generator_py                Python converters
# and the header-only target <package>__cpp for the C++ structures. The Python package
# <package>/ (message classes and the extension module
# <package>_s__rosidl_typesupport_introspection_c) goes to ${CMAKE_BINARY_DIR}/python.
# The interface target <package> brings C++ users the headers and the C++ type supports.
#
# Unless NO_INSTALL, `cmake --install` lays the package out as ROS 2 does (see
# _pelorin_install_interface_package below), with a CMake package <package> whose imported
# targets are <package>::<target>. A dependency is either built by the same project or found
# with find_package(<dependency>), which also gives its definitions.
#
# The function works from whatever directory calls it: from pelorin's own tree, from a project
# that brings pelorin in with add_subdirectory() or FetchContent, and from an installed
# pelorin_idl. It finds itself what it needs (Fast-CDR, the Python module target and suffix)
# and takes its templates from beside this file.
include(CMakePackageConfigHelpers)

function(pelorin_interface_package package)
  cmake_parse_arguments(ARG "NO_INSTALL" "DEFINITIONS" "INTERFACES;DEPENDENCIES" ${ARGN})
  # Imported targets and find results are seen only in the directory that found them.
  if(NOT TARGET fastcdr)
    find_package(fastcdr REQUIRED)
  endif()
  if(NOT TARGET Python3::Module OR NOT Python3_SOABI)
    find_package(Python3 REQUIRED COMPONENTS Interpreter Development.Module)
  endif()
  set_property(GLOBAL PROPERTY PELORIN_DEFINITIONS_${package} ${ARG_DEFINITIONS})

  if(ARG_INTERFACES)
    list(TRANSFORM ARG_INTERFACES PREPEND ${ARG_DEFINITIONS}/ OUTPUT_VARIABLE definitions)
  else()
    file(GLOB definitions CONFIGURE_DEPENDS
      ${ARG_DEFINITIONS}/msg/*.msg ${ARG_DEFINITIONS}/srv/*.srv ${ARG_DEFINITIONS}/action/*.action)
  endif()
  set(has_actions FALSE)
  foreach(definition ${definitions})
    if(definition MATCHES "\\.action$")
      set(has_actions TRUE)
    endif()
  endforeach()

  set(dep_args)
  foreach(dep ${ARG_DEPENDENCIES})
    get_property(dep_dir GLOBAL PROPERTY PELORIN_DEFINITIONS_${dep})
    list(APPEND dep_args --dep ${dep}=${dep_dir})
  endforeach()

  set(out ${CMAKE_BINARY_DIR}/interfaces/${package})
  set(python_out ${CMAKE_BINARY_DIR}/python)
  set(sources
    ${out}/c/${package}__rosidl_generator_c.c
    ${out}/cpp/${package}__rosidl_typesupport_fastrtps_cpp.cpp
    ${out}/cpp/${package}__rosidl_typesupport_introspection_cpp.cpp
    ${out}/cpp/${package}__rosidl_typesupport_cpp.cpp
    ${out}/c/${package}__rosidl_typesupport_c.cpp
    ${out}/c/${package}__rosidl_typesupport_fastrtps_c.cpp
    ${out}/c/${package}__rosidl_typesupport_introspection_c.cpp
    ${out}/python/${package}__rosidl_generator_py.c
    ${out}/python/${package}_s__rosidl_typesupport_introspection_c.c)
  add_custom_command(
    OUTPUT ${sources} ${out}/generated.stamp
    COMMAND pelorin_idl --package ${package} --out ${out} --python-out ${python_out}
      ${dep_args} ${definitions}
    COMMAND ${CMAKE_COMMAND} -E touch ${out}/generated.stamp
    DEPENDS pelorin_idl ${definitions}
    COMMENT "Compiling the interfaces of ${package}"
    VERBATIM)
  add_custom_target(${package}__generate DEPENDS ${out}/generated.stamp)
  file(MAKE_DIRECTORY ${out}/include)

  # Headers of the C++ structures (and, through the same folder, the C headers).
  add_library(${package}__cpp INTERFACE)
  target_include_directories(${package}__cpp INTERFACE
    $<BUILD_INTERFACE:${out}/include> $<INSTALL_INTERFACE:include/${package}>)
  target_link_libraries(${package}__cpp INTERFACE rosidl_runtime_cpp::rosidl_runtime_cpp
    rosidl_runtime_c::rosidl_runtime_c)
  add_dependencies(${package}__cpp ${package}__generate)
  foreach(dep ${ARG_DEPENDENCIES})
    target_link_libraries(${package}__cpp INTERFACE ${dep}__cpp)
  endforeach()

  # name -> source, runtime libraries, which layer of the dependencies it links
  macro(_pelorin_layer layer source)
    add_library(${package}__${layer} SHARED ${source})
    add_dependencies(${package}__${layer} ${package}__generate)
    target_link_libraries(${package}__${layer} PUBLIC ${package}__cpp ${ARGN})
    # Installed, the package's libraries find each other and the runtimes in their own folder;
    # the libraries of packages installed elsewhere are found where they were linked.
    set_target_properties(${package}__${layer} PROPERTIES
      INSTALL_RPATH "\$ORIGIN" INSTALL_RPATH_USE_LINK_PATH ON)
  endmacro()

  _pelorin_layer(rosidl_generator_c ${out}/c/${package}__rosidl_generator_c.c
    rcutils::rcutils rosidl_runtime_c::rosidl_runtime_c)
  _pelorin_layer(rosidl_typesupport_fastrtps_cpp
    ${out}/cpp/${package}__rosidl_typesupport_fastrtps_cpp.cpp
    rosidl_typesupport_fastrtps_cpp fastcdr cdr_wire rosidl_runtime_c::rosidl_runtime_c)
  _pelorin_layer(rosidl_typesupport_introspection_cpp
    ${out}/cpp/${package}__rosidl_typesupport_introspection_cpp.cpp
    rosidl_typesupport_introspection_cpp rosidl_runtime_c::rosidl_runtime_c)
  _pelorin_layer(rosidl_typesupport_cpp ${out}/cpp/${package}__rosidl_typesupport_cpp.cpp
    rosidl_typesupport_cpp rosidl_runtime_c::rosidl_runtime_c)
  _pelorin_layer(rosidl_typesupport_c ${out}/c/${package}__rosidl_typesupport_c.cpp
    rosidl_typesupport_c rosidl_runtime_c::rosidl_runtime_c)
  # The CDR layers call nested types of other packages once per element: through the GOT
  # directly rather than through a PLT stub (the symbols are still bound at load time, so a
  # replaced library of that package still takes effect), into functions that each begin a
  # cache line.
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${package}__rosidl_typesupport_fastrtps_cpp PRIVATE -fno-plt -falign-functions=64)
  endif()
  # The C-side type supports work on the C structures through the package's C library; the
  # CDR one uses the C++ side's callbacks record types.
  _pelorin_layer(rosidl_typesupport_fastrtps_c ${out}/c/${package}__rosidl_typesupport_fastrtps_c.cpp
    rosidl_typesupport_fastrtps_c rosidl_typesupport_fastrtps_cpp fastcdr cdr_wire
    ${package}__rosidl_generator_c rosidl_runtime_c::rosidl_runtime_c)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${package}__rosidl_typesupport_fastrtps_c PRIVATE -fno-plt -falign-functions=64)
  endif()
  _pelorin_layer(rosidl_typesupport_introspection_c
    ${out}/c/${package}__rosidl_typesupport_introspection_c.cpp
    rosidl_typesupport_introspection_c ${package}__rosidl_generator_c
    rosidl_runtime_c::rosidl_runtime_c)

  # Nested types are handled by their own package's library of the same layer. The dispatch
  # layers reach the concrete type supports only at run time, by file name, and link only
  # action_msgs' dispatch library, for the cancel service and status message of actions.
  foreach(dep ${ARG_DEPENDENCIES})
    foreach(layer rosidl_generator_c rosidl_typesupport_fastrtps_cpp
        rosidl_typesupport_introspection_cpp rosidl_typesupport_fastrtps_c
        rosidl_typesupport_introspection_c)
      target_link_libraries(${package}__${layer} PUBLIC ${dep}__${layer})
    endforeach()
  endforeach()
  # Python: the converters, linked like the C layer, and the extension module inside the
  # package's Python folder. Neither links libpython: the interpreter that loads them has it.
  _pelorin_layer(rosidl_generator_py ${out}/python/${package}__rosidl_generator_py.c
    ${package}__rosidl_generator_c pelorin_idl_support Python3::Module)
  foreach(dep ${ARG_DEPENDENCIES})
    target_link_libraries(${package}__rosidl_generator_py PUBLIC ${dep}__rosidl_generator_py)
  endforeach()
  set(extension ${package}_s__rosidl_typesupport_introspection_c)
  add_library(${extension} MODULE ${out}/python/${extension}.c)
  target_link_libraries(${extension} PRIVATE ${package}__rosidl_generator_py
    ${package}__rosidl_generator_c ${package}__rosidl_typesupport_c)
  set_target_properties(${extension} PROPERTIES PREFIX "" SUFFIX ".${Python3_SOABI}.so"
    LIBRARY_OUTPUT_DIRECTORY ${python_out}/${package}
    INSTALL_RPATH "\$ORIGIN/../../.." INSTALL_RPATH_USE_LINK_PATH ON)

  if(has_actions)
    target_link_libraries(${package}__rosidl_typesupport_cpp PUBLIC action_msgs__rosidl_typesupport_cpp)
    target_link_libraries(${package}__rosidl_typesupport_c PUBLIC action_msgs__rosidl_typesupport_c)
  endif()

  # What a C++ user links: headers, the generic handles and the concrete C++ type supports.
  add_library(${package} INTERFACE)
  target_link_libraries(${package} INTERFACE ${package}__cpp ${package}__rosidl_typesupport_cpp
    ${package}__rosidl_typesupport_fastrtps_cpp ${package}__rosidl_typesupport_introspection_cpp)

  if(NOT ARG_NO_INSTALL)
    _pelorin_install_interface_package(${package} "${definitions}" "${ARG_DEFINITIONS}"
      "${ARG_DEPENDENCIES}")
  endif()
endfunction()

# Where Python packages go in a prefix: lib/python3.11/site-packages.
set(PELORIN_PYTHON_INSTALL_DIR
  lib/python${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}/site-packages)

# Installs a package as ROS 2 lays it out in a prefix P:
#   P/lib/lib<package>__<layer>.so               the libraries (RUNPATH $ORIGIN)
#   P/include/<package>/<package>/msg/path.hpp   headers, C and C++
#   P/lib/python3.11/site-packages/<package>/    message classes and the extension module
#   P/share/<package>/{msg,srv,action}/          the definitions
#   P/share/<package>/package.xml
#   P/share/<package>/cmake/                     the CMake package <package>
#   P/share/ament_index/resource_index/{packages,rosidl_interfaces}/<package>
# Every path in the installed CMake files is relative to the file, so the prefix can move.
function(_pelorin_install_interface_package package definitions definitions_dir dependencies)
  set(out ${CMAKE_BINARY_DIR}/interfaces/${package})
  set(share share/${package})
  set(version ${PROJECT_VERSION})
  if(NOT version)
    set(version 0.0.0)
  endif()
  set(python_dir lib/python${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}/site-packages)
  set(targets ${package} ${package}__cpp)
  # The layers of every package, in the order of the table above.
  foreach(layer rosidl_generator_c rosidl_typesupport_fastrtps_cpp
      rosidl_typesupport_introspection_cpp rosidl_typesupport_cpp rosidl_typesupport_c
      rosidl_typesupport_fastrtps_c rosidl_typesupport_introspection_c rosidl_generator_py)
    list(APPEND targets ${package}__${layer})
  endforeach()
  install(TARGETS ${targets} EXPORT ${package}-targets LIBRARY DESTINATION lib)
  install(EXPORT ${package}-targets NAMESPACE ${package}:: DESTINATION ${share}/cmake)
  install(DIRECTORY ${out}/include/ DESTINATION include/${package})
  install(DIRECTORY ${CMAKE_BINARY_DIR}/python/${package}/
    DESTINATION ${python_dir}/${package}
    PATTERN "*.so" EXCLUDE PATTERN "__pycache__" EXCLUDE)
  install(TARGETS ${package}_s__rosidl_typesupport_introspection_c
    LIBRARY DESTINATION ${python_dir}/${package})

  # Definitions, and the index entry listing them ("msg/Path.msg", ...).
  set(interface_files "")
  foreach(definition ${definitions})
    get_filename_component(kind_dir ${definition} DIRECTORY)
    get_filename_component(kind ${kind_dir} NAME)
    get_filename_component(name ${definition} NAME)
    install(FILES ${definition} DESTINATION ${share}/${kind})
    string(APPEND interface_files "${kind}/${name}\n")
    # The build tree's share/ mirrors the prefix's, so that `pelorin interface` run from
    # build/bin finds the definitions as it does in an installed prefix.
    configure_file(${definition} ${CMAKE_BINARY_DIR}/share/${package}/${kind}/${name} COPYONLY)
  endforeach()
  set(index ${out}/ament_index/resource_index)
  file(CONFIGURE OUTPUT ${index}/packages/${package} CONTENT "")
  file(CONFIGURE OUTPUT ${index}/rosidl_interfaces/${package} CONTENT "${interface_files}")
  install(DIRECTORY ${index}/ DESTINATION share/ament_index/resource_index)
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/share/ament_index/resource_index/rosidl_interfaces/${package}
    CONTENT "${interface_files}")

  # package.xml: the package's own, or a plain one naming its dependencies.
  if(EXISTS ${definitions_dir}/package.xml)
    install(FILES ${definitions_dir}/package.xml DESTINATION ${share})
  else()
    set(depends "")
    foreach(dep ${dependencies})
      string(APPEND depends "  <depend>${dep}</depend>\n")
    endforeach()
    file(CONFIGURE OUTPUT ${out}/package.xml CONTENT [[<?xml version="1.0"?>
<package format="3">
  <name>${package}</name>
  <version>${version}</version>
  <description>Interfaces of ${package}, compiled by pelorin_idl.</description>
  <maintainer email="pelorin@localhost">pelorin</maintainer>
  <license>Apache-2.0</license>
  <buildtool_depend>cmake</buildtool_depend>
${depends}  <member_of_group>rosidl_interface_packages</member_of_group>
  <export>
    <build_type>cmake</build_type>
  </export>
</package>
]])
    install(FILES ${out}/package.xml DESTINATION ${share})
  endif()

  # The CMake package: find_package(<package>) finds its dependencies and pelorin_idl first.
  string(REPLACE ";" " " dependency_list "${dependencies}")
  configure_package_config_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/interface_package-config.cmake.in
    ${out}/cmake/${package}-config.cmake INSTALL_DESTINATION ${share}/cmake)
  write_basic_package_version_file(${out}/cmake/${package}-config-version.cmake
    VERSION ${version} COMPATIBILITY SameMajorVersion)
  install(FILES ${out}/cmake/${package}-config.cmake ${out}/cmake/${package}-config-version.cmake
    DESTINATION ${share}/cmake)
endfunction()
