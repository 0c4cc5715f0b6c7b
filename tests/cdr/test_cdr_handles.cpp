// The CDR handles and records of every message and service type.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "fill.hpp"
#include "pelorin_cdr.hpp"
#include "rosidl_typesupport_fastrtps_cpp/identifier.hpp"
#include "rosidl_typesupport_fastrtps_cpp/message_type_support.h"
#include "rosidl_typesupport_fastrtps_cpp/service_type_support.h"

namespace
{

// The handle that the exported C function `symbol` returns, looked up by name as the
// dispatch runtime does.
template<typename Handle>
const Handle * by_symbol(const std::string & symbol)
{
  // RTLD_DEFAULT searches every object already loaded into the process, so the lookup succeeds
  // only for a symbol that is exported by name. On a miss the failure message carries the symbol,
  // and returning nullptr makes the caller's handle comparison fail as well.
  void * function = dlsym(RTLD_DEFAULT, symbol.c_str());
  EXPECT_NE(function, nullptr) << symbol;
  if (function == nullptr) {
    return nullptr;
  }
  // The symbol is called as a function that takes nothing and returns the handle pointer, so this
  // cast has to match the exported signature.
  return reinterpret_cast<const Handle * (*)()>(function)();
}

template<typename T>
int check_message_handle(const cdr_test::Ops<T> & ops, const char * kind, const char * name)
{
  SCOPED_TRACE(name);
  // The handle is fetched twice and compared with the exported one. Equal addresses show that
  // there is one handle object per type, whichever of the three routes reaches it.
  const rosidl_message_type_support_t * handle =
    rosidl_typesupport_fastrtps_cpp::get_message_type_support_handle<T>();
  EXPECT_NE(handle, nullptr);
  EXPECT_EQ(handle, rosidl_typesupport_fastrtps_cpp::get_message_type_support_handle<T>());
  EXPECT_EQ(handle, by_symbol<rosidl_message_type_support_t>(
      std::string("rosidl_typesupport_fastrtps_cpp__get_message_type_support_handle__pelorin__") +
      kind + "__" + name));
  EXPECT_EQ(handle->typesupport_identifier, rosidl_typesupport_fastrtps_cpp::typesupport_identifier);
  EXPECT_STREQ(handle->typesupport_identifier, "rosidl_typesupport_fastrtps_cpp");
  // The handle's func is the lookup entry point. Asked for the handle's own identifier, it must
  // return the handle itself.
  EXPECT_EQ(handle->func, &get_message_typesupport_handle_function);
  EXPECT_EQ(handle->func(handle, "rosidl_typesupport_fastrtps_cpp"), handle);

  // data points at the callbacks record. Its namespace is "pelorin::" followed by the kind, and
  // its name is the bare type name passed in.
  const auto * record = static_cast<const message_type_support_callbacks_t *>(handle->data);
  EXPECT_EQ(std::string(record->message_namespace_), std::string("pelorin::") + kind);
  EXPECT_STREQ(record->message_name_, name);

  // The entries forward to the exported functions.
  T msg;
  cdr_test::Random random(7);
  cdr_test::fill(msg, random);
  // The buffer is exactly ops.size octets at alignment 0. A record that wrote more would run out
  // of room instead of passing silently.
  const size_t size = ops.size(msg, 0);
  EXPECT_EQ(record->get_serialized_size(&msg), size);
  // The expected octets come from the exported functions through encode, so this checks that the
  // record's entries forward to them.
  const cdr_test::Bytes expected = cdr_test::encode(ops, msg);
  std::vector<char> buffer(size);
  eprosima::fastcdr::FastBuffer fast(buffer.data(), buffer.size());
  eprosima::fastcdr::Cdr cdr(fast, eprosima::fastcdr::Cdr::LITTLE_ENDIANNESS);
  EXPECT_TRUE(record->cdr_serialize(&msg, cdr));
  EXPECT_EQ(cdr_test::Bytes(buffer.begin(), buffer.end()), expected);
  T back;
  // The reader is a second Cdr over the same FastBuffer. It starts at the buffer's first octet and
  // reads back what the writer just put there.
  eprosima::fastcdr::Cdr reader(fast, eprosima::fastcdr::Cdr::LITTLE_ENDIANNESS);
  EXPECT_TRUE(record->cdr_deserialize(reader, &back));
  EXPECT_TRUE(back == msg);

  bool full_bounded = false;
  bool is_plain = false;
  // bounds starts at 42, a value that no record is expected to leave in it. Only the returned
  // maximum is compared here.
  char bounds = 42;
  EXPECT_EQ(record->max_serialized_size(bounds), ops.max(full_bounded, is_plain, 0));
  // Returning 1 lets the caller count how many types the macro list expanded to.
  return 1;
}

TEST(CdrHandles, EveryMessageType)
{
  int count = 0;
// With 65 expected, dropping a type from PELORIN_MESSAGE_TYPES or adding one fails the test.
#define CHECK(kind, Type) count += check_message_handle(PELORIN_OPS(kind, Type), #kind, #Type);
  PELORIN_MESSAGE_TYPES(CHECK)
#undef CHECK
  EXPECT_EQ(count, 65);
}

// The record's maximum and its bounds octet: 3 for a plain type, 1 for a bounded one, 0 for
// an unbounded one, whatever the octet held before.
template<typename T>
const message_type_support_callbacks_t * record_of()
{
  return static_cast<const message_type_support_callbacks_t *>(
    rosidl_typesupport_fastrtps_cpp::get_message_type_support_handle<T>()->data);
}

TEST(CdrHandles, BoundsOctetOfTheRecords)
{
  // Each case gives the expected maximum at alignment 0 and the bounds octet. For example,
  // MovementConstraint's three bools give 3, and it is plain, so its octet is 3.
  const struct
  {
    const char * name;
    const message_type_support_callbacks_t * record;
    size_t max;
    char bounds;
  } cases[] = {
    {"TriggerCleanCoverage_Request", record_of<pelorin::srv::TriggerCleanCoverage_Request>(), 12, 3},
    {"MovementConstraint", record_of<pelorin::msg::MovementConstraint>(), 3, 3},
    {"CropPathPoint_Feedback", record_of<pelorin::action::CropPathPoint_Feedback>(), 1, 3},
    {"LiftFree_GetResult_Request", record_of<pelorin::action::LiftFree_GetResult_Request>(), 16, 3},
    {"LiftFree_SendGoal_Response", record_of<pelorin::action::LiftFree_SendGoal_Response>(), 12, 1},
    {"MapMark_Request", record_of<pelorin::srv::MapMark_Request>(), 16, 0},
    {"MultiPaths", record_of<pelorin::msg::MultiPaths>(), 28, 0},
  };
  for (const auto & c : cases) {
    // Each record is asked four times with different starting octets. The same answer every time
    // shows the octet is overwritten, not combined with what it held.
    for (char before : {0, 1, 3, 42}) {
      char bounds = before;
      EXPECT_EQ(c.record->max_serialized_size(bounds), c.max) << c.name;
      EXPECT_EQ(bounds, c.bounds) << c.name << " after " << int{before};
    }
  }
}

template<typename S>
int check_service_handle(const char * kind, const char * name)
{
  SCOPED_TRACE(name);
  // type is the mangled prefix shared by the service symbol and, with "_Request" or "_Response"
  // appended, by its two message symbols.
  const std::string type = std::string("pelorin__") + kind + "__" + name;
  const rosidl_service_type_support_t * handle =
    rosidl_typesupport_fastrtps_cpp::get_service_type_support_handle<S>();
  EXPECT_NE(handle, nullptr);
  EXPECT_EQ(handle, rosidl_typesupport_fastrtps_cpp::get_service_type_support_handle<S>());
  EXPECT_EQ(handle, by_symbol<rosidl_service_type_support_t>(
      "rosidl_typesupport_fastrtps_cpp__get_service_type_support_handle__" + type));
  EXPECT_EQ(handle->typesupport_identifier, rosidl_typesupport_fastrtps_cpp::typesupport_identifier);
  EXPECT_EQ(handle->func, &get_service_typesupport_handle_function);

  const auto * record = static_cast<const service_type_support_callbacks_t *>(handle->data);
  EXPECT_EQ(std::string(record->service_namespace_), std::string("pelorin::") + kind);
  EXPECT_STREQ(record->service_name_, name);
  const std::string message_symbol =
    "rosidl_typesupport_fastrtps_cpp__get_message_type_support_handle__" + type;
  // Each member pointer must equal both the exported message handle and the template lookup for
  // the nested Request or Response type.
  EXPECT_EQ(record->request_members_,
    by_symbol<rosidl_message_type_support_t>(message_symbol + "_Request"));
  EXPECT_EQ(record->request_members_, rosidl_typesupport_fastrtps_cpp::
    get_message_type_support_handle<typename S::Request>());
  EXPECT_EQ(record->response_members_,
    by_symbol<rosidl_message_type_support_t>(message_symbol + "_Response"));
  EXPECT_EQ(record->response_members_, rosidl_typesupport_fastrtps_cpp::
    get_message_type_support_handle<typename S::Response>());
  return 1;
}

TEST(CdrHandles, EveryServiceType)
{
  // Each check returns 1, so 17 is the number of entries in PELORIN_SERVICE_TYPES.
  int count = 0;
#define CHECK(kind, Service) count += check_service_handle<pelorin::kind::Service>(#kind, #Service);
  PELORIN_SERVICE_TYPES(CHECK)
#undef CHECK
  EXPECT_EQ(count, 17);
}

}  // namespace
