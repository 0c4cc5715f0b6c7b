# The interface packages pelorin's types nest, taken from an installed prefix when they are
# there: as in a ROS 2 workspace, an underlay holds builtin_interfaces, std_msgs, ... and this
# project builds only pelorin over it, so that no second copy of their libraries shadows the
# underlay's.
#
# pelorin_find_installed_interfaces() sets PELORIN_INSTALLED_INTERFACES to TRUE when every
# nested package is installed, with the layout our install writes
# (<prefix>/share/<package>/cmake/<package>-config.cmake), in a prefix of CMAKE_PREFIX_PATH
# (the variable or the environment) other than CMAKE_INSTALL_PREFIX; it finds nothing yet.
# Only all of them count: a package found while one it nests is missing would mix the two.
# -DPELORIN_USE_INSTALLED_INTERFACES=OFF builds them here regardless.
#
# pelorin_use_installed_interfaces() then finds them: their imported targets carry the names
# the tree's own would have (std_msgs__rosidl_generator_c, ...), and they take the compiler
# and runtimes from this tree, not from the prefix they were found in.
set(PELORIN_NESTED_INTERFACES builtin_interfaces unique_identifier_msgs std_msgs geometry_msgs
  nav_msgs action_msgs)
option(PELORIN_USE_INSTALLED_INTERFACES
  "take the nested interface packages from CMAKE_PREFIX_PATH when all are installed there" ON)

function(pelorin_find_installed_interfaces)
  set(PELORIN_INSTALLED_INTERFACES FALSE PARENT_SCOPE)
  if(NOT PELORIN_USE_INSTALLED_INTERFACES)
    return()
  endif()
  string(REPLACE ":" ";" environment_prefixes "$ENV{CMAKE_PREFIX_PATH}")
  file(REAL_PATH "${CMAKE_INSTALL_PREFIX}" own_prefix)
  set(found)
  set(missing)
  foreach(package ${PELORIN_NESTED_INTERFACES})
    set(package_dir "")
    foreach(prefix ${CMAKE_PREFIX_PATH} ${environment_prefixes})
      # An earlier install of this very project is not an underlay.
      file(REAL_PATH "${prefix}" real_prefix)
      if(real_prefix STREQUAL own_prefix)
        continue()
      endif()
      if(EXISTS ${prefix}/share/${package}/cmake/${package}-config.cmake)
        set(package_dir ${prefix}/share/${package}/cmake)
        break()
      endif()
    endforeach()
    if(package_dir)
      list(APPEND found ${package})
      set(PELORIN_INSTALLED_${package}_DIR ${package_dir} PARENT_SCOPE)
    else()
      list(APPEND missing ${package})
    endif()
  endforeach()
  if(NOT missing)
    message(STATUS "Interface packages ${found}: installed, used from CMAKE_PREFIX_PATH")
    set(PELORIN_INSTALLED_INTERFACES TRUE PARENT_SCOPE)
  elseif(found)
    message(STATUS "Interface packages ${found} are installed but ${missing} not: "
      "building all of them here")
  endif()
endfunction()

macro(pelorin_use_installed_interfaces)
  # find_dependency(pelorin_idl) in their CMake files: this tree's compiler and runtimes.
  set(_pelorin_idl_here ${CMAKE_BINARY_DIR}/pelorin_idl_here)
  file(WRITE ${_pelorin_idl_here}/pelorin_idl-config.cmake [[
# pelorin_idl as the tree that builds it: the installed interface packages it finds link
# this tree's runtimes and are compiled against by this tree's compiler.
foreach(_pelorin_target rosidl_typesupport_c rosidl_typesupport_cpp rosidl_typesupport_fastrtps_c
    rosidl_typesupport_fastrtps_cpp rosidl_typesupport_introspection_c
    rosidl_typesupport_introspection_cpp pelorin_idl_support cdr_wire cdr_buffer)
  if(NOT TARGET pelorin_idl::${_pelorin_target})
    add_library(pelorin_idl::${_pelorin_target} ALIAS ${_pelorin_target})
  endif()
endforeach()
if(NOT TARGET pelorin_idl::pelorin_idl)
  add_executable(pelorin_idl::pelorin_idl ALIAS pelorin_idl)
endif()
]])
  set(pelorin_idl_DIR ${_pelorin_idl_here})
  foreach(_pelorin_package ${PELORIN_NESTED_INTERFACES})
    set(${_pelorin_package}_DIR ${PELORIN_INSTALLED_${_pelorin_package}_DIR})
  endforeach()
  foreach(_pelorin_package ${PELORIN_NESTED_INTERFACES})
    find_package(${_pelorin_package} CONFIG REQUIRED)
  endforeach()
endmacro()
