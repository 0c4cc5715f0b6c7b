/*
 * Converts messages to YAML text and back by walking their introspection tables, where each
 * member's type code, offset, array flags and accessor functions decide how a field is printed or
 * read. Writer appends block lines (nested fields two columns deeper, list items at their key's
 * column) or a single flow line to one buffer and hands it back; to_yaml_field first walks a
 * dotted path down to one member or list element. Reading parses the whole text with yaml-cpp,
 * then read_message, read_list and read_scalar descend together, building a path such as
 * "paths[2].nav_path" for errors and throwing TextError at the first mismatch. Integers are parsed
 * at 64 bits before the range check, so a value too large for its field is reported as out of
 * range rather than malformed.
 */
#include "pelorin_text/message_yaml.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "pelorin_types/type_names.hpp"
#include "rosidl_typesupport_introspection_cpp/field_types.hpp"
#include "unicode.hpp"
#include "yaml-cpp/yaml.h"

namespace pelorin_text
{
namespace
{

namespace introspection = rosidl_typesupport_introspection_cpp;
using introspection::MessageMember;

// Names a type code as error texts show it; any code not listed, the nested-message code included,
// falls to "message".
const char * type_label(uint8_t type_id)
{
  switch (type_id) {
    case introspection::ROS_TYPE_FLOAT: return "float32";
    case introspection::ROS_TYPE_DOUBLE: return "float64";
    case introspection::ROS_TYPE_LONG_DOUBLE: return "long double";
    case introspection::ROS_TYPE_CHAR: return "char";
    case introspection::ROS_TYPE_WCHAR: return "wchar";
    case introspection::ROS_TYPE_BOOLEAN: return "bool";
    case introspection::ROS_TYPE_OCTET: return "byte";
    case introspection::ROS_TYPE_UINT8: return "uint8";
    case introspection::ROS_TYPE_INT8: return "int8";
    case introspection::ROS_TYPE_UINT16: return "uint16";
    case introspection::ROS_TYPE_INT16: return "int16";
    case introspection::ROS_TYPE_UINT32: return "uint32";
    case introspection::ROS_TYPE_INT32: return "int32";
    case introspection::ROS_TYPE_UINT64: return "uint64";
    case introspection::ROS_TYPE_INT64: return "int64";
    case introspection::ROS_TYPE_STRING: return "string";
    case introspection::ROS_TYPE_WSTRING: return "wstring";
    default: return "message";
  }
}

// An empty definition is carried by one placeholder octet, which is no field of it.
bool has_no_fields(const MessageMembers * members)
{
  return members->member_count_ == 0 || (members->member_count_ == 1 &&
         std::strcmp(members->members_[0].name_, "structure_needs_at_least_one_member") == 0);
}

// Turns a message member's members_ handle into the nested type's table through pelorin_types.
const MessageMembers * nested(const MessageMember & member)
{
  return pelorin_types::introspection_of(member.members_);
}

const std::string & type_of(const MessageMembers * members)
{
  return pelorin_types::type_name_of(members);
}

// Used in unknown-field errors, e.g. "its fields: x, y, z", or "it has none" for an empty type or
// the placeholder-only type.
std::string field_list(const MessageMembers * members)
{
  if (has_no_fields(members)) {
    return "it has none";
  }
  std::string list = "its fields: ";
  for (uint32_t i = 0; i < members->member_count_; ++i) {
    list += (i == 0 ? "" : ", ") + std::string(members->members_[i].name_);
  }
  return list;
}

// Linear search by exact name; an empty type gives nullptr for any name, so its placeholder can
// never be named in text or in a path.
const MessageMember * member_named(const MessageMembers * members, const std::string & name)
{
  if (has_no_fields(members)) {
    return nullptr;
  }
  for (uint32_t i = 0; i < members->member_count_; ++i) {
    if (name == members->members_[i].name_) {
      return &members->members_[i];
    }
  }
  return nullptr;
}

// Room for one element of any primitive type, for fetch_function and assign_function.
struct Element
{
  // Sized and aligned for long double, the largest primitive, so any numeric type fits here;
  // strings get real string objects because the fetch and assign functions write them through
  // their types.
  alignas(long double) unsigned char number[sizeof(long double)] = {};
  std::string string;
  std::u16string wide;

  // Returns the slot whose type matches the code, so the accessor functions always get an object
  // of the right kind.
  void * at(uint8_t type_id)
  {
    return type_id == introspection::ROS_TYPE_STRING ? static_cast<void *>(&string) :
           type_id == introspection::ROS_TYPE_WSTRING ? static_cast<void *>(&wide) :
           static_cast<void *>(number);
  }
};

// ---------------------------------------------------------------------------------------------
// Writing

// The shortest text that reads back as the same number, with a point so that YAML reads it
// as a float (1 -> 1.0, 1e+20 -> 1.0e+20); NaN and infinities as YAML writes them.
template<typename Real>
std::string real_text(Real value)
{
  if (std::isnan(value)) {
    return ".nan";
  }
  if (std::isinf(value)) {
    return value > 0 ? ".inf" : "-.inf";
  }
  char buffer[64];
  // With no precision given, to_chars writes the shortest form that parses back to exactly the
  // same value.
  const auto end = std::to_chars(buffer, buffer + sizeof(buffer), value).ptr;
  std::string text(buffer, end);
  if (text.find('.') == std::string::npos) {
    const auto exponent = text.find('e');
    text.insert(exponent == std::string::npos ? text.size() : exponent, ".0");
  }
  return text;
}

// Whether a plain scalar would be read as something other than a string by a YAML 1.1
// reader (as PyYAML, which ROS 2's tools use, is): booleans, nulls, numbers.
bool reads_as_non_string(const std::string & text)
{
  // Only ASCII letters are lowered, so "True", "NULL" and "Off" all match the word list.
  std::string lower;
  for (char c : text) {
    lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  static const char * const words[] = {"true", "false", "yes", "no", "on", "off", "y", "n",
    "null", "~", ".nan", ".inf", "+.inf", "-.inf"};
  for (const char * word : words) {
    if (lower == word) {
      return true;
    }
  }
  // An empty plain scalar reads as null, so an empty string must be quoted.
  if (lower.empty()) {
    return true;
  }
  // Anything that starts like a number: digits, a sign or a point followed by a digit.
  size_t i = lower[0] == '-' || lower[0] == '+' ? 1 : 0;
  // After an optional sign and an optional point, a digit makes the text number-like: "-5", "+.5"
  // and "12abc" count, "-x" and "." do not; a few strings are quoted that need not be, which reads
  // back the same.
  if (i < lower.size() && lower[i] == '.') {
    ++i;
  }
  return i < lower.size() && lower[i] >= '0' && lower[i] <= '9';
}

// The string goes through valid_utf8 before the emitter sees it; in flow mode it is emitted as the
// only element of a flow list and the brackets are then cut off, so the emitter applies the
// quoting rules of a flow context.
std::string string_text(const std::string & raw, bool flow)
{
  const std::string text = valid_utf8(raw);
  YAML::Emitter emitter;
  if (flow) {
    // In a flow collection, the emitter also quotes what holds `,[]{}`.
    emitter << YAML::Flow << YAML::BeginSeq << text << YAML::EndSeq;
  } else {
    emitter << text;
  }
  std::string out = emitter.c_str();
  if (flow) {
    out = out.substr(1, out.size() - 2);
  }
  // When the emitter left the text plain but a YAML 1.1 reader would take it as a bool, null or
  // number, it is single-quoted with inner quotes doubled: on -> 'on', 1'2 -> '1''2'.
  if (out.empty() || (out[0] != '"' && out[0] != '\'' && reads_as_non_string(out))) {
    std::string quoted = "'";
    for (char c : text) {
      quoted += c == '\'' ? std::string("''") : std::string(1, c);
    }
    return quoted + "'";
  }
  return out;
}

template<typename T>
T load(const void * address)
{
  T value;
  // memcpy reads the bytes whatever the address's alignment.
  std::memcpy(&value, address, sizeof(T));
  return value;
}

// char and octet print as unsigned numbers, wchar as the number of its UTF-16 unit; the message
// code is not handled here and throws, so callers route messages elsewhere.
std::string scalar_text(uint8_t type_id, const void * address, bool flow)
{
  switch (type_id) {
    case introspection::ROS_TYPE_FLOAT: return real_text(load<float>(address));
    case introspection::ROS_TYPE_DOUBLE: return real_text(load<double>(address));
    case introspection::ROS_TYPE_LONG_DOUBLE: return real_text(load<long double>(address));
    case introspection::ROS_TYPE_BOOLEAN: return load<bool>(address) ? "true" : "false";
    case introspection::ROS_TYPE_CHAR:
    case introspection::ROS_TYPE_OCTET:
    case introspection::ROS_TYPE_UINT8: return std::to_string(load<uint8_t>(address));
    case introspection::ROS_TYPE_INT8: return std::to_string(load<int8_t>(address));
    case introspection::ROS_TYPE_WCHAR:
    case introspection::ROS_TYPE_UINT16: return std::to_string(load<uint16_t>(address));
    case introspection::ROS_TYPE_INT16: return std::to_string(load<int16_t>(address));
    case introspection::ROS_TYPE_UINT32: return std::to_string(load<uint32_t>(address));
    case introspection::ROS_TYPE_INT32: return std::to_string(load<int32_t>(address));
    case introspection::ROS_TYPE_UINT64: return std::to_string(load<uint64_t>(address));
    case introspection::ROS_TYPE_INT64: return std::to_string(load<int64_t>(address));
    case introspection::ROS_TYPE_STRING:
      return string_text(*static_cast<const std::string *>(address), flow);
    case introspection::ROS_TYPE_WSTRING:
      return string_text(utf16_to_utf8(*static_cast<const std::u16string *>(address)), flow);
    default:
      throw TextError("unknown field type code " + std::to_string(type_id));
  }
}

std::string element_text(const MessageMember & member, const void * field, size_t index,
  bool flow)
{
  // fetch_function copies the element out: it works for std::vector<bool> too.
  Element element;
  // The same Element slot receives the copy and is then read by scalar_text.
  member.fetch_function(field, index, element.at(member.type_id_));
  return scalar_text(member.type_id_, element.at(member.type_id_), flow);
}

// Appends everything to out_ and returns it moved out, so a Writer serves one public call; member
// and element hand message-typed values to message, whose return ends the call.
class Writer
{
public:
  explicit Writer(bool flow)
  : flow_(flow) {}

  // Without fields a block would produce no line at all, so "{}" stands in for it.
  std::string message(const MessageMembers * members, const void * message)
  {
    if (flow_) {
      flow_message(members, message);
      out_ += '\n';
    } else if (has_no_fields(members)) {
      out_ += "{}\n";
    } else {
      block_fields(members, message, 0, false);
    }
    return std::move(out_);
  }

  // One member: a message as above, a list at the left margin, a scalar on its line.
  std::string member(const MessageMember & member, const void * field)
  {
    if (flow_) {
      flow_value(member, field);
      out_ += '\n';
    } else if (member.is_array_ && member.size_function(field) > 0) {
      block_list(member, field, 0);
    } else if (!member.is_array_ && member.type_id_ == introspection::ROS_TYPE_MESSAGE) {
      return message(nested(member), field);
    } else {
      // block_value writes what follows a colon, e.g. " 3.0\n" or " []\n"; dropping its first
      // character leaves "3.0\n".
      block_value(member, field, 0);
      out_.erase(0, 1);  // the space after the colon there is none of
    }
    return std::move(out_);
  }

  // One list element: a nested message prints as a whole message, any other type as one scalar
  // line.
  std::string element(const MessageMember & member, const void * field, size_t index)
  {
    if (member.type_id_ == introspection::ROS_TYPE_MESSAGE) {
      return message(nested(member), member.get_const_function(field, index));
    }
    return element_text(member, field, index, flow_) + "\n";
  }

private:
  void indent(int columns) {out_.append(static_cast<size_t>(columns), ' ');}

  // `name: value` lines at `columns`; the first one continues the line when `inline_first`
  // (after a list's "- ").
  void block_fields(const MessageMembers * members, const void * message, int columns,
    bool inline_first)
  {
    for (uint32_t i = 0; i < members->member_count_; ++i) {
      const MessageMember & member = members->members_[i];
      if (i > 0 || !inline_first) {
        indent(columns);
      }
      out_ += member.name_;
      out_ += ':';
      // Each field is found at the message's base address plus the member's offset_.
      block_value(member, static_cast<const char *>(message) + member.offset_, columns);
    }
  }

  // What follows `name:`, from the colon on.
  void block_value(const MessageMember & member, const void * field, int columns)
  {
    if (member.is_array_) {
      if (member.size_function(field) == 0) {
        out_ += " []\n";
      } else {
        out_ += '\n';
        block_list(member, field, columns);
      }
    } else if (member.type_id_ == introspection::ROS_TYPE_MESSAGE) {
      const MessageMembers * members = nested(member);
      if (has_no_fields(members)) {
        out_ += " {}\n";
      } else {
        out_ += '\n';
        // A nested message's fields go two columns deeper: "header:\n  frame_id: map".
        block_fields(members, field, columns + 2, false);
      }
    } else {
      out_ += ' ';
      out_ += scalar_text(member.type_id_, field, false);
      out_ += '\n';
    }
  }

  // Items at the column of their key, as ROS 2 prints them.
  void block_list(const MessageMember & member, const void * field, int columns)
  {
    // For a list of messages at column 0 this gives "poses:\n- header:\n    frame_id: map\n  pose:
    // ...": the first field follows "- " and the rest line up two columns in.
    const size_t size = member.size_function(field);
    for (size_t i = 0; i < size; ++i) {
      indent(columns);
      out_ += "- ";
      if (member.type_id_ == introspection::ROS_TYPE_MESSAGE) {
        const MessageMembers * members = nested(member);
        if (has_no_fields(members)) {
          out_ += "{}\n";
        } else {
          block_fields(members, member.get_const_function(field, i), columns + 2, true);
        }
      } else {
        out_ += element_text(member, field, i, false);
        out_ += '\n';
      }
    }
  }

  // An empty or placeholder-only type prints as "{}".
  void flow_message(const MessageMembers * members, const void * message)
  {
    out_ += '{';
    if (!has_no_fields(members)) {
      for (uint32_t i = 0; i < members->member_count_; ++i) {
        const MessageMember & member = members->members_[i];
        out_ += i == 0 ? "" : ", ";
        out_ += member.name_;
        out_ += ": ";
        flow_value(member, static_cast<const char *>(message) + member.offset_);
      }
    }
    out_ += '}';
  }

  // Lists go in brackets separated by ", "; scalars are quoted by flow rules, so a string holding
  // a comma or bracket is quoted.
  void flow_value(const MessageMember & member, const void * field)
  {
    if (member.is_array_) {
      out_ += '[';
      const size_t size = member.size_function(field);
      for (size_t i = 0; i < size; ++i) {
        out_ += i == 0 ? "" : ", ";
        if (member.type_id_ == introspection::ROS_TYPE_MESSAGE) {
          flow_message(nested(member), member.get_const_function(field, i));
        } else {
          out_ += element_text(member, field, i, true);
        }
      }
      out_ += ']';
    } else if (member.type_id_ == introspection::ROS_TYPE_MESSAGE) {
      flow_message(nested(member), field);
    } else {
      out_ += scalar_text(member.type_id_, field, true);
    }
  }

  bool flow_;
  std::string out_;
};

// ---------------------------------------------------------------------------------------------
// Reading

std::string describe(const YAML::Node & node)
{
  // Error texts show a scalar as written, in double quotes, and other nodes by their kind.
  switch (node.Type()) {
    case YAML::NodeType::Null: return "null";
    case YAML::NodeType::Sequence: return "a list";
    case YAML::NodeType::Map: return "a mapping";
    default: return "\"" + node.Scalar() + "\"";
  }
}

[[noreturn]] void wrong_value(const std::string & path, const char * expected,
  const YAML::Node & node)
{
  throw TextError("field " + path + ": expected " + expected + ", not " + describe(node));
}

[[noreturn]] void out_of_range(const std::string & path, const std::string & text,
  const char * type)
{
  throw TextError("field " + path + ": " + text + " is out of range for " + type);
}

// A whole text read as a number of type T; 0x for hexadecimal integers.
template<typename T>
std::from_chars_result parse_number(const std::string & text, T & value)
{
  const char * begin = text.data();
  const char * end = begin + text.size();
  // A leading '+' is skipped because from_chars does not accept one.
  if (begin != end && *begin == '+') {
    ++begin;
  }
  std::from_chars_result result;
  if constexpr (std::is_integral<T>::value) {
    const bool negative = begin != end && *begin == '-';
    // Hexadecimal needs a digit after "0x": "0x" alone is read as decimal, stops at the x and is
    // then rejected by the caller as malformed.
    if (end - begin > 2 && begin[0] == '0' && (begin[1] == 'x' || begin[1] == 'X')) {
      return std::from_chars(begin + 2, end, value, 16);  // hexadecimal, as YAML writes it
    }
    // For an unsigned field, "-5" parses as a signed number and is reported out of range; "-0"
    // parses as 0 and is accepted.
    if (negative && !std::is_signed<T>::value) {
      // A negative number for an unsigned field is out of its range, not of another kind.
      int64_t signed_value = 0;
      result = std::from_chars(begin, end, signed_value);
      if (result.ec == std::errc() && signed_value < 0) {
        result.ec = std::errc::result_out_of_range;
      }
      value = 0;
      return result;
    }
    result = std::from_chars(begin, end, value);
  } else {
    // The general format accepts both fixed and exponent forms, e.g. "0.5" and "5e-1".
    result = std::from_chars(begin, end, value, std::chars_format::general);
  }
  return result;
}

// E.g. "300" for an int8 parses as 300 and fails the range check; "1.5" stops at the point and is
// malformed; an integer that overflows 64 bits fails in from_chars and is reported out of range.
template<typename T>
T read_integer(const YAML::Node & node, const std::string & path, uint8_t type_id)
{
  if (!node.IsScalar()) {
    wrong_value(path, type_label(type_id), node);
  }
  const std::string & text = node.Scalar();
  // Read wide, so that too big a number is out of range rather than malformed.
  using Wide = std::conditional_t<std::is_signed<T>::value, int64_t, uint64_t>;
  Wide wide = 0;
  const auto result = parse_number(text, wide);
  if (result.ec == std::errc::result_out_of_range) {
    out_of_range(path, text, type_label(type_id));
  }
  if (result.ec != std::errc() || result.ptr != text.data() + text.size()) {
    wrong_value(path, type_label(type_id), node);
  }
  // Both bounds are compared in the wide type; for unsigned types the lower bound is 0.
  if (wide < static_cast<Wide>(std::numeric_limits<T>::min()) ||
    wide > static_cast<Wide>(std::numeric_limits<T>::max()))
  {
    out_of_range(path, text, type_label(type_id));
  }
  return static_cast<T>(wide);
}

template<typename T>
T read_real(const YAML::Node & node, const std::string & path, uint8_t type_id)
{
  if (!node.IsScalar()) {
    wrong_value(path, type_label(type_id), node);
  }
  const std::string & text = node.Scalar();
  const bool negative = !text.empty() && text[0] == '-';
  const std::string word = text.substr(!text.empty() && (text[0] == '-' || text[0] == '+'));
  // The special words are taken in YAML's three spellings with an optional sign; the sign is kept
  // only for infinity, so "-.nan" still gives NaN.
  if (word == ".nan" || word == ".NaN" || word == ".NAN") {
    return std::numeric_limits<T>::quiet_NaN();
  }
  if (word == ".inf" || word == ".Inf" || word == ".INF") {
    return negative ? -std::numeric_limits<T>::infinity() : std::numeric_limits<T>::infinity();
  }
  T value = 0;
  const auto result = parse_number(text, value);
  // A number too large for the field's type, e.g. 1e39 for a float32, is reported out of range.
  if (result.ec == std::errc::result_out_of_range) {
    out_of_range(path, text, type_label(type_id));
  }
  if (result.ec != std::errc() || result.ptr != text.data() + text.size()) {
    wrong_value(path, type_label(type_id), node);
  }
  return value;
}

// Matches the YAML 1.1 words in any case; "y", "n", 1 and 0 are rejected as wrong values.
bool read_bool(const YAML::Node & node, const std::string & path)
{
  if (node.IsScalar()) {
    std::string lower;
    for (char c : node.Scalar()) {
      lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    if (lower == "true" || lower == "yes" || lower == "on") {
      return true;
    }
    if (lower == "false" || lower == "no" || lower == "off") {
      return false;
    }
  }
  wrong_value(path, "bool", node);
}

template<typename T>
void store(void * target, T value)
{
  std::memcpy(target, &value, sizeof(T));
}

// One character's code (char: 0 to 255, wchar: a UTF-16 unit): a number or a one-character
// string.
template<typename T>
T read_character(const YAML::Node & node, const std::string & path, uint8_t type_id)
{
  // A quoted scalar of one UTF-16 unit that fits T gives that unit's code: 'A' gives 65, and 'é'
  // fits a char as 233; an unquoted letter, a longer string or a character outside the Basic
  // Multilingual Plane falls through to read_integer and fails there, while 65 reads as 65.
  if (node.IsScalar() && node.Tag() == "!") {
    std::u16string wide;
    if (utf8_to_utf16(node.Scalar(), wide) && wide.size() == 1 &&
      wide[0] <= std::numeric_limits<T>::max())
    {
      return static_cast<T>(wide[0]);
    }
  }
  return read_integer<T>(node, path, type_id);
}

void check_string_bound(size_t length, size_t bound, const std::string & path)
{
  // A bound of 0 means no bound; the length is counted in bytes for string and in UTF-16 units for
  // wstring.
  if (bound > 0 && length > bound) {
    throw TextError("field " + path + ": " + std::to_string(length) +
            " characters exceed its bound of " + std::to_string(bound));
  }
}

// A primitive value into `target`, which has the field's type.
void read_scalar(const MessageMember & member, const YAML::Node & node, void * target,
  const std::string & path)
{
  const uint8_t id = member.type_id_;
  switch (id) {
    case introspection::ROS_TYPE_FLOAT: store(target, read_real<float>(node, path, id)); break;
    case introspection::ROS_TYPE_DOUBLE: store(target, read_real<double>(node, path, id)); break;
    case introspection::ROS_TYPE_LONG_DOUBLE:
      store(target, read_real<long double>(node, path, id));
      break;
    case introspection::ROS_TYPE_BOOLEAN: store(target, read_bool(node, path)); break;
    case introspection::ROS_TYPE_CHAR:
      store(target, read_character<uint8_t>(node, path, id));
      break;
    case introspection::ROS_TYPE_WCHAR:
      store(target, read_character<uint16_t>(node, path, id));
      break;
    case introspection::ROS_TYPE_OCTET:
    case introspection::ROS_TYPE_UINT8: store(target, read_integer<uint8_t>(node, path, id)); break;
    case introspection::ROS_TYPE_INT8: store(target, read_integer<int8_t>(node, path, id)); break;
    case introspection::ROS_TYPE_UINT16: store(target, read_integer<uint16_t>(node, path, id)); break;
    case introspection::ROS_TYPE_INT16: store(target, read_integer<int16_t>(node, path, id)); break;
    case introspection::ROS_TYPE_UINT32: store(target, read_integer<uint32_t>(node, path, id)); break;
    case introspection::ROS_TYPE_INT32: store(target, read_integer<int32_t>(node, path, id)); break;
    case introspection::ROS_TYPE_UINT64: store(target, read_integer<uint64_t>(node, path, id)); break;
    case introspection::ROS_TYPE_INT64: store(target, read_integer<int64_t>(node, path, id)); break;
    case introspection::ROS_TYPE_STRING: {
        if (!node.IsScalar()) {
          wrong_value(path, "string", node);
        }
        // The bound is checked before assigning, so a string that is too long leaves the field
        // unchanged.
        check_string_bound(node.Scalar().size(), member.string_upper_bound_, path);
        *static_cast<std::string *>(target) = node.Scalar();
        break;
      }
    case introspection::ROS_TYPE_WSTRING: {
        std::u16string wide;
        if (!node.IsScalar() || !utf8_to_utf16(node.Scalar(), wide)) {
          wrong_value(path, "wstring", node);
        }
        check_string_bound(wide.size(), member.string_upper_bound_, path);
        *static_cast<std::u16string *>(target) = std::move(wide);
        break;
      }
    default:
      throw TextError("field " + path + ": unknown field type code " + std::to_string(id));
  }
}

void read_message(const MessageMembers * members, const YAML::Node & node, void * message,
  const std::string & path);

void read_list(const MessageMember & member, const YAML::Node & node, void * field,
  const std::string & path)
{
  const char * element = type_label(member.type_id_);
  if (!node.IsSequence()) {
    throw TextError("field " + path + ": expected a list of " +
            (member.type_id_ == introspection::ROS_TYPE_MESSAGE ? type_of(nested(member)) :
            std::string(element)) + ", not " + describe(node));
  }
  const size_t size = node.size();
  // A fixed array has no resize function and needs exactly array_size_ items; for a bounded
  // sequence array_size_ is the most allowed, so a bound of 3 rejects 4 items.
  const bool fixed = member.resize_function == nullptr;
  if (fixed && size != member.array_size_) {
    throw TextError("field " + path + ": expected exactly " + std::to_string(member.array_size_) +
            " elements, not " + std::to_string(size));
  }
  if (member.is_upper_bound_ && size > member.array_size_) {
    throw TextError("field " + path + ": " + std::to_string(size) +
            " elements exceed its bound of " + std::to_string(member.array_size_));
  }
  if (!fixed) {
    // The list is resized to the text's length before any element is written, so each index below
    // is in range and the list takes exactly as many elements as the text gives.
    member.resize_function(field, size);
  }
  for (size_t i = 0; i < size; ++i) {
    const std::string item_path = path + "[" + std::to_string(i) + "]";
    if (member.type_id_ == introspection::ROS_TYPE_MESSAGE) {
      // Message elements are read in place, so fields an item leaves out keep the values the
      // element already had.
      read_message(nested(member), node[i], member.get_function(field, i), item_path);
    } else {
      // Through assign_function, which works for std::vector<bool> too.
      Element value;
      read_scalar(member, node[i], value.at(member.type_id_), item_path);
      member.assign_function(field, i, value.at(member.type_id_));
    }
  }
}

void read_message(const MessageMembers * members, const YAML::Node & node, void * message,
  const std::string & path)
{
  // A null node (an empty text or a key with no value) leaves the message as it is.
  if (node.IsNull()) {
    return;  // nothing to set
  }
  if (!node.IsMap()) {
    throw TextError((path.empty() ? std::string() : "field " + path + ": ") +
            "expected a mapping of " + type_of(members) + "'s fields, not " + describe(node));
  }
  for (const auto & entry : node) {
    // A key that is not a scalar is described instead, so the unknown-field error below can still
    // name it.
    const std::string name = entry.first.IsScalar() ? entry.first.Scalar() : describe(entry.first);
    const std::string member_path = path.empty() ? name : path + "." + name;
    const MessageMember * member = member_named(members, name);
    if (member == nullptr) {
      throw TextError("unknown field " + member_path + ": " + type_of(members) + " has no field \"" +
              name + "\" (" + field_list(members) + ")");
    }
    void * field = static_cast<char *>(message) + member->offset_;
    if (member->is_array_) {
      read_list(*member, entry.second, field, member_path);
    } else if (member->type_id_ == introspection::ROS_TYPE_MESSAGE) {
      read_message(nested(*member), entry.second, field, member_path);
    } else {
      read_scalar(*member, entry.second, field, member_path);
    }
  }
}

}  // namespace

std::string to_yaml(const MessageMembers * members, const void * message, const YamlStyle & style)
{
  return Writer(style.flow).message(members, message);
}

std::string to_yaml_field(const MessageMembers * members, const void * message,
  const std::string & path, const YamlStyle & style)
{
  // Walk the path: at each step either a message, or a list member and the element index.
  const MessageMember * member = nullptr;
  const void * field = nullptr;
  bool element = false;
  size_t index = 0;
  std::string walked;
  size_t begin = 0;
  // Runs while begin <= size, so an empty path or a trailing dot yields an empty part, which is
  // then rejected as no field; e.g. "paths.0.nav_path" steps through the member paths, the index
  // 0, and then nav_path inside element 0.
  while (begin <= path.size()) {
    size_t dot = path.find('.', begin);
    if (dot == std::string::npos) {
      dot = path.size();
    }
    const std::string part = path.substr(begin, dot - begin);
    const std::string here = walked.empty() ? part : walked + "." + part;
    // Right after a list member, the part must be a whole decimal index below its current size:
    // for a 3-element list "3", "-1" and "x" are all rejected.
    if (member != nullptr && member->is_array_ && !element) {
      size_t position = 0;
      const auto result = std::from_chars(part.data(), part.data() + part.size(), position);
      const size_t size = member->size_function(field);
      if (part.empty() || result.ec != std::errc() || result.ptr != part.data() + part.size() ||
        position >= size)
      {
        throw TextError("no field " + here + ": " + walked + " is a list of " +
                std::to_string(size) + " elements, indexed from 0");
      }
      element = true;
      index = position;
    } else {
      if (member != nullptr) {
        // Only a message can be descended into, so "header.frame_id.x" stops at frame_id, which is
        // a string, and a primitive list element cannot be descended into either.
        if (member->type_id_ != introspection::ROS_TYPE_MESSAGE) {
          throw TextError("no field " + here + ": " + walked + " is a " +
                  type_label(member->type_id_));
        }
        members = nested(*member);
        message = element ? member->get_const_function(field, index) : field;
      }
      member = member_named(members, part);
      if (member == nullptr) {
        throw TextError("no field " + here + ": " + type_of(members) + " has no field \"" + part +
                "\" (" + field_list(members) + ")");
      }
      field = static_cast<const char *>(message) + member->offset_;
      element = false;
    }
    walked = here;
    begin = dot + 1;
  }
  if (member == nullptr) {
    return to_yaml(members, message, style);
  }
  Writer writer(style.flow);
  // A path ending at an index prints that element; any other prints the member.
  return element ? writer.element(*member, field, index) : writer.member(*member, field);
}

void from_yaml(const MessageMembers * members, const std::string & text, void * message)
{
  YAML::Node node;
  try {
    node = YAML::Load(text);
  } catch (const YAML::Exception & error) {
    // yaml-cpp's mark counts from 0, so 1 is added to report the line and column counted from 1.
    throw TextError("the text is not YAML: " + error.msg + " (line " +
            std::to_string(error.mark.line + 1) + ", column " +
            std::to_string(error.mark.column + 1) + ")");
  }
  // The path starts empty, so errors about the top-level message carry no "field" prefix.
  read_message(members, node, message, "");
}

}  // namespace pelorin_text
