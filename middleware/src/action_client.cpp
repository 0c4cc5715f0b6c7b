/*
 * Implements a generic action client over Fast DDS: three service clients for send_goal,
 * cancel_goal and get_result, plus readers on the feedback and status topics. ActionClientCore
 * holds the shared state under one mutex and is also the listener that Fast DDS calls on its own
 * threads. GenericActionClient forwards every call to it through a shared pointer. Feedback and
 * statuses are kept only for goals that send_goal has already put into own_goals.
 */
#include <set>
#include <utility>

#include "action_internal.hpp"
#include "fastdds/dds/subscriber/SampleInfo.hpp"
#include "pelorin_dds/ros_names.hpp"

namespace pelorin_middleware
{

namespace dds = eprosima::fastdds::dds;

class ActionClientCore : public dds::DataReaderListener
{
public:
  // The readers are created in the body, after every member is built, because their listener
  // callbacks may run during creation and use the mutex, the counters and feedback_topic_name.
  ActionClientCore(dds::DomainParticipant * participant, const std::string & name,
    const rosidl_action_type_support_t * handle)
  : types(handle), feedback_topic_name(dds_topic_name(action_part_name(name, "feedback"))),
    send_goal(participant, action_part_name(name, "send_goal"), handle->goal_service_type_support),
    cancel_goal(participant, action_part_name(name, "cancel_goal"),
      handle->cancel_service_type_support),
    get_result(participant, action_part_name(name, "get_result"),
      handle->result_service_type_support)
  {
    // Both topics are destroyed whichever one failed, so a half-built core leaves no reader
    // behind.
    try {
      feedback_topic.create_reader(participant, feedback_topic_name,
        handle->feedback_message_type_support, rpc::feedback_reader_qos(), this);
      status_topic.create_reader(participant, dds_topic_name(action_part_name(name, "status")),
        handle->status_message_type_support, rpc::status_reader_qos(), this);
    } catch (...) {
      feedback_topic.destroy();
      status_topic.destroy();
      throw;
    }
  }

  // The readers go first, while the members their callbacks use still exist.
  ~ActionClientCore() override
  {
    feedback_topic.destroy();
    status_topic.destroy();
  }

  // The reader is told apart by its topic: Fast DDS calls in while create_datareader still
  // runs, before the pointer is stored.
  bool is_feedback(dds::DataReader * reader) const
  {
    return reader->get_topicdescription()->get_name() == feedback_topic_name;
  }

  // Runs on a Fast DDS thread; one listener serves both readers, so each call is routed by topic
  // name.
  void on_data_available(dds::DataReader * reader) override
  {
    if (is_feedback(reader)) {
      take_feedback(reader);
    } else {
      take_status(reader);
    }
  }

  // Stores the current number of matched writers rather than a running total, so a writer that
  // leaves brings the count back down.
  void on_subscription_matched(dds::DataReader * reader,
    const dds::SubscriptionMatchedStatus & status) override
  {
    {
      std::lock_guard<std::mutex> lock(mutex);
      (is_feedback(reader) ? feedback_writers : status_writers) = status.current_count;
    }
    // Notified after the lock is released, so a woken waiter can take the mutex at once.
    matched.notify_all();
  }

  bool topics_matched()
  {
    std::unique_lock<std::mutex> lock(mutex);
    return feedback_writers > 0 && status_writers > 0;
  }

  bool wait_for_topics(std::chrono::steady_clock::time_point deadline)
  {
    std::unique_lock<std::mutex> lock(mutex);
    // The predicate is checked before waiting and again on each wake, so a match that came earlier
    // returns true at once.
    return matched.wait_until(lock, deadline,
             [&]() {return feedback_writers > 0 && status_writers > 0;});
  }

  void take_feedback(dds::DataReader * reader)
  {
    // One buffer is reused for every sample; its layout comes from the feedback type's
    // introspection members.
    GenericMessage message(types.feedback.members);
    dds::SampleInfo info;
    while (reader->take_next_sample(message.get(), &info) ==
      ReturnCode_t::RETCODE_OK)
    {
      // Samples without data carry only state changes and are skipped.
      if (!info.valid_data) {
        continue;
      }
      const GoalId & id = rpc::goal_id_at(message.get(), *types.feedback_id);
      GenericActionClient::FeedbackCallback callback;
      {
        std::lock_guard<std::mutex> lock(mutex);
        if (own_goals.count(id) == 0) {
          continue;  // another client's goal
        }
        // The callback is copied under the lock and run outside it, so it may call on_feedback or
        // last_status without blocking on the mutex.
        callback = feedback_callback;
      }
      if (callback) {
        // The callback gets the address of the feedback field inside the reused buffer, which the
        // next sample taken overwrites.
        callback(id, static_cast<const char *>(message.get()) + types.feedback_feedback->offset_);
      }
    }
  }

  void take_status(dds::DataReader * reader)
  {
    action_msgs::msg::GoalStatusArray array;
    dds::SampleInfo info;
    // A status array may list other clients' goals; only own goals are recorded, each keeping the
    // last status seen.
    while (reader->take_next_sample(&array, &info) == ReturnCode_t::RETCODE_OK) {
      if (!info.valid_data) {
        continue;
      }
      std::lock_guard<std::mutex> lock(mutex);
      for (const auto & status : array.status_list) {
        if (own_goals.count(status.goal_info.goal_id.uuid) != 0) {
          last_statuses[status.goal_info.goal_id.uuid] = status.status;
        }
      }
    }
  }

  rpc::ActionTypes types;
  std::string feedback_topic_name;
  GenericServiceClient send_goal;
  GenericServiceClient cancel_goal;
  GenericServiceClient get_result;
  rpc::ActionTopic feedback_topic;
  rpc::ActionTopic status_topic;

  std::mutex mutex;  // guards what follows
  std::condition_variable matched;
  // Matched writer counts per topic, set by on_subscription_matched.
  int32_t feedback_writers = 0;
  int32_t status_writers = 0;
  // Filled only by send_goal.
  std::set<GoalId> own_goals;
  // The latest status per own goal, fed by status messages and by get_result.
  std::map<GoalId, int8_t> last_statuses;
  GenericActionClient::FeedbackCallback feedback_callback;
};

GenericActionClient::GenericActionClient(dds::DomainParticipant * participant,
  const std::string & action_name, const rosidl_action_type_support_t * type_support)
{
  // Rejects a null handle before the core is built from its fields.
  if (type_support == nullptr) {
    throw std::runtime_error("no action type support");
  }
  core_ = std::make_shared<ActionClientCore>(participant, action_name, type_support);
}

GenericActionClient::~GenericActionClient() = default;

bool GenericActionClient::wait_for_action_server(Duration timeout)
{
  // One deadline covers all four waits. left() gives what remains, clamped at zero; with 2 s and
  // the first service found after 1.5 s, the next wait gets about 0.5 s.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  const auto left = [&]() {
      return std::max(Duration::zero(), std::chrono::duration_cast<Duration>(
                 deadline - std::chrono::steady_clock::now()));
    };
  // && stops at the first service not found, and the remaining waits are skipped.
  return core_->send_goal.wait_for_service(left()) &&
         core_->cancel_goal.wait_for_service(left()) &&
         core_->get_result.wait_for_service(left()) && core_->wait_for_topics(deadline);
}

GoalResponse GenericActionClient::send_goal(const std::function<void(void * goal)> & fill,
  Duration timeout, const GoalId * id)
{
  const rpc::ActionTypes & types = core_->types;
  GenericMessage request(types.send_goal.request.members);
  GoalResponse outcome;
  // A caller-given id is used as is; otherwise a fresh random one is drawn.
  outcome.id = id != nullptr ? *id : random_goal_id();
  rpc::goal_id_at(request.get(), *types.send_goal_id) = outcome.id;
  // fill writes the goal fields in place at the goal member's offset within the request.
  fill(static_cast<char *>(request.get()) + types.send_goal_goal->offset_);
  {
    // Known before the request goes, so that no early feedback is missed.
    std::lock_guard<std::mutex> lock(core_->mutex);
    core_->own_goals.insert(outcome.id);
  }
  GenericMessage response(types.send_goal.response.members);
  core_->send_goal.call(request.get(), response.get(), timeout);
  // accepted and stamp are read from the response buffer at their introspection offsets.
  outcome.accepted = rpc::field<bool>(response.get(), *types.send_goal_accepted);
  outcome.stamp = rpc::field<Stamp>(response.get(), *types.send_goal_stamp);
  return outcome;
}

GoalResult GenericActionClient::get_result(const GoalId & id, Duration timeout)
{
  const rpc::ActionTypes & types = core_->types;
  GenericMessage request(types.get_result.request.members);
  rpc::goal_id_at(request.get(), *types.get_result_id) = id;
  GoalResult outcome;
  // Held in a shared buffer so that outcome.result, a pointer into it, stays valid while the
  // GoalResult is kept.
  outcome.response = std::make_shared<GenericMessage>(types.get_result.response.members);
  core_->get_result.call(request.get(), outcome.response->get(), timeout);
  outcome.status = rpc::field<int8_t>(outcome.response->get(), *types.get_result_status);
  outcome.result = static_cast<const char *>(outcome.response->get()) +
    types.get_result_result->offset_;
  // An unknown status is not recorded, so it never overwrites a status already taken from the
  // status topic.
  if (outcome.status != goal_status::unknown) {
    std::lock_guard<std::mutex> lock(core_->mutex);
    core_->last_statuses[id] = outcome.status;
  }
  return outcome;
}

// Uses the concrete action_msgs types, since the cancel service has the same type for every
// action.
action_msgs::srv::CancelGoal_Response GenericActionClient::cancel_goals(const GoalId & id,
  const Stamp & stamp, Duration timeout)
{
  action_msgs::srv::CancelGoal_Request request;
  request.goal_info.goal_id.uuid = id;
  request.goal_info.stamp = stamp;
  action_msgs::srv::CancelGoal_Response response;
  core_->cancel_goal.call(&request, &response, timeout);
  return response;
}

void GenericActionClient::on_feedback(FeedbackCallback callback)
{
  std::lock_guard<std::mutex> lock(core_->mutex);
  core_->feedback_callback = std::move(callback);
}

int8_t GenericActionClient::last_status(const GoalId & id) const
{
  std::lock_guard<std::mutex> lock(core_->mutex);
  auto found = core_->last_statuses.find(id);
  // A goal with no recorded status, including another client's goal, reports unknown.
  return found == core_->last_statuses.end() ? goal_status::unknown : found->second;
}

// Nested member tables for the goal, result and feedback payloads, taken from ActionTypes.
const rosidl_typesupport_introspection_cpp::MessageMembers *
GenericActionClient::goal_members() const {return core_->types.goal_members;}
const rosidl_typesupport_introspection_cpp::MessageMembers *
GenericActionClient::result_members() const {return core_->types.result_members;}
const rosidl_typesupport_introspection_cpp::MessageMembers *
GenericActionClient::feedback_members() const {return core_->types.feedback_members;}

}  // namespace pelorin_middleware
