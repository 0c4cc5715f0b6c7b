// pelorin_map_mark_server and pelorin_local_planner as a user runs them, each in a process of
// its own, called from this one: the marks they hold, a planned goal with its feedback and
// path, a canceled goal, a refused goal, a server killed in the middle of a goal, and a
// clean end on SIGTERM. The programs' paths come in PELORIN_MAP_MARK_SERVER and
// PELORIN_LOCAL_PLANNER.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "pelorin/action/local_planning.hpp"
#include "pelorin/srv/map_mark.hpp"
#include "pelorin_dds/typed.hpp"
#include "rpc_test_support.hpp"

// Handed to posix_spawn so the child inherits this process's environment, including the domain id
// and transport settings the tests run with.
extern char ** environ;

namespace
{

using namespace pelorin_middleware;
using namespace rpc_test;
using MapMark = pelorin::srv::MapMark;
using LocalPlanning = pelorin::action::LocalPlanning;

// A program running in a child process; killed at the end of its scope if still running.
class Program
{
public:
  // The argv pointers point into the strings of arguments, which outlive the posix_spawn call; the
  // program's path is prepended as argv[0], and the list ends in a null pointer.
  Program(const char * variable, std::vector<std::string> arguments)
  {
    const char * path = std::getenv(variable);
    if (path == nullptr) {
      throw std::runtime_error(std::string(variable) + " is not set");
    }
    path_ = path;
    arguments.insert(arguments.begin(), path);
    std::vector<char *> argv;
    for (std::string & argument : arguments) {
      argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, path, nullptr, nullptr, argv.data(), environ) != 0) {
      throw std::runtime_error(std::string("cannot start ") + path);
    }
  }
  ~Program()
  {
    // A pid of zero or less means stop already reaped the child, so there is nothing to kill.
    if (pid_ <= 0) {
      return;
    }
    int status = 0;
    // WNOHANG checks without blocking; when the child has already ended, this call reaps it and
    // the test is failed, since a program is meant to run until stopped.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      // It ended before its time: say how, for the failure that follows.
      ADD_FAILURE() << path_ << " ended on its own: " <<
        (WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status)) :
        "signal " + std::to_string(WTERMSIG(status)));
      return;
    }
    // Still running: killed and then waited for, so no zombie is left behind.
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  // Sends the signal and returns the exit status (-1 when killed by a signal).
  int stop(int signal)
  {
    // Blocks until the child ends. A clean exit after SIGTERM returns 0; a child ended by SIGKILL
    // returns -1; pid_ becomes -1 so the destructor leaves it alone.
    kill(pid_, signal);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

private:
  std::string path_;
  pid_t pid_ = -1;
};

// The server starts before the participant and so is stopped after it. Setting a mark twice
// succeeds; the first clear of kitchen succeeds and the second fails, since the mark is gone; an
// empty name is refused; clearing hall succeeds.
TEST(Programs, MapMarkServerAnswersFromItsMarks)
{
  Program server("PELORIN_MAP_MARK_SERVER", {"--namespace", "/robot1"});
  Participant participant;
  ServiceClient<MapMark> client(participant, "/robot1/map_mark");
  ASSERT_TRUE(client.wait_for_service(10s));
  struct Case
  {
    bool enable;
    const char * name;
    bool success;
  };
  const Case cases[] = {
    {true, "kitchen", true}, {true, "kitchen", true}, {true, "hall", true},
    {false, "kitchen", true}, {false, "kitchen", false}, {true, "", false}, {false, "hall", true},
  };
  for (const Case & c : cases) {
    SCOPED_TRACE(std::string(c.enable ? "set " : "clear ") + c.name);
    MapMark::Request request;
    request.enable = c.enable;
    request.mark_name = c.name;
    request.mark_zones.resize(2);
    EXPECT_EQ(client.call(request, 10s).success, c.success);
  }
  // The server must exit with status 0 on SIGTERM, not merely end.
  EXPECT_EQ(server.stop(SIGTERM), 0);
}

// w = 1 with the other components zero is the identity orientation; the goal's other fields keep
// their defaults.
LocalPlanning::Goal goal_to(double x, double y, float speed)
{
  LocalPlanning::Goal goal;
  goal.goal_pose.pose.position.x = x;
  goal.goal_pose.pose.position.y = y;
  goal.goal_pose.pose.orientation.w = 1.0;
  goal.max_speed = speed;
  return goal;
}

class PlannerTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(client_.wait_for_action_server(10s));
    client_.on_feedback([this](const GoalId &, const LocalPlanning::Feedback & feedback) {
        ++feedbacks_;
        last_distance_ = feedback.distance_to_goal;
      });
  }

  // Members are built in order: the planner starts before the participant and the client, and on
  // destruction the client goes first and the planner is killed last.
  Program planner_{"PELORIN_LOCAL_PLANNER", {"--rate", "20"}};
  Participant participant_;
  ActionClient<LocalPlanning> client_{participant_, "/local_planning"};
  std::atomic<int> feedbacks_{0};
  std::atomic<float> last_distance_{-1.0f};
};

TEST_F(PlannerTest, PlansAPathToTheGoalAndSucceeds)
{
  // The result path must start at x = 0, end at the goal within 1e-9, and the last feedback must
  // report a distance of 0.
  const GoalResponse response = client_.send_goal(goal_to(2.0, 1.0, 5.0f), 10s);
  ASSERT_TRUE(response.accepted);
  const auto outcome = client_.get_result(response.id, 20s);
  EXPECT_EQ(outcome.status, goal_status::succeeded);
  const auto & poses = outcome.result.local_path.nav_path.poses;
  ASSERT_GT(poses.size(), 10u);
  EXPECT_EQ(poses.front().pose.position.x, 0.0);
  EXPECT_NEAR(poses.back().pose.position.x, 2.0, 1e-9);
  EXPECT_NEAR(poses.back().pose.position.y, 1.0, 1e-9);
  EXPECT_TRUE(outcome.result.finished);
  EXPECT_TRUE(eventually([&]() {return feedbacks_ > 0 && last_distance_ == 0.0f;}));
  EXPECT_EQ(planner_.stop(SIGTERM), 0);
}

TEST_F(PlannerTest, StopsAtACancel)
{
  // A far goal at low speed keeps the goal running long enough to be canceled after its first
  // feedback; the canceled result is not finished.
  const GoalResponse response = client_.send_goal(goal_to(10.0, 0.0, 0.5f), 10s);
  ASSERT_TRUE(response.accepted);
  ASSERT_TRUE(eventually([&]() {return feedbacks_ > 0;}));
  const auto cancel = client_.cancel_goal(response.id, 10s);
  EXPECT_EQ(cancel.return_code, action_msgs::srv::CancelGoal_Response::ERROR_NONE);
  const auto outcome = client_.get_result(response.id, 10s);
  EXPECT_EQ(outcome.status, goal_status::canceled);
  EXPECT_FALSE(outcome.result.finished);
}

TEST_F(PlannerTest, RefusesAGoalThatIsNoPlace)
{
  // A NaN coordinate and a negative speed are both refused at the goal request.
  EXPECT_FALSE(client_.send_goal(goal_to(NAN, 0.0, 1.0f), 10s).accepted);
  EXPECT_FALSE(client_.send_goal(goal_to(1.0, 0.0, -1.0f), 10s).accepted);
}

TEST_F(PlannerTest, ClientOfAKilledServerGetsAnErrorInsteadOfWaitingForever)
{
  const GoalResponse response = client_.send_goal(goal_to(10.0, 0.0, 0.5f), 10s);
  ASSERT_TRUE(response.accepted);
  ASSERT_TRUE(eventually([&]() {return feedbacks_ > 0;}));
  // SIGKILL leaves the server no chance to answer; get_result must throw RpcError, and within 5 s,
  // well before a client that never gave up would return.
  planner_.stop(SIGKILL);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(client_.get_result(response.id, 2s), RpcError);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

}  // namespace
