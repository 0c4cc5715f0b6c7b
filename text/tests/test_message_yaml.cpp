// Messages as YAML text and back: every type of pelorin, its dependencies and the grammar
// package, filled at random, reads back equal from its block and its flow text; the layout is
// the one `ros2 topic echo` prints; bad text is refused with a message naming the field.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "all_types.hpp"
#include "fill.hpp"
#include "pelorin_text/message_yaml.hpp"
#include "pelorin_types/type_names.hpp"
#include "rosidl_typesupport_introspection_cpp/field_types.hpp"

namespace
{

using pelorin_text::from_yaml;
using pelorin_text::TextError;
using pelorin_text::to_yaml;
using pelorin_text::to_yaml_field;

// Looks up the introspection table of a type by its slash name at run time. If the package or the
// type is missing, the TypeError from find_message_type reaches the test.
const pelorin_text::MessageMembers * members_of(const std::string & name)
{
  return pelorin_types::find_message_type(name).members;
}

// An empty definition's placeholder octet is no field (YAML has none of it): the filler's
// random octet goes back to its default, in the message and every message inside it.
void clear_placeholders(const pelorin_text::MessageMembers * members, void * message)
{
  namespace introspection = rosidl_typesupport_introspection_cpp;
  for (uint32_t i = 0; i < members->member_count_; ++i) {
    const introspection::MessageMember & member = members->members_[i];
    // Each member lives at its offset from the start of the message object.
    void * field = static_cast<char *>(message) + member.offset_;
    // Matched by the member's name at any depth. The field is a single octet and is set back to 0.
    if (std::string(member.name_) == "structure_needs_at_least_one_member") {
      *static_cast<uint8_t *>(field) = 0;
    } else if (member.type_id_ == introspection::ROS_TYPE_MESSAGE) {
      // A nested member carries a type support handle, which must first be turned into its table.
      // TypeError is thrown if it has none.
      const auto * nested = pelorin_types::introspection_of(member.members_);
      // Arrays and sequences are walked element by element through the table's size and get
      // functions. A single nested message is the field itself.
      const size_t count = member.is_array_ ? member.size_function(field) : 1;
      for (size_t k = 0; k < count; ++k) {
        clear_placeholders(nested, member.is_array_ ? member.get_function(field, k) : field);
      }
    }
  }
}

// For eight seeds, fills T at random and checks that the block text and the flow text each read
// back into an equal message. Placeholders are cleared first because YAML carries none, so the
// message read back would hold the default and differ.
template<typename T>
void round_trip(const std::string & name)
{
  SCOPED_TRACE(name);
  const auto * members = members_of(name);
  for (uint32_t seed = 1; seed <= 8; ++seed) {
    T message;
    cdr_test::Random random(seed, seed == 8);  // the last fills every bound
    cdr_test::fill(message, random);
    clear_placeholders(members, &message);
    for (const bool flow : {false, true}) {
      // {flow} chooses flow style; without it the text is in block style.
      const std::string text = to_yaml(members, &message, {flow});
      T back;
      // `back` starts default-constructed, so a field missing from the text stays at its default
      // and shows up as a difference.
      from_yaml(members, text, &back);
      EXPECT_TRUE(back == message) << "seed " << seed << (flow ? ", flow" : "") << ":\n" << text;
      if (flow) {
        // Flow text is a single line: its only newline is the final one.
        EXPECT_EQ(text.find('\n'), text.size() - 1) << text;
      }
    }
  }
}

TEST(MessageYaml, EveryTypeReadsBackEqualFromBlockAndFlowText)
{
// Turns each entry of CDR_TEST_MESSAGE_TYPES into one call. An entry (pkg, msg, Type) becomes
// round_trip<pkg::msg::Type>("pkg/msg/Type").
#define ROUND_TRIP(package, kind, Type) round_trip<package::kind::Type>(#package "/" #kind "/" #Type);
  CDR_TEST_MESSAGE_TYPES(ROUND_TRIP)
#undef ROUND_TRIP
}

TEST(MessageYaml, NotANumberAndInfinitiesAsYamlWritesThem)
{
  const auto * members = members_of("cdr_grammar/msg/Everything");
  cdr_grammar::msg::Everything message;
  message.f64 = std::numeric_limits<double>::quiet_NaN();
  message.f32 = -std::numeric_limits<float>::infinity();
  message.doubles = {std::numeric_limits<double>::infinity(), 0.1, 1e300, 5e-324, -0.0};
  const std::string text = to_yaml(members, &message);
  // Special floats use the YAML spellings .nan and .inf. Finite floats always carry a '.0' or an
  // exponent, so 1e300 is written 1.0e+300.
  EXPECT_NE(text.find("\nf32: -.inf\nf64: .nan\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\ndoubles:\n- .inf\n- 0.1\n- 1.0e+300\n- 5.0e-324\n- -0.0\n"),
    std::string::npos) << text;
  cdr_grammar::msg::Everything back;
  from_yaml(members, text, &back);
  // NaN never equals itself, so it is checked with isnan.
  EXPECT_TRUE(std::isnan(back.f64));
  EXPECT_EQ(back.f32, message.f32);
  EXPECT_EQ(back.doubles, message.doubles);
  // -0.0 compares equal to 0.0, so only signbit shows that the sign survived.
  EXPECT_TRUE(std::signbit(back.doubles[4]));
}

// A Path with a few non-default values at each nesting depth, shared by the layout test and the
// field-path test.
pelorin::msg::Path sample_path()
{
  pelorin::msg::Path path;
  path.nav_path.header.stamp.sec = 1;
  path.nav_path.header.stamp.nanosec = 2;
  path.nav_path.header.frame_id = "map";
  path.nav_path.poses.resize(1);
  path.nav_path.poses[0].pose.position.x = 1.5;
  path.nav_path.poses[0].pose.orientation.w = 1;
  path.tolerance = 0.1f;
  path.in_narrow_space = true;
  path.clean_state = -3;
  return path;
}

TEST(MessageYaml, LaidOutAsRos2TopicEchoPrints)
{
  const auto * members = members_of("pelorin/msg/Path");
  const pelorin::msg::Path path = sample_path();
  // In block layout, nested mappings indent by two spaces and list items start with '- ' at their
  // key's indent. Floats keep '.0' and an empty string is written ''. move_backward is never set
  // and prints its default, false.
  EXPECT_EQ(to_yaml(members, &path),
    "nav_path:\n"
    "  header:\n"
    "    stamp:\n"
    "      sec: 1\n"
    "      nanosec: 2\n"
    "    frame_id: map\n"
    "  poses:\n"
    "  - header:\n"
    "      stamp:\n"
    "        sec: 0\n"
    "        nanosec: 0\n"
    "      frame_id: ''\n"
    "    pose:\n"
    "      position:\n"
    "        x: 1.5\n"
    "        y: 0.0\n"
    "        z: 0.0\n"
    "      orientation:\n"
    "        x: 0.0\n"
    "        y: 0.0\n"
    "        z: 0.0\n"
    "        w: 1.0\n"
    "tolerance: 0.1\n"
    "move_backward: false\n"
    "in_narrow_space: true\n"
    "clean_state: -3\n");
  // Flow layout puts the same content on one line, in braces and brackets.
  EXPECT_EQ(to_yaml(members, &path, {true}),
    "{nav_path: {header: {stamp: {sec: 1, nanosec: 2}, frame_id: map}, poses: [{header: "
    "{stamp: {sec: 0, nanosec: 0}, frame_id: ''}, pose: {position: {x: 1.5, y: 0.0, z: 0.0}, "
    "orientation: {x: 0.0, y: 0.0, z: 0.0, w: 1.0}}}]}, tolerance: 0.1, move_backward: false, "
    "in_narrow_space: true, clean_state: -3}\n");
  pelorin::msg::Path empty_poses;
  // An empty sequence is written inline as [].
  EXPECT_NE(to_yaml(members, &empty_poses).find("\n  poses: []\n"), std::string::npos);
}

TEST(MessageYaml, StringsThatWouldReadAsOtherValuesAreQuoted)
{
  const auto * members = members_of("cdr_grammar/msg/Everything");
  // Written bare, each of these would read as another value or break the syntax: empty, booleans,
  // numbers, null, indicators, a quote, a comma, a newline or a NUL octet. The last is plain UTF-8
  // and must come back unchanged.
  const std::vector<std::string> texts = {"", "true", "no", "1.5", "-3", ".inf", "null", "~",
    "a: b", "- x", "#", "it's", "{x}", "a, b", "line\nbreak", std::string("nul\0", 4),
    "caf\xc3\xa9"};
  for (const std::string & text : texts) {
    cdr_grammar::msg::Everything message;
    message.text = text;
    message.texts = {text, text};
    for (const bool flow : {false, true}) {
      const std::string yaml = to_yaml(members, &message, {flow});
      cdr_grammar::msg::Everything back;
      from_yaml(members, yaml, &back);
      EXPECT_EQ(back.text, text) << yaml;
      EXPECT_EQ(back.texts, message.texts) << yaml;
    }
  }
  cdr_grammar::msg::Everything message;
  message.text = "true";
  // Only strings that need quoting get it: true is single-quoted, while map stays bare.
  EXPECT_EQ(to_yaml_field(members, &message, "text"), "'true'\n");
  message.text = "map";
  EXPECT_EQ(to_yaml_field(members, &message, "text"), "map\n");
  // Octets that are no UTF-8 cannot be YAML: they are written as U+FFFD.
  message.text = "a\xff";
  EXPECT_EQ(to_yaml_field(members, &message, "text"), "a\xef\xbf\xbd\n");
}

TEST(MessageYaml, OneMemberByItsPath)
{
  const auto * members = members_of("pelorin/msg/Path");
  const pelorin::msg::Path path = sample_path();
  // A field path joins member names with dots and writes list indices as plain numbers. A path to
  // a nested message prints that message's fields as a block mapping.
  EXPECT_EQ(to_yaml_field(members, &path, "tolerance"), "0.1\n");
  EXPECT_EQ(to_yaml_field(members, &path, "nav_path.header.frame_id"), "map\n");
  EXPECT_EQ(to_yaml_field(members, &path, "nav_path.header.stamp"), "sec: 1\nnanosec: 2\n");
  EXPECT_EQ(to_yaml_field(members, &path, "nav_path.poses.0.pose.position", {true}),
    "{x: 1.5, y: 0.0, z: 0.0}\n");
  EXPECT_EQ(to_yaml_field(members, &path, "nav_path.poses.0.pose.position.x"), "1.5\n");
  pelorin::msg::Path empty;
  EXPECT_EQ(to_yaml_field(members, &empty, "nav_path.poses"), "[]\n");
  // Each bad path comes with a piece of text its TextError must contain.
  const struct
  {
    const char * path;
    const char * expected;
  } bad[] = {
    {"nav_path.pose", "nav_msgs/msg/Path has no field \"pose\""},
    {"tolerance.x", "tolerance is a float32"},
    {"nav_path.poses.1", "a list of 1 elements"},
    {"nav_path.poses.x", "indexed from 0"},
    {"", "has no field \"\""},
  };
  // Each path must throw; reaching ADD_FAILURE means it resolved.
  for (const auto & c : bad) {
    try {
      to_yaml_field(members, &path, c.path);
      ADD_FAILURE() << c.path << " was found";
    } catch (const TextError & error) {
      EXPECT_NE(std::string(error.what()).find(c.expected), std::string::npos) <<
        c.path << ": " << error.what();
    }
  }
}

TEST(MessageYaml, TextSetsOnlyTheFieldsItNames)
{
  const auto * members = members_of("cdr_grammar/msg/Everything");
  cdr_grammar::msg::Everything message;
  // i32 is set here and is absent from the text, so it must keep 7.
  message.i32 = 7;
  // Integers take hex and a leading '+', a char field takes its code, floats take exponents, a
  // bool list takes yes, and the wide string is UTF-8 text to be turned into UTF-16.
  from_yaml(members, "{u8: 0x1f, letter: 97, i16: +5, f32: 1e3, inner: {tag: 2}, flags: [true, "
    "false, yes], wide: \"\xc3\xa9\xf0\x9f\x99\x82\"}", &message);
  EXPECT_EQ(message.i32, 7);
  EXPECT_EQ(message.u8, 0x1f);
  EXPECT_EQ(message.letter, 'a');
  EXPECT_EQ(message.i16, 5);
  EXPECT_EQ(message.f32, 1000.0f);
  EXPECT_EQ(message.inner.tag, 2);
  EXPECT_EQ(message.inner.value, 1.5);  // its default, untouched
  EXPECT_EQ(message.flags, (std::vector<bool>{true, false, true}));
  // The U+1F642 in the text becomes the surrogate pair D83D DE42.
  EXPECT_EQ(message.wide, (std::u16string{u'\u00e9', 0xD83D, 0xDE42}));
  from_yaml(members, "", &message);  // nothing to set
  from_yaml(members, "{}", &message);
  // Reading the empty mapping left the field set before in place.
  EXPECT_EQ(message.u8, 0x1f);
}

TEST(MessageYaml, BadTextIsRefusedNamingTheField)
{
  // Each case holds text that must be refused and every piece of text its error has to contain.
  const struct
  {
    const char * type;
    const char * text;
    std::vector<std::string> expected;
  } cases[] = {
    {"pelorin/msg/MovementConstraint", "{max_speed: 0.5}",
      {"unknown field max_speed", "pelorin/msg/MovementConstraint has no field \"max_speed\"",
        "its fields: precise_goal_reaching, allow_backword_movement, allow_horizontal_movement"}},
    {"cdr_grammar/msg/Everything", "{inners: [{tag: 1}, {nope: 1}]}",
      {"unknown field inners[1].nope", "cdr_grammar/msg/Inner", "its fields: tag, value"}},
    {"cdr_grammar/msg/Everything", "{i32: abc}", {"field i32: expected int32, not \"abc\""}},
    {"cdr_grammar/msg/Everything", "{i32: 2.5}", {"field i32: expected int32, not \"2.5\""}},
    {"cdr_grammar/msg/Everything", "{f64: fast}", {"field f64: expected float64"}},
    {"cdr_grammar/msg/Everything", "{flag: maybe}", {"field flag: expected bool"}},
    {"cdr_grammar/msg/Everything", "{text: [a]}", {"field text: expected string, not a list"}},
    {"cdr_grammar/msg/Everything", "{text: }", {"field text: expected string, not null"}},
    {"cdr_grammar/msg/Everything", "{doubles: [1, x]}", {"field doubles[1]: expected float64"}},
    {"cdr_grammar/msg/Everything", "{doubles: 1}", {"field doubles: expected a list of float64"}},
    {"cdr_grammar/msg/Everything", "{inner: 3}",
      {"field inner: expected a mapping of cdr_grammar/msg/Inner's fields"}},
    {"cdr_grammar/msg/Everything", "{i8: 200}", {"field i8: 200 is out of range for int8"}},
    {"cdr_grammar/msg/Everything", "{u8: -1}", {"field u8: -1 is out of range for uint8"}},
    {"cdr_grammar/msg/Everything", "{letter: 300}", {"field letter: 300 is out of range"}},
    {"cdr_grammar/msg/Everything", "{u64: 18446744073709551616}", {"out of range for uint64"}},
    {"cdr_grammar/msg/Everything", "{i64: -9223372036854775809}", {"out of range for int64"}},
    {"cdr_grammar/msg/Everything", "{f32: 1e39}", {"field f32: 1e39 is out of range for float32"}},
    {"cdr_grammar/msg/Everything", "{f64: 1e400}", {"out of range for float64"}},
    {"cdr_grammar/msg/Everything", "{fixed_i16: [1, 2]}",
      {"field fixed_i16: expected exactly 3 elements, not 2"}},
    {"cdr_grammar/msg/Everything", "{few_i32: [1, 2, 3, 4]}",
      {"field few_i32: 4 elements exceed its bound of 3"}},
    {"cdr_grammar/msg/Everything", "{short_text: abcdef}",
      {"field short_text: 6 characters exceed its bound of 5"}},
    {"cdr_grammar/msg/Everything", "{short_wide: abcd}",
      {"field short_wide: 4 characters exceed its bound of 3"}},
    {"cdr_grammar/msg/Everything", "{few_short_texts: [abcde]}",
      {"field few_short_texts[0]: 5 characters exceed its bound of 4"}},
    {"cdr_grammar/msg/Everything", "[1, 2]",
      {"expected a mapping of cdr_grammar/msg/Everything's fields, not a list"}},
    {"cdr_grammar/msg/Everything", "{a: [}", {"not YAML"}},
  };
  // Unknown fields must name the type and list its fields. Type, range, bound and length errors
  // must name the field path, with indices such as doubles[1].
  for (const auto & c : cases) {
    const auto * members = members_of(c.type);
    cdr_grammar::msg::Everything everything;
    pelorin::msg::MovementConstraint constraint;
    // Only two types are used, so the target object is picked by type name. Each case gets fresh
    // objects.
    void * message = std::string(c.type) == "pelorin/msg/MovementConstraint" ?
      static_cast<void *>(&constraint) : static_cast<void *>(&everything);
    try {
      from_yaml(members, c.text, message);
      // Reached only when from_yaml threw nothing.
      ADD_FAILURE() << c.text << " was accepted";
    } catch (const TextError & error) {
      for (const std::string & expected : c.expected) {
        EXPECT_NE(std::string(error.what()).find(expected), std::string::npos) <<
          c.text << " -> " << error.what();
      }
    }
  }
}

}  // namespace
