/*
 * Turns serialized CDR octets of a ROS message into a generic Value tree, guided by the
 * introspection tables of its type. The lookup helpers forward to pelorin_types and rethrow its
 * TypeError as BagError. DynamicMessage allocates and initializes a native message of the type's
 * size, and deserialize fills it from the octets. to_value then walks the member table, copying
 * scalars, strings and arrays into Values and recursing into nested messages. decode chains these
 * steps for one message.
 */
#include "pelorin_bag/message_type.hpp"

#include <new>
#include <string>

#include "fastcdr/Cdr.h"
#include "fastcdr/FastBuffer.h"
#include "rosidl_typesupport_introspection_cpp/field_types.hpp"

namespace pelorin_bag
{

namespace introspection = rosidl_typesupport_introspection_cpp;

const MessageType & find_message_type(const std::string & name)
{
  try {
    return pelorin_types::find_message_type(name);
  } catch (const pelorin_types::TypeError & error) {
    throw BagError(error.what());
  }
}

const message_type_support_callbacks_t * cdr_callbacks_of(
  const rosidl_message_type_support_t * generic_handle)
{
  try {
    return pelorin_types::cdr_callbacks_of(generic_handle);
  } catch (const pelorin_types::TypeError & error) {
    throw BagError(error.what());
  }
}

std::string type_name_of(const message_type_support_callbacks_t * callbacks)
{
  return pelorin_types::slash_name(pelorin_types::type_name_of(callbacks->message_namespace_,
           callbacks->message_name_));
}

DynamicMessage::DynamicMessage(const MessageType & type)
: type_(type), data_(::operator new(type.members->size_of_))
{
  type_.members->init_function(data_, rosidl_runtime_cpp::MessageInitialization::ALL);
}

DynamicMessage::~DynamicMessage()
{
  type_.members->fini_function(data_);
  ::operator delete(data_);
}

void DynamicMessage::deserialize(const uint8_t * data, size_t size)
{
  try {
    // FastBuffer's constructor takes a non-const pointer, hence the cast.
    eprosima::fastcdr::FastBuffer buffer(
      reinterpret_cast<char *>(const_cast<uint8_t *>(data)), size);
    eprosima::fastcdr::Cdr cdr(buffer, eprosima::fastcdr::Cdr::DEFAULT_ENDIAN,
      eprosima::fastcdr::Cdr::DDS_CDR);
    // read_encapsulation consumes the encapsulation header and takes the octet order from it, so
    // DEFAULT_ENDIAN is only a starting value.
    cdr.read_encapsulation();
    if (!type_.cdr->cdr_deserialize(cdr, data_)) {
      throw BagError(type_.name + ": the octets do not hold a message");
    }
  } catch (const BagError &) {
    throw;
  } catch (const std::exception & error) {
    throw BagError(type_.name + ": the octets do not hold a message (" + error.what() + ")");
  }
}

namespace
{

template<typename T>
T load_as(const void * address)
{
  return *static_cast<const T *>(address);
}

// Reads one field of the given introspection type code at address and widens it into a Value. The
// float types become real, with long double narrowed to double. Signed integers become integer.
// Unsigned ones, together with char, octet and wchar, become unsigned_integer.
Value scalar_value(uint8_t type_id, const void * address)
{
  Value value;
  switch (type_id) {
    case introspection::ROS_TYPE_FLOAT:
      value.kind = Value::Kind::real;
      value.real = load_as<float>(address);
      break;
    case introspection::ROS_TYPE_DOUBLE:
      value.kind = Value::Kind::real;
      value.real = load_as<double>(address);
      break;
    case introspection::ROS_TYPE_LONG_DOUBLE:
      value.kind = Value::Kind::real;
      value.real = static_cast<double>(load_as<long double>(address));
      break;
    case introspection::ROS_TYPE_BOOLEAN:
      value.kind = Value::Kind::boolean;
      value.boolean = load_as<bool>(address);
      break;
    case introspection::ROS_TYPE_CHAR:
    case introspection::ROS_TYPE_OCTET:
    case introspection::ROS_TYPE_UINT8:
      value.kind = Value::Kind::unsigned_integer;
      value.unsigned_integer = load_as<uint8_t>(address);
      break;
    case introspection::ROS_TYPE_INT8:
      value.kind = Value::Kind::integer;
      value.integer = load_as<int8_t>(address);
      break;
    case introspection::ROS_TYPE_UINT16:
    case introspection::ROS_TYPE_WCHAR:
      value.kind = Value::Kind::unsigned_integer;
      value.unsigned_integer = load_as<uint16_t>(address);
      break;
    case introspection::ROS_TYPE_INT16:
      value.kind = Value::Kind::integer;
      value.integer = load_as<int16_t>(address);
      break;
    case introspection::ROS_TYPE_UINT32:
      value.kind = Value::Kind::unsigned_integer;
      value.unsigned_integer = load_as<uint32_t>(address);
      break;
    case introspection::ROS_TYPE_INT32:
      value.kind = Value::Kind::integer;
      value.integer = load_as<int32_t>(address);
      break;
    case introspection::ROS_TYPE_UINT64:
      value.kind = Value::Kind::unsigned_integer;
      value.unsigned_integer = load_as<uint64_t>(address);
      break;
    case introspection::ROS_TYPE_INT64:
      value.kind = Value::Kind::integer;
      value.integer = load_as<int64_t>(address);
      break;
    case introspection::ROS_TYPE_STRING:
      value.kind = Value::Kind::string;
      value.string = load_as<std::string>(address);
      break;
    case introspection::ROS_TYPE_WSTRING: {
        // UTF-16 code units, written out as UTF-8.
        const auto & wide = load_as<std::u16string>(address);
        value.kind = Value::Kind::string;
        for (size_t i = 0; i < wide.size(); ++i) {
          // A high surrogate followed by a low one is joined into one code point. Example: D83D
          // DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which is then written as F0 9F 98
          // 80.
          uint32_t c = wide[i];
          if (c >= 0xD800 && c < 0xDC00 && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 &&
            wide[i + 1] < 0xE000)
          {
            c = 0x10000 + ((c - 0xD800) << 10) + (wide[++i] - 0xDC00);
          }
          // Example for two octets: U+00E9 gives 0xC0 | 3 = C3, then 0x80 | 0x29 = A9.
          if (c < 0x80) {
            value.string += static_cast<char>(c);
          } else if (c < 0x800) {
            value.string += static_cast<char>(0xC0 | (c >> 6));
            value.string += static_cast<char>(0x80 | (c & 0x3F));
          } else if (c < 0x10000) {
            value.string += static_cast<char>(0xE0 | (c >> 12));
            value.string += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            value.string += static_cast<char>(0x80 | (c & 0x3F));
          } else {
            value.string += static_cast<char>(0xF0 | (c >> 18));
            value.string += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            value.string += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            value.string += static_cast<char>(0x80 | (c & 0x3F));
          }
        }
        break;
      }
    default:
      // ROS_TYPE_MESSAGE also lands here; callers handle nested messages before calling this
      // function.
      throw BagError("unknown field type code " + std::to_string(type_id));
  }
  return value;
}

const introspection::MessageMembers * nested_members(const introspection::MessageMember & member)
{
  try {
    return pelorin_types::introspection_of(member.members_);
  } catch (const pelorin_types::TypeError & error) {
    // The field name is added so that a failing nested type can be traced to the member that holds
    // it.
    throw BagError(std::string("field ") + member.name_ + ": " + error.what());
  }
}

// Room for one element of any non-message type, for fetch_function.
union ElementBuffer
{
  // A union with string members has no default constructor or destructor. element_value decides
  // which member is alive, and constructs and destroys it itself.
  ElementBuffer() {}
  ~ElementBuffer() {}
  long double number;
  std::string string;
  std::u16string wide;
};

Value element_value(const introspection::MessageMember & member, const void * array, size_t i)
{
  if (member.type_id_ == introspection::ROS_TYPE_MESSAGE) {
    // Message elements are read in place through get_const_function, without copying them out.
    return to_value(nested_members(member), member.get_const_function(array, i));
  }
  // fetch_function copies the element out: it works for std::vector<bool> too.
  ElementBuffer buffer;
  Value value;
  if (member.type_id_ == introspection::ROS_TYPE_STRING) {
    // The string must be constructed before fetch_function assigns into it, and destroyed by hand,
    // because the union will not do it.
    new (&buffer.string) std::string();
    member.fetch_function(array, i, &buffer.string);
    value = scalar_value(member.type_id_, &buffer.string);
    buffer.string.~basic_string();
  } else if (member.type_id_ == introspection::ROS_TYPE_WSTRING) {
    new (&buffer.wide) std::u16string();
    member.fetch_function(array, i, &buffer.wide);
    value = scalar_value(member.type_id_, &buffer.wide);
    buffer.wide.~basic_string();
  } else {
    // long double is the widest scalar, so the buffer fits any numeric element. fetch_function
    // writes the element's own type at the start, and scalar_value reads that same type back.
    member.fetch_function(array, i, &buffer.number);
    value = scalar_value(member.type_id_, &buffer.number);
  }
  return value;
}

}  // namespace

Value to_value(const introspection::MessageMembers * members, const void * message)
{
  Value record;
  record.kind = Value::Kind::record;
  // record.type holds the address of the name returned by type_name_of, not a copy of it.
  record.type = &pelorin_types::type_name_of(members);
  // An empty definition is carried by one placeholder octet, which is no field of it.
  if (members->member_count_ == 1 &&
    std::string(members->members_[0].name_) == "structure_needs_at_least_one_member")
  {
    return record;
  }
  record.fields.reserve(members->member_count_);
  for (uint32_t m = 0; m < members->member_count_; ++m) {
    const introspection::MessageMember & member = members->members_[m];
    // Each member lives at its offset_ inside the native message.
    const void * address = static_cast<const char *>(message) + member.offset_;
    Value value;
    if (member.is_array_) {
      value.kind = Value::Kind::list;
      // size_function gives the element count, so the loop does not depend on how the array is
      // stored.
      const size_t size = member.size_function(address);
      value.items.reserve(size);
      for (size_t i = 0; i < size; ++i) {
        value.items.push_back(element_value(member, address, i));
      }
    } else if (member.type_id_ == introspection::ROS_TYPE_MESSAGE) {
      value = to_value(nested_members(member), address);
    } else {
      value = scalar_value(member.type_id_, address);
    }
    // Fields keep the order of the member table.
    record.fields.emplace_back(member.name_, std::move(value));
  }
  return record;
}

Value decode(const MessageType & type, const uint8_t * data, size_t size)
{
  // The native message lives only for this call; the returned Value holds copies of everything it
  // read.
  DynamicMessage message(type);
  message.deserialize(data, size);
  return to_value(type.members, message.data());
}

}  // namespace pelorin_bag
