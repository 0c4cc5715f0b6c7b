// Where the string lengths and sequence counts of a message sit in its encoding, found by
// writing the message through its C++ introspection tables the way the generated code writes
// it: what the guard tests corrupt.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fastcdr/Cdr.h"
#include "../introspection/table_walker.hpp"

namespace cdr_test
{

namespace ts = rosidl_typesupport_introspection_cpp;
using eprosima::fastcdr::Cdr;

// Where a length or count sits in an encoding: `item` is the stream position before it
// (alignment octets included), `field` the offset of its four octets.
struct Spot
{
  size_t item;
  size_t field;
  const char * name;
};

inline void locate_message(Cdr & cdr, const ts::MessageMembers * table, const void * message,
  std::vector<Spot> & spots);

// Writes a length or count at a recorded spot.
inline void write_counted(Cdr & cdr, uint32_t value, const char * name, std::vector<Spot> & spots)
{
  const size_t item = cdr.getSerializedDataLength();
  cdr << value;
  spots.push_back({item, cdr.getSerializedDataLength() - 4, name});
}

inline void locate_element(Cdr & cdr, const ts::MessageMember & m, const void * p,
  std::vector<Spot> & spots)
{
  if (m.type_id_ == ts::ROS_TYPE_MESSAGE) {
    locate_message(cdr, table_walker::nested_table(m), p, spots);
  } else if (m.type_id_ == ts::ROS_TYPE_STRING) {
    const auto & text = *static_cast<const std::string *>(p);
    write_counted(cdr, static_cast<uint32_t>(text.size() + 1), m.name_, spots);
    cdr.serializeArray(text.data(), text.size() + 1);  // with the terminator
  } else if (m.type_id_ == ts::ROS_TYPE_WSTRING) {  // 4 octets per character
    const auto & text = *static_cast<const std::u16string *>(p);
    write_counted(cdr, static_cast<uint32_t>(text.size()), m.name_, spots);
    for (char16_t c : text) {
      cdr << static_cast<uint32_t>(c);
    }
  } else {
    table_walker::write_element(cdr, m, p);
  }
}

// Writes the message the way the generated code does, recording every length and count.
inline void locate_message(Cdr & cdr, const ts::MessageMembers * table, const void * message,
  std::vector<Spot> & spots)
{
  for (uint32_t i = 0; i < table->member_count_; ++i) {
    const ts::MessageMember & m = table->members_[i];
    const void * field = static_cast<const char *>(message) + m.offset_;
    if (!m.is_array_) {
      locate_element(cdr, m, field, spots);
      continue;
    }
    const size_t n = m.size_function(field);
    if (m.array_size_ == 0 || m.is_upper_bound_) {
      write_counted(cdr, static_cast<uint32_t>(n), m.name_, spots);
    }
    for (size_t k = 0; k < n; ++k) {
      if (m.get_const_function != nullptr) {
        locate_element(cdr, m, m.get_const_function(field, k), spots);
      } else {
        bool value = false;
        m.fetch_function(field, k, &value);
        locate_element(cdr, m, &value, spots);
      }
    }
  }
}

}  // namespace cdr_test
