// The C-side CDR type support against the C++ one, for every message type of every package:
// the same octets both ways, the same sizes, the same guard against impossible lengths and
// counts, refused truncated and corrupted input, and re-reads that allocate nothing.
//
// C memory is counted through this executable's own rcutils_get_default_allocator(), which
// the C libraries and rosidl_runtime_c resolve here (the executable exports its symbols).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../common/pelorin_types.hpp"
#include "c_cases.hpp"
#include "fastcdr/exceptions/Exception.h"
#include "fastcdr/exceptions/NotEnoughMemoryException.h"
#include "rcutils/allocator.h"
#include "rosidl_typesupport_fastrtps_c/identifier.h"
#include "rosidl_typesupport_fastrtps_cpp/message_type_support.h"
#include "rosidl_typesupport_fastrtps_cpp/service_type_support.h"

namespace
{

size_t g_calls = 0;  // allocations (allocate, zero_allocate, reallocate) since reset
size_t g_bytes = 0;

void * counted_allocate(size_t size, void *)
{
  ++g_calls;
  g_bytes += size;
  return std::malloc(size);
}
void * counted_zero_allocate(size_t count, size_t size, void *)
{
  ++g_calls;
  g_bytes += count * size;
  return std::calloc(count, size);
}
void * counted_reallocate(void * pointer, size_t size, void *)
{
  ++g_calls;
  g_bytes += size;
  return std::realloc(pointer, size);
}
void counted_deallocate(void * pointer, void *) {std::free(pointer);}

void reset_c_allocations()
{
  g_calls = 0;
  g_bytes = 0;
}

}  // namespace

extern "C" rcutils_allocator_t rcutils_get_default_allocator(void)
{
  rcutils_allocator_t allocator;
  allocator.allocate = counted_allocate;
  allocator.deallocate = counted_deallocate;
  allocator.reallocate = counted_reallocate;
  allocator.zero_allocate = counted_zero_allocate;
  allocator.state = nullptr;
  return allocator;
}

namespace
{

using c_cases::CMessage;
using c_cases::TypeCase;
using c_cases::read;
using c_cases::write;
using cdr_test::Bytes;
using eprosima::fastcdr::Cdr;
using eprosima::fastcdr::FastBuffer;
using eprosima::fastcdr::exception::NotEnoughMemoryException;

const message_type_support_callbacks_t & callbacks(const rosidl_message_type_support_t * handle)
{
  return *static_cast<const message_type_support_callbacks_t *>(handle->data);
}

const Cdr::Endianness kEndians[] = {Cdr::LITTLE_ENDIANNESS, Cdr::BIG_ENDIANNESS};
constexpr uint32_t kSeeds = 8;

TEST(CCdr, EveryTypeWritesAndReadsTheOctetsOfTheCppSide)
{
  for (const TypeCase & c : c_cases::all_cases()) {
    SCOPED_TRACE(c.name);
    const message_type_support_callbacks_t & cb = callbacks(c.c_cdr);
    for (uint32_t seed = 0; seed < kSeeds; ++seed) {
      for (Cdr::Endianness endian : kEndians) {
        for (size_t offset = 0; offset < 8; ++offset) {
          SCOPED_TRACE("seed " + std::to_string(seed) + " offset " + std::to_string(offset) +
            (endian == Cdr::BIG_ENDIANNESS ? " big" : " little") + " endian");
          const Bytes cpp_bytes = c.cpp_write(seed, endian, offset);
          CMessage msg(c);
          bool read_ok = false;
          EXPECT_EQ(read(cpp_bytes, endian, offset, [&](Cdr & cdr) {
            read_ok = cb.cdr_deserialize(cdr, msg.get());
          }), cpp_bytes.size());
          ASSERT_TRUE(read_ok);
          const Bytes c_bytes = write(endian, offset, [&](Cdr & cdr) {
            EXPECT_TRUE(cb.cdr_serialize(msg.get(), cdr));
          });
          ASSERT_EQ(cdr_test::hex(c_bytes), cdr_test::hex(cpp_bytes));
          EXPECT_TRUE(c.cpp_reads_back(c_bytes, endian, offset, seed));
          if (offset == 0) {
            EXPECT_EQ(cb.get_serialized_size(msg.get()), c.cpp_size(seed));
          }
        }
      }
    }
    // The size bound and bounds octet, over structures of the same layout.
    char c_bounds = 9;
    char cpp_bounds = 9;
    EXPECT_EQ(cb.max_serialized_size(c_bounds), callbacks(c.cpp_cdr).max_serialized_size(cpp_bounds));
    EXPECT_EQ(c_bounds, cpp_bounds);
  }
}

// The same bytes read twice into the same C structure: the second read allocates nothing.
TEST(CCdr, RereadingAllocatesNothing)
{
  size_t first_reads = 0;
  for (const TypeCase & c : c_cases::all_cases()) {
    SCOPED_TRACE(c.name);
    for (uint32_t seed = 0; seed < kSeeds; ++seed) {
      const Bytes bytes = c.cpp_write(seed, Cdr::LITTLE_ENDIANNESS, 0);
      CMessage msg(c);
      auto read_once = [&](Cdr & cdr) {callbacks(c.c_cdr).cdr_deserialize(cdr, msg.get());};
      reset_c_allocations();
      read(bytes, Cdr::LITTLE_ENDIANNESS, 0, read_once);
      first_reads += g_calls;
      reset_c_allocations();
      read(bytes, Cdr::LITTLE_ENDIANNESS, 0, read_once);
      EXPECT_EQ(g_calls, 0u) << "seed " << seed;
    }
  }
  EXPECT_GT(first_reads, 0u);  // the count does see the C libraries' allocations
}

// Truncated and all-0xFF input: refused (an exception of Fast-CDR's, or false) or read, but
// never more memory than the input can be worth; ASan checks the rest and the leaks.
bool read_hostile(const TypeCase & c, const Bytes & bytes)
{
  CMessage msg(c);
  bool accepted = true;
  reset_c_allocations();
  try {
    read(bytes, Cdr::LITTLE_ENDIANNESS, 0, [&](Cdr & cdr) {
      accepted = callbacks(c.c_cdr).cdr_deserialize(cdr, msg.get());
    });
  } catch (const eprosima::fastcdr::exception::Exception &) {
    accepted = false;
  }
  EXPECT_LE(g_bytes, 4096 + 512 * bytes.size()) << cdr_test::hex(bytes);
  return accepted;
}

TEST(CCdr, TruncatedAndCorruptedInputIsRefusedSafely)
{
  for (const TypeCase & c : c_cases::all_cases()) {
    SCOPED_TRACE(c.name);
    for (uint32_t seed = 0; seed < 4; ++seed) {
      const Bytes bytes = c.cpp_write(seed, Cdr::LITTLE_ENDIANNESS, 0);
      for (size_t cut = 0; cut < bytes.size(); ++cut) {
        EXPECT_FALSE(read_hostile(c, Bytes(bytes.begin(), bytes.begin() + cut))) <<
          "read " << cut << " of " << bytes.size() << " octets";
      }
      read_hostile(c, Bytes(bytes.size(), 0xff));
      read_hostile(c, Bytes(bytes.size() + 64, 0xff));
    }
  }
}

void put_u32(char * at, uint32_t value)
{
  std::memcpy(at, &value, 4);  // little-endian streams on a little-endian host
}

// Every string length and sequence count made impossible, over the caller's buffer and over
// one Fast-CDR owns: refused in place, with nothing allocated, as on the C++ side.
TEST(CCdr, ImpossibleLengthsAndCountsAreRefusedInPlace)
{
  for (const TypeCase & c : c_cases::all_cases()) {
    SCOPED_TRACE(c.name);
    const message_type_support_callbacks_t & cb = callbacks(c.c_cdr);
    for (uint32_t seed = 0; seed < 4; ++seed) {
      const Bytes bytes = c.cpp_write(seed, Cdr::LITTLE_ENDIANNESS, 0);
      CMessage target(c);
      read(bytes, Cdr::LITTLE_ENDIANNESS, 0, [&](Cdr & cdr) {cb.cdr_deserialize(cdr, target.get());});
      auto expect_refused = [&](FastBuffer & buffer, const cdr_test::Spot & spot) {
        SCOPED_TRACE(spot.name);
        Cdr cdr(buffer, Cdr::LITTLE_ENDIANNESS);
        reset_c_allocations();
        EXPECT_THROW(cb.cdr_deserialize(cdr, target.get()), NotEnoughMemoryException);
        EXPECT_EQ(g_calls, 0u);
        EXPECT_EQ(cdr.getSerializedDataLength(), spot.item);
      };
      for (const cdr_test::Spot & spot : c.cpp_spots(seed)) {
        // The first count the rest of the input cannot hold, and the largest.
        const size_t left = bytes.size() - spot.field - 4;
        for (uint32_t value : {static_cast<uint32_t>(left / spot.least + 1), 0xffffffffu}) {
          std::vector<char> memory(bytes.begin(), bytes.end());
          put_u32(&memory[spot.field], value);
          FastBuffer caller(memory.data(), memory.size());
          expect_refused(caller, spot);
        }

        FastBuffer owned;
        Cdr writer(owned, Cdr::LITTLE_ENDIANNESS);
        cb.cdr_serialize(target.get(), writer);
        const char * address = owned.getBuffer();
        const size_t size = owned.getBufferSize();
        const size_t owned_left = size - spot.field - 4;
        put_u32(owned.getBuffer() + spot.field, static_cast<uint32_t>(owned_left / spot.least + 1));
        expect_refused(owned, spot);
        EXPECT_EQ(owned.getBuffer(), address);
        EXPECT_EQ(owned.getBufferSize(), size);
      }
    }
  }
}

// The handles and records: identifier, names, and each service's message handles.
TEST(CCdr, HandlesAndRecords)
{
  for (const TypeCase & c : c_cases::all_cases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.c_cdr->typesupport_identifier, rosidl_typesupport_fastrtps_c__identifier);
    EXPECT_EQ(c.c_cdr, c.c_cdr->func(c.c_cdr, "rosidl_typesupport_fastrtps_c"));
    EXPECT_STREQ(callbacks(c.c_cdr).message_namespace_, c.namespace_);
    EXPECT_STREQ(callbacks(c.c_cdr).message_name_, c.type);
  }
#define CHECK(kind, Service) { \
    SCOPED_TRACE(#Service); \
    const rosidl_service_type_support_t * handle = \
      rosidl_typesupport_fastrtps_c__get_service_type_support_handle__pelorin__ ## kind ## __ ## Service(); \
    EXPECT_EQ(handle->typesupport_identifier, rosidl_typesupport_fastrtps_c__identifier); \
    const auto * record = static_cast<const service_type_support_callbacks_t *>(handle->data); \
    EXPECT_STREQ(record->service_namespace_, "pelorin::" #kind); \
    EXPECT_STREQ(record->service_name_, #Service); \
    EXPECT_EQ(record->request_members_, \
      rosidl_typesupport_fastrtps_c__get_message_type_support_handle__pelorin__ ## kind ## __ ## Service ## _Request()); \
    EXPECT_EQ(record->response_members_, \
      rosidl_typesupport_fastrtps_c__get_message_type_support_handle__pelorin__ ## kind ## __ ## Service ## _Response()); \
}
  PELORIN_SERVICE_TYPES(CHECK)
#undef CHECK
}

}  // namespace
