// Actions between participants: the lifecycle of a goal (accept, feedback, result), every way
// of canceling with the codes ROS 2 answers, results kept and expired, refused goal ids, and
// the moves the goal state machine refuses.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pelorin/action/local_planning.hpp"
#include "pelorin_dds/typed.hpp"
#include "rpc_test_support.hpp"

namespace
{

using namespace pelorin_middleware;
using namespace rpc_test;
using LocalPlanning = pelorin::action::LocalPlanning;
using Handle = TypedServerGoal<LocalPlanning>;
using CancelResponse = action_msgs::srv::CancelGoal_Response;

// What the test server does with a goal, chosen by the goal's run_mode.
enum Mode : int32_t
{
  succeed_at_once = 0,
  run_until_canceled = 1,
  three_feedbacks = 2,  // 3 feedbacks, `path_width` ms apart, then success
  refuse_cancel = 4,  // runs until the test server stops; cancel requests are refused
  try_every_move = 5,  // records which moves the state machine allows
  drop_the_handle = 6,
};

LocalPlanning::Goal goal_of(Mode mode, float marker = 0.0f, int32_t step_ms = 20)
{
  LocalPlanning::Goal goal;
  goal.run_mode = mode;
  goal.max_speed = marker;
  goal.path_width = step_ms;
  return goal;
}

class ActionTest : public ::testing::Test
{
protected:
  void SetUp() override {start_server(patient());}

  // A long reply wait: on a loaded machine a server can learn of a client's reply readers
  // well after the client learnt of the server.
  static ActionServerOptions patient()
  {
    ActionServerOptions options;
    options.reply_wait = 5s;
    return options;
  }

  void start_server(ActionServerOptions options)
  {
    server_.reset();
    server_ = std::make_unique<ActionServer<LocalPlanning>>(server_participant_, "/planning",
        nullptr,
        [](const ServerGoal & goal) {return !refused_ids_contains(goal.id());},
        [this](std::shared_ptr<Handle> goal) {accepted(std::move(goal));}, options);
    client_ = std::make_unique<ActionClient<LocalPlanning>>(client_participant_, "/planning");
    ASSERT_TRUE(client_->wait_for_action_server(10s));
  }

  void TearDown() override
  {
    stopping_ = true;
    std::lock_guard<std::mutex> lock(threads_mutex_);
    for (std::thread & thread : threads_) {
      thread.join();
    }
  }

  // Goals whose cancel requests the server refuses.
  static bool refused_ids_contains(const GoalId & id)
  {
    std::lock_guard<std::mutex> lock(refused_mutex_);
    for (const GoalId & refused : refused_ids_) {
      if (refused == id) {
        return true;
      }
    }
    return false;
  }

  void accepted(std::shared_ptr<Handle> goal)
  {
    const Mode mode = static_cast<Mode>(goal->goal().run_mode);
    if (mode == drop_the_handle) {
      return;
    }
    if (mode == refuse_cancel) {
      std::lock_guard<std::mutex> lock(refused_mutex_);
      refused_ids_.push_back(goal->id());
    }
    std::lock_guard<std::mutex> lock(threads_mutex_);
    threads_.emplace_back([this, goal, mode]() {execute(*goal, mode);});
  }

  void execute(Handle & goal, Mode mode)
  {
    LocalPlanning::Result result;
    result.cleaned_area = goal.goal().max_speed;
    if (mode == try_every_move) {
      std::lock_guard<std::mutex> lock(moves_mutex_);
      moves_ = {goal.succeed(result), goal.canceled(result), goal.execute(), goal.execute(),
        goal.canceled(result), goal.succeed(result), goal.abort(result)};
      return;
    }
    goal.execute();
    if (mode == three_feedbacks) {
      for (int step = 0; step < 3; ++step) {
        std::this_thread::sleep_for(std::chrono::milliseconds(goal.goal().path_width));
        LocalPlanning::Feedback feedback;
        feedback.distance_to_goal = static_cast<float>(3 - step);
        goal.publish_feedback(feedback);
      }
    }
    while ((mode == run_until_canceled || mode == refuse_cancel) && !stopping_) {
      if (goal.is_canceling()) {
        goal.canceled(result);
        return;
      }
      std::this_thread::sleep_for(5ms);
    }
    goal.succeed(result);
  }

  GoalResponse send(const LocalPlanning::Goal & goal)
  {
    const GoalResponse response = client_->send_goal(goal, 5s);
    EXPECT_TRUE(response.accepted);
    return response;
  }

  int8_t result_status(const GoalId & id) {return client_->get_result(id, 5s).status;}

  // Waits until the server runs the goal (its status says EXECUTING).
  void wait_executing(const GoalId & id)
  {
    EXPECT_TRUE(eventually([&]() {return client_->last_status(id) == goal_status::executing;}));
  }

  Participant server_participant_;
  Participant client_participant_;
  std::unique_ptr<ActionServer<LocalPlanning>> server_;
  std::unique_ptr<ActionClient<LocalPlanning>> client_;
  std::atomic<bool> stopping_{false};
  std::mutex threads_mutex_;
  std::vector<std::thread> threads_;
  std::mutex moves_mutex_;
  std::vector<bool> moves_;
  static std::mutex refused_mutex_;
  static std::vector<GoalId> refused_ids_;
};

std::mutex ActionTest::refused_mutex_;
std::vector<GoalId> ActionTest::refused_ids_;

TEST_F(ActionTest, GoalIsAcceptedGetsFeedbackAndSucceeds)
{
  std::atomic<int> feedbacks{0};
  std::atomic<float> last_distance{-1.0f};
  client_->on_feedback([&](const GoalId &, const LocalPlanning::Feedback & feedback) {
      ++feedbacks;
      last_distance = feedback.distance_to_goal;
    });
  // Another client sees the same topics but none of this goal's feedback.
  ActionClient<LocalPlanning> bystander(client_participant_, "/planning");
  std::atomic<int> foreign_feedbacks{0};
  bystander.on_feedback([&](const GoalId &, const LocalPlanning::Feedback &) {
      ++foreign_feedbacks;
    });

  const GoalResponse response = send(goal_of(three_feedbacks, 12.5f));
  EXPECT_NE(response.stamp.sec, 0);
  const auto outcome = client_->get_result(response.id, 5s);
  EXPECT_EQ(outcome.status, goal_status::succeeded);
  EXPECT_EQ(outcome.result.cleaned_area, 12.5f);
  EXPECT_TRUE(eventually([&]() {return feedbacks == 3;}));
  EXPECT_EQ(last_distance, 1.0f);
  EXPECT_TRUE(eventually([&]() {
      return client_->last_status(response.id) == goal_status::succeeded;
    }));
  EXPECT_EQ(foreign_feedbacks, 0);
  // A finished goal's result is there at once, as often as asked.
  EXPECT_EQ(result_status(response.id), goal_status::succeeded);
}

TEST_F(ActionTest, GetResultOfAnUnknownGoalAnswersUnknownAtOnce)
{
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(result_status(random_goal_id()), goal_status::unknown);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

TEST_F(ActionTest, CancelOneGoalByItsId)
{
  const GoalResponse running = send(goal_of(run_until_canceled));
  const GoalResponse done = send(goal_of(succeed_at_once));
  ASSERT_EQ(result_status(done.id), goal_status::succeeded);
  wait_executing(running.id);

  struct Case
  {
    const char * what;
    GoalId id;
    int8_t code;
    size_t canceling;
  };
  const Case cases[] = {
    {"a running goal", running.id, CancelResponse::ERROR_NONE, 1},
    {"the same goal, already canceling", running.id, CancelResponse::ERROR_GOAL_TERMINATED, 0},
    {"a finished goal", done.id, CancelResponse::ERROR_GOAL_TERMINATED, 0},
    {"an unknown goal", random_goal_id(), CancelResponse::ERROR_UNKNOWN_GOAL_ID, 0},
  };
  for (const Case & c : cases) {
    SCOPED_TRACE(c.what);
    const CancelResponse response = client_->cancel_goal(c.id, 5s);
    EXPECT_EQ(response.return_code, c.code);
    ASSERT_EQ(response.goals_canceling.size(), c.canceling);
    if (c.canceling == 1) {
      EXPECT_EQ(response.goals_canceling[0].goal_id.uuid, c.id);
    }
  }
  EXPECT_EQ(result_status(running.id), goal_status::canceled);
}

TEST_F(ActionTest, CancelAllAndCancelBeforeAStamp)
{
  const GoalResponse first = send(goal_of(run_until_canceled));
  std::this_thread::sleep_for(5ms);  // accept stamps apart
  const GoalResponse second = send(goal_of(run_until_canceled));
  wait_executing(first.id);
  wait_executing(second.id);

  // Before the first goal's accept stamp: the first only.
  CancelResponse before = client_->cancel_goals_before(first.stamp, 5s);
  EXPECT_EQ(before.return_code, CancelResponse::ERROR_NONE);
  ASSERT_EQ(before.goals_canceling.size(), 1u);
  EXPECT_EQ(before.goals_canceling[0].goal_id.uuid, first.id);
  EXPECT_EQ(result_status(first.id), goal_status::canceled);

  const GoalResponse third = send(goal_of(run_until_canceled));
  wait_executing(third.id);
  CancelResponse all = client_->cancel_all_goals(5s);
  EXPECT_EQ(all.return_code, CancelResponse::ERROR_NONE);
  EXPECT_EQ(all.goals_canceling.size(), 2u);
  EXPECT_EQ(result_status(second.id), goal_status::canceled);
  EXPECT_EQ(result_status(third.id), goal_status::canceled);

  // Nothing left to cancel: no error, an empty list.
  CancelResponse none = client_->cancel_all_goals(5s);
  EXPECT_EQ(none.return_code, CancelResponse::ERROR_NONE);
  EXPECT_TRUE(none.goals_canceling.empty());
}

TEST_F(ActionTest, CancelRefusedByTheServerAnswersRejected)
{
  const GoalResponse stubborn = send(goal_of(refuse_cancel));
  wait_executing(stubborn.id);
  const CancelResponse response = client_->cancel_goal(stubborn.id, 5s);
  EXPECT_EQ(response.return_code, CancelResponse::ERROR_REJECTED);
  EXPECT_TRUE(response.goals_canceling.empty());
  EXPECT_EQ(client_->last_status(stubborn.id), goal_status::executing);
}

TEST_F(ActionTest, GoalIdInUseIsRefused)
{
  const GoalId id = random_goal_id();
  const GoalResponse first = client_->send_goal(goal_of(run_until_canceled), 5s, &id);
  EXPECT_TRUE(first.accepted);
  EXPECT_FALSE(client_->send_goal(goal_of(succeed_at_once), 5s, &id).accepted);
  client_->cancel_goal(id, 5s);
  EXPECT_EQ(result_status(id), goal_status::canceled);
  // Finished but still held for its result: still refused.
  EXPECT_FALSE(client_->send_goal(goal_of(succeed_at_once), 5s, &id).accepted);
}

TEST_F(ActionTest, OnlyTheMovesOfTheStateMachineAreAllowed)
{
  const GoalResponse response = send(goal_of(try_every_move, 3.0f));
  const auto outcome = client_->get_result(response.id, 5s);
  EXPECT_EQ(outcome.status, goal_status::succeeded);
  EXPECT_EQ(outcome.result.cleaned_area, 3.0f);
  std::lock_guard<std::mutex> lock(moves_mutex_);
  // ACCEPTED: succeed no, canceled no, execute yes; EXECUTING: execute no, canceled no,
  // succeed yes; SUCCEEDED: abort no.
  EXPECT_EQ(moves_, (std::vector<bool>{false, false, true, false, false, true, false}));
}

TEST_F(ActionTest, GoalDroppedByItsServerEndsCanceled)
{
  const GoalResponse response = send(goal_of(drop_the_handle));
  EXPECT_EQ(result_status(response.id), goal_status::canceled);
}

TEST_F(ActionTest, ResultsAreKeptForTheTimeoutCountedFromTheGoalsEnd)
{
  ActionServerOptions options = patient();
  options.result_timeout = 300ms;
  start_server(options);
  // The goal runs longer than the timeout: its result is still there when it ends.
  const GoalResponse response = send(goal_of(three_feedbacks, 1.0f, 150));
  EXPECT_EQ(result_status(response.id), goal_status::succeeded);
  EXPECT_EQ(result_status(response.id), goal_status::succeeded);
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(result_status(response.id), goal_status::unknown);
  EXPECT_EQ(server_->generic().goal_count(), 0u);
}

}  // namespace

namespace
{

TEST_F(ActionTest, ClientThatLeftLeavesNothingBehind)
{
  ActionServerOptions options = patient();
  options.result_timeout = 300ms;
  start_server(options);
  GoalId id{};
  {
    Participant participant;
    ActionClient<LocalPlanning> leaving(participant, "/planning");
    ASSERT_TRUE(leaving.wait_for_action_server(10s));
    const GoalResponse response = leaving.send_goal(goal_of(run_until_canceled), 5s);
    ASSERT_TRUE(response.accepted);
    id = response.id;
    EXPECT_TRUE(eventually([&]() {return leaving.last_status(id) == goal_status::executing;}));
    // Its get_result is held by the server until the goal ends; the client leaves first.
    EXPECT_THROW(leaving.get_result(id, 200ms), RpcError);
  }
  EXPECT_EQ(client_->cancel_goal(id, 5s).return_code, CancelResponse::ERROR_NONE);
  EXPECT_EQ(result_status(id), goal_status::canceled);
  // The held reply went nowhere, and the finished goal is forgotten after the timeout.
  EXPECT_TRUE(eventually([&]() {return server_->generic().goal_count() == 0;}));
}

}  // namespace
