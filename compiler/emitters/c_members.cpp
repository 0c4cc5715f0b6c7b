/*
 * Generates the C statements that a message type's __init, __fini, __are_equal and __copy run for
 * one member. c_member picks one of three classes for a field: a sequence comes first, then a
 * member that owns memory, and anything else is plain. Each class prints flush-left text through
 * Printer, and for_each_element wraps a statement in a loop over a fixed array. init returns Jumps
 * to say which undo labels its printed code may reach. The caller in c_messages.cpp uses that to
 * print only the labels something jumps to.
 */
#include "c_members.hpp"

#include "../literals.hpp"
#include "../names.hpp"
#include "../type_facts.hpp"

namespace idl {

namespace {

// Writes default value `v` into the element `lvalue`; a string assignment can fail and then
// jumps to `fail`.
void assign_default(Printer& p, const FieldType& t, const std::string& lvalue, const Value& v,
                    const std::string& fail) {
  // A wide string is tested before is_text, so it takes the U16String call; the pointer cast
  // matches the parameter of the U16String assign function.
  if (is_wstring(t)) {
    p.print(R"(
if (!rosidl_runtime_c__U16String__assign(&$lvalue$, (const uint16_t *)$value$)) {
  goto $fail$;
}
)", {{"lvalue", lvalue}, {"value", c_literal(v)}, {"fail", fail}});
  } else if (is_text(t)) {
    p.print(R"(
if (!rosidl_runtime_c__String__assign(&$lvalue$, $value$)) {
  goto $fail$;
}
)", {{"lvalue", lvalue}, {"value", c_literal(v)}, {"fail", fail}});
  } else {
    // cast to the member's C type
    p.print("$lvalue$ = ($type$)$value$;\n",
            {{"lvalue", lvalue}, {"type", info(t.primitive).c}, {"value", c_literal(v)}});
  }
}

// Writes the default values of a member that is not a sequence, element by element.
void assign_defaults(Printer& p, const Field& f, const std::string& fail) {
  // A single member takes only the first default value; a fixed array takes one element per
  // default, so three defaults write msg->name[0] through msg->name[2].
  if (!f.is_array()) {
    assign_default(p, f.type, "msg->" + f.name, f.default_value[0], fail);
    return;
  }
  for (std::size_t i = 0; i < f.default_value.size(); ++i) {
    assign_default(p, f.type, "msg->" + f.name + "[" + std::to_string(i) + "]",
                   f.default_value[i], fail);
  }
}

// `element` (flush left, no final newline) once for a single member, in a loop over the
// indexes of a fixed array; `$at$` in it is the member's access ("name" or "name[i]").
void for_each_element(Printer& p, const Field& f, const char* element, Args args) {
  // Only a fixed array loops; anything else prints the element once, with $at$ as the bare member
  // name. `args` is a copy, so adding $at$ leaves the caller's map unchanged.
  const bool array = f.array == ArrayKind::Fixed;
  args.insert_or_assign("at", array ? f.name + "[i]" : f.name);
  auto print_element = [&](Printer& q) { q.print(element, args); };
  if (!array) {
    p.print("$element$\n", {{"element", print_element}});
    return;
  }
  p.print(R"(
for (size_t i = 0; i < $n$; ++i) {
  $element$
}
)", {{"n", std::to_string(f.array_size)}, {"element", print_element}});
}

class PlainMember : public CMember {
 public:
  using CMember::CMember;
  // Plain members hold no memory, so they never appear on __init's undo ladder and __fini prints
  // nothing for them.
  bool has_lifecycle() const override { return false; }
  Jumps init(Printer& p, const std::string&, const std::string&) const override {
    // The empty fail label never reaches a goto, because only the string branches of
    // assign_default print one. The empty Jumps tells the caller that this member needs no label.
    if (f_.has_default) assign_defaults(p, f_, "");  // an assignment cannot fail
    return {};
  }
  void fini(Printer&) const override {}
  // A fixed array compares element by element with !=; for a float[3], the loop returns false at
  // the first element that differs.
  void are_equal(Printer& p) const override {
    p.print("// $name$\n", {{"name", f_.name}});
    for_each_element(p, f_, R"(
if (lhs->$at$ != rhs->$at$) {
  return false;
})", {});
  }
  void copy(Printer& p) const override {
    p.print("// $name$\n", {{"name", f_.name}});
    for_each_element(p, f_, "output->$at$ = input->$at$;", {});
  }
};

// Strings and nested messages, single or in a fixed array, are set up and released by the element
// type's own functions, so these members take part in the undo ladder.
class OwningMember : public CMember {
 public:
  using CMember::CMember;
  bool has_lifecycle() const override { return true; }
  // When setting up fails, nothing of this member is left to release. The array loop finalises the
  // elements it already set up, so the `fail` label only has to release earlier members.
  Jumps init(Printer& p, const std::string& fail, const std::string& after) const override {
    const std::string fn = c_element_type(f_.type);
    if (f_.array == ArrayKind::Fixed) {
      // the elements set up before a failing one are released here
      p.print(R"(
for (size_t i = 0; i < $n$; ++i) {
  if (!$fn$__init(&msg->$name$[i])) {
    while (i > 0) {
      --i;
      $fn$__fini(&msg->$name$[i]);
    }
    goto $fail$;
  }
}
)", {{"n", std::to_string(f_.array_size)}, {"fn", fn}, {"name", f_.name}, {"fail", fail}});
    } else {
      p.print(R"(
if (!$fn$__init(&msg->$name$)) {
  goto $fail$;
}
)", {{"fn", fn}, {"name", f_.name}, {"fail", fail}});
    }
    // A failing default assignment jumps to `after`, whose ladder step also finalises this member,
    // because it is fully set up by then.
    if (f_.has_default) assign_defaults(p, f_, after);
    return {true, f_.has_default};
  }
  void fini(Printer& p) const override {
    for_each_element(p, f_, "$fn$__fini(&msg->$at$);", {{"fn", c_element_type(f_.type)}});
  }
  void are_equal(Printer& p) const override { print_call(p, "are_equal", "lhs", "rhs"); }
  void copy(Printer& p) const override { print_call(p, "copy", "input", "output"); }

 private:
  // `op` of the element type, on each element of `a` and `b`.
  void print_call(Printer& p, const char* op, const char* a, const char* b) const {
    p.print("// $name$\n", {{"name", f_.name}});
    for_each_element(p, f_, R"(
if (!$fn$__$op$(
    &($a$->$at$), &($b$->$at$)))
{
  return false;
})", {{"fn", c_element_type(f_.type)}, {"op", op}, {"a", a}, {"b", b}});
  }
};

class SequenceMember : public CMember {
 public:
  using CMember::CMember;
  bool has_lifecycle() const override { return true; }
  // The sequence is created with as many elements as there are default values, and with zero when
  // the definition gives none, so a sequence without defaults starts empty.
  Jumps init(Printer& p, const std::string& fail, const std::string& after) const override {
    p.print(R"(
if (!$seq$__init(&msg->$name$, $n$)) {
  goto $fail$;
}
)", {{"seq", c_sequence_type(f_.type)}, {"name", f_.name}, {"fail", fail},
          {"n", std::to_string(f_.default_value.size())}});
    for (std::size_t i = 0; i < f_.default_value.size(); ++i) {
      assign_default(p, f_.type, "msg->" + f_.name + ".data[" + std::to_string(i) + "]",
                     f_.default_value[i], after);
    }
    // Only string elements can fail their assignment; primitive defaults are plain stores, so they
    // never need the `after` label.
    return {true, f_.has_default && is_text(f_.type)};
  }
  void fini(Printer& p) const override {
    p.print("$seq$__fini(&msg->$name$);\n", {{"seq", c_sequence_type(f_.type)}, {"name", f_.name}});
  }
  void are_equal(Printer& p) const override { print_call(p, "are_equal", "lhs", "rhs"); }
  void copy(Printer& p) const override { print_call(p, "copy", "input", "output"); }

 private:
  // A sequence compares and copies through one call on the whole record, and never element by
  // element here.
  void print_call(Printer& p, const char* op, const char* a, const char* b) const {
    p.print(R"(
// $name$
if (!$seq$__$op$(
    &($a$->$name$), &($b$->$name$)))
{
  return false;
}
)", {{"name", f_.name}, {"seq", c_sequence_type(f_.type)}, {"op", op}, {"a", a}, {"b", b}});
  }
};

}  // namespace

// The sequence test comes first, so a sequence of strings or messages goes to SequenceMember and
// not to OwningMember.
std::unique_ptr<CMember> c_member(const Field& f) {
  if (f.is_sequence()) return std::make_unique<SequenceMember>(f);
  if (owns_memory(f.type)) return std::make_unique<OwningMember>(f);
  return std::make_unique<PlainMember>(f);
}

}  // namespace idl
