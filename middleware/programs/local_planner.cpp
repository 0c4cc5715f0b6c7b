// pelorin_local_planner: the LocalPlanning action (pelorin/action/LocalPlanning) on
// local_planning in --namespace. Each goal gets a smooth local path from its start (the first
// pose of its first global path, or the origin) to its goal pose, published on local_plan as a
// pelorin/msg/Path; the goal then follows the path at its max_speed (0.5 m/s when unset) with
// feedback at --rate Hz, and succeeds at the end with the path in its result. A cancel stops it
// where it is. Runs until SIGINT or SIGTERM.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fastdds/dds/publisher/DataWriter.hpp"
#include "fastdds/dds/publisher/Publisher.hpp"
#include "fastdds/dds/topic/Topic.hpp"
#include "pelorin/action/local_planning.hpp"
#include "pelorin/msg/path.hpp"
#include "pelorin_dds/stop_signal.hpp"
#include "pelorin_dds/type_support_adapter.hpp"
#include "pelorin_dds/typed.hpp"
#include "program.hpp"
#include "rosidl_typesupport_cpp/message_type_support.hpp"
#include "server_options.hpp"

namespace
{

namespace dds = eprosima::fastdds::dds;
using namespace pelorin_middleware;
using LocalPlanning = pelorin::action::LocalPlanning;
using Goal = TypedServerGoal<LocalPlanning>;

// With 0.1 m, a 1.05 m goal gets ceil(10.5) = 11 steps, so 12 poses.
constexpr double spacing = 0.1;  // metres between the path's poses
constexpr double default_speed = 0.5;  // m/s, for a goal without max_speed
// accept refuses goals further than this from their start.
constexpr double longest_goal = 10000.0;  // metres

struct Pose2
{
  double x;
  double y;
  double yaw;
};

// Yaw, the rotation about z, of a unit quaternion; roll and pitch do not enter the result.
double yaw_of(const geometry_msgs::msg::Quaternion & q)
{
  return std::atan2(2.0 * (q.w * q.z + q.x * q.y), 1.0 - 2.0 * (q.y * q.y + q.z * q.z));
}

Pose2 pose2_of(const geometry_msgs::msg::Pose & pose)
{
  return {pose.position.x, pose.position.y, yaw_of(pose.orientation)};
}

// Takes the first pose of the first path that has any, skipping empty paths; with none at all the
// start is the origin facing +x.
Pose2 start_of(const LocalPlanning::Goal & goal)
{
  for (const auto & path : goal.global_paths.paths) {
    if (!path.nav_path.poses.empty()) {
      return pose2_of(path.nav_path.poses.front().pose);
    }
  }
  return {0.0, 0.0, 0.0};
}

bool finite(const Pose2 & pose)
{
  return std::isfinite(pose.x) && std::isfinite(pose.y) && std::isfinite(pose.yaw);
}

// A cubic Hermite curve from `from` to `to`, leaving and arriving along their headings, with
// a pose every `spacing` metres of the straight line (at least 2).
nav_msgs::msg::Path plan(const Pose2 & from, const Pose2 & to)
{
  // The distance sets the step count and also scales the end tangents, so the curve keeps the same
  // shape at any size.
  const double distance = std::hypot(to.x - from.x, to.y - from.y);
  // At least one step, so even a zero-length goal yields two poses; at most 20000, so a 10 km goal
  // gets a pose every 0.5 m instead of every 0.1 m.
  const size_t steps = std::clamp<size_t>(static_cast<size_t>(std::ceil(distance / spacing)), 1,
      20000);
  // Each tangent points along its heading, with a length equal to the straight-line distance.
  const double m0x = distance * std::cos(from.yaw);
  const double m0y = distance * std::sin(from.yaw);
  const double m1x = distance * std::cos(to.yaw);
  const double m1y = distance * std::sin(to.yaw);
  nav_msgs::msg::Path path;
  path.header.frame_id = "map";
  path.header.stamp = stamp_now();
  // i runs up to steps inclusive, so t reaches exactly 1 and the last pose lies on the goal
  // position.
  for (size_t i = 0; i <= steps; ++i) {
    const double t = static_cast<double>(i) / static_cast<double>(steps);
    const double t2 = t * t;
    const double t3 = t2 * t;
    const double h00 = 2 * t3 - 3 * t2 + 1;
    const double h10 = t3 - 2 * t2 + t;
    const double h01 = -2 * t3 + 3 * t2;
    const double h11 = t3 - t2;
    // Derivatives, for the heading along the curve.
    const double d00 = 6 * t2 - 6 * t;
    const double d10 = 3 * t2 - 4 * t + 1;
    const double d01 = -6 * t2 + 6 * t;
    const double d11 = 3 * t2 - 2 * t;
    geometry_msgs::msg::PoseStamped pose;
    pose.header = path.header;
    pose.pose.position.x = h00 * from.x + h10 * m0x + h01 * to.x + h11 * m1x;
    pose.pose.position.y = h00 * from.y + h10 * m0y + h01 * to.y + h11 * m1y;
    const double dx = d00 * from.x + d10 * m0x + d01 * to.x + d11 * m1x;
    const double dy = d00 * from.y + d10 * m0y + d01 * to.y + d11 * m1y;
    // Where the derivative vanishes, as on a zero-length path, the start heading is kept instead
    // of taking atan2(0, 0).
    const double yaw = (dx == 0.0 && dy == 0.0) ? from.yaw : std::atan2(dy, dx);
    // A rotation about z alone: the quaternion's x and y keep their defaults.
    pose.pose.orientation.z = std::sin(yaw / 2);
    pose.pose.orientation.w = std::cos(yaw / 2);
    path.poses.push_back(pose);
  }
  return path;
}

// Sums the straight segments between consecutive poses; a path of fewer than two poses has length
// 0.
double length_of(const nav_msgs::msg::Path & path)
{
  double length = 0.0;
  for (size_t i = 1; i < path.poses.size(); ++i) {
    const auto & a = path.poses[i - 1].pose.position;
    const auto & b = path.poses[i].pose.position;
    length += std::hypot(b.x - a.x, b.y - a.y);
  }
  return length;
}

void say(const std::string & line)
{
  // Shared by every goal thread, so that their lines do not interleave.
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  std::printf("local_planning: %s\n", line.c_str());
  std::fflush(stdout);
}

// Keeps log lines short by using only the first eight characters of the id's text.
std::string short_id(const GoalId & id) {return goal_id_text(id).substr(0, 8);}

// Publishes each plan on local_plan, for whoever draws or records it.
class PlanPublisher
{
public:
  PlanPublisher(dds::DomainParticipant * participant, const std::string & topic_name)
  : participant_(participant)
  {
    // Registers the Path type under the name that the topic created next refers to.
    dds::TypeSupport type(new TypeSupportAdapter(
        rosidl_typesupport_cpp::get_message_type_support_handle<pelorin::msg::Path>()));
    type.register_type(participant);
    topic_ = participant->create_topic(dds_topic_name(topic_name), type.get_type_name(),
        dds::TOPIC_QOS_DEFAULT);
    publisher_ = participant->create_publisher(dds::PUBLISHER_QOS_DEFAULT);
    // A null topic or publisher leaves writer_ null, which makes the constructor throw.
    writer_ = topic_ == nullptr || publisher_ == nullptr ? nullptr :
      publisher_->create_datawriter(topic_, reliable_writer_qos());
    if (writer_ == nullptr) {
      throw std::runtime_error("cannot create the writer of " + topic_name);
    }
  }
  void publish(const pelorin::msg::Path & path)
  {
    // DataWriter::write takes a non-const pointer, hence the cast.
    writer_->write(const_cast<pelorin::msg::Path *>(&path));
  }

private:
  dds::DomainParticipant * participant_;
  dds::Topic * topic_ = nullptr;
  dds::Publisher * publisher_ = nullptr;
  dds::DataWriter * writer_ = nullptr;
};

class Planner
{
public:
  // The period is the time between feedbacks: a rate of 10 gives 0.1 s.
  Planner(PlanPublisher & plans, double rate)
  : plans_(plans), period_(1.0 / rate) {}

  ~Planner()
  {
    // Set first, so a goal still running sees it at its next step and aborts.
    stopping_ = true;
    std::lock_guard<std::mutex> lock(mutex_);
    for (std::thread & thread : threads_) {
      thread.join();
    }
  }

  // Called for each goal before it is accepted; the start is found the same way run finds it, and
  // the first failing check names the refusal.
  bool accept(const GoalId & id, const LocalPlanning::Goal & goal)
  {
    const Pose2 from = start_of(goal);
    const Pose2 to = pose2_of(goal.goal_pose.pose);
    std::string refusal;
    if (!finite(from) || !finite(to)) {
      refusal = "its poses are not finite";
    } else if (!std::isfinite(goal.max_speed) || goal.max_speed < 0) {
      refusal = "its max_speed is not a speed";
    } else if (std::hypot(to.x - from.x, to.y - from.y) > longest_goal) {
      refusal = "it is further than 10 km";
    }
    if (!refusal.empty()) {
      say("goal " + short_id(id) + " refused: " + refusal);
    }
    return refusal.empty();
  }

  void start(std::shared_ptr<Goal> goal)
  {
    // The lock guards threads_ and finished_, which goal threads also touch when they record their
    // end.
    std::lock_guard<std::mutex> lock(mutex_);
    // Finished goals' threads are joined as new ones come, so that they do not pile up.
    for (auto thread = threads_.begin(); thread != threads_.end(); ) {
      // Only threads that have recorded their end are joined here, so this join does not wait on a
      // running goal.
      if (finished_.count(thread->get_id()) != 0) {
        finished_.erase(thread->get_id());
        thread->join();
        thread = threads_.erase(thread);
      } else {
        ++thread;
      }
    }
    // The lambda holds its own shared_ptr, which keeps the goal alive until run returns.
    threads_.emplace_back([this, goal]() {
        run(*goal);
        std::lock_guard<std::mutex> lock(mutex_);
        // The id is recorded after run returns, so a later start can join this thread.
        finished_.insert(std::this_thread::get_id());
      });
  }

private:
  void run(Goal & goal)
  {
    // Moves the goal to executing before the plan is made.
    goal.execute();
    const LocalPlanning::Goal & request = goal.goal();
    LocalPlanning::Result result;
    // Uses the same start and goal that accept checked, so the poses are finite and at most 10 km
    // apart.
    result.local_path.nav_path = plan(start_of(request), pose2_of(request.goal_pose.pose));
    result.local_path.tolerance = 0.05f;
    result.start_target_yaw = static_cast<float>(start_of(request).yaw);
    result.end_target_yaw = static_cast<float>(pose2_of(request.goal_pose.pose).yaw);
    result.speed_limit_percent = 100.0f;
    // Published before the goal starts moving, so a viewer has the path for the whole run.
    plans_.publish(result.local_path);
    const double length = length_of(result.local_path.nav_path);
    // A max_speed of 0 means unset and gives 0.5 m/s; anything above 10 m/s is capped at 10.
    const double speed = request.max_speed > 0 ? std::min<double>(request.max_speed, 10.0) :
      default_speed;
    // snprintf cuts the text to fit 160 bytes when it would be longer.
    char line[160];
    std::snprintf(line, sizeof(line), "goal %s: a path of %.2f m in %zu poses to (%.2f, %.2f)",
      short_id(goal.id()).c_str(), length, result.local_path.nav_path.poses.size(),
      request.goal_pose.pose.position.x, request.goal_pose.pose.position.y);
    say(line);
    double travelled = 0.0;
    // With length 2 m, speed 0.5 m/s and period 0.1 s, each step adds 0.05 m, so 40 steps take
    // about 4 s.
    while (travelled < length) {
      // Checked before each sleep, so a cancel or shutdown is seen within one period; a cancel
      // ends the goal as canceled and anything else aborts it, both with the unfinished result.
      if (goal.is_canceling() || stopping_ || stop_requested()) {
        std::snprintf(line, sizeof(line), "goal %s %s after %.2f of %.2f m",
          short_id(goal.id()).c_str(), goal.is_canceling() ? "canceled" : "aborted", travelled,
          length);
        goal.is_canceling() ? goal.canceled(result) : goal.abort(result);
        say(line);
        return;
      }
      std::this_thread::sleep_for(std::chrono::duration<double>(period_));
      // Clamped to the length, so the last feedback reports exactly 0 m to go and the loop ends.
      travelled = std::min(length, travelled + speed * period_);
      LocalPlanning::Feedback feedback;
      feedback.distance_to_goal = static_cast<float>(length - travelled);
      feedback.speed = static_cast<float>(speed);
      goal.publish_feedback(feedback);
    }
    // Only a goal that ran to the end sets these flags.
    result.finished = true;
    result.near_destination = true;
    goal.succeed(result);
    say("goal " + short_id(goal.id()) + " succeeded");
  }

  PlanPublisher & plans_;
  const double period_;
  // Atomic because the destructor writes it while goal threads read it.
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::vector<std::thread> threads_;
  // Ids of goal threads whose run has returned and which still wait to be joined.
  std::set<std::thread::id> finished_;
};

}  // namespace

int main(int argc, char ** argv)
{
  CLI::App app(
    "Serves the LocalPlanning action (pelorin/action/LocalPlanning) on local_planning in the\n"
    "node namespace, on the DDS domain in ROS_DOMAIN_ID, until SIGINT or SIGTERM; publishes\n"
    "each plan on local_plan (pelorin/msg/Path).", "pelorin_local_planner");
  ServerOptions options;
  add_server_options(app, options);
  double rate = 10.0;
  // The lower bound of 0.1 also keeps the period finite.
  app.add_option("--rate", rate, "feedback per second while a goal runs (default 10)")
  ->check(CLI::Range(0.1, 1000.0));
  const int parsed = parse_server_command_line(app, options, argc, argv);
  // A negative result exits with 0 and a positive one with that status; only 0 goes on.
  if (parsed != 0) {
    return parsed < 0 ? 0 : parsed;
  }
  const std::string action = resolve_ros_name(options.node_namespace, "local_planning");
  const std::string plan_topic = resolve_ros_name(options.node_namespace, "local_plan");
  return run_on_participant("pelorin_local_planner", options.transport,
           [&](eprosima::fastdds::dds::DomainParticipant * participant) {
             PlanPublisher plans(participant, plan_topic);
             Planner planner(plans, rate);
             // Declared last, so it is destroyed first, before the planner and publisher that its
             // callbacks refer to.
             ActionServer<LocalPlanning> server(participant, action,
             [&](const GoalId & id, const LocalPlanning::Goal & goal) {
               return planner.accept(id, goal);
             },
             nullptr,
             [&](std::shared_ptr<Goal> goal) {planner.start(std::move(goal));});
             std::printf("pelorin_local_planner: serving %s (pelorin/action/LocalPlanning)\n",
             action.c_str());
             std::fflush(stdout);
             // The server and goal threads do the work; this thread only waits for the stop
             // signal, then leaves the scope so that everything is torn down.
             while (!stop_requested()) {
               std::this_thread::sleep_for(std::chrono::milliseconds(50));
             }
             return 0;
           });
}
