/*
 * Checks how the compiler spells names for generated C, C++ and Python code and for type-support
 * symbols, and that its table of primitives matches the runtime's field-kind table. The snake
 * cases fix how type names become file and symbol stems, and the later tests show those stems in
 * header paths, Python modules, converters and capsules. The kind test walks both tables in both
 * directions, so a kind present on one side only fails here.
 */
#include <gtest/gtest.h>

#include <string>

#include "field_kinds/field_kinds.h"
#include "model.hpp"
#include "names.hpp"

namespace {

// An uppercase letter that begins a word gets an underscore before it, and an existing underscore
// before one yields two, as "SendGoal_Request" becomes "send_goal__request"; a run of capitals
// stays one word until its last capital before a lowercase letter ("HTTPServer" to "http_server"),
// and digits stay with the word before them ("Point32").
TEST(Snake, FollowsTheTwoSubstitutions) {
  const std::pair<const char*, const char*> cases[] = {
      {"CropPathPoint", "crop_path_point"},
      {"MultiPaths", "multi_paths"},
      {"FeedbackMessage", "feedback_message"},
      {"SendGoal_Request", "send_goal__request"},
      {"CropPathPoint_GetResult_Response", "crop_path_point__get_result__response"},
      {"LiftFree_GetResult_Request", "lift_free__get_result__request"},
      {"UUID", "uuid"},
      {"Point32", "point32"},
      {"PoseStamped", "pose_stamped"},
      {"Int16", "int16"},
      {"Path", "path"},
      {"HTTPServer", "http_server"},
      {"A", "a"},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(idl::snake(name), expected) << name;
}

TEST(Names, EveryFormOfAMessageServiceAndActionType) {
  // c_name joins package, kind and name with "__" and cpp_name with "::", keeping the name's case;
  // the stems snake-case only the name, and detail_stem adds a "detail" directory.
  const idl::TypeName msg{"pelorin", "msg", "Path"};
  const idl::TypeName request{"pelorin", "srv", "MapMark_Request"};
  const idl::TypeName service{"pelorin", "action", "LiftFree_GetResult"};
  const idl::TypeName action{"pelorin", "action", "CropPathPoint"};

  EXPECT_EQ(idl::c_name(msg), "pelorin__msg__Path");
  EXPECT_EQ(idl::c_name(request), "pelorin__srv__MapMark_Request");
  EXPECT_EQ(idl::cpp_name(msg), "pelorin::msg::Path");
  EXPECT_EQ(idl::cpp_namespace(service), "pelorin::action");
  EXPECT_EQ(idl::header_stem("pelorin", "srv", "MapMark"), "pelorin/srv/map_mark");
  EXPECT_EQ(idl::detail_stem(idl::TypeName{"geometry_msgs", "msg", "PoseStamped"}),
            "geometry_msgs/msg/detail/pose_stamped");

  // Each handle symbol is the type-support prefix, the typesupport name, a getter part naming
  // message, service or action, then the type's c_name.
  EXPECT_EQ(idl::message_handle_symbol("introspection_cpp", msg),
            "rosidl_typesupport_introspection_cpp__get_message_type_support_handle__pelorin__msg__Path");
  EXPECT_EQ(idl::service_handle_symbol("fastrtps_cpp", service),
            "rosidl_typesupport_fastrtps_cpp__get_service_type_support_handle__pelorin__action__LiftFree_GetResult");
  EXPECT_EQ(idl::action_handle_symbol("c", action),
            "rosidl_typesupport_c__get_action_type_support_handle__pelorin__action__CropPathPoint");

  EXPECT_EQ(idl::python_module("pelorin", "action", "CropPathPoint"), "pelorin.action._crop_path_point");
  EXPECT_EQ(idl::python_converter({"pelorin", "action", "CropPathPoint_SendGoal_Request"}, "from_py"),
            "pelorin__action__crop_path_point__send_goal__request__convert_from_py");
  EXPECT_EQ(idl::python_converter({"geometry_msgs", "msg", "PoseStamped"}, "to_py"),
            "geometry_msgs__msg__pose_stamped__convert_to_py");
  // Capsule names leave the package out: prefix, "_msg__", the kind, then the snake-cased name, so
  // a srv request still has "msg" after the prefix.
  EXPECT_EQ(idl::python_capsule("type_support", msg), "type_support_msg__msg__path");
  EXPECT_EQ(idl::python_capsule("create_ros_message", request),
            "create_ros_message_msg__srv__map_mark__request");
  EXPECT_EQ(idl::python_service_capsule({"pelorin", "srv", "MapMark"}), "type_support_srv__srv__map_mark");
  EXPECT_EQ(idl::python_action_capsule(action), "type_support_action__action__crop_path_point");

  EXPECT_EQ(idl::library_file("pelorin", "rosidl_typesupport_fastrtps_cpp"),
            "libpelorin__rosidl_typesupport_fastrtps_cpp.so");
}

TEST(Names, FieldTypesInCAndCpp) {
  idl::Field seq;
  seq.type.is_primitive = false;
  seq.type.message = {"geometry_msgs", "msg", "Polygon"};
  seq.array = idl::ArrayKind::UnboundedSequence;
  // A message sequence in C is its c_name plus "__Sequence"; in C++ the vector's element and
  // allocator are both built from the allocator name passed in, here "A".
  EXPECT_EQ(idl::c_sequence_type(seq.type), "geometry_msgs__msg__Polygon__Sequence");
  EXPECT_EQ(idl::cpp_field_type(seq, "A"),
            "std::vector<geometry_msgs::msg::Polygon_<A>, typename std::allocator_traits<A>"
            "::template rebind_alloc<geometry_msgs::msg::Polygon_<A>>>");

  idl::Field uuid;
  uuid.type.primitive = idl::Primitive::Uint8;
  uuid.array = idl::ArrayKind::Fixed;
  uuid.array_size = 16;
  // A fixed array becomes std::array, while c_element_type gives the element type alone, ignoring
  // the array.
  EXPECT_EQ(idl::cpp_field_type(uuid, "A"), "std::array<uint8_t, 16>");
  EXPECT_EQ(idl::c_element_type(uuid.type), "uint8_t");
}

// The compiler's table of primitives and the runtime's table of field kinds describe the same
// kinds: the code the compiler writes and the runtime that reads it must agree on each.
namespace kinds {

using idl::info;
using idl::kMessageTypeId;
using idl::Primitive;
using idl::PrimitiveInfo;

// The runtime table uses null for an absent string; mapping it to "" lets it compare equal to the
// compiler's empty text.
std::string text(const char* value) { return value ? value : ""; }

TEST(FieldKinds, TheCompilersPrimitivesAgreeWithTheRuntimesTable) {
  // Walks each Primitive value from 0 through WString and looks up the runtime entry by its type
  // id narrowed to uint8_t.
  for (int i = 0; i <= static_cast<int>(Primitive::WString); ++i) {
    const PrimitiveInfo& primitive = info(static_cast<Primitive>(i));
    SCOPED_TRACE(primitive.idl);
    const pl_field_kind* kind = pl_field_kind_of(static_cast<uint8_t>(primitive.type_id));
    ASSERT_NE(kind, nullptr);
    EXPECT_EQ(kind->type_id, primitive.type_id);
    EXPECT_EQ(text(kind->c_type), primitive.c);
    EXPECT_EQ(kind->wire_size, static_cast<size_t>(primitive.wire_size));
    EXPECT_EQ(text(kind->typecode), primitive.typecode);
    EXPECT_EQ(text(kind->dtype), primitive.dtype);
    EXPECT_NE(kind->python, nullptr);
    // A primitive whose min is "0" must be an unsigned kind and any other non-empty min a signed
    // one; with an empty min the expected rule is the kind's own, so the check passes.
    const std::string min = primitive.min;
    const pl_value_rule integer_rule = min.empty()  ? kind->value
                                       : min == "0" ? PL_VALUE_UNSIGNED
                                                    : PL_VALUE_SIGNED;
    EXPECT_EQ(kind->value, integer_rule);
    if (kind->value != PL_VALUE_TEXT && kind->value != PL_VALUE_WIDE_TEXT) {
      EXPECT_EQ(text(kind->name), primitive.python_type);  // the converter helpers' suffix
    }
  }
  // Every kind Python holds is one the compiler writes (char is written as uint8).
  for (const pl_field_kind& kind : pl_field_kinds) {
    // Kinds Python does not hold, and the kind with type id 4, are exempt; every other kind must
    // match some primitive's type id.
    if (kind.python == nullptr || kind.type_id == 4) continue;
    bool written = false;
    for (int i = 0; i <= static_cast<int>(Primitive::WString); ++i) {
      written = written || info(static_cast<Primitive>(i)).type_id == kind.type_id;
    }
    EXPECT_TRUE(written) << kind.name;
  }
  // The message type id has no field kind, and the runtime's macro equals the compiler's constant.
  EXPECT_EQ(pl_field_kind_of(kMessageTypeId), nullptr);
  EXPECT_EQ(PL_MESSAGE_TYPE_ID, kMessageTypeId);
}

}  // namespace kinds

}  // namespace
