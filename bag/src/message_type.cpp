#include "pelorin_bag/message_type.hpp"

#include <dlfcn.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <sstream>

#include "fastcdr/Cdr.h"
#include "fastcdr/FastBuffer.h"
#include "field_kinds/field_kinds.h"
#include "rosidl_typesupport_introspection_cpp/field_types.hpp"
#include "rosidl_typesupport_introspection_cpp/identifier.hpp"

namespace pelorin_bag
{
namespace
{

namespace introspection = rosidl_typesupport_introspection_cpp;

bool is_identifier(const std::string & text)
{
  if (text.empty()) {
    return false;
  }
  for (char c : text) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) {
      return false;
    }
  }
  return true;
}

// The folder this library was loaded from, with its trailing '/', or "".
std::string own_folder()
{
  Dl_info info{};
  if (dladdr(reinterpret_cast<void *>(&own_folder), &info) == 0 || info.dli_fname == nullptr) {
    return "";
  }
  const std::string path = info.dli_fname;
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// The dispatch library of `package`: by the loader's search, then beside this library (where
// the loader does not search when dlopen is intercepted, as under sanitizers), then in each
// AMENT_PREFIX_PATH prefix.
void * open_dispatch_library(const std::string & package, std::string & tried)
{
  const std::string file = "lib" + package + "__rosidl_typesupport_cpp.so";
  void * library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  tried = file;
  if (library != nullptr) {
    return library;
  }
  const std::string beside = own_folder();
  if (!beside.empty()) {
    library = dlopen((beside + file).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library != nullptr) {
      return library;
    }
    tried += ", " + beside + file;
  }
  const char * prefixes = std::getenv("AMENT_PREFIX_PATH");
  std::stringstream list(prefixes != nullptr ? prefixes : "");
  std::string prefix;
  while (std::getline(list, prefix, ':')) {
    if (prefix.empty()) {
      continue;
    }
    const std::string path = prefix + "/lib/" + file;
    library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library != nullptr) {
      return library;
    }
    tried += ", " + path;
  }
  return nullptr;
}

MessageType load(const std::string & name)
{
  std::vector<std::string> parts;
  std::stringstream stream(name);
  std::string part;
  while (std::getline(stream, part, '/')) {
    parts.push_back(part);
  }
  if (parts.size() != 3 || parts[1] != "msg" || !is_identifier(parts[0]) ||
    !is_identifier(parts[2]))
  {
    throw BagError("type \"" + name + "\" is not a message type name (package/msg/Type)");
  }
  std::string tried;
  void * library = open_dispatch_library(parts[0], tried);
  if (library == nullptr) {
    throw BagError("type " + name + ": package " + parts[0] + " is not installed (" + tried +
            " not found)");
  }
  const std::string symbol = "rosidl_typesupport_cpp__get_message_type_support_handle__" +
    parts[0] + "__msg__" + parts[2];
  using Getter = const rosidl_message_type_support_t * (*)();
  auto getter = reinterpret_cast<Getter>(dlsym(library, symbol.c_str()));
  if (getter == nullptr) {
    throw BagError("type " + name + ": package " + parts[0] + " has no such message type");
  }
  MessageType type;
  type.name = name;
  type.generic = getter();
  type.cdr = cdr_callbacks_of(type.generic);
  const rosidl_message_type_support_t * members =
    type.generic->func(type.generic, introspection::typesupport_identifier);
  if (members == nullptr) {
    throw BagError("type " + name + ": its introspection type support cannot be loaded");
  }
  type.members = static_cast<const introspection::MessageMembers *>(members->data);
  return type;
}

}  // namespace

const MessageType & find_message_type(const std::string & name)
{
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<MessageType>> types;
  std::lock_guard<std::mutex> lock(mutex);
  auto found = types.find(name);
  if (found == types.end()) {
    found = types.emplace(name, std::make_unique<MessageType>(load(name))).first;
  }
  return *found->second;
}

const message_type_support_callbacks_t * cdr_callbacks_of(
  const rosidl_message_type_support_t * generic_handle)
{
  const rosidl_message_type_support_t * handle = generic_handle == nullptr ? nullptr :
    generic_handle->func(generic_handle, "rosidl_typesupport_fastrtps_cpp");
  if (handle == nullptr || handle->data == nullptr) {
    throw BagError("the type support handle has no CDR type support");
  }
  return static_cast<const message_type_support_callbacks_t *>(handle->data);
}

std::string type_name_of(const message_type_support_callbacks_t * callbacks)
{
  std::string name = callbacks->message_namespace_;
  for (auto colons = name.find("::"); colons != std::string::npos; colons = name.find("::")) {
    name.replace(colons, 2, "/");
  }
  return name + "/" + callbacks->message_name_;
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
  // The nested handle is the introspection one itself; its lookup function returns it.
  const rosidl_message_type_support_t * handle = member.members_ == nullptr ? nullptr :
    member.members_->func(member.members_, introspection::typesupport_identifier);
  if (handle == nullptr) {
    throw BagError(std::string("field ") + member.name_ + ": no introspection type support");
  }
  return static_cast<const introspection::MessageMembers *>(handle->data);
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

// "pkg/msg/Type" of a table, made once per table.
const std::string * type_name_of(const introspection::MessageMembers * members)
{
  static std::mutex mutex;
  static std::map<const introspection::MessageMembers *, std::string> names;
  std::lock_guard<std::mutex> lock(mutex);
  auto found = names.find(members);
  if (found == names.end()) {
    std::string name = members->message_namespace_;
    for (auto colons = name.find("::"); colons != std::string::npos; colons = name.find("::")) {
      name.replace(colons, 2, "/");
    }
    found = names.emplace(members, name + "/" + members->message_name_).first;
  }
  return &found->second;
}

}  // namespace

Value to_value(const introspection::MessageMembers * members, const void * message)
{
  Value record;
  record.kind = Value::Kind::record;
  record.type = type_name_of(members);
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
