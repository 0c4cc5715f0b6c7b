#include "pelorin_bag/message_type.hpp"

#include <new>
#include <string>

#include "fastcdr/Cdr.h"
#include "fastcdr/FastBuffer.h"
#include "field_kinds/field_kinds.h"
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
    eprosima::fastcdr::FastBuffer buffer(
      reinterpret_cast<char *>(const_cast<uint8_t *>(data)), size);
    eprosima::fastcdr::Cdr cdr(buffer, eprosima::fastcdr::Cdr::DEFAULT_ENDIAN,
      eprosima::fastcdr::Cdr::DDS_CDR);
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

// UTF-16 code units as UTF-8; a surrogate without its pair is written as the code point
// it stands for.
std::string utf8_of(const std::u16string & wide)
{
  std::string text;
  for (size_t i = 0; i < wide.size(); ++i) {
    uint32_t c = wide[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 &&
      wide[i + 1] < 0xE000)
    {
      c = 0x10000 + ((c - 0xD800) << 10) + (wide[++i] - 0xDC00);
    }
    if (c < 0x80) {
      text += static_cast<char>(c);
    } else if (c < 0x800) {
      text += static_cast<char>(0xC0 | (c >> 6));
      text += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      text += static_cast<char>(0xE0 | (c >> 12));
      text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      text += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      text += static_cast<char>(0xF0 | (c >> 18));
      text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      text += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return text;
}

// One element of a C++ message (text as std::string and std::u16string), by its kind's
// value rule.
Value scalar_value(uint8_t type_id, const void * address)
{
  const pl_field_kind * kind = pl_field_kind_of(type_id);
  Value value;
  switch (kind != nullptr ? kind->value : PL_VALUE_NONE) {
    case PL_VALUE_REAL:
      value.kind = Value::Kind::real;
      value.real = pl_load_real(kind, address);
      break;
    case PL_VALUE_BOOLEAN:
      value.kind = Value::Kind::boolean;
      value.boolean = load_as<bool>(address);
      break;
    case PL_VALUE_SIGNED:
      value.kind = Value::Kind::integer;
      value.integer = pl_load_signed(kind, address);
      break;
    case PL_VALUE_UNSIGNED:
    case PL_VALUE_OCTET:
      value.kind = Value::Kind::unsigned_integer;
      value.unsigned_integer = pl_load_unsigned(kind, address);
      break;
    case PL_VALUE_TEXT:
      value.kind = Value::Kind::string;
      value.string = load_as<std::string>(address);
      break;
    case PL_VALUE_WIDE_TEXT:
      value.kind = Value::Kind::string;
      value.string = utf8_of(load_as<std::u16string>(address));
      break;
    default:
      throw BagError("unknown field type code " + std::to_string(type_id));
  }
  return value;
}

const introspection::MessageMembers * nested_members(const introspection::MessageMember & member)
{
  try {
    return pelorin_types::introspection_of(member.members_);
  } catch (const pelorin_types::TypeError & error) {
    throw BagError(std::string("field ") + member.name_ + ": " + error.what());
  }
}

// Room for one element of any non-message type, for fetch_function.
union ElementBuffer
{
  ElementBuffer() {}
  ~ElementBuffer() {}
  long double number;
  std::string string;
  std::u16string wide;
};

Value element_value(const introspection::MessageMember & member, const void * array, size_t i)
{
  if (member.type_id_ == introspection::ROS_TYPE_MESSAGE) {
    return to_value(nested_members(member), member.get_const_function(array, i));
  }
  // fetch_function copies the element out: it works for std::vector<bool> too.
  ElementBuffer buffer;
  Value value;
  if (member.type_id_ == introspection::ROS_TYPE_STRING) {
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
    const void * address = static_cast<const char *>(message) + member.offset_;
    Value value;
    if (member.is_array_) {
      value.kind = Value::Kind::list;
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
    record.fields.emplace_back(member.name_, std::move(value));
  }
  return record;
}

Value decode(const MessageType & type, const uint8_t * data, size_t size)
{
  DynamicMessage message(type);
  message.deserialize(data, size);
  return to_value(type.members, message.data());
}

}  // namespace pelorin_bag
