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
// (alignment octets included), `field` the offset of its four octets, `least` the fewest
// octets one counted unit takes on the wire (a string's octet, a wide character, one
// element of a sequence), alignment aside.
struct Spot
{
  size_t item;
  size_t field;
  const char * name;
  size_t least;
};

// The fewest octets one element of member `m` takes on the wire: an empty string is its
// length alone, an empty sequence its count, a message the sum of its members.
inline size_t least_octets(const ts::MessageMember & m)
{
  if (m.type_id_ == ts::ROS_TYPE_STRING || m.type_id_ == ts::ROS_TYPE_WSTRING) {
    return 4;
  }
  if (m.type_id_ != ts::ROS_TYPE_MESSAGE) {
    return table_walker::primitive_size(m.type_id_);
  }
  const ts::MessageMembers * table = table_walker::nested_table(m);
  size_t least = 0;
  for (uint32_t i = 0; i < table->member_count_; ++i) {
    const ts::MessageMember & member = table->members_[i];
    if (!member.is_array_) {
      least += least_octets(member);
    } else if (member.array_size_ > 0 && !member.is_upper_bound_) {
      least += member.array_size_ * least_octets(member);
    } else {
      least += 4;
    }
  }
  return least;
}

inline void locate_message(Cdr & cdr, const ts::MessageMembers * table, const void * message,
  std::vector<Spot> & spots);

// Writes a length or count at a recorded spot.
inline void write_counted(Cdr & cdr, uint32_t value, const char * name, size_t least,
  std::vector<Spot> & spots)
{
  const size_t item = cdr.getSerializedDataLength();
  cdr << value;
  spots.push_back({item, cdr.getSerializedDataLength() - 4, name, least});
}

inline void locate_element(Cdr & cdr, const ts::MessageMember & m, const void * p,
  std::vector<Spot> & spots)
{
  if (m.type_id_ == ts::ROS_TYPE_MESSAGE) {
    locate_message(cdr, table_walker::nested_table(m), p, spots);
  } else if (m.type_id_ == ts::ROS_TYPE_STRING) {
    const auto & text = *static_cast<const std::string *>(p);
    write_counted(cdr, static_cast<uint32_t>(text.size() + 1), m.name_, 1, spots);
    cdr.serializeArray(text.data(), text.size() + 1);  // with the terminator
  } else if (m.type_id_ == ts::ROS_TYPE_WSTRING) {  // 4 octets per character
    const auto & text = *static_cast<const std::u16string *>(p);
    write_counted(cdr, static_cast<uint32_t>(text.size()), m.name_, 4, spots);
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
      write_counted(cdr, static_cast<uint32_t>(n), m.name_, least_octets(m), spots);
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
