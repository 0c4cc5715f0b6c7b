#include "pelorin_dds/service.hpp"

#include <algorithm>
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
      // Remembered for a while: a request of this writer still to be taken is then known to
      // come from a client that is gone.
      server_.departed_writers_.push_back(writer);
      if (server_.departed_writers_.size() > 256) {
        server_.departed_writers_.pop_front();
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
    // so that its reply is dropped at once and nothing stays behind for it. (Fast DDS may
    // hand over a new writer's first request before it reports the writer matched.)
    if (std::find(departed_writers_.begin(), departed_writers_.end(), request_writer) ==
      departed_writers_.end())
    {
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

  // Replies are taken as they come, so that other clients' replies never crowd this
  // client's own out of the reader's history.
  void on_data_available(dds::DataReader * reader) override
  {
    client_.collect_replies(reader);
    client_.changed_.notify_all();
  }
  void on_subscription_matched(dds::DataReader *, const dds::SubscriptionMatchedStatus & status)
  override
  {
    {
      std::lock_guard<std::mutex> lock(client_.mutex_);
      client_.reply_matches_ = status.current_count;
      client_.losses_ += status.current_count_change < 0 ? 1 : 0;
    }
    client_.changed_.notify_all();
  }
  void on_publication_matched(dds::DataWriter *, const dds::PublicationMatchedStatus & status)
  override
  {
    {
      std::lock_guard<std::mutex> lock(client_.mutex_);
      client_.request_matches_ = status.current_count;
      client_.losses_ += status.current_count_change < 0 ? 1 : 0;
    }
    client_.changed_.notify_all();
  }

private:
  GenericServiceClient & client_;
};

GenericServiceClient::GenericServiceClient(dds::DomainParticipant * participant,
  const std::string & service_name, const rosidl_service_type_support_t * type_support)
: listener_(new Listener(*this))
{
  endpoints_.reset(new ServiceEndpoints(participant, service_name, type_support,
    ServiceEndpoints::Side::client, listener_.get(), listener_.get()));
  std::lock_guard<std::mutex> lock(mutex_);
  reader_guid_ = endpoints_->reader->guid();
  writer_guid_ = endpoints_->writer->guid();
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
  std::lock_guard<std::mutex> lock(mutex_);
  return request_matches_ > 0 && request_matches_ == reply_matches_;
}

bool GenericServiceClient::wait_for_service(Duration timeout)
{
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, timeout,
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
  // One request in flight at a time between its write and its record, so that a reply that
  // comes before the record is known by its sequence number being above every recorded one.
  std::lock_guard<std::mutex> write_lock(write_mutex_);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    early_.clear();
    writing_ = true;
  }
  const bool written = endpoints_->writer->write(&sample, params);
  std::lock_guard<std::mutex> lock(mutex_);
  writing_ = false;
  if (!written) {
    throw RpcError("cannot write the request to " + service_name());
  }
  const int64_t sequence = to_int64(params.sample_identity().sequence_number());
  highest_sequence_ = sequence;
  Pending & pending = pending_[sequence];
  auto early = early_.find(sequence);
  if (early != early_.end()) {
    pending.arrived = true;
    pending.octets = std::move(early->second);
  }
  early_.clear();
  return sequence;
}

void GenericServiceClient::collect_replies(dds::DataReader * reader)
{
  // Taken first, then sorted under the lock: mutex_ is never held while in Fast DDS.
  struct Taken
  {
    std::vector<char> octets;
    SampleIdentity related;
  };
  std::vector<Taken> taken;
  rpc::WireSample sample;
  dds::SampleInfo info;
  while (reader->take_next_sample(&sample, &info) == ReturnCode_t::RETCODE_OK) {
    if (info.valid_data) {
      taken.push_back({std::move(sample.octets), info.related_sample_identity});
    }
  }
  std::lock_guard<std::mutex> lock(mutex_);
  for (Taken & reply : taken) {
    const bool ours = reply.related.writer_guid() == reader_guid_ ||
      reply.related.writer_guid() == writer_guid_;
    const int64_t sequence = to_int64(reply.related.sequence_number());
    auto found = ours ? pending_.find(sequence) : pending_.end();
    if (found != pending_.end() && !found->second.arrived) {
      found->second.arrived = true;
      found->second.octets = std::move(reply.octets);
    } else if (ours && writing_ && sequence > highest_sequence_) {
      early_[sequence] = std::move(reply.octets);  // its request is being recorded
    } else {
      ++foreign_;  // another client's reply, or one nobody waits for any more
    }
  }
}

void GenericServiceClient::wait_for_reply(int64_t sequence, void * response, Duration timeout)
{
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::vector<char> octets;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    const uint64_t losses = losses_;
    auto found = pending_.find(sequence);
    if (found == pending_.end()) {
      throw RpcError("no request " + std::to_string(sequence) + " waits for a reply from " +
              service_name());
    }
    const bool arrived = changed_.wait_until(lock, deadline,
        [&]() {return found->second.arrived || losses_ != losses;});
    if (!found->second.arrived) {
      pending_.erase(found);
      throw RpcError(arrived ? "the server of " + service_name() + " went away" :
              "no reply from " + service_name() + " in time");
    }
    octets = std::move(found->second.octets);
    pending_.erase(found);
  }
  std::string reason;
  if (!rpc::decode(endpoints_->types.response, octets, response, reason)) {
    throw RpcError("the reply from " + service_name() + " cannot be read: " + reason);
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
