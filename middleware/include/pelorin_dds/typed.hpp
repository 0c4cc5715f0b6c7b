/*
 * Gives compile-time-typed wrappers over the generic service and action classes. Each wrapper owns
 * one generic object, built with the rosidl type support handle of its template argument. Data
 * crosses by casting the void pointers the generic object hands out to the template's Request,
 * Response, Goal, Result or Feedback types. Client calls pass the address of a typed value and get
 * a typed value back, and server callbacks are wrapped in lambdas that cast before calling the
 * user's function. An accepted action goal reaches user code as a TypedServerGoal that shares the
 * generic ServerGoal, and each generic() accessor exposes the owned object for what the typed face
 * does not cover.
 */
#ifndef PELORIN_DDS__TYPED_HPP_
#define PELORIN_DDS__TYPED_HPP_

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "pelorin_dds/action.hpp"
#include "pelorin_dds/service.hpp"
#include "rosidl_typesupport_cpp/action_type_support.hpp"
#include "rosidl_typesupport_cpp/service_type_support.hpp"

// Typed faces of the generic services and actions, for a program that knows its types at
// compile time: ServiceClient<pelorin::srv::MapMark>, ActionServer<pelorin::action::LocalPlanning>.
// They only cast; the generic classes do the work.
namespace pelorin_middleware
{

template<typename ServiceT>
class ServiceClient
{
public:
  using Request = typename ServiceT::Request;
  using Response = typename ServiceT::Response;

  // The type support handle is taken from ServiceT, so the generic client and the casts below
  // agree on one request type and one response type.
  ServiceClient(eprosima::fastdds::dds::DomainParticipant * participant,
    const std::string & service_name)
  : client_(participant, service_name,
      rosidl_typesupport_cpp::get_service_type_support_handle<ServiceT>()) {}

  bool wait_for_service(Duration timeout) {return client_.wait_for_service(timeout);}
  // Throws RpcError when no readable reply comes within the timeout.
  Response call(const Request & request, Duration timeout)
  {
    // Default-constructed, then filled through its address by the generic call; if that call
    // throws, nothing is returned.
    Response response;
    client_.call(&request, &response, timeout);
    return response;
  }
  // The reference is to the member, so it is usable only while this wrapper lives.
  GenericServiceClient & generic() {return client_;}

private:
  GenericServiceClient client_;
};

template<typename ServiceT>
class ServiceServer
{
public:
  using Request = typename ServiceT::Request;
  using Response = typename ServiceT::Response;
  using Handler = std::function<void(const Request &, Response &)>;

  ServiceServer(eprosima::fastdds::dds::DomainParticipant * participant,
    const std::string & service_name, Handler handler, ServiceOptions options = {})
  : server_(participant, service_name,
      rosidl_typesupport_cpp::get_service_type_support_handle<ServiceT>(),
      [handler = std::move(handler)](const RequestId &, GenericMessage & request, void * response) {
        handler(*static_cast<const Request *>(request.get()), *static_cast<Response *>(response));
        // Every request is reported as handled, since a typed handler returns nothing that could
        // say otherwise.
        return true;
      }, options) {}

  GenericServiceServer & generic() {return server_;}

private:
  GenericServiceServer server_;
};

// An accepted goal of a typed action server; see ServerGoal.
template<typename ActionT>
class TypedServerGoal
{
public:
  using Goal = typename ActionT::Goal;
  using Result = typename ActionT::Result;
  using Feedback = typename ActionT::Feedback;

  // Shares ownership of the generic goal, which keeps it alive as long as this handle exists.
  explicit TypedServerGoal(std::shared_ptr<ServerGoal> goal)
  : goal_(std::move(goal)) {}

  const GoalId & id() const {return goal_->id();}
  // Casts the stored goal; the reference is only as long-lived as the ServerGoal behind goal_.
  const Goal & goal() const {return *static_cast<const Goal *>(goal_->goal());}
  int8_t status() const {return goal_->status();}
  bool is_canceling() const {return goal_->is_canceling();}
  bool execute() {return goal_->execute();}
  // Copies the feedback into the buffer the generic goal provides, then asks the generic goal to
  // publish that buffer; the return value is the generic call's.
  bool publish_feedback(const Feedback & feedback)
  {
    *static_cast<Feedback *>(goal_->feedback()) = feedback;
    return goal_->publish_feedback();
  }
  bool succeed(const Result & result) {return finish(result, &ServerGoal::succeed);}
  bool abort(const Result & result) {return finish(result, &ServerGoal::abort);}
  bool canceled(const Result & result) {return finish(result, &ServerGoal::canceled);}

private:
  // Shared by the three endings: copies `result` into the slot the generic goal provides, then
  // calls the given member, so succeed(r) becomes a copy followed by ServerGoal::succeed(). When
  // there is no slot it returns false and the ending is never called.
  bool finish(const Result & result, bool (ServerGoal::* end)())
  {
    void * slot = goal_->result();
    if (slot == nullptr) {
      return false;
    }
    *static_cast<Result *>(slot) = result;
    return ((*goal_).*end)();
  }

  std::shared_ptr<ServerGoal> goal_;
};

template<typename ActionT>
class ActionServer
{
public:
  using Goal = typename ActionT::Goal;
  using GoalHandle = TypedServerGoal<ActionT>;

  // `on_accepted` gets each accepted goal and executes it (on a thread of its own for a goal
  // that takes time); `on_goal` and `on_cancel` may be empty to accept everything.
  ActionServer(eprosima::fastdds::dds::DomainParticipant * participant,
    const std::string & action_name,
    std::function<bool(const GoalId &, const Goal &)> on_goal,
    std::function<bool(const ServerGoal &)> on_cancel,
    std::function<void(std::shared_ptr<GoalHandle>)> on_accepted,
    ActionServerOptions options = {})
  : server_(participant, action_name,
      rosidl_typesupport_cpp::get_action_type_support_handle<ActionT>(),
      on_goal ? GenericActionServer::GoalCallback(
        [on_goal](const GoalId & id, const void * goal) {
          // An empty on_goal is passed on as an empty GoalCallback rather than wrapped, so the
          // generic server sees no callback instead of one that would call an empty function.
          return on_goal(id, *static_cast<const Goal *>(goal));
        }) : GenericActionServer::GoalCallback(),
      std::move(on_cancel),
      [on_accepted](std::shared_ptr<ServerGoal> goal) {
        // Each accepted goal gets a fresh TypedServerGoal that shares the generic goal; on_cancel
        // needs no wrapper because it already takes the generic ServerGoal.
        on_accepted(std::make_shared<GoalHandle>(std::move(goal)));
      }, options) {}

  GenericActionServer & generic() {return server_;}

private:
  GenericActionServer server_;
};

template<typename ActionT>
class ActionClient
{
public:
  using Goal = typename ActionT::Goal;
  using Result = typename ActionT::Result;
  using Feedback = typename ActionT::Feedback;

  struct TypedResult
  {
    // Only the default for a TypedResult built directly; get_result sets both fields from the
    // generic reply.
    int8_t status = goal_status::unknown;
    Result result;
  };

  ActionClient(eprosima::fastdds::dds::DomainParticipant * participant,
    const std::string & action_name)
  : client_(participant, action_name,
      rosidl_typesupport_cpp::get_action_type_support_handle<ActionT>()) {}

  bool wait_for_action_server(Duration timeout) {return client_.wait_for_action_server(timeout);}
  GoalResponse send_goal(const Goal & goal, Duration timeout, const GoalId * id = nullptr)
  {
    // The lambda copies the typed goal into the slot the generic client supplies; `id` is passed
    // through unchanged, null included.
    return client_.send_goal(
      [&goal](void * slot) {*static_cast<Goal *>(slot) = goal;}, timeout, id);
  }
  TypedResult get_result(const GoalId & id, Duration timeout)
  {
    GoalResult generic = client_.get_result(id, timeout);
    // Copies the Result that the generic reply points at, together with its status.
    return {generic.status, *static_cast<const Result *>(generic.result)};
  }
  action_msgs::srv::CancelGoal_Response cancel_goal(const GoalId & id, Duration timeout)
  {
    return client_.cancel_goals(id, Stamp(), timeout);
  }
  action_msgs::srv::CancelGoal_Response cancel_all_goals(Duration timeout)
  {
    // The three cancels call one generic method and differ only in which of id and stamp are left
    // default-constructed.
    return client_.cancel_goals(GoalId{}, Stamp(), timeout);
  }
  action_msgs::srv::CancelGoal_Response cancel_goals_before(const Stamp & stamp, Duration timeout)
  {
    return client_.cancel_goals(GoalId{}, stamp, timeout);
  }
  void on_feedback(std::function<void(const GoalId &, const Feedback &)> callback)
  {
    // The typed callback is captured by copy and called with the feedback cast to this action's
    // type.
    client_.on_feedback([callback](const GoalId & id, const void * feedback) {
        callback(id, *static_cast<const Feedback *>(feedback));
      });
  }
  int8_t last_status(const GoalId & id) const {return client_.last_status(id);}
  GenericActionClient & generic() {return client_;}

private:
  GenericActionClient client_;
};

}  // namespace pelorin_middleware

#endif  // PELORIN_DDS__TYPED_HPP_
