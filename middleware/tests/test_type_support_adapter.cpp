// The adapter between the generic C++ handle and Fast DDS: what it writes into a payload,
// what it reads back, what it refuses, and the sizes it declares.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "fastcdr/Cdr.h"
#include "fastcdr/FastBuffer.h"
#include "multi_paths_sample.hpp"
#include "pelorin/msg/detail/multi_paths__rosidl_typesupport_fastrtps_cpp.hpp"
#include "pelorin/msg/movement_constraint.hpp"
#include "pelorin/msg/multi_paths.hpp"
#include "rosidl_typesupport_cpp/message_type_support.hpp"
#include "pelorin_dds/type_support_adapter.hpp"

namespace
{

using eprosima::fastrtps::rtps::SerializedPayload_t;
using pelorin::msg::MultiPaths;
using pelorin_middleware::TypeSupportAdapter;
using Octets = std::vector<unsigned char>;

TypeSupportAdapter multi_paths_adapter()
{
  // Builds the adapter from the rosidl C++ type support handle of MultiPaths.
  return TypeSupportAdapter(rosidl_typesupport_cpp::get_message_type_support_handle<MultiPaths>());
}

// Serializes into a payload whose memory starts out filled with `stale`.
Octets serialize(TypeSupportAdapter & adapter, MultiPaths & message, unsigned char stale)
{
  // The payload is 16 octets larger than the declared size, and all max_size octets are first
  // filled with `stale`, so any octet the adapter leaves unwritten would show in the result.
  SerializedPayload_t payload(adapter.serialized_size(&message) + 16);
  std::memset(payload.data, stale, payload.max_size);
  EXPECT_TRUE(adapter.serialize(&message, &payload));
  // Only the first payload.length octets form the sample.
  return Octets(payload.data, payload.data + payload.length);
}

// A payload holding `octets`, with room for more behind them, as Fast DDS hands out: the
// octets past the length (filled with 0xa5) belong to no sample and must never be read.
SerializedPayload_t payload_of(const Octets & octets)
{
  SerializedPayload_t payload(static_cast<uint32_t>(octets.size()) + 64);
  std::memset(payload.data, 0xa5, payload.max_size);
  // memcpy is skipped for an empty vector, whose data() may be null.
  if (!octets.empty()) {
    std::memcpy(payload.data, octets.data(), octets.size());
  }
  payload.length = static_cast<uint32_t>(octets.size());
  return payload;
}

TEST(TypeSupportAdapter, WritesTheHeaderAndTheTypesCdrAndReadsItBack)
{
  TypeSupportAdapter adapter = multi_paths_adapter();
  for (uint32_t sequence : {0u, 1u, 2u, 3u}) {
    SCOPED_TRACE(sequence);
    // make_multi_paths(7, sequence) builds a different sample for each sequence, and the same
    // sample again when called with the same arguments.
    MultiPaths sent = pelorin_middleware::make_multi_paths(7, sequence);
    const Octets octets = serialize(adapter, sent, 0xab);
    // The declared size must equal the written length exactly, with no slack.
    ASSERT_EQ(octets.size(), adapter.serialized_size(&sent));

    // Encapsulation CDR_LE (this host), options 0; then what the type's own cdr_serialize
    // writes into a zeroed buffer.
    EXPECT_EQ(Octets(octets.begin(), octets.begin() + 4), (Octets{0x00, 0x01, 0x00, 0x00}));
    // The same sample is serialized straight through Fast CDR with the default endianness and
    // DDS_CDR encapsulation, into a zeroed buffer. Equality shows the adapter writes only the
    // header and the type's CDR, with padding left as zeros.
    std::vector<char> direct(octets.size(), 0);
    eprosima::fastcdr::FastBuffer buffer(direct.data(), direct.size());
    eprosima::fastcdr::Cdr cdr(buffer, eprosima::fastcdr::Cdr::DEFAULT_ENDIAN,
      eprosima::fastcdr::Cdr::DDS_CDR);
    cdr.serialize_encapsulation();
    pelorin::msg::typesupport_fastrtps_cpp::cdr_serialize(sent, cdr);
    EXPECT_EQ(Octets(direct.begin(), direct.end()), octets);

    // Whatever the payload memory held before, the octets are the same.
    EXPECT_EQ(serialize(adapter, sent, 0x00), octets);

    SerializedPayload_t payload = payload_of(octets);
    // The target starts out as a different sample (sequence + 1), so deserialize must overwrite
    // every field.
    MultiPaths received = pelorin_middleware::make_multi_paths(7, sequence + 1);
    ASSERT_TRUE(adapter.deserialize(&payload, &received));
    EXPECT_EQ(received, sent);
    // verify_multi_paths returns an empty string when the sample matches.
    EXPECT_EQ(pelorin_middleware::verify_multi_paths(received, sequence), "");
  }
}

TEST(TypeSupportAdapter, ReadsSamplesInTheByteOrderTheirHeaderNames)
{
  TypeSupportAdapter adapter = multi_paths_adapter();
  MultiPaths sent = pelorin_middleware::make_multi_paths(7, 2);
  // Sized by the adapter's declared size, which here holds the big-endian encoding too.
  std::vector<char> octets(adapter.serialized_size(&sent), 0);
  eprosima::fastcdr::FastBuffer buffer(octets.data(), octets.size());
  eprosima::fastcdr::Cdr cdr(buffer, eprosima::fastcdr::Cdr::BIG_ENDIANNESS,
    eprosima::fastcdr::Cdr::DDS_CDR);
  cdr.serialize_encapsulation();
  pelorin::msg::typesupport_fastrtps_cpp::cdr_serialize(sent, cdr);
  // Octet 1 of 0x00 marks CDR_BE; the adapter must read the sample in the order its header names,
  // not in host order.
  ASSERT_EQ(octets[1], 0x00);  // CDR_BE

  SerializedPayload_t payload = payload_of(Octets(octets.begin(), octets.end()));
  MultiPaths received;
  ASSERT_TRUE(adapter.deserialize(&payload, &received));
  EXPECT_EQ(received, sent);
}

TEST(TypeSupportAdapter, RefusesAPayloadTooSmallForTheMessage)
{
  TypeSupportAdapter adapter = multi_paths_adapter();
  MultiPaths message = pelorin_middleware::make_multi_paths(7, 1);
  // One octet short of the declared size: serialize must return false instead of writing past the
  // end.
  SerializedPayload_t payload(adapter.serialized_size(&message) - 1);
  EXPECT_FALSE(adapter.serialize(&message, &payload));
}

TEST(TypeSupportAdapter, DropsMalformedSamplesWithAReasonAndReadsTheNextGoodOne)
{
  TypeSupportAdapter adapter = multi_paths_adapter();
  std::vector<std::string> reasons;
  // The callback gets one reason for each refused sample.
  adapter.on_rejected([&reasons](const std::string & reason) {reasons.push_back(reason);});

  MultiPaths sent = pelorin_middleware::make_multi_paths(7, 1);
  ASSERT_FALSE(sent.paths.empty());
  const Octets good = serialize(adapter, sent, 0);
  // The paths count is the last 4 octets of the same message without paths.
  MultiPaths no_paths = sent;
  no_paths.paths.clear();
  // The paths count is the last field written, so it sits 4 octets before the end of the same
  // message without paths: if that message is N octets long, the count starts at N − 4.
  const size_t count_at = adapter.serialized_size(&no_paths) - 4;

  Octets corrupt_count = good;
  // A count of 0x7ffffff0 paths, far more than the remaining octets could hold.
  const uint32_t huge = 0x7ffffff0;
  std::memcpy(&corrupt_count[count_at], &huge, 4);
  struct Case
  {
    const char * name;
    Octets octets;
  };
  const Case cases[] = {
    {"empty", {}},
    {"header only", Octets(good.begin(), good.begin() + 4)},
    {"truncated in the header", Octets(good.begin(), good.begin() + 10)},
    {"truncated in the paths", Octets(good.begin(), good.begin() + good.size() / 2)},
    {"one octet short", Octets(good.begin(), good.end() - 1)},
    {"corrupt paths count", corrupt_count},
  };
  for (const Case & c : cases) {
    SCOPED_TRACE(c.name);
    reasons.clear();
    SerializedPayload_t payload = payload_of(c.octets);
    MultiPaths target;
    EXPECT_FALSE(adapter.deserialize(&payload, &target));
    // Exactly one reason per bad sample. It starts with the type name and the sample's length, for
    // example "pelorin::msg::dds_::MultiPaths_ sample of 4 octets refused: ".
    ASSERT_EQ(reasons.size(), 1u);
    EXPECT_NE(reasons[0].find("pelorin::msg::dds_::MultiPaths_ sample of " +
      std::to_string(c.octets.size()) + " octets refused: "), std::string::npos) << reasons[0];

    // After a refusal, the same adapter must still read a good sample into the same target.
    SerializedPayload_t next = payload_of(good);
    ASSERT_TRUE(adapter.deserialize(&next, &target));
    EXPECT_EQ(target, sent);
  }
}

TEST(TypeSupportAdapter, DeclaresBoundsFromTheRecord)
{
  TypeSupportAdapter unbounded = multi_paths_adapter();
  // MultiPaths holds a sequence, so it is unbounded and has no key. m_typeSize lies between 4 (the
  // header) and the empty message's size rounded up by at most 3.
  EXPECT_FALSE(unbounded.is_bounded());
  EXPECT_FALSE(unbounded.m_isGetKeyDefined);
  MultiPaths empty;
  EXPECT_GE(unbounded.m_typeSize, 4u);
  EXPECT_LE(unbounded.m_typeSize, unbounded.serialized_size(&empty) + 3);

  // MovementConstraint: three octets, behind the header; payloads come in multiples of 4.
  TypeSupportAdapter bounded(rosidl_typesupport_cpp::get_message_type_support_handle<
      pelorin::msg::MovementConstraint>());
  EXPECT_TRUE(bounded.is_bounded());
  // MovementConstraint serializes to 4 + 3 = 7 octets, and m_typeSize is 8 because it is rounded
  // up to a multiple of 4.
  EXPECT_EQ(bounded.m_typeSize, 8u);
  pelorin::msg::MovementConstraint constraint;
  EXPECT_EQ(bounded.serialized_size(&constraint), 7u);
  // The size provider reports the same 7 octets as serialized_size.
  EXPECT_EQ(bounded.getSerializedSizeProvider(&constraint)(), 7u);
}

TEST(TypeSupportAdapter, CreatesSamplesThroughTheIntrospectionSupport)
{
  TypeSupportAdapter adapter = multi_paths_adapter();
  // createData returns a default-constructed MultiPaths that deserialize can fill; deleteData must
  // release it.
  void * data = adapter.createData();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(*static_cast<MultiPaths *>(data), MultiPaths());
  MultiPaths sent = pelorin_middleware::make_multi_paths(7, 3);
  SerializedPayload_t payload = payload_of(serialize(adapter, sent, 0));
  ASSERT_TRUE(adapter.deserialize(&payload, data));
  EXPECT_EQ(*static_cast<MultiPaths *>(data), sent);
  adapter.deleteData(data);
}

// A type support lookup that finds nothing for any identifier.
const rosidl_message_type_support_t * no_type_support(
  const rosidl_message_type_support_t *, const char *)
{
  return nullptr;
}

TEST(TypeSupportAdapter, RefusesAHandleWithoutCdrTypeSupport)
{
  // The handle names another type support, holds no data, and its lookup finds nothing, so
  // construction throws std::runtime_error, as it also does for a null handle.
  const rosidl_message_type_support_t foreign{"some_other_typesupport", nullptr, no_type_support};
  EXPECT_THROW(TypeSupportAdapter{&foreign}, std::runtime_error);
  EXPECT_THROW(TypeSupportAdapter{nullptr}, std::runtime_error);
}

}  // namespace
