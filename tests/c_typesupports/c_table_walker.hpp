// A CDR writer that knows no message type: it walks the C introspection tables (member
// records, offsets, nested handles, array functions) over a C structure, the way a C-side
// middleware does, and writes what the CDR type supports write.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "fastcdr/Cdr.h"
#include "rosidl_runtime_c/string.h"
#include "rosidl_runtime_c/u16string.h"
#include "rosidl_typesupport_introspection_c/field_types.h"
#include "rosidl_typesupport_introspection_c/message_introspection.h"

namespace c_walker {

using Members = rosidl_typesupport_introspection_c__MessageMembers;
using Member = rosidl_typesupport_introspection_c__MessageMember;

// Resolves a message member's nested handle to its C introspection table by reading the handle's
// data. A member with no handle throws logic_error naming the member, so a broken table shows up
// as an exception instead of a null dereference.
inline const Members* nested_table(const Member& m) {
  if (m.members_ == nullptr) throw std::logic_error(std::string("no nested handle: ") + m.name_);
  return static_cast<const Members*>(m.members_->data);
}

// Declared ahead because write_element and write_message call each other whenever a member or
// element is itself a message.
inline void write_message(eprosima::fastcdr::Cdr& cdr, const Members* table, const void* message);

// Writes the single value at p according to the member's type_id_. The value can be a plain field
// or one array element. Each primitive goes through Fast-CDR's operator<<, which aligns it
// relative to the stream origin, so the octets depend on what was written before.
inline void write_element(eprosima::fastcdr::Cdr& cdr, const Member& m, const void* p) {
  switch (m.type_id_) {
    case rosidl_typesupport_introspection_c__ROS_TYPE_BOOLEAN: cdr << *static_cast<const bool*>(p); break;
    // Octet, char and uint8 all go out as one unsigned octet.
    case rosidl_typesupport_introspection_c__ROS_TYPE_OCTET:
    case rosidl_typesupport_introspection_c__ROS_TYPE_CHAR:
    case rosidl_typesupport_introspection_c__ROS_TYPE_UINT8: cdr << *static_cast<const uint8_t*>(p); break;
    case rosidl_typesupport_introspection_c__ROS_TYPE_INT8: cdr << *static_cast<const int8_t*>(p); break;
    case rosidl_typesupport_introspection_c__ROS_TYPE_UINT16: cdr << *static_cast<const uint16_t*>(p); break;
    case rosidl_typesupport_introspection_c__ROS_TYPE_INT16: cdr << *static_cast<const int16_t*>(p); break;
    case rosidl_typesupport_introspection_c__ROS_TYPE_UINT32: cdr << *static_cast<const uint32_t*>(p); break;
    case rosidl_typesupport_introspection_c__ROS_TYPE_INT32: cdr << *static_cast<const int32_t*>(p); break;
    case rosidl_typesupport_introspection_c__ROS_TYPE_UINT64: cdr << *static_cast<const uint64_t*>(p); break;
    case rosidl_typesupport_introspection_c__ROS_TYPE_INT64: cdr << *static_cast<const int64_t*>(p); break;
    case rosidl_typesupport_introspection_c__ROS_TYPE_FLOAT: cdr << *static_cast<const float*>(p); break;
    case rosidl_typesupport_introspection_c__ROS_TYPE_DOUBLE: cdr << *static_cast<const double*>(p); break;
    case rosidl_typesupport_introspection_c__ROS_TYPE_STRING: {  // whole, up to its size
      const auto& text = *static_cast<const rosidl_runtime_c__String*>(p);
      // The length counts the terminator. For example, "abc" has size 3, so 4 is written, then the
      // three characters and '\0'. An empty string writes length 1 and only the terminator.
      cdr << static_cast<uint32_t>(text.size + 1);
      if (text.size > 0) cdr.serializeArray(text.data, text.size);
      cdr << '\0';
      break;
    }
    case rosidl_typesupport_introspection_c__ROS_TYPE_WSTRING: {  // a count, 4 octets each
      const auto& text = *static_cast<const rosidl_runtime_c__U16String*>(p);
      // Unlike a string, the count is the number of units, and no terminator follows.
      cdr << static_cast<uint32_t>(text.size);
      for (size_t i = 0; i < text.size; ++i) cdr << static_cast<uint32_t>(text.data[i]);
      break;
    }
    case rosidl_typesupport_introspection_c__ROS_TYPE_MESSAGE:
      write_message(cdr, nested_table(m), p);
      break;
    // Any type code not listed above throws with the member's name rather than silently writing
    // nothing.
    default: throw std::logic_error(std::string("type code not walked: ") + m.name_);
  }
}

// Walks the members in table order, each found at message plus offset_. Non-array members are
// written directly. Arrays are written element by element through the table's own functions.
inline void write_message(eprosima::fastcdr::Cdr& cdr, const Members* table, const void* message) {
  for (uint32_t i = 0; i < table->member_count_; ++i) {
    const Member& m = table->members_[i];
    const void* field = static_cast<const char*>(message) + m.offset_;
    if (!m.is_array_) {
      write_element(cdr, m, field);
      continue;
    }
    // For a sequence this is its current length; for a fixed array it is the fixed length.
    const size_t n = m.size_function(field);
    // Only unbounded sequences (array_size_ 0) and bounded ones carry a uint32 count prefix. A
    // fixed array such as fixed_i16 of 3 writes just its three values. A bounded sequence holding
    // 2 of at most 3 items writes count 2, then two elements.
    if (m.array_size_ == 0 || m.is_upper_bound_) cdr << static_cast<uint32_t>(n);
    // get_const_function returns each element's address, which write_element handles like a plain
    // field, recursing for message elements.
    for (size_t k = 0; k < n; ++k) write_element(cdr, m, m.get_const_function(field, k));
  }
}

}  // namespace c_walker
