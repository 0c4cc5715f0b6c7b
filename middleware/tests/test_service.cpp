// Services between participants: each client gets exactly its own replies, a client written
// with bare Fast DDS the way a ROS 2 Humble client writes gets its reply with the identity it
// expects, and bad octets or vanished peers fail what they should and nothing else.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "pelorin/action/local_planning.hpp"
#include "pelorin/srv/map_mark.hpp"
#include "pelorin_dds/ros_names.hpp"
#include "pelorin_dds/typed.hpp"
#include "raw_rpc_peer.hpp"
#include "rpc_test_support.hpp"

namespace
{

using namespace pelorin_middleware;
using namespace rpc_test;
using eprosima::fastrtps::rtps::GUID_t;
using eprosima::fastrtps::rtps::SampleIdentity;
using eprosima::fastrtps::rtps::SequenceNumber_t;
using eprosima::fastrtps::rtps::WriteParams;
using MapMark = pelorin::srv::MapMark;
// A service type whose request and reply carry numbers, so that a reply names its request.
using Echo = pelorin::action::LocalPlanning_SendGoal;

// On a loaded machine a server can learn of a client's reply reader well after the client
// learnt of the server; the tests' servers wait long enough for that.
ServiceOptions patient()
{
  // Only reply_wait is changed; every other option keeps its default.
  ServiceOptions options;
  options.reply_wait = 5s;
  return options;
}

// Labelled `concurrency`: the request/reply bookkeeping under four client threads.
TEST(Service, FourClientsEachGetExactlyTheirOwnReplies)
{
  // The server echoes the client index into stamp.sec and the call index into stamp.nanosec, so
  // each reply shows which request it answers: client 2, call 37 comes back as sec 2, nanosec 37.
  Participant server_participant;
  ServiceServer<Echo> server(server_participant, "/echo",
    [](const Echo::Request & request, Echo::Response & response) {
      response.accepted = true;
      response.stamp.sec = request.goal.path_width;
      response.stamp.nanosec = static_cast<uint32_t>(request.goal.path_overlap_distance);
    }, patient());
  // 4 clients × 200 calls gives 800 calls in all.
  constexpr int clients = 4;
  constexpr int calls = 200;
  // wrong counts mismatched replies, plus all 200 calls of any client that never found the
  // service. foreign sums the replies each client received that were meant for other clients.
  std::atomic<int> wrong{0};
  std::atomic<uint64_t> foreign{0};
  std::vector<std::thread> threads;
  for (int client = 0; client < clients; ++client) {
    threads.emplace_back([&, client]() {
        // Each thread creates its own participant, so the four clients run on separate
        // participants.
        Participant participant;
        ServiceClient<Echo> caller(participant, "/echo");
        // A client that never sees the server counts all its calls as wrong and returns, so the
        // test fails instead of waiting on calls.
        if (!caller.wait_for_service(10s)) {
          wrong += calls;
          return;
        }
        for (int call = 0; call < calls; ++call) {
          Echo::Request request;
          request.goal.path_width = client;
          request.goal.path_overlap_distance = call;
          const Echo::Response response = caller.call(request, 10s);
          if (response.stamp.sec != client || response.stamp.nanosec != uint32_t(call)) {
            ++wrong;
          }
        }
        // Read only after the client's last call, so it covers every reply that client saw during
        // its 200 calls.
        foreign += caller.generic().foreign_replies();
      });
  }
  for (std::thread & thread : threads) {
    thread.join();
  }
  EXPECT_EQ(wrong, 0);
  // Every reply reaches every client: the others' replies were seen and set aside.
  EXPECT_GT(foreign, 0u);
}

// Request octets of MapMark_Request{enable, mark_name, mark_zones = []}, written by hand.
raw_rpc::Octets map_mark_request(bool enable, const std::string & name)
{
  // The first four octets are the encapsulation header: CDR little-endian, options 0. The bool
  // follows as one octet plus three zeros of padding, so the string length that comes next is
  // 4-aligned.
  raw_rpc::Octets octets = {0x00, 0x01, 0x00, 0x00, char(enable ? 1 : 0), 0, 0, 0};
  // The length counts the terminating NUL: "kitchen" gives 8.
  const uint32_t length = static_cast<uint32_t>(name.size() + 1);
  // Copies the length's four octets in host byte order.
  octets.insert(octets.end(), reinterpret_cast<const char *>(&length),
    reinterpret_cast<const char *>(&length) + 4);
  octets.insert(octets.end(), name.c_str(), name.c_str() + name.size() + 1);
  // Rounds up to a multiple of 4 so the zones count is aligned. With "kitchen" the size is 4+4+4+8
  // = 20 and stays 20; with "hall" it is 4+4+4+5 = 17 and becomes 20. The header is 4 octets, so
  // rounding the whole size is the same as aligning after the header.
  octets.resize((octets.size() + 3) & ~size_t{3}, 0);
  // An empty sequence is just its count of 0.
  octets.insert(octets.end(), {0, 0, 0, 0});  // no zones
  return octets;
}

// A bare Fast DDS peer that writes the request topic and reads the reply topic, using the DDS type
// names directly instead of any type support.
std::unique_ptr<raw_rpc::Peer> raw_client(Participant & participant, const std::string & name)
{
  return std::make_unique<raw_rpc::Peer>(participant,
           dds_request_topic_name(name), "pelorin::srv::dds_::MapMark_Request_",
           dds_reply_topic_name(name), "pelorin::srv::dds_::MapMark_Response_");
}

TEST(Service, HumbleClientGetsItsReplyUnderTheIdentityItExpects)
{
  Participant server_participant;
  Participant client_participant;
  ServiceServer<MapMark> server(server_participant, "/map_mark",
    [](const MapMark::Request & request, MapMark::Response & response) {
      // success is true only when enable is set and the name is "kitchen".
      response.success = request.enable && request.mark_name == "kitchen";
    }, patient());
  auto client = raw_client(client_participant, "/map_mark");
  ASSERT_TRUE(client->wait_matched(5000ms));

  struct Case
  {
    const char * what;
    bool names_reader;  // a Humble client names its reply reader; an older one nothing
    bool enable;
    char success;
  };
  const Case cases[] = {
    {"reply reader named", true, true, 1},
    {"reply reader named, refused mark", true, false, 0},
    {"nothing named: answered on the request writer", false, true, 1},
  };
  for (const Case & c : cases) {
    SCOPED_TRACE(c.what);
    WriteParams params;
    // A Humble client puts its reply reader's GUID, with an unknown sequence number, into the
    // request's related sample identity. The server must then name that reader in the reply.
    // Without it, the reply names the request writer's GUID.
    if (c.names_reader) {
      params.related_sample_identity().writer_guid(client->reader->guid());
      params.related_sample_identity().sequence_number(SequenceNumber_t::unknown());
    }
    const SampleIdentity sent = client->write(map_mark_request(c.enable, "kitchen"), params);
    raw_rpc::Octets reply;
    eprosima::fastdds::dds::SampleInfo info;
    ASSERT_TRUE(client->take(reply, info, 5000ms));
    const GUID_t expected = c.names_reader ? client->reader->guid() : client->writer->guid();
    EXPECT_EQ(info.related_sample_identity.writer_guid(), expected);
    // Whichever GUID is named, the reply's sequence number is that of the request as it was
    // written.
    EXPECT_EQ(info.related_sample_identity.sequence_number(), sent.sequence_number());
    // The reply needs at least the header and the success octet, which sits right after the header
    // at offset 4.
    ASSERT_GE(reply.size(), 5u);
    EXPECT_EQ(reply[0], 0);
    EXPECT_EQ(reply[1], 1);  // little-endian CDR
    EXPECT_EQ(reply[4], c.success);
  }
}

TEST(Service, UndecodableRequestIsRefusedAndTheServerGoesOn)
{
  Participant server_participant;
  Participant client_participant;
  ServiceServer<MapMark> server(server_participant, "/map_mark_bad",
    [](const MapMark::Request &, MapMark::Response & response) {response.success = true;},
    patient());
  auto client = raw_client(client_participant, "/map_mark_bad");
  ASSERT_TRUE(client->wait_matched(5000ms));
  // The first sample's string length 0x7fffffff (little-endian) runs far past its 12 octets. The
  // second is shorter than a header, and the third is a header with no body.
  const raw_rpc::Octets bad[] = {
    {0x00, 0x01, 0x00, 0x00, 0x01, 0, 0, 0, char(0xff), char(0xff), char(0xff), 0x7f},  // string
    {0x00, 0x01},  // not even a header
    {0x00, 0x01, 0x00, 0x00},  // a header, then nothing
  };
  for (const raw_rpc::Octets & octets : bad) {
    WriteParams params;
    // The bad requests carry no related identity; each must be refused without a reply.
    client->write(octets, params);
  }
  WriteParams params;
  params.related_sample_identity().writer_guid(client->reader->guid());
  // Only this valid request is answered, even though three refused ones came before it.
  const SampleIdentity sent = client->write(map_mark_request(true, "hall"), params);
  raw_rpc::Octets reply;
  eprosima::fastdds::dds::SampleInfo info;
  ASSERT_TRUE(client->take(reply, info, 5000ms));
  EXPECT_EQ(info.related_sample_identity.sequence_number(), sent.sequence_number());
  // Exactly the three bad samples are counted as refused; the valid one is not.
  EXPECT_EQ(server.generic().refused_requests(), 3u);
}

// A bare server that answers each request with the given octets under the given identity.
void answer_once(raw_rpc::Peer & server, const raw_rpc::Octets & octets, bool right_guid,
  int sequence_shift)
{
  // Takes one request, waiting up to 5 s, and returns without writing anything if none arrives.
  raw_rpc::Octets request;
  eprosima::fastdds::dds::SampleInfo info;
  if (!server.take(request, info, 5000ms)) {
    return;
  }
  WriteParams params;
  // The reply names the GUID from the request's related identity. When right_guid is false, XOR
  // with 0x55 changes one octet of the entity id, whatever its value, so the reply names some
  // other GUID.
  GUID_t guid = info.related_sample_identity.writer_guid();
  if (!right_guid) {
    guid.entityId.value[0] ^= 0x55;
  }
  params.related_sample_identity().writer_guid(guid);
  // sequence_shift moves the named sequence number: 1 makes the reply name the request after this
  // one.
  params.related_sample_identity().sequence_number(
    info.sample_identity.sequence_number() + sequence_shift);
  server.write(octets, params);
}

TEST(Service, ClientFailsOnRepliesItCannotUse)
{
  struct Case
  {
    const char * what;
    raw_rpc::Octets reply;
    bool right_guid;
    int sequence_shift;
    const char * error;
  };
  // A header-only reply fails with "cannot be read". A reply that decodes but names another
  // request or another client is set aside, so the call times out with "in time".
  const Case cases[] = {
    {"the reply does not decode", {0x00, 0x01, 0x00, 0x00}, true, 0, "cannot be read"},
    {"the reply names another request", {0x00, 0x01, 0x00, 0x00, 0x01}, true, 1, "in time"},
    {"the reply names another client", {0x00, 0x01, 0x00, 0x00, 0x01}, false, 0, "in time"},
  };
  Participant server_participant;
  Participant client_participant;
  // The topics are the reverse of raw_client's: this peer writes replies and reads requests.
  raw_rpc::Peer server(server_participant, dds_reply_topic_name("/bare"),
    "pelorin::srv::dds_::MapMark_Response_", dds_request_topic_name("/bare"),
    "pelorin::srv::dds_::MapMark_Request_");
  ServiceClient<MapMark> client(client_participant, "/bare");
  ASSERT_TRUE(client.wait_for_service(5s));
  ASSERT_TRUE(server.wait_matched(5000ms));  // the bare server replies without waiting
  for (const Case & c : cases) {
    SCOPED_TRACE(c.what);
    // The answer runs on its own thread because call blocks until it gets a reply or times out.
    std::thread answer([&]() {answer_once(server, c.reply, c.right_guid, c.sequence_shift);});
    try {
      // Any reply the call accepts is a failure here, so reaching the next line is reported.
      client.call(MapMark::Request(), 1s);
      ADD_FAILURE() << "the call succeeded";
    } catch (const RpcError & error) {
      // Only a substring of the error message is checked.
      EXPECT_NE(std::string(error.what()).find(c.error), std::string::npos) << error.what();
    }
    answer.join();
  }
}

TEST(Service, ReplyToAClientThatLeftIsDropped)
{
  Participant server_participant;
  std::atomic<bool> received{false};
  std::atomic<bool> client_left{false};
  // The handler holds until client_left is set, so its reply is written only after the client has
  // gone.
  ServiceServer<MapMark> server(server_participant, "/slow",
    [&](const MapMark::Request &, MapMark::Response &) {
      received = true;
      eventually([&]() {return client_left.load();});
    }, patient());
  {
    Participant client_participant;
    ServiceClient<MapMark> client(client_participant, "/slow");
    ASSERT_TRUE(client.wait_for_service(5s));
    MapMark::Request request;
    // send_request does not wait for the reply, so the client can be destroyed while the server is
    // still handling the request.
    client.generic().send_request(&request);
    // The scope is left only after the server has the request; leaving it destroys the client and
    // its participant.
    ASSERT_TRUE(eventually([&]() {return received.load();}));
  }
  // Set only after both are destroyed, which releases the handler to reply.
  client_left = true;
  // The one reply has no client left to go to and is counted as dropped.
  EXPECT_TRUE(eventually([&]() {return server.generic().dropped_replies() == 1;}));
}

TEST(Service, WithoutServerNothingIsWaitedForLongerThanAsked)
{
  Participant participant;
  ServiceClient<MapMark> client(participant, "/nobody");
  // With no server, discovery fails after 200 ms and a 300 ms call throws RpcError. The 3 s bound
  // only checks that nothing waits far longer than asked.
  EXPECT_FALSE(client.wait_for_service(200ms));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(client.call(MapMark::Request(), 300ms), RpcError);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
}

TEST(Service, ClientsInOneParticipantShareTheTopics)
{
  // The server and both clients share one participant, yet each client must get only its own
  // reply: 7 for the first call, then 8 for the second.
  Participant participant;
  ServiceServer<Echo> server(participant, "/shared",
    [](const Echo::Request & request, Echo::Response & response) {
      response.stamp.sec = request.goal.path_width;
    }, patient());
  ServiceClient<Echo> first(participant, "/shared");
  ServiceClient<Echo> second(participant, "/shared");
  ASSERT_TRUE(first.wait_for_service(5s));
  ASSERT_TRUE(second.wait_for_service(5s));
  Echo::Request request;
  request.goal.path_width = 7;
  EXPECT_EQ(first.call(request, 5s).stamp.sec, 7);
  request.goal.path_width = 8;
  EXPECT_EQ(second.call(request, 5s).stamp.sec, 8);
}

}  // namespace
