#ifndef PELORIN_TEXT__MESSAGE_YAML_HPP_
#define PELORIN_TEXT__MESSAGE_YAML_HPP_

// Messages of any compiled type as YAML text and back, through their introspection tables.
// The text is laid out as `ros2 topic echo` prints it; numbers are written in the shortest
// form that reads back as the same value, so that text written here and read back gives an
// equal message.

#include <stdexcept>
#include <string>

#include "rosidl_typesupport_introspection_cpp/message_introspection.hpp"

namespace pelorin_text
{

using rosidl_typesupport_introspection_cpp::MessageMembers;

// Text that does not fit the message's type, or a member path that does not exist; the text
// names the field.
class TextError : public std::runtime_error
{
public:
  using std::runtime_error::runtime_error;
};

struct YamlStyle
{
  bool flow = false;  // one line, `{a: 1, b: [2, 3]}`
};

// The message as a YAML block (or one flow line), ending in a line break. The `---` between
// messages is the caller's.
std::string to_yaml(const MessageMembers * members, const void * message,
  const YamlStyle & style = {});

// One member, by its path "a.b.c" (list elements by index: "poses.0.pose"); TextError naming
// the path when it does not exist.
std::string to_yaml_field(const MessageMembers * members, const void * message,
  const std::string & path, const YamlStyle & style = {});

// Sets the fields the text names (YAML block or flow mapping) in `message`, which is already
// initialised; fields the text leaves out keep their values. TextError when the text is not
// YAML, names a field the type lacks, holds a value of the wrong kind or out of range, or
// exceeds a bound; `message` may then be partly set.
void from_yaml(const MessageMembers * members, const std::string & text, void * message);

}  // namespace pelorin_text

#endif  // PELORIN_TEXT__MESSAGE_YAML_HPP_
