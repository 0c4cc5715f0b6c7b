#ifndef PELORIN_DDS__SERVICE_HPP_
#define PELORIN_DDS__SERVICE_HPP_

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "fastdds/dds/domain/DomainParticipant.hpp"
#include "fastdds/dds/subscriber/DataReader.hpp"
#include "fastdds/rtps/common/Guid.h"
#include "fastdds/rtps/common/SequenceNumber.h"
#include "rosidl_runtime_c/service_type_support_struct.h"
#include "rosidl_typesupport_introspection_cpp/message_introspection.hpp"

// ROS 2 services over Fast DDS, as a ROS 2 Humble node carries them: a request topic
// rq/<name>Request and a reply topic rr/<name>Reply, the plain CDR of the request or reply as
// the payload, and the pairing of a reply with its request in the samples' related sample
// identity. Type-generic: every type comes from the service's generic C++ type-support handle.
namespace pelorin_middleware
{

using Duration = std::chrono::nanoseconds;

// A call that did not end in a reply: no server, no reply in time, a reply that cannot be
// read, a server that went away.
class RpcError : public std::runtime_error
{
public:
  using std::runtime_error::runtime_error;
};

// One message of a type known only by its introspection table, constructed and destroyed
// through it. Moving hands the message over; the moved-from object holds none.
class GenericMessage
{
public:
  explicit GenericMessage(const rosidl_typesupport_introspection_cpp::MessageMembers * members);
  ~GenericMessage();
  GenericMessage(const GenericMessage &) = delete;
  GenericMessage & operator=(const GenericMessage &) = delete;
  GenericMessage(GenericMessage && other) noexcept;
  GenericMessage & operator=(GenericMessage && other) = delete;

  void * get() {return data_;}
  const void * get() const {return data_;}
  const rosidl_typesupport_introspection_cpp::MessageMembers * members() const {return members_;}

private:
  const rosidl_typesupport_introspection_cpp::MessageMembers * members_;
  void * data_;
};

// Who asked: the client's reply-reader GUID (or its request writer's, when the request named
// no reader) and the request's sequence number on its writer. A reply carries exactly this.
struct RequestId
{
  eprosima::fastrtps::rtps::GUID_t client;
  eprosima::fastrtps::rtps::SequenceNumber_t sequence;
};

struct ServiceOptions
{
  // How long a server waits for the reply reader of a client it has not matched yet before
  // it drops that reply, as a Humble server does with its writer's blocking time.
  Duration reply_wait = std::chrono::milliseconds(100);
};

// The reply writer's verdict on one reply.
enum class ReplyOutcome { sent, client_gone, not_matched, write_failed };

class ServiceEndpoints;  // the topics, endpoints and types both sides build the same way

// Serves one service: exactly one request reader and one reply writer. Requests are taken and
// handled one at a time on the server's own thread. A request whose octets do not decode is
// logged and refused; the server goes on serving.
class GenericServiceServer
{
public:
  // Fills `response` for `request`; returns false to answer later through send_reply (the
  // response is then not sent). The handler may move the request away to keep it.
  using Handler = std::function<bool(const RequestId & id, GenericMessage & request,
      void * response)>;

  // `service_name` is a fully qualified ROS name ("/map_mark"). Throws std::runtime_error
  // when the type support is missing or Fast DDS refuses an entity.
  GenericServiceServer(eprosima::fastdds::dds::DomainParticipant * participant,
    const std::string & service_name, const rosidl_service_type_support_t * type_support,
    Handler handler, ServiceOptions options = {});
  ~GenericServiceServer();
  GenericServiceServer(const GenericServiceServer &) = delete;
  GenericServiceServer & operator=(const GenericServiceServer &) = delete;

  // Writes `response` as the reply to `id`, from any thread. Waits up to reply_wait for the
  // client's reply reader to match; drops the reply of a client that is gone.
  ReplyOutcome send_reply(const RequestId & id, const void * response);

  const std::string & service_name() const;
  const rosidl_typesupport_introspection_cpp::MessageMembers * request_members() const;
  const rosidl_typesupport_introspection_cpp::MessageMembers * response_members() const;
  // Requests refused because their octets did not decode, and replies dropped.
  uint64_t refused_requests() const;
  uint64_t dropped_replies() const;

private:
  class Listener;
  void serve();
  void handle_one(const std::vector<char> & octets, const RequestId & id,
    const eprosima::fastrtps::rtps::GUID_t & request_writer);

  std::unique_ptr<ServiceEndpoints> endpoints_;
  Handler handler_;
  ServiceOptions options_;
  std::unique_ptr<Listener> listener_;

  mutable std::mutex mutex_;  // guards what follows; never held while calling into Fast DDS
  std::condition_variable changed_;
  std::set<eprosima::fastrtps::rtps::GUID_t> matched_reply_readers_;
  // reply reader -> request writer of each client that named its reader, as long as both
  // stay matched: a reply for a reader no longer listed goes to a client that is gone.
  std::map<eprosima::fastrtps::rtps::GUID_t, eprosima::fastrtps::rtps::GUID_t> clients_;
  std::set<eprosima::fastrtps::rtps::GUID_t> matched_request_writers_;
  std::deque<eprosima::fastrtps::rtps::GUID_t> departed_writers_;  // the last ones that left
  uint64_t refused_ = 0;
  uint64_t dropped_ = 0;
  bool stopping_ = false;
  std::thread thread_;
};

// Calls one service. Safe to use from several threads at once; each call gets exactly the
// reply to its own request, whatever other clients of the service receive.
class GenericServiceClient
{
public:
  GenericServiceClient(eprosima::fastdds::dds::DomainParticipant * participant,
    const std::string & service_name, const rosidl_service_type_support_t * type_support);
  ~GenericServiceClient();
  GenericServiceClient(const GenericServiceClient &) = delete;
  GenericServiceClient & operator=(const GenericServiceClient &) = delete;

  // True once a server is there: the request writer and the reply reader have each matched
  // the same, non-zero number of endpoints. False when the timeout passes first.
  bool wait_for_service(Duration timeout);
  bool service_is_ready();

  // Sends the request and returns its sequence number, under which wait_for_reply finds the
  // reply. Throws RpcError when the request cannot be written.
  int64_t send_request(const void * request);
  // Waits for the reply to the request `sequence`, reads it into `response` (a message of the
  // response type) and forgets the request. Throws RpcError on timeout, on a reply that does
  // not decode, and when the server goes away first; the request is forgotten then too.
  void wait_for_reply(int64_t sequence, void * response, Duration timeout);
  // Forgets a request whose reply is no longer wanted (a late reply is then dropped).
  void forget(int64_t sequence);
  // send_request and wait_for_reply.
  void call(const void * request, void * response, Duration timeout);

  const std::string & service_name() const;
  const rosidl_typesupport_introspection_cpp::MessageMembers * request_members() const;
  const rosidl_typesupport_introspection_cpp::MessageMembers * response_members() const;
  // Replies taken that were not for a request this client waits for.
  uint64_t foreign_replies() const;

private:
  class Listener;
  struct Pending
  {
    bool arrived = false;
    std::vector<char> octets;
  };
  void collect_replies(eprosima::fastdds::dds::DataReader * reader);

  std::unique_ptr<ServiceEndpoints> endpoints_;
  std::unique_ptr<Listener> listener_;

  std::mutex write_mutex_;  // one request between its write and its record
  // Guards what follows. Fast DDS's threads take it in the listener; it is never held while
  // calling into Fast DDS.
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  eprosima::fastrtps::rtps::GUID_t reader_guid_;
  eprosima::fastrtps::rtps::GUID_t writer_guid_;
  std::map<int64_t, Pending> pending_;
  // Replies to the request being recorded, which came before its record.
  std::map<int64_t, std::vector<char>> early_;
  int64_t highest_sequence_ = 0;
  bool writing_ = false;  // a request is between its write and its record
  uint64_t foreign_ = 0;
  int32_t request_matches_ = 0;
  int32_t reply_matches_ = 0;
  uint64_t losses_ = 0;  // times a matched server endpoint left
};

}  // namespace pelorin_middleware

#endif  // PELORIN_DDS__SERVICE_HPP_
