#include <algorithm>
#include <condition_variable>
#include <utility>
#include <vector>

#include "action_internal.hpp"
#include "pelorin_dds/ros_names.hpp"

namespace pelorin_middleware
{

using SteadyClock = std::chrono::steady_clock;

// A goal's state, shared by the server's bookkeeping and the goal's executor; guarded by the
// server's mutex.
struct GoalRecord
{
  GoalRecord(const rpc::ActionTypes & types, GenericMessage request_)
  : request(std::move(request_)), result(types.get_result.response.members),
    feedback(types.feedback.members) {}

  GoalId id{};
  Stamp accepted_at;
  int8_t status = goal_status::accepted;
  SteadyClock::time_point finished_at;
  GenericMessage request;  // SendGoal request: the id and the goal
  GenericMessage result;  // GetResult reply: the final status and the result
  GenericMessage feedback;  // FeedbackMessage: the id and the feedback
  std::vector<RequestId> waiting;  // get_result requests held until the goal finishes
};

namespace
{

bool active(int8_t status)
{
  return status == goal_status::accepted || status == goal_status::executing ||
         status == goal_status::canceling;
}

bool cancelable(int8_t status)
{
  return status == goal_status::accepted || status == goal_status::executing;
}

// The moves ROS 2 allows between goal states.
bool allowed(int8_t from, int8_t to)
{
  switch (from) {
    case goal_status::accepted:
      return to == goal_status::executing || to == goal_status::canceling;
    case goal_status::executing:
      return to == goal_status::canceling || to == goal_status::succeeded ||
             to == goal_status::aborted;
    case goal_status::canceling:
      return to == goal_status::succeeded || to == goal_status::aborted ||
             to == goal_status::canceled;
    default:
      return false;
  }
}

bool is_zero(const Stamp & stamp) {return stamp.sec == 0 && stamp.nanosec == 0;}

bool at_or_before(const Stamp & a, const Stamp & b)
{
  return a.sec < b.sec || (a.sec == b.sec && a.nanosec <= b.nanosec);
}

}  // namespace

class ActionServerCore : public std::enable_shared_from_this<ActionServerCore>
{
public:
  ActionServerCore(const rosidl_action_type_support_t * handle, ActionServerOptions options_)
  : types(handle), options(options_) {}

  void start(eprosima::fastdds::dds::DomainParticipant * participant, const std::string & name)
  {
    ServiceOptions service_options;
    service_options.reply_wait = options.reply_wait;
    // Every part exists from the start: a ROS 2 client counts the server as there only when
    // it sees all of them.
    status_topic.create_writer(participant, dds_topic_name(action_part_name(name, "status")),
      types.handle->status_message_type_support, rpc::status_writer_qos());
    feedback_topic.create_writer(participant, dds_topic_name(action_part_name(name, "feedback")),
      types.handle->feedback_message_type_support, rpc::feedback_writer_qos());
    send_goal.reset(new GenericServiceServer(participant, action_part_name(name, "send_goal"),
      types.handle->goal_service_type_support,
      [this](const RequestId & id, GenericMessage & request, void * response) {
        wait_until_open();
        return !is_stopped() && handle_send_goal(id, request, response);
      }, service_options));
    cancel_goal.reset(new GenericServiceServer(participant, action_part_name(name, "cancel_goal"),
      types.handle->cancel_service_type_support,
      [this](const RequestId &, GenericMessage & request, void * response) {
        wait_until_open();
        if (is_stopped()) {
          return false;
        }
        handle_cancel(*static_cast<const action_msgs::srv::CancelGoal_Request *>(request.get()),
        *static_cast<action_msgs::srv::CancelGoal_Response *>(response));
        return true;
      }, service_options));
    get_result.reset(new GenericServiceServer(participant, action_part_name(name, "get_result"),
      types.handle->result_service_type_support,
      [this](const RequestId & id, GenericMessage & request, void *) {
        wait_until_open();
        return !is_stopped() &&
        handle_get_result(id, rpc::goal_id_at(request.get(), *types.get_result_id));
      }, service_options));
    // The handlers reach their servers through these: the unique pointers are emptied at
    // stop() while the servers' threads still finish their last request.
    send_goal_server = send_goal.get();
    get_result_server = get_result.get();
    open();
  }

  // Requests may come in as soon as the first service exists; they wait until all exist.
  void open()
  {
    {
      std::lock_guard<std::mutex> lock(ready_mutex);
      ready = true;
    }
    ready_changed.notify_all();
  }

  void wait_until_open()
  {
    std::unique_lock<std::mutex> lock(ready_mutex);
    ready_changed.wait(lock, [&]() {return ready;});
  }

  void stop()
  {
    {
      std::lock_guard<std::mutex> lock(writers_mutex);
      stopped = true;  // goals still executing publish nothing from here on
    }
    open();  // a start that failed half-way lets waiting requests through to end
    send_goal.reset();
    cancel_goal.reset();
    get_result.reset();
    status_topic.destroy();
    feedback_topic.destroy();
  }

  // Moves a goal to `to` when allowed; on a final state, answers the get_result requests
  // waiting for it. Publishes the status of every change.
  bool move(const std::shared_ptr<GoalRecord> & record, int8_t to)
  {
    std::vector<RequestId> waiting;
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (!allowed(record->status, to)) {
        return false;
      }
      record->status = to;
      if (!active(to)) {
        rpc::field<int8_t>(record->result.get(), *types.get_result_status) = to;
        record->finished_at = SteadyClock::now();
        waiting.swap(record->waiting);
      }
    }
    for (const RequestId & id : waiting) {
      reply_result(id, record);
    }
    publish_status();
    return true;
  }

  bool is_stopped()
  {
    std::lock_guard<std::mutex> lock(writers_mutex);
    return stopped;
  }

  bool publish_feedback(const std::shared_ptr<GoalRecord> & record)
  {
    std::lock_guard<std::mutex> lock(writers_mutex);
    return !stopped && feedback_topic.writer->write(record->feedback.get());
  }

  rpc::ActionTypes types;
  ActionServerOptions options;
  GenericActionServer::GoalCallback on_goal;
  GenericActionServer::CancelCallback on_cancel;
  GenericActionServer::AcceptedCallback on_accepted;

  mutable std::mutex mutex;  // guards goals and every record's state
  std::map<GoalId, std::shared_ptr<GoalRecord>> goals;

  void expire_goals()  // with mutex held
  {
    const auto now = SteadyClock::now();
    for (auto goal = goals.begin(); goal != goals.end(); ) {
      const GoalRecord & record = *goal->second;
      const bool expired = !active(record.status) &&
        now - record.finished_at >= options.result_timeout;
      goal = expired ? goals.erase(goal) : std::next(goal);
    }
  }


private:
  void publish_status()
  {
    action_msgs::msg::GoalStatusArray array;
    std::lock_guard<std::mutex> writers_lock(writers_mutex);
    {
      std::lock_guard<std::mutex> lock(mutex);
      expire_goals();
      for (const auto & goal : goals) {
        action_msgs::msg::GoalStatus status;
        status.goal_info.goal_id.uuid = goal.first;
        status.goal_info.stamp = goal.second->accepted_at;
        status.status = goal.second->status;
        array.status_list.push_back(status);
      }
    }
    if (!stopped) {
      status_topic.writer->write(&array);
    }
  }

  void reply_result(const RequestId & id, const std::shared_ptr<GoalRecord> & record)
  {
    // A finished goal's reply no longer changes: it is sent as it is, from any thread.
    std::lock_guard<std::mutex> lock(writers_mutex);
    if (!stopped) {
      get_result_server->send_reply(id, record->result.get());
    }
  }

  bool handle_send_goal(const RequestId & request_id, GenericMessage & request, void * response)
  {
    const GoalId id = rpc::goal_id_at(request.get(), *types.send_goal_id);
    const void * goal = static_cast<const char *>(request.get()) + types.send_goal_goal->offset_;
    bool & accepted = rpc::field<bool>(response, *types.send_goal_accepted);
    {
      std::lock_guard<std::mutex> lock(mutex);
      expire_goals();
      if (goals.count(id) != 0) {
        accepted = false;  // an id in use is refused, not accepted and then lost
        return true;
      }
    }
    bool wanted = true;
    try {
      wanted = !on_goal || on_goal(id, goal);
    } catch (const std::exception & error) {
      rpc::log_error(send_goal_server->service_name() + ": the goal callback failed: " +
        error.what());
      wanted = false;
    }
    if (!wanted) {
      accepted = false;
      return true;
    }
    auto record = std::make_shared<GoalRecord>(types, std::move(request));
    record->id = id;
    record->accepted_at = stamp_now();
    rpc::goal_id_at(record->feedback.get(), *types.feedback_id) = id;
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (!goals.emplace(id, record).second) {
        accepted = false;  // the same id came twice at once
        return true;
      }
    }
    accepted = true;
    rpc::field<Stamp>(response, *types.send_goal_stamp) = record->accepted_at;
    // A goal whose acceptance does not reach its client is not started.
    if (send_goal_server->send_reply(request_id, response) != ReplyOutcome::sent) {
      std::lock_guard<std::mutex> lock(mutex);
      goals.erase(id);
      return false;
    }
    publish_status();
    if (on_accepted) {
      on_accepted(std::make_shared<ServerGoal>(record, shared_from_this()));
    }
    return false;
  }

  void handle_cancel(const action_msgs::srv::CancelGoal_Request & request,
    action_msgs::srv::CancelGoal_Response & response)
  {
    const GoalId & id = request.goal_info.goal_id.uuid;
    const Stamp & stamp = request.goal_info.stamp;
    const bool by_id = id != GoalId{};
    std::vector<std::shared_ptr<GoalRecord>> candidates;
    {
      std::lock_guard<std::mutex> lock(mutex);
      expire_goals();
      if (by_id && is_zero(stamp)) {
        auto found = goals.find(id);
        if (found == goals.end()) {
          response.return_code = action_msgs::srv::CancelGoal_Response::ERROR_UNKNOWN_GOAL_ID;
          return;
        }
        if (!cancelable(found->second->status)) {
          response.return_code = action_msgs::srv::CancelGoal_Response::ERROR_GOAL_TERMINATED;
          return;
        }
        candidates.push_back(found->second);
      } else {
        for (const auto & goal : goals) {
          const GoalRecord & record = *goal.second;
          const bool chosen = (by_id && goal.first == id) || (!by_id && is_zero(stamp)) ||
            (!is_zero(stamp) && at_or_before(record.accepted_at, stamp));
          if (chosen && cancelable(record.status)) {
            candidates.push_back(goal.second);
          }
        }
      }
    }
    response.return_code = action_msgs::srv::CancelGoal_Response::ERROR_NONE;
    for (const auto & record : candidates) {
      bool wanted = true;
      if (on_cancel) {
        ServerGoal view(record, std::weak_ptr<ActionServerCore>());
        try {
          wanted = on_cancel(view);
        } catch (const std::exception &) {
          wanted = false;
        }
      }
      if (!wanted) {
        continue;
      }
      std::lock_guard<std::mutex> lock(mutex);
      if (allowed(record->status, goal_status::canceling)) {
        record->status = goal_status::canceling;
        action_msgs::msg::GoalInfo info;
        info.goal_id.uuid = record->id;
        info.stamp = record->accepted_at;
        response.goals_canceling.push_back(info);
      }
    }
    if (!candidates.empty() && response.goals_canceling.empty()) {
      response.return_code = action_msgs::srv::CancelGoal_Response::ERROR_REJECTED;
    }
    if (!response.goals_canceling.empty()) {
      publish_status();  // before the reply, as ROS 2 servers do
    }
  }

  // False when the reply is sent here or later; true to send the handler's fresh reply,
  // which says status 0 (unknown) with a default result.
  bool handle_get_result(const RequestId & request_id, const GoalId & id)
  {
    std::shared_ptr<GoalRecord> record;
    {
      std::lock_guard<std::mutex> lock(mutex);
      expire_goals();
      auto found = goals.find(id);
      if (found != goals.end()) {
        record = found->second;
        if (active(record->status)) {
          record->waiting.push_back(request_id);  // answered when the goal finishes
          return false;
        }
      }
    }
    if (!record) {
      return true;
    }
    reply_result(request_id, record);
    return false;
  }

  std::mutex ready_mutex;
  std::condition_variable ready_changed;
  bool ready = false;
  std::mutex writers_mutex;  // guards the writers against stop(); serialises status
  bool stopped = false;
  rpc::ActionTopic status_topic;
  rpc::ActionTopic feedback_topic;
  std::unique_ptr<GenericServiceServer> send_goal;
  std::unique_ptr<GenericServiceServer> cancel_goal;
  std::unique_ptr<GenericServiceServer> get_result;
  GenericServiceServer * send_goal_server = nullptr;
  GenericServiceServer * get_result_server = nullptr;
};

// ---- the goal handle

ServerGoal::ServerGoal(std::shared_ptr<GoalRecord> record, std::weak_ptr<ActionServerCore> server)
: record_(std::move(record)), server_(std::move(server)) {}

ServerGoal::~ServerGoal()
{
  auto server = server_.lock();
  if (server && active(status())) {
    // Dropped before it ended: canceled, with the result as it stands.
    server->move(record_, goal_status::canceling);
    server->move(record_, goal_status::canceled);
  }
}

const GoalId & ServerGoal::id() const {return record_->id;}
const Stamp & ServerGoal::accepted_at() const {return record_->accepted_at;}

const void * ServerGoal::goal() const
{
  auto server = server_.lock();
  // The goal sits in the SendGoal request at the offset of its member; the server's types
  // give that offset, and a handle always comes from a server.
  return server ? static_cast<const char *>(record_->request.get()) +
         server->types.send_goal_goal->offset_ : nullptr;
}

int8_t ServerGoal::status() const
{
  auto server = server_.lock();
  if (!server) {
    return record_->status;
  }
  std::lock_guard<std::mutex> lock(server->mutex);
  return record_->status;
}

bool ServerGoal::is_canceling() const {return status() == goal_status::canceling;}

namespace
{

bool move_goal(const std::weak_ptr<ActionServerCore> & server,
  const std::shared_ptr<GoalRecord> & record, int8_t to)
{
  auto core = server.lock();
  return core && core->move(record, to);
}

}  // namespace

bool ServerGoal::execute() {return move_goal(server_, record_, goal_status::executing);}
bool ServerGoal::succeed() {return move_goal(server_, record_, goal_status::succeeded);}
bool ServerGoal::abort() {return move_goal(server_, record_, goal_status::aborted);}
bool ServerGoal::canceled() {return move_goal(server_, record_, goal_status::canceled);}

void * ServerGoal::result()
{
  auto server = server_.lock();
  return server ? static_cast<char *>(record_->result.get()) +
         server->types.get_result_result->offset_ : nullptr;
}

void * ServerGoal::feedback()
{
  auto server = server_.lock();
  return server ? static_cast<char *>(record_->feedback.get()) +
         server->types.feedback_feedback->offset_ : nullptr;
}

bool ServerGoal::publish_feedback()
{
  auto server = server_.lock();
  return server && active(status()) && server->publish_feedback(record_);
}

// ---- the server

GenericActionServer::GenericActionServer(eprosima::fastdds::dds::DomainParticipant * participant,
  const std::string & action_name, const rosidl_action_type_support_t * type_support,
  GoalCallback on_goal, CancelCallback on_cancel, AcceptedCallback on_accepted,
  ActionServerOptions options)
: core_(std::make_shared<ActionServerCore>(type_support, options))
{
  core_->on_goal = std::move(on_goal);
  core_->on_cancel = std::move(on_cancel);
  core_->on_accepted = std::move(on_accepted);
  try {
    core_->start(participant, action_name);
  } catch (...) {
    core_->stop();
    throw;
  }
}

GenericActionServer::~GenericActionServer()
{
  core_->stop();
}

const rosidl_typesupport_introspection_cpp::MessageMembers *
GenericActionServer::goal_members() const {return core_->types.goal_members;}
const rosidl_typesupport_introspection_cpp::MessageMembers *
GenericActionServer::result_members() const {return core_->types.result_members;}
const rosidl_typesupport_introspection_cpp::MessageMembers *
GenericActionServer::feedback_members() const {return core_->types.feedback_members;}

size_t GenericActionServer::goal_count() const
{
  std::lock_guard<std::mutex> lock(core_->mutex);
  core_->expire_goals();
  return core_->goals.size();
}

}  // namespace pelorin_middleware
