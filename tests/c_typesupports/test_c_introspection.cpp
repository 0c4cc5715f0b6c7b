// The C introspection type support: every table of pelorin checked against the definitions
// (../introspection/catalogue_fields.hpp) and the C structures, the service records, the
// sequence functions, the bounds, sizes and element copies of the grammar package's tables,
// and a CDR writer that knows only the tables, for every type of every package, against the
// C-side CDR type support.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "../common/pelorin_types.hpp"
#include "../introspection/catalogue_fields.hpp"
#include "c_cases.hpp"
#include "c_table_walker.hpp"
#include "rosidl_runtime_c/string_functions.h"
#include "rosidl_runtime_c/u16string_functions.h"
#include "rosidl_typesupport_fastrtps_cpp/message_type_support.h"
#include "rosidl_typesupport_introspection_c/identifier.h"
#include "rosidl_typesupport_introspection_c/service_introspection.h"

namespace {

using eprosima::fastcdr::Cdr;
using eprosima::fastcdr::FastBuffer;
using Members = rosidl_typesupport_introspection_c__MessageMembers;
using Member = rosidl_typesupport_introspection_c__MessageMember;

// Reads a handle's data as a C introspection table. Nothing checks the identifier first, so it is
// only meaningful for handles from a C introspection library.
const Members* table_of(const rosidl_message_type_support_t* handle) {
  return static_cast<const Members*>(handle->data);
}

// The file of the loaded object that holds `address`.
std::string object_of(const void* address) {
  // dladdr names the loaded object whose mapping contains the address.
  Dl_info info{};
  // Returns an empty name on failure, so the callers' find() yields npos and their EXPECT_NE fails
  // with an empty file name in the message.
  if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return "";
  return info.dli_fname;
}

// ---- the tables against the definitions

struct ExpectedField {
  const char* name;
  // Compared with the member's type_id_.
  uint8_t code;
  // Taken with offsetof over the C structure, so it checks the generated table against the real
  // struct layout.
  std::size_t offset;
  std::string nested_type;  // "geometry_msgs::msg::PoseStamped", "void"
  // Expected value of is_array_; also decides whether the six sequence functions must be present.
  bool sequence;
};

// Accumulated over every check_table call of one test, then compared at the end. codes maps each
// type_id_ seen to the number of members that carry it.
struct Totals {
  std::map<int, int> codes;
  int records = 0, sequences = 0, nested_single = 0, types = 0;
};

void check_nested(const Member& m, const std::string& cpp_type) {
  ASSERT_NE(m.members_, nullptr);
  // Splits "pkg::kind::Name" on the first and last "::". For "geometry_msgs::msg::PoseStamped",
  // package is the first 13 characters. kind starts at 15 and runs to the last "::" at 18, giving
  // 3 characters, "msg". name is "PoseStamped".
  const std::string package = cpp_type.substr(0, cpp_type.find("::"));
  const std::string kind = cpp_type.substr(package.size() + 2, cpp_type.rfind("::") - package.size() - 2);
  const std::string name = cpp_type.substr(cpp_type.rfind("::") + 2);
  // The very handle the owning package's C introspection library hands out.
  const std::string symbol = "rosidl_typesupport_introspection_c__get_message_type_support_handle__" +
                             package + "__" + kind + "__" + name;
  // RTLD_DEFAULT searches every object already loaded. A null result means no loaded library
  // exports the owning type's getter.
  auto owner = reinterpret_cast<const rosidl_message_type_support_t* (*)()>(
      dlsym(RTLD_DEFAULT, symbol.c_str()));
  ASSERT_NE(owner, nullptr) << symbol;
  // Pointer identity: the nested handle must be the very object the owner hands out, not an equal
  // copy.
  EXPECT_EQ(m.members_, owner());
  EXPECT_NE(object_of(m.members_).find("lib" + package + "__rosidl_typesupport_introspection_c.so"),
            std::string::npos) << object_of(m.members_);
  EXPECT_EQ(m.members_->typesupport_identifier, rosidl_typesupport_introspection_c__identifier);
  // C tables spell the namespace with a double underscore, as "pkg__kind", not with "::".
  EXPECT_STREQ(table_of(m.members_)->message_namespace_, (package + "__" + kind).c_str());
  EXPECT_STREQ(table_of(m.members_)->message_name_, name.c_str());
}

// The ASSERT_ macros here only leave this helper, so the caller's macro expansion goes on with the
// next type. SCOPED_TRACE tags every failure with the type's name.
void check_table(const rosidl_message_type_support_t* handle, const char* kind, const char* name,
                 std::size_t size, const std::vector<ExpectedField>& fields, Totals& totals) {
  SCOPED_TRACE(name);
  ++totals.types;
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(handle->typesupport_identifier, rosidl_typesupport_introspection_c__identifier);
  // The handle's lookup function must be the library's generic one.
  EXPECT_EQ(handle->func, &get_message_typesupport_handle_function);
  EXPECT_NE(object_of(handle).find("libpelorin__rosidl_typesupport_introspection_c.so"),
            std::string::npos);
  const Members* table = table_of(handle);
  EXPECT_STREQ(table->message_namespace_, (std::string("pelorin__") + kind).c_str());
  EXPECT_STREQ(table->message_name_, name);
  EXPECT_EQ(table->size_of_, size);
  EXPECT_NE(table->init_function, nullptr);
  EXPECT_NE(table->fini_function, nullptr);
  // Stops before the loop when the counts differ, so members_[i] is never read past the table's
  // end.
  ASSERT_EQ(table->member_count_, fields.size());
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const Member& m = table->members_[i];
    const ExpectedField& e = fields[i];
    SCOPED_TRACE(e.name);
    ++totals.records;
    // Counted from the table's actual type_id_, not from the expectation, so the final histogram
    // describes the generated tables.
    ++totals.codes[m.type_id_];
    EXPECT_STREQ(m.name_, e.name);
    EXPECT_EQ(m.type_id_, e.code);
    // No pelorin member has a string bound, a fixed or bounded size, or a default value. These are
    // pinned to zero for every one of them.
    EXPECT_EQ(m.string_upper_bound_, 0u);
    EXPECT_EQ(m.is_array_, e.sequence);
    EXPECT_EQ(m.array_size_, 0u);
    EXPECT_FALSE(m.is_upper_bound_);
    EXPECT_EQ(m.offset_, e.offset);
    EXPECT_EQ(m.default_value_, nullptr);
    if (e.code == rosidl_typesupport_introspection_c__ROS_TYPE_MESSAGE) {
      check_nested(m, e.nested_type);
      // sequences and nested_single count only message-typed members, because they are incremented
      // only in this branch.
      if (e.sequence) ++totals.sequences; else ++totals.nested_single;
    } else {
      EXPECT_EQ(m.members_, nullptr);
    }
    // The six sequence functions exactly on sequence members.
    const bool s = e.sequence;
    EXPECT_EQ(m.size_function != nullptr, s);
    EXPECT_EQ(m.get_const_function != nullptr, s);
    EXPECT_EQ(m.get_function != nullptr, s);
    EXPECT_EQ(m.fetch_function != nullptr, s);
    EXPECT_EQ(m.assign_function != nullptr, s);
    EXPECT_EQ(m.resize_function != nullptr, s);
  }
}

TEST(CIntrospection, EveryTableMatchesTheDefinitionsAndTheStructure) {
  Totals totals;
// offsetof names T, which each CHECK block defines as its own C structure before expanding the
// field list. #nested stringizes the nested C++ type, or void.
#define FIELD(fname, code, nested, seq) ExpectedField{#fname, code, offsetof(T, fname), #nested, seq},
#define CHECK(kind, Type)                                                                      \
  {                                                                                            \
    using T = pelorin__##kind##__##Type;                                                       \
    check_table(rosidl_typesupport_introspection_c__get_message_type_support_handle__pelorin__##kind##__##Type(), \
                #kind, #Type, sizeof(T), {PELORIN_FIELDS_##kind##_##Type(FIELD)}, totals);     \
  }
  // Expands to one CHECK block per pelorin message type, each calling check_table with that type's
  // expected fields.
  PELORIN_MESSAGE_TYPES(CHECK)
#undef CHECK
#undef FIELD
  EXPECT_EQ(totals.types, 65);
  // These totals pin the whole catalogue: adding, removing or retyping any member changes at least
  // one count.
  EXPECT_EQ(totals.records, 194);
  const std::map<int, int> histogram{{1, 18}, {6, 44}, {8, 5}, {9, 7}, {13, 12}, {16, 8}, {18, 100}};
  EXPECT_EQ(totals.codes, histogram);
  EXPECT_EQ(totals.sequences, 18);
  EXPECT_EQ(totals.nested_single, 82);
}

// The introspection service record points at the request and response tables (MessageMembers), so
// both sides are compared through table_of.
TEST(CIntrospection, EveryServiceRecordNamesItsTables) {
#define CHECK(kind, S)                                                                         \
  {                                                                                            \
    SCOPED_TRACE(#S);                                                                          \
    const rosidl_service_type_support_t* handle =                                              \
        rosidl_typesupport_introspection_c__get_service_type_support_handle__pelorin__##kind##__##S(); \
    EXPECT_EQ(handle->typesupport_identifier, rosidl_typesupport_introspection_c__identifier); \
    EXPECT_EQ(handle->func, &get_service_typesupport_handle_function);                         \
    const auto* service =                                                                      \
        static_cast<const rosidl_typesupport_introspection_c__ServiceMembers*>(handle->data); \
    EXPECT_STREQ(service->service_namespace_, "pelorin__" #kind);                              \
    EXPECT_STREQ(service->service_name_, #S);                                                  \
    EXPECT_EQ(service->request_members_,                                                       \
              table_of(rosidl_typesupport_introspection_c__get_message_type_support_handle__pelorin__##kind##__##S##_Request())); \
    EXPECT_EQ(service->response_members_,                                                      \
              table_of(rosidl_typesupport_introspection_c__get_message_type_support_handle__pelorin__##kind##__##S##_Response())); \
  }
  // One block per pelorin service.
  PELORIN_SERVICE_TYPES(CHECK)
#undef CHECK
}

// The sequence functions over a C __Sequence record: resize, and copies that share nothing.
TEST(CIntrospection, SequenceFunctionsResizeAndCopyDeeply) {
  const Members* table =
      table_of(rosidl_typesupport_introspection_c__get_message_type_support_handle__pelorin__srv__MapMark_Request());
  // Index 2 is assumed; the next line guards that assumption by name before anything is written
  // through it.
  const Member& zones = table->members_[2];
  ASSERT_STREQ(zones.name_, "mark_zones");
  pelorin__srv__MapMark_Request* request = pelorin__srv__MapMark_Request__create();
  // The sequence functions take the member's address (struct base plus offset_), not the
  // message's.
  void* member = reinterpret_cast<char*>(request) + zones.offset_;
  ASSERT_TRUE(zones.resize_function(member, 3));
  EXPECT_EQ(zones.size_function(member), 3u);
  // get_function returns the address inside the sequence's own data buffer.
  EXPECT_EQ(zones.get_function(member, 2), &request->mark_zones.data[2]);
  EXPECT_EQ(zones.get_const_function(member, 1), &request->mark_zones.data[1]);

  geometry_msgs__msg__Polygon* polygon = geometry_msgs__msg__Polygon__create();
  ASSERT_TRUE(geometry_msgs__msg__Point32__Sequence__init(&polygon->points, 10));
  polygon->points.data[9].x = 4.5f;
  // Assigns a deep copy of polygon into element 1.
  zones.assign_function(member, 1, polygon);
  polygon->points.data[9].x = 0.0f;  // the element holds its own copy
  ASSERT_EQ(request->mark_zones.data[1].points.size, 10u);
  // Distinct buffers show that the points were duplicated rather than shared.
  EXPECT_NE(request->mark_zones.data[1].points.data, polygon->points.data);
  EXPECT_EQ(request->mark_zones.data[1].points.data[9].x, 4.5f);

  // Copies element 1 out into polygon, which already holds 10 points. Changing the element
  // afterwards must leave polygon's copy alone.
  zones.fetch_function(member, 1, polygon);
  request->mark_zones.data[1].points.data[9].x = -1.0f;
  EXPECT_EQ(polygon->points.data[9].x, 4.5f);

  // Resizing to 0 empties the sequence; destroy then frees what remains.
  ASSERT_TRUE(zones.resize_function(member, 0));
  EXPECT_EQ(zones.size_function(member), 0u);
  geometry_msgs__msg__Polygon__destroy(polygon);
  pelorin__srv__MapMark_Request__destroy(request);
}

// ---- the grammar packages: bounds, array sizes and element copies of every kind

const c_cases::TypeCase& case_named(const std::string& name) {
  // Linear search by the "pkg/Type" name. A missing name throws runtime_error, which gtest reports
  // as a failure of the calling test.
  for (const c_cases::TypeCase& c : c_cases::all_cases()) {
    if (name == c.name) return c;
  }
  throw std::runtime_error("no case " + name);
}

// Linear search over the table's members by name; a missing name throws like case_named.
const Member& member_named(const Members* table, const std::string& name) {
  for (uint32_t i = 0; i < table->member_count_; ++i) {
    if (name == table->members_[i].name_) return table->members_[i];
  }
  throw std::runtime_error("no member " + name);
}

// Mirrors the five bound fields of a member. All zero and false describes an unbounded, non-array
// member.
struct Bounds {
  const char* name;
  std::size_t string_upper_bound;
  bool is_array;
  std::size_t array_size;
  bool is_upper_bound;
};

// Every member of these types that has a bound, a size or is an array; every other member has
// none of them.
TEST(CIntrospection, BoundsAndArraySizesOfTheGrammarPackages) {
  // Only members with some bound, size or array flag are listed. Examples: few_short_texts is a
  // sequence of at most 2 strings of at most 4 characters; fixed_i16 is a fixed array of 3;
  // doubles is an unbounded sequence.
  const std::map<std::string, std::vector<Bounds>> expected{
      {"cdr_grammar/Everything",
       {{"short_text", 5, false, 0, false}, {"short_wide", 3, false, 0, false},
        {"fixed_i16", 0, true, 3, false}, {"fixed_flags", 0, true, 2, false},
        {"fixed_texts", 0, true, 2, false}, {"fixed_times", 0, true, 2, false},
        {"doubles", 0, true, 0, false}, {"flags", 0, true, 0, false},
        {"texts", 0, true, 0, false}, {"wides", 0, true, 0, false},
        {"few_i32", 0, true, 3, true}, {"few_times", 0, true, 2, true},
        {"few_short_texts", 4, true, 2, true}, {"inners", 0, true, 0, false}}},
      {"cdr_grammar/Limits",
       {{"short_wide", 3, false, 0, false}, {"few_short_texts", 4, true, 2, true},
        {"few_times", 0, true, 2, true}, {"pair", 0, true, 2, false},
        {"few_flags", 0, true, 3, true}}},
      {"cdr_grammar/Bounded", {{"values", 0, true, 2, true}, {"name", 3, false, 0, false}}},
  };
  for (const auto& [type, members] : expected) {
    SCOPED_TRACE(type);
    const Members* table = table_of(case_named(type).c_introspection);
    std::size_t found = 0;
    for (uint32_t i = 0; i < table->member_count_; ++i) {
      const Member& m = table->members_[i];
      SCOPED_TRACE(m.name_);
      // Unlisted members must carry all-zero bounds.
      Bounds want{m.name_, 0, false, 0, false};
      for (const Bounds& b : members) {
        if (std::string(b.name) == m.name_) {
          want = b;
          // Counted so the check after the loop catches listed names that the table lacks.
          ++found;
        }
      }
      EXPECT_EQ(m.string_upper_bound_, want.string_upper_bound);
      EXPECT_EQ(m.is_array_, want.is_array);
      EXPECT_EQ(m.array_size_, want.array_size);
      EXPECT_EQ(m.is_upper_bound_, want.is_upper_bound);
      // Only a sequence can be resized; a fixed array keeps its size.
      const bool sequence = want.is_array && (want.array_size == 0 || want.is_upper_bound);
      EXPECT_EQ(m.resize_function != nullptr, sequence);
      // Every array has a fetch function, fixed or not.
      EXPECT_EQ(m.fetch_function != nullptr, want.is_array);
    }
    EXPECT_EQ(found, members.size());
  }
}

// fetch and assign copy string elements deeply: the element and the caller's value never share
// their text (shared text would also be freed twice at the end, which the sanitizer tree sees).
TEST(CIntrospection, FetchAndAssignCopyStringElements) {
  const c_cases::TypeCase& everything = case_named("cdr_grammar/Everything");
  const Members* table = table_of(everything.c_introspection);
  c_cases::CMessage message(everything);
  for (const char* name : {"texts", "fixed_texts", "few_short_texts"}) {
    SCOPED_TRACE(name);
    const Member& m = member_named(table, name);
    void* field = static_cast<char*>(message.get()) + m.offset_;
    // fixed_texts has no resize function and already has 2 elements. The two sequences are resized
    // to 2 so that index 1 exists; 2 fits few_short_texts's bound.
    if (m.resize_function != nullptr) {
      ASSERT_TRUE(m.resize_function(field, 2));
    }
    rosidl_runtime_c__String text, fetched;
    ASSERT_TRUE(rosidl_runtime_c__String__init(&text));
    ASSERT_TRUE(rosidl_runtime_c__String__init(&fetched));
    ASSERT_TRUE(rosidl_runtime_c__String__assign(&text, "abc"));
    m.assign_function(field, 1, &text);
    // The caller's text is changed after assign; the element must still read "abc".
    text.data[0] = 'X';
    const auto* element = static_cast<const rosidl_runtime_c__String*>(m.get_const_function(field, 1));
    EXPECT_STREQ(element->data, "abc");
    m.fetch_function(field, 1, &fetched);
    EXPECT_STREQ(fetched.data, "abc");
    // Distinct buffers, and changing fetched leaves the element's text intact.
    EXPECT_NE(fetched.data, element->data);
    fetched.data[0] = 'Y';
    EXPECT_STREQ(element->data, "abc");
    // Only the two locals are finalized here; the element's own copy is freed when message is
    // destroyed.
    rosidl_runtime_c__String__fini(&text);
    rosidl_runtime_c__String__fini(&fetched);
  }
  const Member& wides = member_named(table, "wides");
  void* field = static_cast<char*>(message.get()) + wides.offset_;
  // wides is an unbounded sequence, resized to 1 so that index 0 exists.
  ASSERT_TRUE(wides.resize_function(field, 1));
  rosidl_runtime_c__U16String text, fetched;
  ASSERT_TRUE(rosidl_runtime_c__U16String__init(&text));
  ASSERT_TRUE(rosidl_runtime_c__U16String__init(&fetched));
  const uint16_t wide[] = {'w', 0x20ac};
  // Copies exactly two 16-bit units; the second is above 0xff, so the copy must keep full units.
  ASSERT_TRUE(rosidl_runtime_c__U16String__assignn(&text, wide, 2));
  wides.assign_function(field, 0, &text);
  text.data[0] = 'X';
  wides.fetch_function(field, 0, &fetched);
  const auto* element = static_cast<const rosidl_runtime_c__U16String*>(wides.get_const_function(field, 0));
  ASSERT_EQ(fetched.size, 2u);
  EXPECT_EQ(fetched.data[0], 'w');
  EXPECT_EQ(element->data[1], 0x20ac);
  // Separate buffers, and element keeps its second unit after text was changed.
  EXPECT_NE(fetched.data, element->data);
  rosidl_runtime_c__U16String__fini(&text);
  rosidl_runtime_c__U16String__fini(&fetched);
}

// ---- a writer that knows only the tables

// A random C message comes from a random C++ message through the C++ octets; it lives in
// memory that only the table's init and fini functions manage.
TEST(CIntrospection, WalkerOverTheTablesWritesTheOctetsOfTheCdrTypeSupport) {
  using c_cases::write;
  // Covers every case, six seeds and both byte orders.
  for (const c_cases::TypeCase& c : c_cases::all_cases()) {
    SCOPED_TRACE(c.name);
    const auto& callbacks = *static_cast<const message_type_support_callbacks_t*>(c.c_cdr->data);
    const Members* table = table_of(c.c_introspection);
    for (uint32_t seed = 0; seed < 6; ++seed) {
      for (Cdr::Endianness endian : {Cdr::LITTLE_ENDIANNESS, Cdr::BIG_ENDIANNESS}) {
        SCOPED_TRACE(seed);
        const cdr_test::Bytes cpp_bytes = c.cpp_write(seed, endian, 0);
        // The size comes from the table's size_of_, so no C type name is needed.
        void* message = std::malloc(table->size_of_);
        table->init_function(message, ROSIDL_RUNTIME_C_MSG_INIT_ALL);
        bool read = false;
        // Fills the C structure from the random C++ message's octets through the C CDR type
        // support.
        c_cases::read(cpp_bytes, endian, 0, [&](Cdr& cdr) { read = callbacks.cdr_deserialize(cdr, message); });
        EXPECT_TRUE(read);
        const cdr_test::Bytes walked = write(endian, 0, [&](Cdr& cdr) { c_walker::write_message(cdr, table, message); });
        const cdr_test::Bytes typed = write(endian, 0, [&](Cdr& cdr) { callbacks.cdr_serialize(message, cdr); });
        // Compared as hex for a readable difference. The next check also ties typed to the C++
        // octets, so all three must agree.
        EXPECT_EQ(cdr_test::hex(walked), cdr_test::hex(typed));
        EXPECT_EQ(typed, cpp_bytes);
        // fini releases the strings and sequences that deserialization allocated before the raw
        // block is freed.
        table->fini_function(message);
        std::free(message);
      }
    }
  }
}

}  // namespace
