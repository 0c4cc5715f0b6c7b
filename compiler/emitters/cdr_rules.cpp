#include "cdr_rules.hpp"

#include "../layout.hpp"
#include "../names.hpp"
#include "../printer.hpp"
#include "../type_facts.hpp"

namespace idl {

namespace {

std::string wire_size(const FieldType& t) { return std::to_string(info(t.primitive).wire_size); }

// The fewest octets one element of this type takes on the wire, alignment aside: what the
// rest of the input must at least hold for every element that a sequence count announces.
std::string least_size(const FieldType& t, const CdrSide& side) {
  if (!t.is_primitive) return side.least_nested(t.message);
  if (is_text(t)) return "4";  // the length of an empty string
  return wire_size(t);
}

std::string least_size(const Field& f, const CdrSide& side) {
  if (f.is_sequence()) return "4";
  const std::string e = least_size(f.type, side);
  if (f.array == ArrayKind::Fixed) return std::to_string(f.array_size) + " * " + e;
  return e;
}

// The statements that write one element `v` to `cdr`.
std::string write_element(const FieldType& t, const std::string& v, const CdrSide& side) {
  if (!t.is_primitive) return side.write_nested(t.message, v);
  const std::string bound = std::to_string(t.string_bound);
  if (is_wstring(t)) return "cdr_wire::write_wstring(cdr, " + v + ", " + bound + ");";
  if (is_text(t)) return "cdr_wire::write_string(cdr, " + v + ", " + bound + ");";
  return "cdr.serialize(" + v + ");";
}

// The statements that read one element into `v` (an lvalue) from `cdr`.
std::string read_element(const FieldType& t, const std::string& v, const CdrSide& side) {
  if (!t.is_primitive) return side.read_nested(t.message, v);
  const std::string bound = std::to_string(t.string_bound);
  if (is_wstring(t)) return side.checked("cdr_wire::read_wstring(cdr, " + v + ", " + bound + ")");
  if (is_text(t)) return side.checked("cdr_wire::read_string(cdr, " + v + ", " + bound + ")");
  if (is_bool(t)) return v + " = cdr_wire::read_bool(cdr);";
  return "cdr.deserialize(" + v + ");";
}

// The statement that adds the exact size of one element `v` at position `p`.
std::string size_element(const FieldType& t, const std::string& v, const CdrSide& side) {
  if (!t.is_primitive) return side.size_nested(t.message, v);
  if (is_wstring(t)) {
    return "p += eprosima::fastcdr::Cdr::alignment(p, 4) + 4 + 4 * " + side.length(v) + ";";
  }
  if (is_text(t)) {
    return "p += eprosima::fastcdr::Cdr::alignment(p, 4) + 4 + " + side.length(v) + " + 1;";
  }
  return "p += eprosima::fastcdr::Cdr::alignment(p, " + wire_size(t) + ") + " + wire_size(t) + ";";
}

// The statements that compute `inner`, the size bound of one string or nested element at
// position `p`, and fold in the flags of what it contributes. `indent` precedes each line.
std::string max_one(const FieldType& t, const std::string& indent, const CdrSide& side) {
  if (!t.is_primitive) {
    return indent + "bool inner_full_bounded = false;\n" +
           indent + "bool inner_is_plain = false;\n" +
           indent + "const size_t inner = " + side.max_nested(t.message) + ";\n" +
           indent + "full_bounded = full_bounded && inner_full_bounded;\n" +
           indent + "is_plain = is_plain && inner_is_plain;\n";
  }
  // A string counts as its bound; an unbounded one as empty, and the type is unbounded.
  const std::string bound = std::to_string(t.string_bound);
  const std::string chars = is_wstring(t) ? (t.string_bound == 0 ? "0" : "4 * " + bound)
                                          : (t.string_bound == 0 ? "1" : bound + " + 1");
  return (t.string_bound == 0 ? indent + "full_bounded = false;\n" : std::string()) +
         indent + "is_plain = false;\n" +
         indent + "const size_t inner = eprosima::fastcdr::Cdr::alignment(p, 4) + 4 + " + chars +
         ";\n";
}

// The block that adds the size bound of `count` elements at position `p`;
// `last_member_size` gets the octets they add.
std::string max_elements(const FieldType& t, std::size_t count, const CdrSide& side) {
  if (t.is_primitive && !is_text(t)) {
    const std::string n = wire_size(t);
    return "  last_member_size = " + std::to_string(count) + " * " + n + ";\n"
           "  p += eprosima::fastcdr::Cdr::alignment(p, " + n + ") + last_member_size;\n";
  }
  return "  last_member_size = 0;\n"
         "  for (size_t i = 0; i < " + std::to_string(count) + "; ++i) {\n" +
         max_one(t, "    ", side) +
         "    last_member_size += inner;\n"
         "    p += inner;\n"
         "  }\n";
}

// True when the message holds a string or a sequence of its own: it can never be plain.
bool never_plain(const Message& m) {
  for (const Field& f : m.fields) {
    if (f.is_sequence() || f.is_string()) return true;
  }
  return false;
}

// A member that is one value: a number, a bool, a string or a nested message.
CdrFieldCode single_code(const Field& f, const Vars& v, const CdrSide& side) {
  CdrFieldCode c;
  const std::string m = "ros_message." + f.name;
  const FieldType& t = f.type;
  c.write = write_element(t, m, side) + "\n";
  c.read = read_element(t, m, side) + "\n";
  c.size = size_element(t, m, side) + "\n";
  if (t.is_primitive && !is_text(t)) {
    emit(c.max, R"(
  last_member_size = $n$;
  p += eprosima::fastcdr::Cdr::alignment(p, $n$) + $n$;
)", v);
  } else {
    c.max = "  {\n" + max_one(t, "    ", side) +
            "    last_member_size = inner;\n    p += inner;\n  }\n";
  }
  return c;
}

// A fixed array: its elements without a count. std::array and C arrays alike are indexed from
// 0 and iterated by a range loop.
CdrFieldCode fixed_array_code(const Field& f, const Vars& v, const CdrSide& side) {
  CdrFieldCode c;
  const FieldType& t = f.type;
  if (is_number_or_byte(t)) {
    emit(c.write, "cdr.serializeArray(&$m$[0], $bound$);\n", v);
    emit(c.read, "cdr.deserializeArray(&$m$[0], $bound$);\n", v);
  } else {
    emit(c.write, R"(
for (const auto & item : $m$) {
    $write_item$
  }
)", v);
    emit(c.read, R"(
for (auto & item : $m$) {
    $read_item$
  }
)", v);
  }
  if (t.is_primitive && !is_text(t)) {
    emit(c.size, "p += eprosima::fastcdr::Cdr::alignment(p, $n$) + $n$ * $bound$;\n", v);
  } else {
    emit(c.size, R"(
for (const auto & item : $m$) {
    $size_item$
  }
)", v);
  }
  c.max = max_elements(t, f.array_size, side);
  return c;
}

// A sequence: a 32-bit count, then the elements. A bounded sequence longer than its bound is
// refused both ways; a count is checked against the input before anything grows. Elements of a
// nested type of this package that is one run are one block, moved with one call of the run's
// width (a fixed array of them is part of a run of the message: cdr_bodies).
CdrFieldCode sequence_code(const Package& pkg, const Field& f, const Vars& v, const CdrSide& side) {
  CdrFieldCode c;
  const std::string m = "ros_message." + f.name;
  const FieldType& t = f.type;
  const Run element = t.is_primitive ? Run{} : uniform_element(pkg, t);
  const bool bounded = f.array == ArrayKind::BoundedSequence;
  Vars sv = v;
  sv["check_bound"] = bounded ? "cdr_wire::check_bound(" + side.length(m) + ", " + sv["bound"] + ");\n  " : "";
  sv["check_count"] = bounded ? "\n    cdr_wire::check_bound(cdr, start, count, " + sv["bound"] + ");" : "";
  sv["resize"] = side.resize(f, m);
  emit(c.write, "$check_bound$cdr.serialize(cdr_wire::count($length$));\n", sv);
  if (element.is_run()) {
    sv["width"] = std::to_string(element.width);
    sv["per"] = std::to_string(element.count);
    sv["octets"] = std::to_string(element.width * element.count);
    sv["element"] = "*" + side.data(m);
    emit(c.write, R"(
  static_assert(sizeof($element$) == $octets$, "elements without padding");
  if ($length$ > 0) {
    cdr_wire::write_run<$width$>(cdr, $data$, $length$ * $per$);
  }
)", sv);
  } else if (is_number_or_byte(t)) {
    emit(c.write, R"(
  if ($length$ > 0) {
    cdr.serializeArray($data$, $length$);
  }
)", sv);
  } else if (is_bool(t)) {
    emit(c.write, R"(
  $each$
    cdr.serialize(static_cast<bool>(item));
  }
)", sv);
  } else {
    emit(c.write, R"(
  $each$
    $write_item$
  }
)", sv);
  }
  std::string read_items;
  if (element.is_run()) {
    emit(read_items, R"(
    if (count > 0) {
      cdr_wire::read_run<$width$>(cdr, $data$, static_cast<size_t>(count) * $per$);
    }
)", sv);
  } else if (is_number_or_byte(t)) {
    emit(read_items, R"(
    if (count > 0) {
      cdr.deserializeArray($data$, count);
    }
)", sv);
  } else if (is_bool(t)) {
    emit(read_items, R"(
    $each_writable$
      item = cdr_wire::read_bool(cdr);
    }
)", sv);
  } else {
    emit(read_items, R"(
    $each_writable$
      $read_item$
    }
)", sv);
  }
  sv["read_items"] = read_items;
  emit(c.read, R"(
{
    eprosima::fastcdr::Cdr::state start(cdr);
    uint32_t count = 0;
    cdr.deserialize(count);
    cdr_wire::require_elements(cdr, start, count, $least$);$check_count$
    $resize$
$read_items$  }
)", sv);
  emit(c.size, "p += eprosima::fastcdr::Cdr::alignment(p, 4) + 4;\n", sv);
  if (element.is_run()) {
    emit(c.size, R"(
  if ($length$ > 0) {
    p += eprosima::fastcdr::Cdr::alignment(p, $width$) + $octets$ * $length$;
  }
)", sv);
  } else if (is_number_or_byte(t) || is_bool(t)) {
    emit(c.size, R"(
  if ($length$ > 0) {
    p += eprosima::fastcdr::Cdr::alignment(p, $n$) + $n$ * $length$;
  }
)", sv);
  } else {
    emit(c.size, R"(
  $each$
    $size_item$
  }
)", sv);
  }
  if (bounded) {
    c.max = "  is_plain = false;\n  p += eprosima::fastcdr::Cdr::alignment(p, 4) + 4;\n" +
            max_elements(t, f.array_size, side);
  } else {
    emit(c.max, R"(
  full_bounded = false;
  is_plain = false;
  last_member_size = 0;
  p += eprosima::fastcdr::Cdr::alignment(p, 4) + 4;
)", sv);
  }
  return c;
}

}  // namespace

CdrFieldCode cdr_field_code(const Package& pkg, const Field& f, const CdrSide& side) {
  const std::string m = "ros_message." + f.name;
  const FieldType& t = f.type;
  const Vars v{{"m", m}, {"name", f.name}, {"bound", std::to_string(f.array_size)},
               {"least", least_size(t, side)}, {"n", t.is_primitive ? wire_size(t) : "0"},
               {"length", side.length(m)}, {"data", side.data(m)},
               {"each", side.each(m, false)}, {"each_writable", side.each(m, true)},
               {"write_item", write_element(t, "item", side)},
               {"read_item", read_element(t, "item", side)},
               {"size_item", size_element(t, "item", side)}};
  switch (f.array) {
    case ArrayKind::None: return single_code(f, v, side);
    case ArrayKind::Fixed: return fixed_array_code(f, v, side);
    default: return sequence_code(pkg, f, v, side);
  }
}

namespace {

// `code` two columns further right: statements moved into a block.
std::string indented(const std::string& code) {
  std::string out;
  bool line_start = true;
  for (char c : code) {
    if (line_start && c != '\n') out += "  ";
    out += c;
    line_start = c == '\n';
  }
  return out;
}

std::string hex(unsigned long long value) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  do {
    out.insert(out.begin(), digits[value % 16]);
    value /= 16;
  } while (value != 0);
  return "0x" + out + "ull";
}

// Members [first, last] that are one plain block: copied whole when the stream's byte order
// is the host's (or the block holds octets only) and its buffer holds them, each member by
// its own rule otherwise; a bool octet other than 0 or 1 sends the read member by member.
void plain_block_code(const Package& pkg, const Message& m, const LayoutItem& item,
                      const CdrSide& side, const std::string& plain_struct, CdrBodies& b) {
  const Field& first = m.fields[item.first];
  const Field& last = m.fields[item.last];
  std::string write, read;
  for (std::size_t i = item.first; i <= item.last; ++i) {
    const CdrFieldCode c = cdr_field_code(pkg, m.fields[i], side);
    write += "  // " + m.fields[i].name + "\n  " + c.write;
    read += "  // " + m.fields[i].name + "\n  " + c.read;
    b.max += "  // " + m.fields[i].name + "\n" + c.max;
  }
  const Vars v{{"names", item.first == item.last ? first.name : first.name + " to " + last.name},
               {"type", plain_struct}, {"first", first.name}, {"last", last.name},
               {"width", std::to_string(item.block.align)},
               {"last_width", std::to_string(item.block.last_width)},
               {"bools", hex(item.block.bools)},
               {"octets", std::to_string(item.block.octets)},
               {"write_members", indented(write)}, {"read_members", indented(read)}};
  emit(b.write, R"(
  // $names$: $octets$ octets in memory as on the wire
  static_assert(
    offsetof($type$, $last$) + sizeof(ros_message.$last$) - offsetof($type$, $first$) == $octets$,
    "$names$ without padding");
  if (!cdr_wire::write_block<$width$, $last_width$>(cdr, &ros_message.$first$, $octets$)) {
$write_members$  }
)", v);
  emit(b.read, R"(
  // $names$
  if (!cdr_wire::read_block<$width$, $last_width$, $bools$>(cdr, &ros_message.$first$, $octets$)) {
$read_members$  }
)", v);
  emit(b.size, R"(
  // $names$
  p += eprosima::fastcdr::Cdr::alignment(p, $width$) + $octets$;
)", v);
}

}  // namespace

CdrBodies cdr_bodies(const Package& pkg, const Message& m, const CdrSide& side,
                     const std::string& plain_struct) {
  CdrBodies b;
  for (const LayoutItem& item : layout_items(pkg, m)) {
    const Field& first = m.fields[item.first];
    const Field& last = m.fields[item.last];
    // A single number or bool, or a single array of them, is written by its own rule.
    const bool single_primitive = item.first == item.last && first.type.is_primitive;
    if (!single_primitive && item.block.is_plain()) {
      plain_block_code(pkg, m, item, side, plain_struct, b);
      continue;
    }
    const bool own_rule = !item.run.is_run() || single_primitive;
    if (own_rule) {
      const CdrFieldCode c = cdr_field_code(pkg, first, side);
      b.write += "  // " + first.name + "\n  " + c.write;
      b.read += "  // " + first.name + "\n  " + c.read;
      b.size += "  // " + first.name + "\n  " + c.size;
      b.max += "  // " + first.name + "\n" + c.max;
      continue;
    }
    const Vars v{{"names", item.first == item.last ? first.name : first.name + " to " + last.name},
                 {"type", plain_struct}, {"first", first.name}, {"last", last.name},
                 {"width", std::to_string(item.run.width)},
                 {"count", std::to_string(item.run.count)},
                 {"octets", std::to_string(item.run.width * item.run.count)}};
    emit(b.write, R"(
  // $names$: $count$ numbers of $width$ octets in a row
  static_assert(
    offsetof($type$, $last$) + sizeof(ros_message.$last$) - offsetof($type$, $first$) == $octets$,
    "$names$ without padding");
  cdr_wire::write_run<$width$>(cdr, &ros_message.$first$, $count$);
)", v);
    emit(b.read, R"(
  // $names$
  cdr_wire::read_run<$width$>(cdr, &ros_message.$first$, $count$);
)", v);
    emit(b.size, R"(
  // $names$
  p += eprosima::fastcdr::Cdr::alignment(p, $width$) + $octets$;
)", v);
    for (std::size_t i = item.first; i <= item.last; ++i) {
      b.max += "  // " + m.fields[i].name + "\n" + cdr_field_code(pkg, m.fields[i], side).max;
    }
  }
  if (!never_plain(m)) {
    b.plain_check = "  if (is_plain) {\n    is_plain = offsetof(" + plain_struct + ", " +
                    m.fields.back().name + ") + last_member_size == size;\n  }\n";
  }
  return b;
}

std::string cdr_type_code(const CdrBodies& b, const CdrTypeSpelling& s) {
  std::string out;
  emit(out, R"(
bool
$serialize$(
  $serialize_param$,
  eprosima::fastcdr::Cdr & cdr)
{
$serialize_view$$write$  return true;
}

bool
$deserialize$(
  eprosima::fastcdr::Cdr & cdr,
  $deserialize_param$)
{
$deserialize_view$$read$  return true;
}

size_t
$size$(
  $size_param$,
  size_t current_alignment)
{
$size_view$  (void)ros_message;
  size_t p = current_alignment;
$size_body$  return p - current_alignment;
}

size_t
$max$(
  bool & full_bounded,
  bool & is_plain,
  size_t current_alignment)
{
  full_bounded = true;
  is_plain = true;
  size_t p = current_alignment;
  size_t last_member_size = 0;
$max_body$  const size_t size = p - current_alignment;
$plain_check$  (void)last_member_size;
  return size;
}

static bool $prefix$__cdr_serialize(
  const void * untyped_ros_message,
  eprosima::fastcdr::Cdr & cdr)
{
  return $serialize$($const_message$, cdr);
}

static bool $prefix$__cdr_deserialize(
  eprosima::fastcdr::Cdr & cdr,
  void * untyped_ros_message)
{
  return $deserialize$(cdr, $message$);
}

static uint32_t $prefix$__get_serialized_size(const void * untyped_ros_message)
{
  return static_cast<uint32_t>($size$($size_message$, 0));
}

static size_t $prefix$__max_serialized_size(char & bounds_info)
{
  bool full_bounded = false;
  bool is_plain = false;
  const size_t size = $max$(full_bounded, is_plain, 0);
  bounds_info = is_plain ? 3 : (full_bounded ? 1 : 0);
  return size;
}

static const message_type_support_callbacks_t $prefix$__callbacks = {
  "$namespace$",
  "$name$",
  $prefix$__cdr_serialize,
  $prefix$__cdr_deserialize,
  $prefix$__get_serialized_size,
  $prefix$__max_serialized_size,
};

// The identifier is stored when the library is loaded.
static rosidl_message_type_support_t $prefix$__handle = {
  nullptr,
  &$prefix$__callbacks,
  get_message_typesupport_handle_function,
};
)", {{"serialize", s.serialize}, {"deserialize", s.deserialize}, {"size", s.size},
      {"max", s.max}, {"serialize_param", s.serialize_param},
      {"deserialize_param", s.deserialize_param}, {"size_param", s.size_param},
      {"serialize_view", s.serialize_view}, {"deserialize_view", s.deserialize_view},
      {"size_view", s.size_view}, {"const_message", s.const_message}, {"message", s.message},
      {"size_message", s.size_message}, {"prefix", s.prefix},
      {"namespace", s.record_namespace}, {"name", s.name}, {"write", b.write}, {"read", b.read},
      {"size_body", b.size}, {"max_body", b.max}, {"plain_check", b.plain_check}});
  return out;
}

std::string cdr_least_size(const Message& m, const CdrSide& side) {
  std::string least;
  for (const Field& f : m.fields) least += (least.empty() ? "" : " +\n  ") + least_size(f, side);
  return least;
}

}  // namespace idl
