// The C++ message structures: construction modes, copies, service and action types, traits.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "action_msgs/msg/goal_status.hpp"
#include "action_msgs/srv/cancel_goal.hpp"
#include "cdr_grammar/msg/everything.hpp"
#include "pelorin/action/controller.hpp"
#include "pelorin/action/crop_path_point.hpp"
#include "pelorin/action/force_global_path.hpp"
#include "pelorin/action/fuzzy_lift_free.hpp"
#include "pelorin/action/global_planning.hpp"
#include "pelorin/action/lift_free.hpp"
#include "pelorin/action/local_planning.hpp"
#include "pelorin/msg/movement_constraint.hpp"
#include "pelorin/msg/multi_paths.hpp"
#include "pelorin/msg/path.hpp"
#include "pelorin/srv/get_covered_points.hpp"
#include "pelorin/srv/map_mark.hpp"
#include "pelorin/srv/trigger_clean_coverage.hpp"
#include "../common/pelorin_types.hpp"
#include "../introspection/catalogue_fields.hpp"

// The tests construct into pre-filled storage on purpose and read what the constructor wrote;
// GCC cannot see that the placement constructor writes the members it checks.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace {

using rosidl_runtime_cpp::MessageInitialization;

// Constructs T with `mode` in storage pre-filled with 0xAB, so that what the constructor
// leaves unwritten is visible as 0xAB bytes.
template <typename T>
struct Dirty {
  alignas(T) unsigned char storage[sizeof(T)];
  // Points into `storage` after placement new; the storage is never freed separately, so the
  // object is destroyed only through this pointer.
  T* msg;
  // Fills the storage before constructing, so any byte the constructor under `mode` does not write
  // keeps the 0xAB pattern that untouched() looks for.
  explicit Dirty(MessageInitialization mode) {
    std::memset(storage, 0xAB, sizeof storage);
    msg = new (storage) T(mode);
  }
  // Placement new does not arrange destruction, so the destructor is called explicitly; without
  // it, strings and vectors the constructor created would never be released.
  ~Dirty() { msg->~T(); }
  // Takes the address and size of a member inside `storage` and returns true only if every one of
  // those bytes still equals the fill; a size of zero returns true.
  bool untouched(const void* member, std::size_t size) const {
    const auto* p = static_cast<const unsigned char*>(member);
    for (std::size_t i = 0; i < size; ++i) {
      if (p[i] != 0xAB) return false;
    }
    return true;
  }
};

// The keys of a block YAML text at its outermost level, in order. (A nested field-less
// structure prints its "null" unindented, as ROS 2 prints it; that line holds no key.)
std::vector<std::string> top_level_keys(const std::string& yaml) {
  std::vector<std::string> keys;
  std::size_t start = 0;
  while (start < yaml.size()) {
    std::size_t end = yaml.find('\n', start);
    if (end == std::string::npos) end = yaml.size();
    const std::string line = yaml.substr(start, end - start);
    // A line that starts with a space belongs to a nested member, one that starts with "-" is a
    // sequence item, and a bare "null" is the value of a nested field-less structure; none of
    // these holds a top-level key.
    if (line[0] != ' ' && line[0] != '-' && line != "null") {
      // The key is the text before the first colon, so "clean_state: 0" gives "clean_state"; a
      // line with no colon is kept whole, because find returns npos and substr then takes the
      // rest.
      keys.push_back(line.substr(0, line.find(':')));
    }
    // Steps past the newline; when none was found, `end` is the size, so `start` goes past the end
    // and the loop stops.
    start = end + 1;
  }
  return keys;
}

// Every type: traits name it by package/kind/Type, copy and move keep its value, and its
// YAML names its fields in definition order (a field-less structure prints as null).
template <typename T>
int check_type(const char* kind, const char* name, const std::vector<std::string>& fields) {
  SCOPED_TRACE(name);
  // For kind "msg" and name "Path", the name trait must read "pelorin/msg/Path" and the data type
  // trait "pelorin::msg::Path".
  EXPECT_EQ(std::string(rosidl_generator_traits::name<T>()),
            std::string("pelorin/") + kind + "/" + name);
  EXPECT_EQ(std::string(rosidl_generator_traits::data_type<T>()),
            std::string("pelorin::") + kind + "::" + name);
  EXPECT_TRUE(rosidl_generator_traits::is_message<T>::value);
  static_assert(std::is_same<T, typename T::Type>::value, "alias names the instantiation");
  static_assert(std::is_same<typename T::SharedPtr, std::shared_ptr<T>>::value, "SharedPtr");
  // `a` is never moved from, so it stays the reference value: `b` is copied from it, then moved
  // into `c`, and `c` must still equal `a`.
  const T a;
  T b(a);
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a != b);
  const T c(std::move(b));
  EXPECT_TRUE(a == c);
  // Building through the UniquePtr alias proves that it owns a T; ZERO mode gives the value that
  // is printed below.
  typename T::UniquePtr owned(new T(MessageInitialization::ZERO));
  const std::string yaml = to_yaml(*owned);  // found by argument-dependent lookup
  // A type whose only member is the placeholder prints as "null\n", so it has no keys to compare.
  if (fields == std::vector<std::string>{"structure_needs_at_least_one_member"}) {
    EXPECT_EQ(yaml, "null\n");
  } else {
    EXPECT_EQ(top_level_keys(yaml), fields) << yaml;
  }
  // Returns 1 so that the caller can count the instantiations by summing the results.
  return 1;
}

TEST(CppMessages, EveryTypeIsNamedCopiedAndPrinted) {
  int count = 0;
// FIELD_NAME turns each field entry into its quoted name followed by a comma, so a field list
// becomes a braced list such as {"tolerance", "move_backward", ...}.
#define FIELD_NAME(field, code, nested, sequence) #field,
// CHECK pastes kind and Type into the field-list macro name, so kind msg and Type Path select
// PELORIN_FIELDS_msg_Path.
#define CHECK(kind, Type)                          \
  count += check_type<pelorin::kind::Type>(#kind, #Type, \
                                           {PELORIN_FIELDS_##kind##_##Type(FIELD_NAME)});
  // Runs CHECK once for each listed type; the count of 65 below catches a type added to or dropped
  // from the list.
  PELORIN_MESSAGE_TYPES(CHECK)
#undef CHECK
#undef FIELD_NAME
  EXPECT_EQ(count, 65);
}

TEST(CppMessages, ServiceAndActionTypesNameTheirParts) {
  using pelorin::action::Controller;
  // A wrong alias here fails compilation, not the test run.
  static_assert(std::is_same<pelorin::srv::MapMark::Request, pelorin::srv::MapMark_Request>::value, "");
  static_assert(std::is_same<pelorin::srv::MapMark::Response, pelorin::srv::MapMark_Response>::value, "");
  static_assert(std::is_same<Controller::Goal, pelorin::action::Controller_Goal>::value, "");
  static_assert(std::is_same<Controller::Result, pelorin::action::Controller_Result>::value, "");
  static_assert(std::is_same<Controller::Feedback, pelorin::action::Controller_Feedback>::value, "");
  // Impl names the services and messages that carry the action protocol for Controller.
  static_assert(std::is_same<Controller::Impl::SendGoalService::Request,
                             pelorin::action::Controller_SendGoal_Request>::value, "");
  static_assert(std::is_same<Controller::Impl::GetResultService::Response,
                             pelorin::action::Controller_GetResult_Response>::value, "");
  static_assert(std::is_same<Controller::Impl::FeedbackMessage,
                             pelorin::action::Controller_FeedbackMessage>::value, "");
  // The cancel service and status message come from action_msgs and are the same types for every
  // action.
  static_assert(std::is_same<Controller::Impl::CancelGoalService, action_msgs::srv::CancelGoal>::value, "");
  static_assert(std::is_same<Controller::Impl::GoalStatusMessage, action_msgs::msg::GoalStatusArray>::value, "");

  using namespace rosidl_generator_traits;
// For kind srv and S MapMark, this checks the service trait, the request and response traits, and
// the name "pelorin/srv/MapMark".
#define SERVICE(kind, S)                                                   \
  EXPECT_TRUE(is_service<pelorin::kind::S>::value) << #S;                  \
  EXPECT_TRUE(is_service_request<pelorin::kind::S##_Request>::value) << #S; \
  EXPECT_TRUE(is_service_response<pelorin::kind::S##_Response>::value) << #S; \
  EXPECT_EQ(std::string(name<pelorin::kind::S>()), "pelorin/" #kind "/" #S);
  PELORIN_SERVICE_TYPES(SERVICE)
#undef SERVICE
#define ACTION(A)                                                        \
  EXPECT_TRUE(is_action<pelorin::action::A>::value) << #A;               \
  EXPECT_TRUE(is_action_goal<pelorin::action::A##_Goal>::value) << #A;   \
  EXPECT_TRUE(is_action_result<pelorin::action::A##_Result>::value) << #A; \
  EXPECT_TRUE(is_action_feedback<pelorin::action::A##_Feedback>::value) << #A; \
  EXPECT_FALSE(is_message<pelorin::action::A>::value) << #A;
  PELORIN_ACTIONS(ACTION)
#undef ACTION
  EXPECT_FALSE(is_service_request<pelorin::action::Controller_Goal>::value);
  // Crossed checks: a goal is not a request and a request is not a goal, so these traits cannot
  // simply be true for every type.
  EXPECT_FALSE(is_action_goal<pelorin::srv::MapMark_Request>::value);

  // MovementConstraint holds three booleans only, so its size is fixed.
  EXPECT_TRUE(has_fixed_size<pelorin::msg::MovementConstraint>::value);
  EXPECT_TRUE(has_fixed_size<pelorin::action::LiftFree_GetResult_Response>::value);
  EXPECT_TRUE(has_fixed_size<pelorin::action::CropPathPoint_GetResult_Request>::value);
  EXPECT_FALSE(has_fixed_size<pelorin::action::CropPathPoint_Goal>::value);  // header frame_id
  // MultiPaths holds an unbounded sequence of paths, so its size is not even bounded.
  EXPECT_FALSE(has_bounded_size<pelorin::msg::MultiPaths>::value);
  EXPECT_TRUE(has_fixed_size<pelorin::srv::TriggerCleanCoverage>::value);
  // The MapMark request holds a string and a sequence of zones, so the service is not fixed-size.
  EXPECT_FALSE(has_fixed_size<pelorin::srv::MapMark>::value);
}

TEST(CppMessages, DependencyConstantsAndDefaults) {
  EXPECT_EQ(action_msgs::msg::GoalStatus::STATUS_UNKNOWN, 0);
  EXPECT_EQ(action_msgs::msg::GoalStatus::STATUS_ABORTED, 6);
  EXPECT_EQ(action_msgs::srv::CancelGoal_Response::ERROR_GOAL_TERMINATED, 3);
  static_assert(std::is_same<decltype(unique_identifier_msgs::msg::UUID::uuid),
                             std::array<uint8_t, 16>>::value, "UUID is 16 octets");
  // A default-constructed Quaternion is the identity, with w = 1 and x, y, z = 0.
  const geometry_msgs::msg::Quaternion q;
  EXPECT_EQ(q.x, 0.0);
  EXPECT_EQ(q.w, 1.0);
}

TEST(CppMessages, OwnMembersFollowTheMode) {
  using pelorin::msg::MovementConstraint;
  // ALL and ZERO both write false to every boolean.
  for (auto mode : {MessageInitialization::ALL, MessageInitialization::ZERO}) {
    Dirty<MovementConstraint> m(mode);
    EXPECT_FALSE(m.msg->precise_goal_reaching);
    EXPECT_FALSE(m.msg->allow_backword_movement);
    EXPECT_FALSE(m.msg->allow_horizontal_movement);
  }
  // SKIP and DEFAULTS_ONLY leave every byte of MovementConstraint as filled, so DEFAULTS_ONLY
  // finds nothing to write here.
  for (auto mode : {MessageInitialization::SKIP, MessageInitialization::DEFAULTS_ONLY}) {
    Dirty<MovementConstraint> m(mode);
    EXPECT_TRUE(m.untouched(m.msg, sizeof(MovementConstraint)));
  }

  // Under ALL, a nested header, its stamp, the string, the pose sequence, the float, the booleans
  // and the integer are all written as zero or empty.
  Dirty<pelorin::msg::Path> path(MessageInitialization::ALL);
  EXPECT_EQ(path.msg->nav_path.header.stamp.sec, 0);
  EXPECT_EQ(path.msg->nav_path.header.stamp.nanosec, 0u);
  EXPECT_EQ(path.msg->nav_path.header.frame_id, "");
  EXPECT_TRUE(path.msg->nav_path.poses.empty());
  EXPECT_EQ(path.msg->tolerance, 0.0f);
  EXPECT_FALSE(path.msg->move_backward);
  EXPECT_FALSE(path.msg->in_narrow_space);
  EXPECT_EQ(path.msg->clean_state, 0);

  Dirty<pelorin::action::LiftFree_GetResult_Response> response(MessageInitialization::ZERO);
  EXPECT_EQ(response.msg->status, 0);
  EXPECT_FALSE(response.msg->result.is_free);
  EXPECT_FALSE(response.msg->result.robot_in_polygon);

  Dirty<pelorin::action::CropPathPoint_Feedback> feedback(MessageInitialization::ALL);
  // The placeholder member of a field-less structure is written too, as 0.
  EXPECT_EQ(feedback.msg->structure_needs_at_least_one_member, 0);

  for (auto mode : {MessageInitialization::ALL, MessageInitialization::ZERO}) {
    Dirty<pelorin::action::Controller_SendGoal_Request> request(mode);
    // The goal id's 16 octets are all zero under both modes.
    for (uint8_t octet : request.msg->goal_id.uuid) EXPECT_EQ(octet, 0);
    Dirty<pelorin::action::Controller_SendGoal_Response> sent(mode);
    EXPECT_FALSE(sent.msg->accepted);
    EXPECT_EQ(sent.msg->stamp.sec, 0);
    EXPECT_EQ(sent.msg->stamp.nanosec, 0u);
  }
  // Under every mode, including SKIP, the sequence and the string are empty, because their own
  // constructors run whatever the mode.
  for (auto mode : {MessageInitialization::ALL, MessageInitialization::SKIP,
                    MessageInitialization::ZERO, MessageInitialization::DEFAULTS_ONLY}) {
    Dirty<pelorin::srv::GetCoveredPoints_Response> covered(mode);
    EXPECT_TRUE(covered.msg->covered_points.empty());
    Dirty<pelorin::action::FuzzyLiftFree_Goal> fuzzy(mode);
    EXPECT_EQ(fuzzy.msg->task_id, "");
  }
}

// A nested PoseStamped follows the mode through geometry_msgs' own rules: the quaternion
// default (0, 0, 0, 1) under ALL and DEFAULTS_ONLY, zeros under ZERO, nothing under SKIP.
TEST(CppMessages, NestedPoseFollowsTheModeOfItsPackage) {
  // Each case gives the mode, whether the orientation is written, the expected w, and whether the
  // position is zero.
  const struct { MessageInitialization mode; bool written; double w; bool position_zero; } cases[] = {
      {MessageInitialization::ALL, true, 1.0, true},
      {MessageInitialization::DEFAULTS_ONLY, true, 1.0, false},
      {MessageInitialization::ZERO, true, 0.0, true},
      {MessageInitialization::SKIP, false, 0.0, false},
  };
  for (const auto& c : cases) {
    // Failures are labelled with the mode's integer value.
    SCOPED_TRACE(static_cast<int>(c.mode));
    Dirty<pelorin::action::LiftFree_Goal> goal(c.mode);
    const auto& pose = goal.msg->pose.pose;
    if (c.written) {
      EXPECT_EQ(pose.orientation.x, 0.0);
      EXPECT_EQ(pose.orientation.y, 0.0);
      EXPECT_EQ(pose.orientation.z, 0.0);
      EXPECT_EQ(pose.orientation.w, c.w);
    } else {
      // Under SKIP the orientation keeps its fill bytes.
      EXPECT_TRUE(goal.untouched(&pose.orientation, sizeof pose.orientation));
    }
    if (c.position_zero) {
      EXPECT_EQ(pose.position.x, 0.0);
      EXPECT_EQ(pose.position.z, 0.0);
    } else {
      // Under DEFAULTS_ONLY the position has no default, so, as under SKIP, its bytes stay as
      // filled.
      EXPECT_TRUE(goal.untouched(&pose.position, sizeof pose.position));
    }
    // frame_id is a string, so it is empty under every mode, SKIP included.
    EXPECT_EQ(goal.msg->pose.header.frame_id, "");
  }
}

TEST(CppMessages, GrownPathSequenceHoldsFreshPaths) {
  pelorin::msg::MultiPaths multi;
  multi.paths.resize(1);
  // The first path gets values that differ from a fresh path, so the comparison after reallocation
  // shows whether they survived.
  multi.paths[0].clean_state = 7;
  multi.paths[0].nav_path.poses.resize(2);
  multi.paths.resize(40);  // reallocates: the first path moves with its values
  EXPECT_EQ(multi.paths[0].clean_state, 7);
  EXPECT_EQ(multi.paths[0].nav_path.poses.size(), 2u);
  const pelorin::msg::Path fresh(MessageInitialization::ALL);
  // Each of the 39 appended paths must equal a path built with ALL, which is how resize
  // default-constructs new elements.
  for (std::size_t i = 1; i < multi.paths.size(); ++i) EXPECT_EQ(multi.paths[i], fresh) << i;
  EXPECT_EQ(multi.paths[39].nav_path.poses.size(), 0u);
}

// Fills sequences at several depths: three paths of two poses each, one zone of four points, two
// covered points and one post-task pose, so later tests can reach the last element at each depth.
pelorin::action::LocalPlanning_Result filled_result() {
  pelorin::action::LocalPlanning_Result result;
  result.global_paths.uuid = "route";
  result.global_paths.paths.resize(3);
  for (auto& path : result.global_paths.paths) path.nav_path.poses.resize(2);
  result.residues_zones.resize(1);
  result.residues_zones[0].points.resize(4);
  result.covered_point_output_local.resize(2);
  result.post_task_pose.resize(1);
  return result;
}

TEST(CppMessages, CopiesAreDeepAndIndependent) {
  const pelorin::action::LocalPlanning_Result source = filled_result();
  // Copy construction; the writes below go to the copy's deepest elements, and the source must
  // keep its zeros and its uuid, which shows that no storage is shared.
  pelorin::action::LocalPlanning_Result copy = source;
  ASSERT_EQ(copy, source);
  copy.global_paths.paths[2].nav_path.poses[1].pose.position.x = 5.0;
  copy.global_paths.uuid[0] = 'R';
  copy.residues_zones[0].points[3].z = 1.0f;
  EXPECT_EQ(source.global_paths.paths[2].nav_path.poses[1].pose.position.x, 0.0);
  EXPECT_EQ(source.global_paths.uuid, "route");
  EXPECT_EQ(source.residues_zones[0].points[3].z, 0.0f);

  // Copy assignment into an existing object is checked separately from copy construction.
  pelorin::action::LocalPlanning_Result assigned;
  assigned = source;
  EXPECT_EQ(assigned, source);
}

// Each change alone, one value deep inside one sequence, makes a copy unequal to its source.
template <typename T>
void expect_each_change_shows(const T& source,
                              std::initializer_list<std::pair<const char*, void (*)(T&)>> changes) {
  for (const auto& change : changes) {
    SCOPED_TRACE(change.first);
    // Each change starts from a fresh copy, so the changes never pile up.
    T copy = source;
    // ASSERT stops checking this change if the copy already differs before it is changed.
    ASSERT_TRUE(copy == source);
    change.second(copy);
    // The comparison is checked in both orders, and != is checked too, so that == is symmetric and
    // != agrees with it.
    EXPECT_FALSE(copy == source);
    EXPECT_FALSE(source == copy);
    EXPECT_TRUE(copy != source);
  }
}

TEST(CppMessages, EqualityLooksIntoEveryElementOfEverySequence) {
  using Result = pelorin::action::LocalPlanning_Result;
  // The changes hit last elements, such as point 3 of 4 and path 2 of 3, so an equality that
  // stopped before the end of a sequence would miss them.
  expect_each_change_shows<Result>(filled_result(), {
      {"a z of a point of a polygon", [](Result& r) { r.residues_zones[0].points[3].z = 1.0f; }},
      {"an x of a pose of a path",
       [](Result& r) { r.global_paths.paths[2].nav_path.poses[1].pose.position.x = 5.0; }},
      {"a flag of the last path", [](Result& r) { r.global_paths.paths[2].in_narrow_space = true; }},
      {"a y of a point", [](Result& r) { r.covered_point_output_local[1].y = -2.0f; }},
      {"a frame of a pose", [](Result& r) { r.post_task_pose[0].header.frame_id = "odom"; }},
  });

  // Every other kind of array and sequence, from a package that has them all.
  using Everything = cdr_grammar::msg::Everything;
  Everything all;
  // The sequences get two or three elements so that each change below writes to an index that
  // exists.
  all.doubles = {0.5, 1.5};
  all.flags = {true, false};
  all.texts = {"p", "q"};
  all.wides = {u"x", u"y"};
  all.few_i32 = {1, 2, 3};
  all.few_times.resize(2);
  all.few_short_texts = {"ab", "cd"};
  all.inners.resize(3);
  // Fixed arrays need no resize, because their elements always exist.
  expect_each_change_shows<Everything>(all, {
      {"fixed int16", [](Everything& m) { m.fixed_i16[2] = 9; }},
      {"fixed bool", [](Everything& m) { m.fixed_flags[1] = true; }},
      {"fixed string", [](Everything& m) { m.fixed_texts[1] = "z"; }},
      {"fixed message", [](Everything& m) { m.fixed_times[1].nanosec = 1; }},
      {"float64 sequence", [](Everything& m) { m.doubles[1] = 2.5; }},
      {"bool sequence", [](Everything& m) { m.flags[1] = true; }},
      {"string sequence", [](Everything& m) { m.texts[0] = "P"; }},
      {"wstring sequence", [](Everything& m) { m.wides[1] = u"Y"; }},
      {"bounded int32 sequence", [](Everything& m) { m.few_i32[2] = 4; }},
      {"bounded message sequence", [](Everything& m) { m.few_times[1].sec = -1; }},
      {"bounded string sequence", [](Everything& m) { m.few_short_texts[1] = "ce"; }},
      {"message sequence", [](Everything& m) { m.inners[2].value = 0.0; }},
  });
}

TEST(CppMessages, YamlNamesEveryFieldInOrder) {
  pelorin::msg::MovementConstraint m;
  m.allow_backword_movement = true;
  EXPECT_EQ(to_yaml(m),
            "precise_goal_reaching: false\n"
            "allow_backword_movement: true\n"
            "allow_horizontal_movement: false\n");
  // With true as the second argument, the output is flow style: one line in braces with no
  // trailing newline.
  EXPECT_EQ(to_yaml(m, true),
            "{precise_goal_reaching: false, allow_backword_movement: true, "
            "allow_horizontal_movement: false}");

  pelorin::srv::MapMark_Request request;
  // Quotes inside a string are escaped with backslashes when printed.
  request.mark_name = "dock \"A\"";
  request.mark_zones.resize(1);
  request.mark_zones[0].points.resize(1);
  // A float prints with five decimals, so 0 becomes 0.00000.
  EXPECT_EQ(to_yaml(request, true),
            "{enable: false, mark_name: \"dock \\\"A\\\"\", "
            "mark_zones: [{points: [{x: 0.00000, y: 0.00000, z: 0.00000}]}]}");
  // A field-less type prints only "null" and a newline.
  EXPECT_EQ(to_yaml(pelorin::action::LiftFree_Feedback()), "null\n");
}

// Nested members print indented under their name, and the elements of a sequence of
// messages as "-" items at the sequence's own indentation.
TEST(CppMessages, YamlIndentsNestedMembersAndSequenceItems) {
  const pelorin::msg::Path path;
  EXPECT_EQ(to_yaml(path),
            "nav_path:\n"
            "  header:\n"
            "    stamp:\n"
            "      sec: 0\n"
            "      nanosec: 0\n"
            "    frame_id: \"\"\n"
            "  poses: []\n"
            "tolerance: 0.00000\n"
            "move_backward: false\n"
            "in_narrow_space: false\n"
            "clean_state: 0\n");
  // In flow style, nested members are inner braces and an empty sequence is [].
  EXPECT_EQ(to_yaml(path, true),
            "{nav_path: {header: {stamp: {sec: 0, nanosec: 0}, frame_id: \"\"}, poses: []}, "
            "tolerance: 0.00000, move_backward: false, in_narrow_space: false, clean_state: 0}");

  pelorin::srv::MapMark_Request request;
  request.mark_name = "dock";
  request.mark_zones.resize(2);
  request.mark_zones[0].points.resize(2);
  request.mark_zones[0].points[1].y = 1.5f;
  // Each item of a message sequence begins with a lone "-" at the sequence's indentation, with its
  // members two spaces deeper; the second zone has no points and prints "points: []".
  EXPECT_EQ(to_yaml(request),
            "enable: false\n"
            "mark_name: \"dock\"\n"
            "mark_zones:\n"
            "-\n"
            "  points:\n"
            "  -\n"
            "    x: 0.00000\n"
            "    y: 0.00000\n"
            "    z: 0.00000\n"
            "  -\n"
            "    x: 0.00000\n"
            "    y: 1.50000\n"
            "    z: 0.00000\n"
            "-\n"
            "  points: []\n");
  EXPECT_EQ(to_yaml(request, true),
            "{enable: false, mark_name: \"dock\", mark_zones: [{points: ["
            "{x: 0.00000, y: 0.00000, z: 0.00000}, {x: 0.00000, y: 1.50000, z: 0.00000}]}, "
            "{points: []}]}");
}

}  // namespace
