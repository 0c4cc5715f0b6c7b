#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "printer.hpp"

namespace {

// A block value keeps the column of its variable on every line; empty lines stay empty.
TEST(Printer, BlockValueKeepsTheColumnOfItsVariable) {
  std::string out;
  idl::Printer p(out);
  p.print(R"(
{
  $body$
}
)", {{"body", "a;\n\nb;"}});
  EXPECT_EQ(out, "{\n  a;\n\n  b;\n}\n");
}

// A snippet prints in place, nested at the column of its variable, also inside another
// snippet; the further lines of a value inside a line get the indentation around them.
TEST(Printer, SnippetsNestAtTheirColumn) {
  std::string out;
  idl::Printer p(out);
  p.print(R"(
void f() {
  $outer$
}
)", {{"outer", [](idl::Printer& q) {
         q.print("if (x) {\n  $inner$\n}", {{"inner", [](idl::Printer& r) {
                                              r.print("call($args$);\nreturn;", {{"args", "a,\nb"}});
                                            }}});
       }}});
  EXPECT_EQ(out, "void f() {\n  if (x) {\n    call(a,\n    b);\n    return;\n  }\n}\n");
}

// An empty value alone on its line leaves no line behind; elsewhere it is just empty.
TEST(Printer, EmptyValueAloneOnItsLineTakesTheLine) {
  std::string out;
  idl::Printer p(out);
  auto scope = p.indent();
  p.print("{\n  $a$\n$b$\n  x$a$\n  $c$\n}\n",
          {{"a", ""}, {"b", [](idl::Printer&) {}}, {"c", "y"}});
  EXPECT_EQ(out, "  {\n    x\n    y\n  }\n");
}

// A block that ends its own last line stands for its line: the template's newline after it is
// not written again, so a snippet or text ending in a newline needs no special template.
TEST(Printer, ValueEndingItsLineStandsForTheLine) {
  std::string out;
  idl::Printer p(out);
  const auto two_lines = [](idl::Printer& q) { q.print("a;\nb;\n"); };
  p.print("{\n  $block$\n  $text$\n}\n$tail$ x\n",
          {{"block", two_lines}, {"text", "c;\n"}, {"tail", "d\n"}});
  // Not alone on its line ("$tail$ x"): the value's newline stays where it is.
  EXPECT_EQ(out, "{\n  a;\n  b;\n  c;\n}\nd\n x\n");
}

TEST(Printer, IndentGuardIndentsUntilItGoes) {
  std::string out;
  idl::Printer p(out);
  p.print("a\n");
  {
    auto scope = p.indent();
    p.print("b\n\nc $$5\n");
    auto deeper = p.indent(4);
    p.print("d\n");
  }
  p.print("e\n");
  EXPECT_EQ(out, "a\n  b\n\n  c $5\n      d\ne\n");
}

TEST(Printer, UnknownUnusedOrUnterminatedVariableIsAnEmitterBug) {
  std::string out;
  idl::Printer p(out);
  EXPECT_THROW(p.print("$missing$"), std::logic_error);
  EXPECT_THROW(p.print("$open"), std::logic_error);
  // An argument the template never names: a forgotten variable or a stale argument.
  EXPECT_THROW(p.print("$a$\n", {{"a", "x"}, {"file", "y"}}), std::logic_error);
  EXPECT_THROW(p.print("no variables\n", {{"a", [](idl::Printer&) {}}}), std::logic_error);
  // "$$a$$" is a dollar sign, "a" and a dollar sign: it names no variable.
  EXPECT_THROW(p.print("$$a$$\n", {{"a", "x"}}), std::logic_error);
  EXPECT_NO_THROW(p.print("$a$ $a$ $b$\n", {{"a", ""}, {"b", [](idl::Printer&) {}}}));
}

}  // namespace
