#ifndef PELORIN_DDS__ACTION_HPP_
#define PELORIN_DDS__ACTION_HPP_

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "action_msgs/msg/goal_status_array.hpp"
#include "action_msgs/srv/cancel_goal.hpp"
#include "builtin_interfaces/msg/time.hpp"
#include "fastdds/dds/domain/DomainParticipant.hpp"
#include "pelorin_dds/service.hpp"
#include "rosidl_runtime_c/action_type_support_struct.h"

// ROS 2 actions over Fast DDS, as a ROS 2 Humble node carries them: three services
// (<action>/_action/send_goal, cancel_goal, get_result) and two topics (feedback, status), with
// the goal state machine of ROS 2. Type-generic: every type comes from the action's generic
// C++ type-support handle.
namespace pelorin_middleware
{

using GoalId = std::array<uint8_t, 16>;
using Stamp = builtin_interfaces::msg::Time;

// The goal codes of action_msgs/GoalStatus.
namespace goal_status
{
constexpr int8_t unknown = 0;
constexpr int8_t accepted = 1;
constexpr int8_t executing = 2;
constexpr int8_t canceling = 3;
constexpr int8_t succeeded = 4;
constexpr int8_t canceled = 5;
constexpr int8_t aborted = 6;
}  // namespace goal_status

// "SUCCEEDED", "CANCELED", ...; "UNKNOWN" for codes outside the table.
const char * goal_status_name(int8_t status);
// 32 lower-case hex digits.
std::string goal_id_text(const GoalId & id);
// A fresh random goal id, as ROS 2 clients make them.
GoalId random_goal_id();
Stamp stamp_now();

struct ActionServerOptions
{
  // How long a finished goal's result is kept, counted from the moment the goal finished.
  Duration result_timeout = std::chrono::minutes(15);
  Duration reply_wait = std::chrono::milliseconds(100);
};

class ActionServerCore;
struct GoalRecord;

// One accepted goal, as its server and whoever executes it see it. The state moves only as
// ROS 2 allows (ACCEPTED -> EXECUTING -> SUCCEEDED / ABORTED, cancel through CANCELING to
// CANCELED, SUCCEEDED or ABORTED); a move it does not allow returns false and changes nothing.
// One thread at a time executes a goal. A goal dropped while still active ends CANCELED.
class ServerGoal
{
public:
  ServerGoal(std::shared_ptr<GoalRecord> record, std::weak_ptr<ActionServerCore> server);
  ~ServerGoal();
  ServerGoal(const ServerGoal &) = delete;
  ServerGoal & operator=(const ServerGoal &) = delete;

  const GoalId & id() const;
  const Stamp & accepted_at() const;
  const void * goal() const;  // the action's Goal
  int8_t status() const;
  bool is_canceling() const;

  bool execute();
  // The Result the final state carries: fill it, then end the goal.
  void * result();
  bool succeed();
  bool abort();
  bool canceled();
  // The Feedback to publish: fill it, then publish.
  void * feedback();
  bool publish_feedback();

private:
  std::shared_ptr<GoalRecord> record_;
  std::weak_ptr<ActionServerCore> server_;
};

class GenericActionServer
{
public:
  // Accept (true) or refuse a new goal; called on the server's send_goal thread.
  using GoalCallback = std::function<bool(const GoalId & id, const void * goal)>;
  // Accept (true) or refuse to cancel an active goal.
  using CancelCallback = std::function<bool(const ServerGoal & goal)>;
  // Takes an accepted goal and executes it, typically on a thread of its own.
  using AcceptedCallback = std::function<void(std::shared_ptr<ServerGoal> goal)>;

  // `action_name` is a fully qualified ROS name ("/local_planning"). An empty goal or cancel
  // callback accepts everything.
  GenericActionServer(eprosima::fastdds::dds::DomainParticipant * participant,
    const std::string & action_name, const rosidl_action_type_support_t * type_support,
    GoalCallback on_goal, CancelCallback on_cancel, AcceptedCallback on_accepted,
    ActionServerOptions options = {});
  ~GenericActionServer();
  GenericActionServer(const GenericActionServer &) = delete;
  GenericActionServer & operator=(const GenericActionServer &) = delete;

  const rosidl_typesupport_introspection_cpp::MessageMembers * goal_members() const;
  const rosidl_typesupport_introspection_cpp::MessageMembers * result_members() const;
  const rosidl_typesupport_introspection_cpp::MessageMembers * feedback_members() const;
  // Goals held: active ones and finished ones whose result is still kept (finished goals are
  // forgotten when their time is up, at the next request, status or count).
  size_t goal_count() const;

private:
  std::shared_ptr<ActionServerCore> core_;
};

// The outcome of send_goal.
struct GoalResponse
{
  GoalId id{};
  bool accepted = false;
  Stamp stamp;  // when the server accepted the goal
};

// The outcome of get_result: the goal's final status (or unknown) and its Result.
struct GoalResult
{
  int8_t status = goal_status::unknown;
  std::shared_ptr<GenericMessage> response;  // the whole GetResult reply
  const void * result = nullptr;  // the Result inside it
};

class ActionClientCore;

// Sends goals to one action and follows them. Safe to use from several threads at once.
class GenericActionClient
{
public:
  using FeedbackCallback = std::function<void(const GoalId & id, const void * feedback)>;

  GenericActionClient(eprosima::fastdds::dds::DomainParticipant * participant,
    const std::string & action_name, const rosidl_action_type_support_t * type_support);
  ~GenericActionClient();
  GenericActionClient(const GenericActionClient &) = delete;
  GenericActionClient & operator=(const GenericActionClient &) = delete;

  // True once all three services are there and the feedback and status topics have matched a
  // writer; false when the timeout passes first.
  bool wait_for_action_server(Duration timeout);

  // Fills a Goal with `fill` and sends it under a new random id, or under `id` when given.
  // Throws RpcError when no answer comes within the timeout.
  GoalResponse send_goal(const std::function<void(void * goal)> & fill, Duration timeout,
    const GoalId * id = nullptr);
  // Waits for the goal to finish. Throws RpcError on timeout or when the server goes away.
  GoalResult get_result(const GoalId & id, Duration timeout);
  // The cancel request of ROS 2: (id, zero stamp) one goal, (zero id, zero stamp) all goals,
  // (zero id, stamp) the goals accepted at or before the stamp.
  action_msgs::srv::CancelGoal_Response cancel_goals(const GoalId & id, const Stamp & stamp,
    Duration timeout);

  // Called on a Fast DDS thread with each feedback of a goal this client sent.
  void on_feedback(FeedbackCallback callback);
  // The last status the server published for a goal of this client; unknown before any.
  int8_t last_status(const GoalId & id) const;

  const rosidl_typesupport_introspection_cpp::MessageMembers * goal_members() const;
  const rosidl_typesupport_introspection_cpp::MessageMembers * result_members() const;
  const rosidl_typesupport_introspection_cpp::MessageMembers * feedback_members() const;

private:
  std::shared_ptr<ActionClientCore> core_;
};

}  // namespace pelorin_middleware

#endif  // PELORIN_DDS__ACTION_HPP_
