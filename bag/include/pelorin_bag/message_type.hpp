#ifndef PELORIN_BAG__MESSAGE_TYPE_HPP_
#define PELORIN_BAG__MESSAGE_TYPE_HPP_

// Message types found by name ("pkg/msg/Type", through pelorin_types), and messages decoded
// generically through their introspection tables.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "pelorin_bag/bag.hpp"
#include "pelorin_types/type_names.hpp"
#include "rosidl_runtime_c/message_type_support_struct.h"
#include "rosidl_typesupport_fastrtps_cpp/message_type_support.h"
#include "rosidl_typesupport_introspection_cpp/message_introspection.hpp"

namespace pelorin_bag
{

using MessageType = pelorin_types::MessageType;

// The type named "pkg/msg/Type", found once for the life of the process (see
// pelorin_types::find_message_type); BagError naming the type when its package or the type
// cannot be found.
const MessageType & find_message_type(const std::string & name);

// The CDR callbacks behind a generic handle; BagError when it has none.
const message_type_support_callbacks_t * cdr_callbacks_of(
  const rosidl_message_type_support_t * generic_handle);
// "pkg/msg/Type" from the callbacks' namespace "pkg::msg" and name.
std::string type_name_of(const message_type_support_callbacks_t * callbacks);

// A C++ message of a type known only at run time, in memory of its own.
class DynamicMessage
{
public:
  explicit DynamicMessage(const MessageType & type);
  ~DynamicMessage();
  DynamicMessage(const DynamicMessage &) = delete;
  DynamicMessage & operator=(const DynamicMessage &) = delete;

  // Reads a serialized message (with its encapsulation header); BagError when the octets
  // do not hold one.
  void deserialize(const uint8_t * data, size_t size);
  const void * data() const {return data_;}
  void * data() {return data_;}

private:
  const MessageType & type_;
  void * data_;
};

// A decoded message as a tree: field names as in the definitions.
struct Value
{
  enum class Kind { boolean, integer, unsigned_integer, real, string, list, record };
  Kind kind = Kind::record;
  bool boolean = false;
  int64_t integer = 0;
  uint64_t unsigned_integer = 0;
  double real = 0.0;
  std::string string;
  std::vector<Value> items;  // list
  std::vector<std::pair<std::string, Value>> fields;  // record
  const std::string * type = nullptr;  // record: "pkg/msg/Type", kept for the process's life
};

// Walks the introspection tables of the message's type.
Value to_value(const rosidl_typesupport_introspection_cpp::MessageMembers * members,
  const void * message);
// Deserializes and walks; BagError when the octets do not decode.
Value decode(const MessageType & type, const uint8_t * data, size_t size);

}  // namespace pelorin_bag

#endif  // PELORIN_BAG__MESSAGE_TYPE_HPP_
