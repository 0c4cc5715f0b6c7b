// The same message gives the same octets whatever the buffer held before: written into two
// buffers full of different garbage, through the C++ type support (into a cdr_buffer) and the
// C type support (through the C middleware's bridge), every pelorin type gives identical
// octets. Written without zero-filling, some types show the garbage in their alignment octets:
// the buffers would leak it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../common/pelorin_types.hpp"
#include "all_types.hpp"
#include "c_cdr_bridge.h"
#include "cdr_buffer/cdr_buffer.hpp"
#include "cdr_support.hpp"
#include "fastcdr/Cdr.h"
#include "fill.hpp"
#include "rosidl_typesupport_fastrtps_cpp/message_type_support.h"

namespace
{

using cdr_test::Bytes;
using eprosima::fastcdr::Cdr;
using eprosima::fastcdr::FastBuffer;

constexpr char kGarbage[] = {'\xaa', '\x55'};
constexpr uint32_t kSeeds = 4;

// The encapsulation and message that the C++ callbacks write into a buffer of exactly their
// size, full of `garbage`, zero-filled first or not.
Bytes write_cpp(const rosidl_message_type_support_t * handle, const void * message, char garbage,
  bool zero_fill)
{
  const auto & callbacks = *static_cast<const message_type_support_callbacks_t *>(handle->data);
  std::vector<char> memory(4 + callbacks.get_serialized_size(message), garbage);
  auto write = [&](FastBuffer & buffer) {
    Cdr cdr(buffer, Cdr::DEFAULT_ENDIAN, Cdr::DDS_CDR);
    cdr.serialize_encapsulation();
    callbacks.cdr_serialize(message, cdr);
    return Bytes(memory.begin(), memory.begin() + cdr.getSerializedDataLength());
  };
  if (zero_fill) {
    FastBuffer buffer = cdr_buffer::zero_filled(memory.data(), memory.size());
    return write(buffer);
  }
  FastBuffer buffer(memory.data(), memory.size());
  return write(buffer);
}

// What the C middleware's bridge writes for `message` into a larger buffer full of `garbage`.
Bytes write_c(const rosidl_message_type_support_t * handle, const void * message, size_t size,
  char garbage)
{
  std::vector<uint8_t> memory(size + 64, static_cast<uint8_t>(garbage));
  const size_t written = c_cdr_bridge_serialize(handle, message, memory.data(), memory.size());
  EXPECT_EQ(written, size);
  return Bytes(memory.begin(), memory.begin() + written);
}

template<typename T>
void check_type(const char * name, const rosidl_message_type_support_t * cpp_handle,
  const rosidl_message_type_support_t * c_handle, void * (*create)(), void (* destroy)(void *),
  size_t & garbage_shown)
{
  SCOPED_TRACE(name);
  for (uint32_t seed = 0; seed < kSeeds; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    T message;
    cdr_test::Random random(seed);
    cdr_test::fill(message, random);
    const Bytes cpp = write_cpp(cpp_handle, &message, kGarbage[0], true);
    EXPECT_EQ(cdr_test::hex(write_cpp(cpp_handle, &message, kGarbage[1], true)),
      cdr_test::hex(cpp));
    if (write_cpp(cpp_handle, &message, kGarbage[0], false) !=
      write_cpp(cpp_handle, &message, kGarbage[1], false))
    {
      ++garbage_shown;  // the buffers written without zero-filling differ
    }

    void * c_message = create();
    ASSERT_NE(c_message, nullptr);
    ASSERT_TRUE(c_cdr_bridge_deserialize(c_handle, cpp.data(), cpp.size(), c_message));
    for (char garbage : kGarbage) {
      EXPECT_EQ(cdr_test::hex(write_c(c_handle, c_message, cpp.size(), garbage)),
        cdr_test::hex(cpp));
    }
    destroy(c_message);
  }
}

TEST(CdrDeterministic, SameMessageSameOctetsWhateverTheBufferHeld)
{
  size_t garbage_shown = 0;
#define CHECK_TYPE(kind, Type) \
  check_type<pelorin::kind::Type>(#kind "/" #Type, \
    rosidl_typesupport_fastrtps_cpp__get_message_type_support_handle__pelorin__ ## kind ## __ ## Type(), \
    rosidl_typesupport_fastrtps_c__get_message_type_support_handle__pelorin__ ## kind ## __ ## Type(), \
    []() -> void * {return pelorin__ ## kind ## __ ## Type ## __create();}, \
    [](void * m) { \
      pelorin__ ## kind ## __ ## Type ## __destroy(static_cast<pelorin__ ## kind ## __ ## Type *>(m)); \
    }, garbage_shown);
  PELORIN_MESSAGE_TYPES(CHECK_TYPE)
#undef CHECK_TYPE
  // Without the zero-filling, the garbage does reach the octets.
  EXPECT_GT(garbage_shown, 0u);
}

}  // namespace
