// The introspection tables and handles of every pelorin type, checked against the
// definitions (catalogue_fields.hpp) and the C++ structures; the handles are also looked up
// by their exported C names, as the dispatch layer does.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "rosidl_typesupport_introspection_cpp/field_types.hpp"
#include "rosidl_typesupport_introspection_cpp/identifier.hpp"
#include "rosidl_typesupport_introspection_cpp/message_introspection.hpp"
#include "rosidl_typesupport_introspection_cpp/service_introspection.hpp"
#include "../common/pelorin_types.hpp"
#include "catalogue_fields.hpp"
#include "introspection_headers.hpp"

namespace {

namespace ts = rosidl_typesupport_introspection_cpp;

// Opened by this name and also matched as a substring of the file dladdr reports for each handle,
// so the handles must live in this very library.
const char* kLibrary = "libpelorin__rosidl_typesupport_introspection_cpp.so";

void* library() {
  // Opened once, on the first call; RTLD_LOCAL keeps its symbols out of the global scope, so the
  // exported C names are found only through dlsym on this handle. Null when loading fails, which
  // the tests assert against with dlerror.
  static void* handle = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
  return handle;
}

template <typename N>
const rosidl_message_type_support_t* nested_handle() {
  return ts::get_message_type_support_handle<N>();
}
// A FIELD whose nested type is void expects no nested table, so its members_ must be null.
template <>
const rosidl_message_type_support_t* nested_handle<void>() {
  return nullptr;
}

// Writes a value at `at`, a member of a message or a loose value of the member's type, that
// differs from what construction leaves there.
using Marker = std::function<void(void* at)>;

// One expected member, built by FIELD from a catalogue entry; name and nested_type are the
// stringized macro arguments.
struct ExpectedField {
  const char* name;
  uint8_t code;
  const rosidl_message_type_support_t* nested;
  std::string nested_type;  // "geometry_msgs::msg::PoseStamped", "void"
  bool sequence;
  std::size_t size;  // of the C++ member
  // True when the C++ member and the record's offset agree both ways: a value marked through
  // the offset is what the member holds, with every other member as constructed, and a value
  // given to the member is what the offset reads.
  bool (*agrees)(std::size_t offset, const Marker& mark);
};

// Marks one element of record `m` at `at`, and nested messages member by member (through
// their own tables); sequences get two elements.
void mark_element(const ts::MessageMember& m, void* at);

// Three cases: a single value is marked in place; a fixed array (size above zero, not a bound) has
// each element marked through get_function; any other array, bounded or not, is resized to two
// elements, which alone makes it differ from the empty sequence construction leaves. check_table
// expects array_size_ 0, so sequences here take the resize path.
void mark_member(const ts::MessageMember& m, void* at) {
  if (!m.is_array_) {
    mark_element(m, at);
  } else if (m.array_size_ > 0 && !m.is_upper_bound_) {
    for (std::size_t k = 0; k < m.array_size_; ++k) mark_element(m, m.get_function(at, k));
  } else {
    m.resize_function(at, 2);
  }
}

// Each value is nonzero and unlike the type's default, so the agreement check can tell a marked
// member from a constructed one; the string outgrows the small-string buffer. A type code with no
// case, such as a 64-bit integer, records a failure instead of leaving the member unmarked.
void mark_element(const ts::MessageMember& m, void* at) {
  switch (m.type_id_) {
    case ts::ROS_TYPE_FLOAT: *static_cast<float*>(at) = 2.5f; break;
    case ts::ROS_TYPE_DOUBLE: *static_cast<double*>(at) = -4.5; break;
    case ts::ROS_TYPE_BOOLEAN: *static_cast<bool*>(at) = true; break;
    case ts::ROS_TYPE_OCTET: case ts::ROS_TYPE_UINT8: *static_cast<uint8_t*>(at) = 201; break;
    case ts::ROS_TYPE_INT8: *static_cast<int8_t*>(at) = -7; break;
    case ts::ROS_TYPE_INT16: *static_cast<int16_t*>(at) = -700; break;
    case ts::ROS_TYPE_INT32: *static_cast<int32_t*>(at) = -70000; break;
    case ts::ROS_TYPE_UINT32: *static_cast<uint32_t*>(at) = 70001; break;
    case ts::ROS_TYPE_STRING:
      *static_cast<std::string*>(at) = "marked, and long enough for the heap";
      break;
    case ts::ROS_TYPE_MESSAGE: {
      // `at` is the start of the nested message and each member offset is relative to it, so
      // nested members are marked at any depth.
      const auto* table = static_cast<const ts::MessageMembers*>(m.members_->data);
      for (uint32_t i = 0; i < table->member_count_; ++i) {
        mark_member(table->members_[i], static_cast<char*>(at) + table->members_[i].offset_);
      }
      break;
    }
    default: ADD_FAILURE() << "type code " << int{m.type_id_} << " not marked: " << m.name_;
  }
}

// The file of the loaded object that holds `address`, and the symbol at it.
std::string object_of(const void* address) {
  // Empty when the address lies in no loaded object or the object has no file name; callers search
  // the result with find, so an empty result fails those checks.
  Dl_info info{};
  if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return "";
  return info.dli_fname;
}
std::string symbol_of(const void* address) {
  Dl_info info{};
  // Empty when dladdr finds no symbol covering the address.
  if (dladdr(address, &info) == 0 || info.dli_sname == nullptr) return "";
  return info.dli_sname;
}

// For "geometry_msgs::msg::PoseStamped", package_of gives "geometry_msgs" and name_of gives
// "PoseStamped".
std::string package_of(const std::string& cpp_type) { return cpp_type.substr(0, cpp_type.find("::")); }
std::string name_of(const std::string& cpp_type) { return cpp_type.substr(cpp_type.rfind("::") + 2); }

// Totals over all tables, checked against the histogram of the catalogue.
struct Totals {
  std::map<int, int> codes;
  // records counts every member; sequences and nested_single count only message-typed members,
  // split by whether they are sequences.
  int records = 0, sequences = 0, nested_single = 0, types = 0;
};

// For op "size", type Path and member poses, the symbol must contain "size_function__Path__poses".
// The ASSERT only returns from this helper, so check_table goes on with the other accessors.
void check_array_function(const void* fn, const char* op, const std::string& type,
                          const char* member) {
  ASSERT_NE(fn, nullptr) << op;
  const std::string expected = std::string(op) + "_function__" + type + "__" + member;
  EXPECT_NE(symbol_of(fn).find(expected), std::string::npos)
      << "points to " << symbol_of(fn) << ", expected " << expected;
}

template <typename T>
void check_table(const char* kind, const char* name, const std::vector<ExpectedField>& fields,
                 void (*init)(void*, rosidl_runtime_cpp::MessageInitialization),
                 void (*fini)(void*), Totals& totals) {
  // Order: the handle from the template, the same pointer from the exported C name, the object it
  // lives in, then the table header, then every member record against `fields`.
  SCOPED_TRACE(name);
  ++totals.types;
  const rosidl_message_type_support_t* handle = ts::get_message_type_support_handle<T>();
  ASSERT_NE(handle, nullptr);
  const std::string symbol =
      std::string("rosidl_typesupport_introspection_cpp__get_message_type_support_handle__pelorin__") +
      kind + "__" + name;
  auto c_function =
      reinterpret_cast<const rosidl_message_type_support_t* (*)()>(dlsym(library(), symbol.c_str()));
  ASSERT_NE(c_function, nullptr) << symbol;
  // Both routes must give one and the same record, not two equal copies.
  EXPECT_EQ(c_function(), handle);
  EXPECT_EQ(handle->typesupport_identifier, ts::typesupport_identifier);  // the pointer itself
  EXPECT_EQ(handle->func, &get_message_typesupport_handle_function);
  EXPECT_NE(object_of(handle).find(kLibrary), std::string::npos) << object_of(handle);

  const auto* table = static_cast<const ts::MessageMembers*>(handle->data);
  ASSERT_NE(table, nullptr);
  // For kind "msg" the namespace is "pelorin::msg".
  EXPECT_STREQ(table->message_namespace_, (std::string("pelorin::") + kind).c_str());
  EXPECT_STREQ(table->message_name_, name);
  EXPECT_EQ(table->size_of_, sizeof(T));
  EXPECT_EQ(table->init_function, init);
  EXPECT_EQ(table->fini_function, fini);
  // Asserted, as the loop indexes both arrays by the same i.
  ASSERT_EQ(table->member_count_, fields.size());
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const ts::MessageMember& m = table->members_[i];
    const ExpectedField& e = fields[i];
    SCOPED_TRACE(e.name);
    ++totals.records;
    ++totals.codes[m.type_id_];
    EXPECT_STREQ(m.name_, e.name);
    EXPECT_EQ(m.type_id_, e.code);
    // These checks require the catalogue to hold no bounded strings, fixed arrays, bounded
    // sequences or default values.
    EXPECT_EQ(m.string_upper_bound_, 0u);
    EXPECT_EQ(m.is_array_, e.sequence);
    EXPECT_EQ(m.array_size_, 0u);
    EXPECT_FALSE(m.is_upper_bound_);
    // Offsets rise strictly, so records follow declaration order and no two share an offset.
    if (i > 0) {
      EXPECT_GT(m.offset_, table->members_[i - 1].offset_);
    }
    EXPECT_EQ(m.default_value_, nullptr);
    // Asserted before marking so that writes through the offset stay inside a T.
    ASSERT_LE(m.offset_ + e.size, table->size_of_);
    // (stops at the first disagreement: writing through a wrong offset corrupts the message)
    ASSERT_TRUE(e.agrees(m.offset_, [&m](void* at) { mark_member(m, at); }));
    // Null for every non-message field, through nested_handle<void>.
    EXPECT_EQ(m.members_, e.nested);
    if (e.code == ts::ROS_TYPE_MESSAGE) {
      ASSERT_NE(m.members_, nullptr);
      // The nested handle is the one of the nested type's own package library.
      EXPECT_NE(object_of(m.members_).find("lib" + package_of(e.nested_type) +
                                           "__rosidl_typesupport_introspection_cpp.so"),
                std::string::npos)
          << object_of(m.members_);
      const auto* nested = static_cast<const ts::MessageMembers*>(m.members_->data);
      EXPECT_EQ(std::string(nested->message_name_), name_of(e.nested_type));
      EXPECT_EQ(m.members_->typesupport_identifier, ts::typesupport_identifier);
      // Each message-typed member lands in exactly one of the two counts.
      if (e.sequence) ++totals.sequences; else ++totals.nested_single;
    }
    // Sequences need all six accessors, each resolving to a symbol named after operation, type and
    // member.
    if (e.sequence) {
      check_array_function(reinterpret_cast<const void*>(m.size_function), "size", name, e.name);
      check_array_function(reinterpret_cast<const void*>(m.get_const_function), "get_const", name, e.name);
      check_array_function(reinterpret_cast<const void*>(m.get_function), "get", name, e.name);
      check_array_function(reinterpret_cast<const void*>(m.fetch_function), "fetch", name, e.name);
      check_array_function(reinterpret_cast<const void*>(m.assign_function), "assign", name, e.name);
      check_array_function(reinterpret_cast<const void*>(m.resize_function), "resize", name, e.name);
    } else {
      EXPECT_EQ(m.size_function, nullptr);
      EXPECT_EQ(m.get_const_function, nullptr);
      EXPECT_EQ(m.get_function, nullptr);
      EXPECT_EQ(m.fetch_function, nullptr);
      EXPECT_EQ(m.assign_function, nullptr);
      EXPECT_EQ(m.resize_function, nullptr);
    }
  }
}

TEST(IntrospectionTables, EveryTableMatchesTheDefinitionsAndTheStructure) {
  ASSERT_NE(library(), nullptr) << dlerror();
  Totals totals;
// The agrees check: the offset must suit V's alignment; a loose V is marked to learn the expected
// value, which must differ from V{} or the check would prove nothing; a default T marked through
// the offset must hold that value in the member and equal T() once the member is reset, so nothing
// else was touched; and a value given to the member must read back through the offset.
#define FIELD(fname, code, nested, seq)                                                    \
  ExpectedField{#fname, code, nested_handle<nested>(), #nested, seq, sizeof(T::fname),     \
                [](std::size_t offset, const Marker& mark) {                               \
                  using V = decltype(T::fname);                                            \
                  if (offset % alignof(V) != 0) return false;                              \
                  V value{};                                                               \
                  mark(&value);                                                            \
                  T written;                                                               \
                  mark(reinterpret_cast<char*>(&written) + offset);                        \
                  T rest = written;                                                        \
                  rest.fname = V{};                                                        \
                  T given;                                                                 \
                  given.fname = value;                                                     \
                  const auto* base = reinterpret_cast<const char*>(&given);                \
                  const V& read = *reinterpret_cast<const V*>(base + offset);              \
                  return !(value == V{}) && written.fname == value && rest == T() &&       \
                         read == value;                                                    \
                }},
// Each type in the catalogue is checked against its field list and against the init and fini
// functions declared in its introspection namespace.
#define CHECK(kind, Type)                                                                 \
  {                                                                                       \
    using T = pelorin::kind::Type;                                                        \
    check_table<T>(#kind, #Type, {PELORIN_FIELDS_##kind##_##Type(FIELD)},                 \
                   &pelorin::kind::rosidl_typesupport_introspection_cpp::Type##_init_function, \
                   &pelorin::kind::rosidl_typesupport_introspection_cpp::Type##_fini_function, \
                   totals);                                                               \
  }
  PELORIN_MESSAGE_TYPES(CHECK)
#undef CHECK
#undef FIELD
  EXPECT_EQ(totals.types, 65);
  // 194 is the sum of the histogram below: 18 + 44 + 5 + 7 + 12 + 8 + 100.
  EXPECT_EQ(totals.records, 194);
  const std::map<int, int> histogram{{ts::ROS_TYPE_FLOAT, 18}, {ts::ROS_TYPE_BOOLEAN, 44},
                                     {ts::ROS_TYPE_UINT8, 5},  {ts::ROS_TYPE_INT8, 7},
                                     {ts::ROS_TYPE_INT32, 12}, {ts::ROS_TYPE_STRING, 8},
                                     {ts::ROS_TYPE_MESSAGE, 100}};
  // Map equality also requires that no other type code occurs, so double, int16, uint32 and octet
  // members must be absent.
  EXPECT_EQ(totals.codes, histogram);
  // 18 sequences plus 82 single nested messages give the 100 message-typed records.
  EXPECT_EQ(totals.sequences, 18);
  EXPECT_EQ(totals.nested_single, 82);
}

// A feedback with no fields gets one uint8 placeholder at offset 0, making the structure one
// octet.
TEST(IntrospectionTables, EmptyFeedbackHoldsOnlyThePlaceholder) {
  const auto* table = static_cast<const ts::MessageMembers*>(
      ts::get_message_type_support_handle<pelorin::action::CropPathPoint_Feedback>()->data);
  ASSERT_EQ(table->member_count_, 1u);
  EXPECT_STREQ(table->members_[0].name_, "structure_needs_at_least_one_member");
  EXPECT_EQ(table->members_[0].type_id_, ts::ROS_TYPE_UINT8);
  EXPECT_EQ(table->members_[0].offset_, 0u);
  EXPECT_EQ(table->size_of_, 1u);
}

// ---- services

template <typename S, typename Request, typename Response>
void check_service(const char* kind, const char* name) {
  SCOPED_TRACE(name);
  const std::string symbol =
      std::string("rosidl_typesupport_introspection_cpp__get_service_type_support_handle__pelorin__") +
      kind + "__" + name;
  auto c_function =
      reinterpret_cast<const rosidl_service_type_support_t* (*)()>(dlsym(library(), symbol.c_str()));
  ASSERT_NE(c_function, nullptr) << symbol;
  // The C name first: a caller that only knows it gets a complete record as well.
  const rosidl_service_type_support_t* handle = c_function();
  ASSERT_NE(handle, nullptr);
  // The template route must reach the same record afterwards.
  EXPECT_EQ(ts::get_service_type_support_handle<S>(), handle);
  EXPECT_EQ(handle->typesupport_identifier, ts::typesupport_identifier);
  EXPECT_EQ(handle->func, &get_service_typesupport_handle_function);
  const auto* service = static_cast<const ts::ServiceMembers*>(handle->data);
  EXPECT_STREQ(service->service_namespace_, (std::string("pelorin::") + kind).c_str());
  EXPECT_STREQ(service->service_name_, name);
  // The request and response tables must be the very tables of the Request and Response message
  // handles, not copies.
  EXPECT_EQ(service->request_members_,
            ts::get_message_type_support_handle<Request>()->data);
  EXPECT_EQ(service->response_members_,
            ts::get_message_type_support_handle<Response>()->data);
  ASSERT_NE(service->request_members_, nullptr);
  EXPECT_EQ(std::string(service->request_members_->message_name_), std::string(name) + "_Request");
  EXPECT_EQ(std::string(service->response_members_->message_name_), std::string(name) + "_Response");
  // A second request returns the same, unchanged record.
  const ts::ServiceMembers before = *service;
  EXPECT_EQ(c_function(), handle);
  EXPECT_EQ(service->request_members_, before.request_members_);
  EXPECT_EQ(service->response_members_, before.response_members_);
}

TEST(IntrospectionServices, EveryServiceRecordIsCompleteOnRequest) {
  ASSERT_NE(library(), nullptr) << dlerror();
// Expands to one check per service, naming its Request and Response types by suffix.
#define CHECK(kind, S) \
  check_service<pelorin::kind::S, pelorin::kind::S##_Request, pelorin::kind::S##_Response>(#kind, #S);
  PELORIN_SERVICE_TYPES(CHECK)
#undef CHECK
}

TEST(IntrospectionServices, NoActionLevelHandles) {
  ASSERT_NE(library(), nullptr) << dlerror();
  // The library must export no action-level handle for CropPathPoint.
  EXPECT_EQ(dlsym(library(),
                  "rosidl_typesupport_introspection_cpp__get_action_type_support_handle__pelorin__"
                  "action__CropPathPoint"),
            nullptr);
}

}  // namespace
