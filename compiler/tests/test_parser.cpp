/*
 * Checks the definition parser from the outside: the line grammar, how services and actions expand
 * into messages and services, how each value is spelled for C and Python, and how faults are
 * reported. Each test builds definitions in memory and parses them as package "demo" against a
 * fixed set of foreign types. The last test runs the compiler binary itself to check that a failed
 * run exits non-zero and writes no output directory.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <string>

#include "literals.hpp"
#include "parser.hpp"

namespace {

// The only foreign types parsing accepts; a reference to any other package's type, such as
// nav_msgs/Path, is reported as unknown.
const idl::KnownTypes kDeps = {
    {"geometry_msgs", {"Point", "PoseStamped", "Polygon"}},
    {"std_msgs", {"Header"}},
    {"unique_identifier_msgs", {"UUID"}},
    {"builtin_interfaces", {"Time"}},
};

// Every test parses as package "demo", so a bare type name such as "Other" resolves to demo and an
// unknown bare name is reported as 'demo/<name>'.
idl::Package parse(const std::vector<idl::Definition>& defs) {
  return idl::parse_package("demo", defs, kDeps);
}

// The file name is the name plus the kind as extension, which is the "Bad.msg" prefix the error
// tests expect.
idl::Definition msg(const std::string& name, const std::string& text, const std::string& kind = "msg") {
  return {name + "." + kind, kind, name, text};
}

const idl::Field& field(const idl::Message& m, const std::string& name) {
  for (const auto& f : m.fields) {
    if (f.name == name) return f;
  }
  // Throwing fails the calling test with the missing name instead of returning an invalid
  // reference.
  throw std::runtime_error("no field " + name);
}

TEST(Parser, ReadsTheWholeGrammar) {
  // Comment lines and trailing comments are dropped, but a '#' inside a quoted string value stays
  // part of the value; types may name a foreign package with or without the "msg" segment.
  const auto pkg = parse({msg("Everything", R"(# a comment line
bool flag true   # trailing comment
byte b 255
char c 65
float32 f32 1
float64 f64 -2.5e3
int8 i8 -128
uint8 u8
int16 i16
uint16 u16
int32 i32
uint32 u32 4294967295
int64 i64 -9223372036854775808
uint64 u64 18446744073709551615
string s "with # hash"
string<=5 bounded 'abc'
wstring w "wide"
int32[3] fixed [1, 2, 3]
float64[] unbounded
uint8[<=4] bounded_seq [1, 2]
string<=3[<=2] names
geometry_msgs/Point point
geometry_msgs/msg/PoseStamped[] poses
Other local
int32 ANSWER=42
string GREETING = "hi # not a comment"
)"), msg("Other", "int8 x\n")});

  const idl::Message& m = pkg.messages[0];
  // 23 fields, flag through local: the comment line is dropped and the two NAME=value lines become
  // constants, not fields.
  ASSERT_EQ(m.fields.size(), 23u);
  EXPECT_EQ(idl::c_literal(field(m, "flag").default_value[0]), "true");
  // An integer-looking default of a float32 is completed to "1.0f".
  EXPECT_EQ(idl::c_literal(field(m, "f32").default_value[0]), "1.0f");
  EXPECT_EQ(idl::c_literal(field(m, "f64").default_value[0]), "-2.5e3");
  EXPECT_EQ(idl::c_literal(field(m, "i8").default_value[0]), "-128");
  EXPECT_EQ(idl::c_literal(field(m, "u32").default_value[0]), "4294967295u");
  // The int64 minimum is written as an expression because the positive literal 9223372036854775808
  // does not fit in long long before the minus is applied.
  EXPECT_EQ(idl::c_literal(field(m, "i64").default_value[0]), "(-9223372036854775807ll - 1)");
  EXPECT_EQ(idl::c_literal(field(m, "u64").default_value[0]), "18446744073709551615ull");
  EXPECT_EQ(idl::c_literal(field(m, "s").default_value[0]), "\"with # hash\"");
  EXPECT_EQ(field(m, "s").default_value[0].type, idl::Primitive::String);
  EXPECT_EQ(field(m, "bounded").type.string_bound, 5u);
  EXPECT_EQ(field(m, "w").type.primitive, idl::Primitive::WString);
  EXPECT_EQ(idl::c_literal(field(m, "w").default_value[0]), "u\"wide\"");
  EXPECT_FALSE(field(m, "u8").has_default);
  // char is stored as Uint8, while byte keeps a primitive of its own.
  EXPECT_EQ(field(m, "c").type.primitive, idl::Primitive::Uint8);  // char is an octet
  EXPECT_EQ(field(m, "b").type.primitive, idl::Primitive::Byte);

  const idl::Field& fixed = field(m, "fixed");
  EXPECT_EQ(fixed.array, idl::ArrayKind::Fixed);
  EXPECT_EQ(fixed.array_size, 3u);
  ASSERT_EQ(fixed.default_value.size(), 3u);
  // A fixed array's default holds one Value per element.
  EXPECT_EQ(idl::c_literal(fixed.default_value[2]), "3");
  EXPECT_EQ(field(m, "unbounded").array, idl::ArrayKind::UnboundedSequence);
  EXPECT_EQ(field(m, "bounded_seq").array, idl::ArrayKind::BoundedSequence);
  EXPECT_EQ(field(m, "bounded_seq").array_size, 4u);
  // In "string<=3[<=2]" the string bound and the sequence bound are kept apart: 3 in the type, 2
  // as the array size.
  EXPECT_EQ(field(m, "names").type.string_bound, 3u);
  EXPECT_EQ(field(m, "names").array_size, 2u);

  EXPECT_EQ(field(m, "point").type.message.package, "geometry_msgs");
  EXPECT_EQ(field(m, "poses").type.message.name, "PoseStamped");
  // An unqualified type resolves to the package being parsed.
  EXPECT_EQ(field(m, "local").type.message.package, "demo");

  ASSERT_EQ(m.constants.size(), 2u);
  EXPECT_EQ(m.constants[0].name, "ANSWER");
  EXPECT_EQ(idl::c_literal(m.constants[0].value), "42");
  EXPECT_EQ(idl::c_literal(m.constants[1].value), "\"hi # not a comment\"");
}

TEST(Parser, ExpandsServicesAndActions) {
  // Ping's response section is empty, and so is Move's feedback section.
  const auto pkg = parse({msg("Ping", "bool trigger\n---\n", "srv"),
                          msg("Move", "geometry_msgs/PoseStamped goal_pose\n---\nbool ok\n---\n",
                              "action")});
  // Ten messages: the request and response of Ping plus eight for Move; three services: Ping,
  // Move_SendGoal and Move_GetResult.
  ASSERT_EQ(pkg.messages.size(), 10u);
  ASSERT_EQ(pkg.services.size(), 3u);
  ASSERT_EQ(pkg.actions.size(), 1u);

  EXPECT_EQ(pkg.messages[0].name(), "Ping_Request");
  EXPECT_EQ(pkg.messages[1].name(), "Ping_Response");
  // An empty section still becomes a message, holding a single Uint8 field named kPlaceholderName
  // and flagged is_placeholder_only.
  EXPECT_TRUE(pkg.messages[1].is_placeholder_only);
  EXPECT_EQ(pkg.messages[1].fields[0].name, idl::kPlaceholderName);
  EXPECT_EQ(pkg.messages[1].fields[0].type.primitive, idl::Primitive::Uint8);
  EXPECT_EQ(pkg.services[0].name(), "Ping");
  EXPECT_EQ(pkg.services[0].type.kind, "srv");

  const char* expected[] = {"Move_Goal", "Move_Result", "Move_Feedback",
                            "Move_SendGoal_Request", "Move_SendGoal_Response",
                            "Move_GetResult_Request", "Move_GetResult_Response",
                            "Move_FeedbackMessage"};
  // The action's eight messages follow Ping's two in this fixed order, each with kind "action" and
  // interface_name "Move".
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(pkg.messages[2 + i].name(), expected[i]);
    EXPECT_EQ(pkg.messages[2 + i].type.kind, "action");
    EXPECT_EQ(pkg.messages[2 + i].interface_name, "Move");
  }
  const idl::Action& a = pkg.actions[0];
  // Action refers to its parts by index into pkg.messages and pkg.services.
  EXPECT_TRUE(pkg.messages[a.feedback].is_placeholder_only);
  EXPECT_EQ(pkg.services[a.send_goal].name(), "Move_SendGoal");
  EXPECT_EQ(pkg.services[a.get_result].name(), "Move_GetResult");
  // The GetResult response begins with an Int8 field ahead of the result.
  EXPECT_EQ(pkg.messages[pkg.services[a.get_result].response].fields[0].type.primitive,
            idl::Primitive::Int8);

  // FeedbackMessage pairs a UUID with the feedback message, which keeps kind "action".
  const idl::Message& feedback_message = pkg.messages[a.feedback_message];
  ASSERT_EQ(feedback_message.fields.size(), 2u);
  EXPECT_EQ(feedback_message.fields[0].type.message.name, "UUID");
  EXPECT_EQ(feedback_message.fields[1].type.message.name, "Move_Feedback");
  EXPECT_EQ(feedback_message.fields[1].type.message.kind, "action");
}

// Each default and constant value as C/C++ and Python code spell it: signs kept (or dropped
// when redundant), leading zeros and bare points completed, suffixes by type, escapes.
TEST(Parser, SpellsEachValueForCAndPython) {
  const struct { const char* line; const char* c; const char* python; } cases[] = {
      {"int8 a -128", "-128", "-128"},
      {"int8 A=-5", "-5", "-5"},
      {"int16 a +7", "7", "7"},
      {"int32 a -007", "-7", "-7"},
      {"int32 a -0", "0", "0"},
      {"uint8 a 255", "255", "255"},
      {"uint32 a 4000000000", "4000000000u", "4000000000"},
      {"int64 A=-9000000000", "-9000000000ll", "-9000000000"},
      {"int64 a -9223372036854775808", "(-9223372036854775807ll - 1)", "-9223372036854775808"},
      {"uint64 a 18446744073709551615", "18446744073709551615ull", "18446744073709551615"},
      {"float32 a -.5", "-0.5f", "-0.5"},
      {"float32 a 3", "3.0f", "3.0"},
      {"float32 A=+1.5", "1.5f", "1.5"},
      {"float64 a 2.", "2.0", "2.0"},
      {"float64 a -1e-3", "-1e-3", "-1e-3"},
      {"bool a True", "true", "True"},
      {"bool a 0", "false", "False"},
      {"string a 'say \"hi\"'", "\"say \\\"hi\\\"\"", "'say \"hi\"'"},
      {"string a \"it's\"", "\"it's\"", "'it\\'s'"},
      {"wstring a \"h\xc3\xa9\"", "u\"h\\u00e9\"", "'h\\u00e9'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const idl::Message m = parse({msg("Values", std::string(c.line) + "\n")}).messages[0];
    // A line with '=' yields a constant and any other a field with a default, so the value is
    // taken from whichever the parse produced.
    const idl::Value& value =
        m.constants.empty() ? m.fields[0].default_value.at(0) : m.constants[0].value;
    EXPECT_EQ(idl::c_literal(value), c.c);
    EXPECT_EQ(idl::python_literal(value), c.python);
  }
}

// Each fault in a definition is reported at its line, and nothing else is parsed on.
TEST(Parser, ReportsEachFaultAtItsLine) {
  const struct { const char* text; int line; const char* message; } cases[] = {
      {"int32 a\nNoSuchType b\n", 2, "unknown type 'demo/NoSuchType'"},
      {"int32 a\nnav_msgs/Path p\n", 2, "unknown type 'nav_msgs/Path'"},
      {"int32\n", 1, "expected '<type> <name>'"},
      {"int32 a\nint32 a\n", 2, "duplicate field 'a'"},
      {"int32 BadName\n", 1, "bad field name 'BadName'"},
      {"int32 a__b\n", 1, "bad field name 'a__b'"},
      {"int32 trailing_\n", 1, "bad field name 'trailing_'"},
      {"int32 _lead\n", 1, "bad field name '_lead'"},
      {"int32 9lives\n", 1, "bad field name '9lives'"},
      {"int32 A__B=1\n", 1, "bad constant name 'A__B'"},
      {"Bad-Type x\n", 1, "malformed type"},
      {"Geometry/Point p\n", 1, "malformed type"},
      {"int8 a 128\n", 1, "value '128' does not fit type int8"},
      {"uint8 a -1\n", 1, "value '-1' does not fit type uint8"},
      {"bool a maybe\n", 1, "value 'maybe' does not fit type bool"},
      {"float32 a 1e39\n", 1, "value '1e39' does not fit type float32"},
      {"float64 a abc\n", 1, "value 'abc' does not fit type float64"},
      {"string<=2 a \"abc\"\n", 1, "longer than its bound"},
      {"int32[2] a [1, 2, 3]\n", 1, "has 3 values, the array holds 2"},
      {"int32[<=1] a [1, 2]\n", 1, "more values than its bound"},
      {"\n\nint16 LIMIT=70000\n", 3, "value '70000' does not fit type int16"},
      {"int32 lower_case=1\n", 1, "bad constant name 'lower_case'"},
      {"int32[2] ARR=1\n", 1, "must have a primitive, non-array type"},
      {"geometry_msgs/Point p 1\n", 1, "cannot have a default value"},
      {"int32[0] a\n", 1, "bad array size '0'"},
      {"int32[x] a\n", 1, "bad array size 'x'"},
      {"int32<=3 a\n", 1, "only strings take a bound"},
      {"a/b/c/D x\n", 1, "malformed type"},
      // names the generated C, C++ or Python code could not declare
      {"int32 a\nint32 class\n", 2, "field name 'class' is reserved in C, C++ or Python"},
      {"float64 int\n", 1, "field name 'int' is reserved"},
      {"bool lambda\n", 1, "field name 'lambda' is reserved"},
      {"string register\n", 1, "field name 'register' is reserved"},
      {"geometry_msgs/Point[] from\n", 1, "field name 'from' is reserved"},
      {"uint64 size_t\n", 1, "field name 'size_t' is reserved"},
      {"int32 errno\n", 1, "field name 'errno' is reserved"},
      {"int32 self\n", 1, "field name 'self' is reserved"},
      {"int32 NULL=0\n", 1, "constant name 'NULL' is reserved"},
      {"uint8 INT8_MAX=1\n", 1, "constant name 'INT8_MAX' is reserved"},
  };
  for (const auto& c : cases) {
    try {
      parse({msg("Bad", c.text)});
      // Reached only when the parse returns normally; any other exception type escapes and also
      // fails the test.
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const idl::DefinitionError& e) {
      const std::string what = e.what();
      // rfind at position 0 tests that the message starts with "Bad.msg:<line>: ".
      EXPECT_EQ(what.rfind("Bad.msg:" + std::to_string(c.line) + ": ", 0), 0u) << what;
      EXPECT_NE(what.find(c.message), std::string::npos) << what;
    }
  }
}

// Names that merely contain or resemble a reserved word are ordinary names.
TEST(Parser, AcceptsNamesNearReservedWords) {
  // Words such as type and std pass as field names, and NULL_ID and INT8 as constant names.
  const auto pkg = parse({msg("Near", "int32 class_id\nbool is_set\nfloat32 int8_value\n"
                                      "string from_frame\nstring type\nint32 std\n"
                                      "int32 NULL_ID=1\nint32 INT8=2\n")});
  EXPECT_EQ(pkg.messages[0].fields.size(), 6u);
  EXPECT_EQ(pkg.messages[0].constants.size(), 2u);
}

TEST(Parser, ChecksTheShapeOfServicesAndActions) {
  // A srv needs one "---" separator and an action two; a separator in a msg and a type name
  // starting in lowercase are rejected too.
  EXPECT_THROW(parse({msg("OneSection", "bool a\n", "srv")}), idl::DefinitionError);
  EXPECT_THROW(parse({msg("TwoSections", "bool a\n---\nbool b\n", "action")}), idl::DefinitionError);
  EXPECT_THROW(parse({msg("Split", "bool a\n---\nbool b\n", "msg")}), idl::DefinitionError);
  EXPECT_THROW(parse({msg("lower", "bool a\n")}), idl::DefinitionError);
}

// The compiler binary: a bad definition exits non-zero and writes nothing at all.
TEST(Compiler, BadDefinitionWritesNoOutput) {
  namespace fs = std::filesystem;
  // The process id keeps concurrent test runs apart; removing the directory first clears what an
  // earlier run left behind.
  const fs::path dir = fs::temp_directory_path() / ("pelorin_idl_test_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "msg");
  std::ofstream(dir / "msg" / "Good.msg") << "int32 a\n";
  std::ofstream(dir / "msg" / "Bad.msg") << "int32 a\nUnknown b\n";
  const fs::path out = dir / "out";
  // PELORIN_IDL names the compiler binary; each run writes into out below the temporary directory.
  const std::string base = std::string(PELORIN_IDL) + " --package demo --out " + out.string() + " ";

  // Good.msg is passed along with Bad.msg so that a run writing files before failing would leave
  // out behind; stderr goes to err.txt through the shell.
  const int bad = std::system((base + (dir / "msg" / "Good.msg").string() + " " +
                               (dir / "msg" / "Bad.msg").string() + " 2>" +
                               (dir / "err.txt").string()).c_str());
  EXPECT_NE(bad, 0);
  EXPECT_FALSE(fs::exists(out));
  std::ifstream err(dir / "err.txt");
  std::string line;
  std::getline(err, line);
  // The first line of stderr must carry the file and line of the fault.
  EXPECT_NE(line.find("Bad.msg:2: unknown type 'demo/Unknown'"), std::string::npos) << line;

  // Good.msg alone succeeds and writes its header under a snake-cased stem.
  EXPECT_EQ(std::system((base + (dir / "msg" / "Good.msg").string()).c_str()), 0);
  EXPECT_TRUE(fs::exists(out / "include/demo/msg/good.hpp"));
  fs::remove_all(dir);
}

}  // namespace
