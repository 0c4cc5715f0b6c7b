#include "pelorin_dds/service.hpp"

#include <utility>
#include <vector>

#include "fastdds/dds/subscriber/SampleInfo.hpp"
#include "fastdds/rtps/common/InstanceHandle.h"
#include "fastdds/rtps/common/WriteParams.h"
#include "rpc_internal.hpp"

namespace pelorin_middleware
{
namespace
{

namespace dds = eprosima::fastdds::dds;
using eprosima::fastrtps::rtps::GUID_t;
using eprosima::fastrtps::rtps::SampleIdentity;
using eprosima::fastrtps::rtps::SequenceNumber_t;
using eprosima::fastrtps::rtps::WriteParams;
using eprosima::fastrtps::rtps::iHandle2GUID;

int64_t to_int64(const SequenceNumber_t & sequence)
{
  return (static_cast<int64_t>(sequence.high) << 32) | sequence.low;
}

// Reader kinds have bit 2 of the entity kind set (0x04 unkeyed, 0x07 keyed).
bool is_reader(const GUID_t & guid)
{
  return (guid.entityId.value[3] & 0x04) != 0;
}

}  // namespace

GenericMessage::GenericMessage(const rosidl_typesupport_introspection_cpp::MessageMembers * members)
: members_(members), data_(::operator new(members->size_of_))
{
  members_->init_function(data_, rosidl_runtime_cpp::MessageInitialization::ALL);
}

GenericMessage::GenericMessage(GenericMessage && other) noexcept
: members_(other.members_), data_(other.data_)
{
  other.data_ = nullptr;
}

GenericMessage::~GenericMessage()
{
  if (data_ != nullptr) {
    members_->fini_function(data_);
    ::operator delete(data_);
  }
}

// ---- server

class GenericServiceServer::Listener : public dds::DataReaderListener,
  public dds::DataWriterListener
{
public:
  explicit Listener(GenericServiceServer & server)
  : server_(server) {}

  void on_data_available(dds::DataReader *) override
  {
    {
      std::lock_guard<std::mutex> lock(server_.mutex_);
      ++data_generation;
    }
    server_.changed_.notify_all();
  }

  // Request writers: a client whose writer leaves is gone.
  void on_subscription_matched(dds::DataReader *, const dds::SubscriptionMatchedStatus & status)
  override
  {
    const GUID_t writer = iHandle2GUID(status.last_publication_handle);
    std::lock_guard<std::mutex> lock(server_.mutex_);
    if (status.current_count_change > 0) {
      server_.matched_request_writers_.insert(writer);
    } else if (status.current_count_change < 0) {
      server_.matched_request_writers_.erase(writer);
      for (auto client = server_.clients_.begin(); client != server_.clients_.end(); ) {
        client = client->second == writer ? server_.clients_.erase(client) : std::next(client);
      }
    }
  }

  // Reply readers: a reply waits for its reader to be here.
  void on_publication_matched(dds::DataWriter *, const dds::PublicationMatchedStatus & status)
  override
  {
    const GUID_t reader = iHandle2GUID(status.last_subscription_handle);
    {
      std::lock_guard<std::mutex> lock(server_.mutex_);
      if (status.current_count_change > 0) {
        server_.matched_reply_readers_.insert(reader);
      } else if (status.current_count_change < 0) {
        server_.matched_reply_readers_.erase(reader);
        server_.clients_.erase(reader);
      }
    }
    server_.changed_.notify_all();
  }

  uint64_t data_generation = 0;  // guarded by the server's mutex_

private:
  GenericServiceServer & server_;
};

GenericServiceServer::GenericServiceServer(dds::DomainParticipant * participant,
  const std::string & service_name, const rosidl_service_type_support_t * type_support,
  Handler handler, ServiceOptions options)
: handler_(std::move(handler)), options_(options), listener_(new Listener(*this))
{
  endpoints_.reset(new ServiceEndpoints(participant, service_name, type_support,
    ServiceEndpoints::Side::server, listener_.get(), listener_.get()));
  thread_ = std::thread([this]() {serve();});
}

GenericServiceServer::~GenericServiceServer()
{
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
  endpoints_.reset();  // before the listener it calls
}

const std::string & GenericServiceServer::service_name() const {return endpoints_->service_name;}

const rosidl_typesupport_introspection_cpp::MessageMembers *
GenericServiceServer::request_members() const {return endpoints_->types.request.members;}

const rosidl_typesupport_introspection_cpp::MessageMembers *
GenericServiceServer::response_members() const {return endpoints_->types.response.members;}

uint64_t GenericServiceServer::refused_requests() const
{
  std::lock_guard<std::mutex> lock(mutex_);
  return refused_;
}

uint64_t GenericServiceServer::dropped_replies() const
{
  std::lock_guard<std::mutex> lock(mutex_);
  return dropped_;
}

void GenericServiceServer::serve()
{
  rpc::WireSample sample;
  dds::SampleInfo info;
  uint64_t seen = 0;
  for (;;) {
    while (endpoints_->reader->take_next_sample(&sample, &info) == ReturnCode_t::RETCODE_OK) {
      if (!info.valid_data) {
        continue;
      }
      // The client names its reply reader in the related identity; a client that does not
      // is answered on its request writer's GUID, at once.
      const GUID_t request_writer = info.sample_identity.writer_guid();
      const GUID_t related = info.related_sample_identity.writer_guid();
      RequestId id{related == GUID_t::unknown() ? request_writer : related,
        info.sample_identity.sequence_number()};
      handle_one(sample.octets, id, request_writer);
    }
    std::unique_lock<std::mutex> lock(mutex_);
    // Woken by new data; the timeout only guards against a notification lost between the
    // last take and this wait.
    changed_.wait_for(lock, std::chrono::milliseconds(100),
      [&]() {return stopping_ || listener_->data_generation != seen;});
    if (stopping_) {
      return;
    }
    seen = listener_->data_generation;
  }
}

void GenericServiceServer::handle_one(const std::vector<char> & octets, const RequestId & id,
  const GUID_t & request_writer)
{
  const rpc::ServiceTypes & types = endpoints_->types;
  GenericMessage request(types.request.members);
  std::string reason;
  if (!rpc::decode(types.request, octets, request.get(), reason)) {
    rpc::log_error(service_name() + ": refused a request of " + std::to_string(octets.size()) +
      " octets from " + rpc::guid_text(request_writer) + ": " + reason);
    std::lock_guard<std::mutex> lock(mutex_);
    ++refused_;
    return;
  }
  if (is_reader(id.client)) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A request whose writer already left comes from a client that is gone: not recorded,
    // so that its reply is dropped at once and nothing stays behind for it.
    if (matched_request_writers_.count(request_writer) != 0) {
      clients_[id.client] = request_writer;
    }
  }
  GenericMessage response(types.response.members);
  bool reply_now = false;
  try {
    reply_now = handler_(id, request, response.get());
  } catch (const std::exception & error) {
    // A request the handler cannot answer gets no reply; the server keeps serving.
    rpc::log_error(service_name() + ": the handler failed: " + error.what());
    return;
  }
  if (reply_now) {
    send_reply(id, response.get());
  }
}

ReplyOutcome GenericServiceServer::send_reply(const RequestId & id, const void * response)
{
  if (is_reader(id.client)) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (clients_.count(id.client) == 0) {
      ++dropped_;  // the client left: nobody waits for this reply
      return ReplyOutcome::client_gone;
    }
    const bool matched = changed_.wait_for(lock, options_.reply_wait,
        [&]() {return matched_reply_readers_.count(id.client) != 0 || stopping_;});
    if (!matched || stopping_) {
      ++dropped_;
      lock.unlock();
      rpc::log_error("failed to send a reply on " + service_name() +
        " (timeout): the client's reply reader did not match within the wait");
      return ReplyOutcome::not_matched;
    }
  }
  rpc::WireSample sample;
  sample.message = response;
  WriteParams params;
  params.related_sample_identity().writer_guid(id.client);
  params.related_sample_identity().sequence_number(id.sequence);
  if (!endpoints_->writer->write(&sample, params)) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++dropped_;
    return ReplyOutcome::write_failed;
  }
  return ReplyOutcome::sent;
}

// ---- client

class GenericServiceClient::Listener : public dds::DataReaderListener,
  public dds::DataWriterListener
{
public:
  explicit Listener(GenericServiceClient & client)
  : client_(client) {}

  void on_data_available(dds::DataReader *) override
  {
    bump([](GenericServiceClient &) {});
  }
  void on_subscription_matched(dds::DataReader *, const dds::SubscriptionMatchedStatus & status)
  override
  {
    bump([&](GenericServiceClient & client) {
        client.reply_matches_ = status.current_count;
        client.losses_ += status.current_count_change < 0 ? 1 : 0;
      });
  }
  void on_publication_matched(dds::DataWriter *, const dds::PublicationMatchedStatus & status)
  override
  {
    bump([&](GenericServiceClient & client) {
        client.request_matches_ = status.current_count;
        client.losses_ += status.current_count_change < 0 ? 1 : 0;
      });
  }

private:
  template<typename Change>
  void bump(Change change)
  {
    {
      std::lock_guard<std::mutex> lock(client_.wake_mutex_);
      change(client_);
      ++client_.generation_;
    }
    client_.wake_.notify_all();
  }

  GenericServiceClient & client_;
};

GenericServiceClient::GenericServiceClient(dds::DomainParticipant * participant,
  const std::string & service_name, const rosidl_service_type_support_t * type_support)
: listener_(new Listener(*this))
{
  endpoints_.reset(new ServiceEndpoints(participant, service_name, type_support,
    ServiceEndpoints::Side::client, listener_.get(), listener_.get()));
}

GenericServiceClient::~GenericServiceClient()
{
  endpoints_.reset();  // before the listener it calls
}

const std::string & GenericServiceClient::service_name() const {return endpoints_->service_name;}

const rosidl_typesupport_introspection_cpp::MessageMembers *
GenericServiceClient::request_members() const {return endpoints_->types.request.members;}

const rosidl_typesupport_introspection_cpp::MessageMembers *
GenericServiceClient::response_members() const {return endpoints_->types.response.members;}

uint64_t GenericServiceClient::foreign_replies() const
{
  std::lock_guard<std::mutex> lock(mutex_);
  return foreign_;
}

bool GenericServiceClient::service_is_ready()
{
  std::lock_guard<std::mutex> lock(wake_mutex_);
  return request_matches_ > 0 && request_matches_ == reply_matches_;
}

bool GenericServiceClient::wait_for_service(Duration timeout)
{
  std::unique_lock<std::mutex> lock(wake_mutex_);
  return wake_.wait_for(lock, timeout,
           [&]() {return request_matches_ > 0 && request_matches_ == reply_matches_;});
}

int64_t GenericServiceClient::send_request(const void * request)
{
  rpc::WireSample sample;
  sample.message = request;
  WriteParams params;
  // Our reply reader, sequence unknown: the server answers that reader with our sequence.
  params.related_sample_identity().writer_guid(endpoints_->reader->guid());
  params.related_sample_identity().sequence_number(SequenceNumber_t::unknown());
  // Held across the write, so that the reply, taken under the same lock, finds its request.
  std::lock_guard<std::mutex> lock(mutex_);
  if (!endpoints_->writer->write(&sample, params)) {
    throw RpcError("cannot write the request to " + service_name());
  }
  const int64_t sequence = to_int64(params.sample_identity().sequence_number());
  pending_[sequence];
  return sequence;
}

void GenericServiceClient::collect_replies()
{
  rpc::WireSample sample;
  dds::SampleInfo info;
  const GUID_t & reader = endpoints_->reader->guid();
  const GUID_t & writer = endpoints_->writer->guid();
  bool stored = false;
  while (endpoints_->reader->take_next_sample(&sample, &info) == ReturnCode_t::RETCODE_OK) {
    if (!info.valid_data) {
      continue;
    }
    const SampleIdentity & related = info.related_sample_identity;
    auto found = pending_.end();
    if (related.writer_guid() == reader || related.writer_guid() == writer) {
      found = pending_.find(to_int64(related.sequence_number()));
    }
    if (found == pending_.end() || found->second.arrived) {
      ++foreign_;  // another client's reply, or one nobody waits for any more
      continue;
    }
    found->second.arrived = true;
    found->second.octets = std::move(sample.octets);
    stored = true;
  }
  if (stored) {
    {
      std::lock_guard<std::mutex> lock(wake_mutex_);
      ++generation_;
    }
    wake_.notify_all();
  }
}

void GenericServiceClient::wait_for_reply(int64_t sequence, void * response, Duration timeout)
{
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  uint64_t losses = 0;
  {
    std::lock_guard<std::mutex> lock(wake_mutex_);
    losses = losses_;
  }
  for (;;) {
    uint64_t seen = 0;
    {
      std::lock_guard<std::mutex> lock(wake_mutex_);
      seen = generation_;
    }
    std::vector<char> octets;
    bool arrived = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      collect_replies();
      auto found = pending_.find(sequence);
      if (found == pending_.end()) {
        throw RpcError("no request " + std::to_string(sequence) + " waits for a reply from " +
                service_name());
      }
      if (found->second.arrived) {
        arrived = true;
        octets = std::move(found->second.octets);
        pending_.erase(found);
      }
    }
    if (arrived) {
      std::string reason;
      if (!rpc::decode(endpoints_->types.response, octets, response, reason)) {
        throw RpcError("the reply from " + service_name() + " cannot be read: " + reason);
      }
      return;
    }
    std::unique_lock<std::mutex> lock(wake_mutex_);
    const bool woken = wake_.wait_until(lock, deadline,
        [&]() {return generation_ != seen || losses_ != losses;});
    if (losses_ != losses) {
      lock.unlock();
      forget(sequence);
      throw RpcError("the server of " + service_name() + " went away");
    }
    if (!woken) {
      lock.unlock();
      forget(sequence);
      throw RpcError("no reply from " + service_name() + " in time");
    }
  }
}

void GenericServiceClient::forget(int64_t sequence)
{
  std::lock_guard<std::mutex> lock(mutex_);
  pending_.erase(sequence);
}

void GenericServiceClient::call(const void * request, void * response, Duration timeout)
{
  wait_for_reply(send_request(request), response, timeout);
}

}  // namespace pelorin_middleware
