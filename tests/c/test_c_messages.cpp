// The C message library: the twelve functions of every type, copy and comparison semantics,
// sequences, and the C output for the dependency packages (default values, fixed arrays,
// constants).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "action_msgs/msg/goal_status.h"
#include "action_msgs/srv/cancel_goal.h"
#include "geometry_msgs/msg/pose.h"
#include "pelorin/action/controller.h"
#include "pelorin/action/crop_path_point.h"
#include "pelorin/action/force_global_path.h"
#include "pelorin/action/fuzzy_lift_free.h"
#include "pelorin/action/global_planning.h"
#include "pelorin/action/lift_free.h"
#include "pelorin/action/local_planning.h"
#include "pelorin/msg/movement_constraint.h"
#include "pelorin/msg/multi_paths.h"
#include "pelorin/msg/path.h"
#include "pelorin/srv/get_covered_points.h"
#include "pelorin/srv/map_mark.h"
#include "pelorin/srv/trigger_clean_coverage.h"
#include "pelorin_types.hpp"
#include "geometry_msgs/msg/point32.h"
#include "geometry_msgs/msg/polygon.h"
#include "geometry_msgs/msg/pose_stamped.h"
#include "rosidl_runtime_c/string_functions.h"
#include "unique_identifier_msgs/msg/uuid.h"

namespace {

// ---------------------------------------------------------------------------------------
// Every function exists under its exported name.

const char* const kOperations[] = {
    "init", "fini", "create", "destroy", "are_equal", "copy",
    "Sequence__init", "Sequence__fini", "Sequence__create", "Sequence__destroy",
    "Sequence__are_equal", "Sequence__copy"};

// Opens the built C library and looks up each type's twelve functions by their exported names.
// Expanding PELORIN_MESSAGE_TYPES gives 65 type names, and 65 × 12 = 780 lookups in all. A missing
// symbol therefore shows up twice: as a named failure, and as a total below 780.
TEST(CMessageLibrary, ExportsTwelveFunctionsPerType) {
  // RTLD_NOW resolves every undefined symbol at load time, so a library with unresolved references
  // fails here with dlerror's text. It does not fail later at a lookup.
  void* lib = dlopen(PELORIN_C_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  std::vector<std::string> types;
// X-macro: PELORIN_MESSAGE_TYPES invokes the given macro once per (kind, Type) pair, and this
// expansion turns each pair into a name such as "pelorin__msg__Path".
#define PELORIN_NAME(kind, Type) types.push_back("pelorin__" #kind "__" #Type);
  PELORIN_MESSAGE_TYPES(PELORIN_NAME)
#undef PELORIN_NAME
  ASSERT_EQ(types.size(), 65u);
  // Counts the symbols found so the final check can compare the total against 65 × 12.
  int found = 0;
  for (const std::string& type : types) {
    for (const char* op : kOperations) {
      // Builds names such as "pelorin__msg__Path__Sequence__copy", because kOperations already
      // carries the "Sequence__" prefix where one is needed.
      const std::string symbol = type + "__" + op;
      EXPECT_NE(dlsym(lib, symbol.c_str()), nullptr) << symbol;
      // Looks the symbol up a second time only to add one to the count when it resolves.
      found += dlsym(lib, symbol.c_str()) != nullptr;
    }
  }
  EXPECT_EQ(found, 780);
  dlclose(lib);
}

// ---------------------------------------------------------------------------------------
// The lifecycle of every type, as a table. Each row holds the type's twelve functions behind
// type-erased wrappers, so that one function checks them all.

// Every __Sequence record has this layout (checked per type below).
struct AnySequence {
  // Holds the contiguous element array (null when the record is empty), the number of live
  // elements, and the number of allocated elements.
  void* data;
  size_t size;
  size_t capacity;
};

// One row per message type. `size` is sizeof the structure; check_lifecycle uses it to size raw
// storage and to step through a sequence's elements by bytes.
struct TypeRow {
  const char* name;
  size_t size;
  bool (*init)(void*);
  void (*fini)(void*);
  void* (*create)();
  void (*destroy)(void*);
  bool (*are_equal)(const void*, const void*);
  bool (*copy)(const void*, void*);
  bool (*seq_init)(AnySequence*, size_t);
  void (*seq_fini)(AnySequence*);
  AnySequence* (*seq_create)(size_t);
  void (*seq_destroy)(AnySequence*);
  bool (*seq_are_equal)(const AnySequence*, const AnySequence*);
  bool (*seq_copy)(const AnySequence*, AnySequence*);
};

// Expands to an immediately invoked lambda that returns one TypeRow, followed by a comma so that a
// list of expansions forms an array initializer. The static_asserts stop the build if a type's
// __Sequence record differs from AnySequence in size or in field offsets, which the
// reinterpret_casts below depend on. Each wrapper is a lambda with no captures, so it converts to
// the plain function pointer the row stores.
#define PELORIN_ROW(kind, Type)                                                              \
  [] {                                                                                       \
    using T = pelorin__##kind##__##Type;                                                     \
    using S = pelorin__##kind##__##Type##__Sequence;                                         \
    static_assert(sizeof(S) == sizeof(AnySequence), "sequence layout");                     \
    static_assert(offsetof(S, size) == offsetof(AnySequence, size), "sequence layout");      \
    static_assert(offsetof(S, capacity) == offsetof(AnySequence, capacity), "layout");       \
    return TypeRow{                                                                          \
        #kind "/" #Type, sizeof(T),                                                          \
        [](void* m) { return pelorin__##kind##__##Type##__init(static_cast<T*>(m)); },       \
        [](void* m) { pelorin__##kind##__##Type##__fini(static_cast<T*>(m)); },              \
        []() -> void* { return pelorin__##kind##__##Type##__create(); },                     \
        [](void* m) { pelorin__##kind##__##Type##__destroy(static_cast<T*>(m)); },           \
        [](const void* a, const void* b) {                                                   \
          return pelorin__##kind##__##Type##__are_equal(static_cast<const T*>(a),            \
                                                        static_cast<const T*>(b));           \
        },                                                                                   \
        [](const void* a, void* b) {                                                         \
          return pelorin__##kind##__##Type##__copy(static_cast<const T*>(a),                 \
                                                   static_cast<T*>(b));                      \
        },                                                                                   \
        [](AnySequence* s, size_t n) {                                                       \
          return pelorin__##kind##__##Type##__Sequence__init(reinterpret_cast<S*>(s), n);    \
        },                                                                                   \
        [](AnySequence* s) {                                                                 \
          pelorin__##kind##__##Type##__Sequence__fini(reinterpret_cast<S*>(s));              \
        },                                                                                   \
        [](size_t n) {                                                                       \
          return reinterpret_cast<AnySequence*>(pelorin__##kind##__##Type##__Sequence__create(n)); \
        },                                                                                   \
        [](AnySequence* s) {                                                                 \
          pelorin__##kind##__##Type##__Sequence__destroy(reinterpret_cast<S*>(s));           \
        },                                                                                   \
        [](const AnySequence* a, const AnySequence* b) {                                     \
          return pelorin__##kind##__##Type##__Sequence__are_equal(                           \
              reinterpret_cast<const S*>(a), reinterpret_cast<const S*>(b));                 \
        },                                                                                   \
        [](const AnySequence* a, AnySequence* b) {                                           \
          return pelorin__##kind##__##Type##__Sequence__copy(reinterpret_cast<const S*>(a),  \
                                                             reinterpret_cast<S*>(b));       \
        }};                                                                                  \
  }(),

// Byte arithmetic because the element type is erased; for example, i = 2 with a 48-byte type gives
// data + 96.
const void* element(const AnySequence* s, size_t i, size_t size) {
  return static_cast<const char*>(s->data) + i * size;
}

// Runs one type's twelve functions through creation, copying, repeated finalisation,
// initialisation of garbage storage, null arguments and sequence copies. Every structure it
// creates is destroyed before it returns.
void check_lifecycle(const TypeRow& api) {
  SCOPED_TRACE(api.name);
  void* a = api.create();
  void* b = api.create();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // Two freshly created structures compare equal, and copying one onto the other keeps them equal.
  EXPECT_TRUE(api.are_equal(a, b));
  EXPECT_TRUE(api.copy(a, b));
  EXPECT_TRUE(api.are_equal(a, b));

  // fini twice, then init again on the finalised storage
  api.fini(b);
  // A second fini on already finalised storage must be harmless, and init afterwards must rebuild
  // a structure equal to a fresh one.
  api.fini(b);
  EXPECT_TRUE(api.init(b));
  EXPECT_TRUE(api.are_equal(a, b));

  // __init never reads what raw storage held
  std::vector<std::max_align_t> raw(api.size / sizeof(std::max_align_t) + 1);
  // The vector of max_align_t gives aligned storage of at least api.size bytes: with a 40-byte
  // type and a 16-byte max_align_t, that is 40/16 + 1 = 3 elements, or 48 bytes. Only api.size
  // bytes are filled, and init succeeding followed by fini freeing only what init allocated shows
  // that init never used the garbage.
  std::memset(raw.data(), 0x5a, api.size);
  EXPECT_TRUE(api.init(raw.data()));
  api.fini(raw.data());

  // NULL arguments
  EXPECT_FALSE(api.init(nullptr));
  api.fini(nullptr);
  // Even two null pointers are not equal, so are_equal reports false for any null argument.
  EXPECT_FALSE(api.are_equal(nullptr, nullptr));
  EXPECT_FALSE(api.are_equal(a, nullptr));
  EXPECT_FALSE(api.are_equal(nullptr, a));
  EXPECT_FALSE(api.copy(a, nullptr));
  EXPECT_FALSE(api.copy(nullptr, b));
  // The rejected copies above left b unchanged.
  EXPECT_TRUE(api.are_equal(a, b));
  api.destroy(nullptr);

  // sequences of several lengths, copied onto an output holding two elements
  for (size_t n : {size_t{0}, size_t{1}, size_t{3}, size_t{7}}) {
    // Labels failures with the length under test. The lengths 0 and 1 are shorter than the
    // two-element output, and 3 and 7 are longer.
    SCOPED_TRACE(n);
    AnySequence* in = api.seq_create(n);
    AnySequence* out = api.seq_create(2);
    ASSERT_NE(in, nullptr);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(in->size, n);
    EXPECT_EQ(in->capacity, n);
    // An empty sequence has no array, and a non-empty one always has an array.
    EXPECT_EQ(in->data == nullptr, n == 0);
    // Every element of a created sequence equals a freshly created structure.
    for (size_t i = 0; i < n; ++i) EXPECT_TRUE(api.are_equal(element(in, i, api.size), a));
    // Since every element is fresh, the sizes alone decide equality, so only n == 2 matches the
    // two-element output.
    EXPECT_EQ(api.seq_are_equal(in, out), n == 2);
    EXPECT_TRUE(api.seq_copy(in, out));
    EXPECT_EQ(out->size, n);
    // A shorter input keeps the output's capacity of 2, while a longer one grows it to exactly n:
    // n = 1 gives 2, and n = 7 gives 7.
    EXPECT_EQ(out->capacity, std::max<size_t>(n, 2));
    EXPECT_TRUE(api.seq_are_equal(in, out));
    api.seq_destroy(in);
    api.seq_destroy(out);
  }
  AnySequence record;
  std::memset(&record, 0x5a, sizeof record);  // __Sequence__init overwrites without reading
  EXPECT_TRUE(api.seq_init(&record, 2));
  EXPECT_EQ(record.size, 2u);
  api.seq_fini(&record);
  // fini resets the record to null, 0, 0, which makes the second fini below act on an empty
  // record.
  EXPECT_EQ(record.data, nullptr);
  EXPECT_EQ(record.size, 0u);
  EXPECT_EQ(record.capacity, 0u);
  api.seq_fini(&record);

  // Sequence functions reject null records the same way the element functions do.
  EXPECT_FALSE(api.seq_init(nullptr, 1));
  api.seq_fini(nullptr);
  AnySequence* empty = api.seq_create(0);
  // An empty sequence still differs from a null pointer.
  EXPECT_FALSE(api.seq_are_equal(nullptr, empty));
  EXPECT_FALSE(api.seq_are_equal(empty, nullptr));
  EXPECT_FALSE(api.seq_copy(nullptr, empty));
  EXPECT_FALSE(api.seq_copy(empty, nullptr));
  api.seq_destroy(empty);
  api.seq_destroy(nullptr);

  api.destroy(a);
  api.destroy(b);
}

// Builds the table with the same X-macro as the export check, so both tests cover the same 65
// types.
TEST(CMessageLibrary, LifecycleOfEveryType) {
  const TypeRow rows[] = {PELORIN_MESSAGE_TYPES(PELORIN_ROW)};
  EXPECT_EQ(sizeof rows / sizeof rows[0], 65u);
  for (const TypeRow& row : rows) check_lifecycle(row);
}

// ---------------------------------------------------------------------------------------
// Filled structures.

void set_string(rosidl_runtime_c__String* s, const char* value) {
  // ASSERT in a void helper returns only from the helper, and the calling test goes on with the
  // string unassigned.
  ASSERT_TRUE(rosidl_runtime_c__String__assign(s, value));
}

// Finalises and re-initialises the pose sequence, so the helper can refill a path that already
// holds poses without leaking them. Pose i gets x = 0.5·i and y = 0.25·i; pose 2 therefore has x =
// 1.0.
void fill_path(pelorin__msg__Path* path, size_t poses, float tolerance) {
  set_string(&path->nav_path.header.frame_id, "map");
  path->nav_path.header.stamp.sec = 42;
  geometry_msgs__msg__PoseStamped__Sequence__fini(&path->nav_path.poses);
  ASSERT_TRUE(geometry_msgs__msg__PoseStamped__Sequence__init(&path->nav_path.poses, poses));
  for (size_t i = 0; i < poses; ++i) {
    geometry_msgs__msg__PoseStamped* pose = &path->nav_path.poses.data[i];
    set_string(&pose->header.frame_id, "odom");
    pose->pose.position.x = 0.5 * static_cast<double>(i);
    pose->pose.position.y = 0.25 * static_cast<double>(i);
  }
  path->tolerance = tolerance;
  path->move_backward = true;
  path->clean_state = 3;
}

// Path i gets i + 2 poses and tolerance 0.1·i, so count 2 gives paths with 2 and 3 poses.
void fill_multi_paths(pelorin__msg__MultiPaths* paths, size_t count) {
  set_string(&paths->uuid, "3f2c9a1e-route");
  pelorin__msg__Path__Sequence__fini(&paths->paths);
  ASSERT_TRUE(pelorin__msg__Path__Sequence__init(&paths->paths, count));
  for (size_t i = 0; i < count; ++i) fill_path(&paths->paths.data[i], i + 2, 0.1f * i);
}

// Expects a freshly created result: residues_zones is initialised without being finalised first.
void fill_result(pelorin__action__LocalPlanning_Result* r) {
  fill_path(&r->local_path, 3, 0.05f);
  fill_multi_paths(&r->global_paths, 2);
  ASSERT_TRUE(geometry_msgs__msg__Polygon__Sequence__init(&r->residues_zones, 1));
  ASSERT_TRUE(geometry_msgs__msg__Point32__Sequence__init(&r->residues_zones.data[0].points, 3));
  r->residues_zones.data[0].points.data[2].z = 1.5f;
  r->speed_limit.linear.x = 0.8;
  r->finished = true;
  r->cleaned_area = 12.5f;
}

// Fills every nested level, copies, and checks that the copy is equal but shares no arrays, then
// that a later copy reuses the output's arrays.
TEST(CMessageCopy, DeepCopyIsEqualAndIndependent) {
  pelorin__action__LocalPlanning_Result* in = pelorin__action__LocalPlanning_Result__create();
  pelorin__action__LocalPlanning_Result* out = pelorin__action__LocalPlanning_Result__create();
  fill_result(in);
  EXPECT_FALSE(pelorin__action__LocalPlanning_Result__are_equal(in, out));
  ASSERT_TRUE(pelorin__action__LocalPlanning_Result__copy(in, out));
  EXPECT_TRUE(pelorin__action__LocalPlanning_Result__are_equal(in, out));
  ASSERT_EQ(out->global_paths.paths.size, 2u);
  EXPECT_EQ(out->global_paths.paths.data[1].nav_path.poses.size, 3u);
  EXPECT_STREQ(out->global_paths.uuid.data, "3f2c9a1e-route");
  // Different array and string addresses show the copy is deep and not a pointer copy.
  EXPECT_NE(out->global_paths.paths.data, in->global_paths.paths.data);
  EXPECT_NE(out->global_paths.uuid.data, in->global_paths.uuid.data);

  // copying onto itself changes nothing
  ASSERT_TRUE(pelorin__action__LocalPlanning_Result__copy(out, out));
  ASSERT_TRUE(pelorin__msg__Path__Sequence__copy(&out->global_paths.paths, &out->global_paths.paths));
  EXPECT_TRUE(pelorin__action__LocalPlanning_Result__are_equal(in, out));

  // a change deep inside the copy makes them differ; the input is unaffected
  out->global_paths.paths.data[1].nav_path.poses.data[2].pose.position.x = -1.0;
  EXPECT_FALSE(pelorin__action__LocalPlanning_Result__are_equal(in, out));
  // The input's pose 2 of path 1 still holds 0.5 × 2 = 1.0 after the copy's value was changed.
  EXPECT_EQ(in->global_paths.paths.data[1].nav_path.poses.data[2].pose.position.x, 1.0);
  // copying again restores equality through the existing arrays
  const void* arrays = out->global_paths.paths.data;
  ASSERT_TRUE(pelorin__action__LocalPlanning_Result__copy(in, out));
  EXPECT_EQ(out->global_paths.paths.data, arrays);
  EXPECT_TRUE(pelorin__action__LocalPlanning_Result__are_equal(in, out));

  pelorin__action__LocalPlanning_Result__destroy(in);
  pelorin__action__LocalPlanning_Result__destroy(out);
}

// Floats are compared with ==, not by bits: a NaN tolerance makes a path unequal even to itself,
// while 0.0 and -0.0 compare equal.
TEST(CMessageCompare, FloatsCompareAsNumbersAndStopAtFirstDifference) {
  pelorin__msg__Path* a = pelorin__msg__Path__create();
  pelorin__msg__Path* b = pelorin__msg__Path__create();
  fill_path(a, 2, std::numeric_limits<float>::quiet_NaN());
  EXPECT_FALSE(pelorin__msg__Path__are_equal(a, a));
  ASSERT_TRUE(pelorin__msg__Path__copy(a, b));
  EXPECT_FALSE(pelorin__msg__Path__are_equal(a, b));
  a->tolerance = 0.0f;
  b->tolerance = -0.0f;
  EXPECT_TRUE(pelorin__msg__Path__are_equal(a, b));
  // After the float fields match, a differing integer field alone makes the paths unequal.
  b->clean_state = 4;
  EXPECT_FALSE(pelorin__msg__Path__are_equal(a, b));
  pelorin__msg__Path__destroy(a);
  pelorin__msg__Path__destroy(b);

  // GetResult_Response: status is compared before result
  auto* r1 = pelorin__action__Controller_GetResult_Response__create();
  // A changed status alone makes two otherwise fresh responses unequal.
  auto* r2 = pelorin__action__Controller_GetResult_Response__create();
  EXPECT_TRUE(pelorin__action__Controller_GetResult_Response__are_equal(r1, r2));
  r2->status = 4;
  EXPECT_FALSE(pelorin__action__Controller_GetResult_Response__are_equal(r1, r2));
  pelorin__action__Controller_GetResult_Response__destroy(r1);
  pelorin__action__Controller_GetResult_Response__destroy(r2);
}

// Checks what create leaves in each kind of member, and that a nested flag is carried by a copy.
TEST(CMessageStructures, CreatedStructuresAreZeroAndPlaceholdersReal) {
  auto* goal = pelorin__action__Controller_Goal__create();
  EXPECT_EQ(goal->extra_goals.data, nullptr);
  EXPECT_EQ(goal->extra_goals.size, 0u);
  EXPECT_EQ(goal->controller_id.size, 0u);
  // An empty string still owns a buffer holding "", so its data is never null.
  ASSERT_NE(goal->controller_id.data, nullptr);
  EXPECT_STREQ(goal->controller_id.data, "");
  EXPECT_FALSE(goal->movement_constraint.allow_backword_movement);
  EXPECT_EQ(goal->target_yaw, 0.0f);
  EXPECT_EQ(goal->path.nav_path.poses.capacity, 0u);

  // nested flags travel with the goal
  goal->movement_constraint.allow_backword_movement = true;
  auto* copy = pelorin__action__Controller_Goal__create();
  ASSERT_TRUE(pelorin__action__Controller_Goal__copy(goal, copy));
  EXPECT_TRUE(copy->movement_constraint.allow_backword_movement);
  pelorin__action__Controller_Goal__destroy(goal);
  pelorin__action__Controller_Goal__destroy(copy);

  // the placeholder of a field-less type is a one-octet member, zeroed, compared and copied
  EXPECT_EQ(sizeof(pelorin__action__CropPathPoint_Feedback), 1u);
  auto* feedback = pelorin__action__CropPathPoint_Feedback__create();
  auto* other = pelorin__action__CropPathPoint_Feedback__create();
  EXPECT_EQ(feedback->structure_needs_at_least_one_member, 0);
  feedback->structure_needs_at_least_one_member = 7;
  EXPECT_FALSE(pelorin__action__CropPathPoint_Feedback__are_equal(feedback, other));
  ASSERT_TRUE(pelorin__action__CropPathPoint_Feedback__copy(feedback, other));
  EXPECT_EQ(other->structure_needs_at_least_one_member, 7);
  EXPECT_TRUE(pelorin__action__CropPathPoint_Feedback__are_equal(feedback, other));
  pelorin__action__CropPathPoint_Feedback__destroy(feedback);
  pelorin__action__CropPathPoint_Feedback__destroy(other);

  // all-primitive types: __init writes nothing
  pelorin__msg__MovementConstraint raw;
  // All bytes are set to 1 before init; the unchanged bytes afterwards show that init writes
  // nothing to a type made only of primitives.
  std::memset(&raw, 1, sizeof raw);
  pelorin__msg__MovementConstraint before = raw;
  EXPECT_TRUE(pelorin__msg__MovementConstraint__init(&raw));
  EXPECT_EQ(std::memcmp(&raw, &before, sizeof raw), 0);
}

// ---------------------------------------------------------------------------------------
// Sequence copy semantics.

struct PathSequences : ::testing::Test {
  // Element i gets i + 1 poses and tolerance `tolerance` + i. For example, make(5, 10.0f) gives
  // element 3 a tolerance of 13 and element 4 five poses. Each sequence is recorded so TearDown
  // destroys it.
  pelorin__msg__Path__Sequence* make(size_t n, float tolerance) {
    pelorin__msg__Path__Sequence* s = pelorin__msg__Path__Sequence__create(n);
    EXPECT_NE(s, nullptr);
    for (size_t i = 0; i < n; ++i) fill_path(&s->data[i], i + 1, tolerance + i);
    owned.push_back(s);
    return s;
  }
  void TearDown() override {
    for (auto* s : owned) pelorin__msg__Path__Sequence__destroy(s);
  }
  std::vector<pelorin__msg__Path__Sequence*> owned;
};

// Copying three paths onto five sets the size to 3 but keeps the array, the capacity and elements
// 3 and 4 unchanged.
TEST_F(PathSequences, ShorterInputKeepsCapacityAndSpareElements) {
  auto* in = make(3, 1.0f);
  auto* out = make(5, 10.0f);
  pelorin__msg__Path* array = out->data;
  ASSERT_TRUE(pelorin__msg__Path__Sequence__copy(in, out));
  EXPECT_EQ(out->size, 3u);
  EXPECT_EQ(out->capacity, 5u);
  EXPECT_EQ(out->data, array);
  // The spare elements still hold make's values: element 3 has tolerance 10 + 3, and element 4 has
  // 4 + 1 poses.
  EXPECT_EQ(out->data[3].tolerance, 13.0f);
  EXPECT_EQ(out->data[4].nav_path.poses.size, 5u);
  EXPECT_TRUE(pelorin__msg__Path__Sequence__are_equal(in, out));

  // an empty input leaves the array and capacity alone
  auto* empty = make(0, 0.0f);
  // An empty input sets the size to 0 and leaves every element in place.
  ASSERT_TRUE(pelorin__msg__Path__Sequence__copy(empty, out));
  EXPECT_EQ(out->size, 0u);
  EXPECT_EQ(out->capacity, 5u);
  EXPECT_EQ(out->data, array);
  // Element 0 still holds the copied input's tolerance of 1.0 + 0.
  EXPECT_EQ(out->data[0].tolerance, 1.0f);
  // size 0 with an array equals size 0 without one
  EXPECT_TRUE(pelorin__msg__Path__Sequence__are_equal(empty, out));
}

// Growing allocates exactly the input's size, with no spare room: four elements give a capacity of
// 4.
TEST_F(PathSequences, LongerInputGrowsToExactlyItsSize) {
  auto* in = make(4, 2.0f);
  auto* out = make(0, 0.0f);
  ASSERT_TRUE(pelorin__msg__Path__Sequence__copy(in, out));
  EXPECT_EQ(out->size, 4u);
  EXPECT_EQ(out->capacity, 4u);
  EXPECT_TRUE(pelorin__msg__Path__Sequence__are_equal(in, out));

  // growing keeps the old elements and initialises the new ones
  auto* small = make(2, 7.0f);
  auto* big = make(6, 3.0f);
  // The two existing elements stay and four new ones are initialised before all six are copied.
  ASSERT_TRUE(pelorin__msg__Path__Sequence__copy(big, small));
  EXPECT_EQ(small->capacity, 6u);
  EXPECT_TRUE(pelorin__msg__Path__Sequence__are_equal(big, small));
}

// make(2, 1.0f) and make(5, 1.0f) fill their first two elements identically, so shrinking b's size
// to 2 makes them equal.
TEST_F(PathSequences, EqualityIgnoresCapacity) {
  auto* a = make(2, 1.0f);
  auto* b = make(5, 1.0f);
  EXPECT_FALSE(pelorin__msg__Path__Sequence__are_equal(a, b));
  b->size = 2;
  EXPECT_TRUE(pelorin__msg__Path__Sequence__are_equal(a, b));
  // A field beyond those fill_path sets makes element 1 differ.
  b->data[1].in_narrow_space = true;
  EXPECT_FALSE(pelorin__msg__Path__Sequence__are_equal(a, b));
}

TEST(CSequenceRecord, FiniOnNullDataWritesNothing) {
  // A record with no array but non-zero counts shows that fini writes back only when there is an
  // array to release.
  pelorin__msg__Path__Sequence record{nullptr, 3, 4};
  pelorin__msg__Path__Sequence__fini(&record);
  EXPECT_EQ(record.size, 3u);
  EXPECT_EQ(record.capacity, 4u);
}

// ---------------------------------------------------------------------------------------
// What the C output gives the dependency packages.

TEST(CDependencyPackages, DefaultValuesFixedArraysAndConstants) {
  geometry_msgs__msg__Pose* pose = geometry_msgs__msg__Pose__create();
  // Pose's orientation defaults to w = 1, not zero, so create writes the declared default values.
  EXPECT_EQ(pose->orientation.w, 1.0);
  EXPECT_EQ(pose->orientation.x, 0.0);
  pose->orientation.w = 0.0;
  // init writes the defaults again over any earlier values.
  ASSERT_TRUE(geometry_msgs__msg__Pose__init(pose));  // defaults written again
  EXPECT_EQ(pose->orientation.w, 1.0);
  geometry_msgs__msg__Pose__destroy(pose);

  // UUID holds a fixed array of 16 octets inside the structure, so copying and comparison cover
  // every element.
  unique_identifier_msgs__msg__UUID a, b;
  ASSERT_TRUE(unique_identifier_msgs__msg__UUID__init(&a));
  ASSERT_TRUE(unique_identifier_msgs__msg__UUID__init(&b));
  // Writes the values 0, 3, …, 45, which differ from b's zeros everywhere except element 0.
  for (int i = 0; i < 16; ++i) a.uuid[i] = static_cast<uint8_t>(i * 3);
  std::memset(b.uuid, 0, sizeof b.uuid);
  EXPECT_EQ(sizeof a.uuid, 16u);
  ASSERT_TRUE(unique_identifier_msgs__msg__UUID__copy(&a, &b));
  EXPECT_TRUE(unique_identifier_msgs__msg__UUID__are_equal(&a, &b));
  // A one-bit difference in the last octet is enough to make the UUIDs unequal.
  b.uuid[15] ^= 1;
  EXPECT_FALSE(unique_identifier_msgs__msg__UUID__are_equal(&a, &b));

  // Constants are emitted as type-prefixed names with their declared values.
  EXPECT_EQ(action_msgs__msg__GoalStatus__STATUS_UNKNOWN, 0);
  EXPECT_EQ(action_msgs__msg__GoalStatus__STATUS_ABORTED, 6);
  EXPECT_EQ(action_msgs__srv__CancelGoal_Response__ERROR_GOAL_TERMINATED, 3);
}

}  // namespace
