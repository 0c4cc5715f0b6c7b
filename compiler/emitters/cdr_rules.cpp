#include "cdr_rules.hpp"

#include <vector>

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
// position `p`, and fold in the flags of what it contributes.
std::string max_one(const FieldType& t, const CdrSide& side) {
  std::string out;
  Printer p(out);
  if (!t.is_primitive) {
    p.print(R"(
bool inner_full_bounded = false;
bool inner_is_plain = false;
const size_t inner = $max$;
full_bounded = full_bounded && inner_full_bounded;
is_plain = is_plain && inner_is_plain;
)", {{"max", side.max_nested(t.message)}});
    return out;
  }
  // A string counts as its bound; an unbounded one as empty, and the type is unbounded.
  const std::string bound = std::to_string(t.string_bound);
  const std::string chars = is_wstring(t) ? (t.string_bound == 0 ? "0" : "4 * " + bound)
                                          : (t.string_bound == 0 ? "1" : bound + " + 1");
  if (t.string_bound == 0) p.print("full_bounded = false;\n");
  p.print(R"(
is_plain = false;
const size_t inner = eprosima::fastcdr::Cdr::alignment(p, 4) + 4 + $chars$;
)", {{"chars", chars}});
  return out;
}

// The statements that add the size bound of `count` elements at position `p`;
// `last_member_size` gets the octets they add.
std::string max_elements(const FieldType& t, std::size_t count, const CdrSide& side) {
  std::string out;
  Printer p(out);
  if (t.is_primitive && !is_text(t)) {
    p.print(R"(
last_member_size = $count$ * $n$;
p += eprosima::fastcdr::Cdr::alignment(p, $n$) + last_member_size;
)", {{"count", std::to_string(count)}, {"n", wire_size(t)}});
    return out;
  }
  p.print(R"(
last_member_size = 0;
for (size_t i = 0; i < $count$; ++i) {
  $max_one$
  last_member_size += inner;
  p += inner;
}
)", {{"count", std::to_string(count)}, {"max_one", max_one(t, side)}});
  return out;
}

// True when the message holds a string or a sequence of its own: it can never be plain.
bool never_plain(const Message& m) {
  for (const Field& f : m.fields) {
    if (f.is_sequence() || f.is_string()) return true;
  }
  return false;
}

// A member that is one value: a number, a bool, a string or a nested message.
CdrFieldCode single_code(const Field& f, const CdrSide& side) {
  CdrFieldCode c;
  const std::string m = "ros_message." + f.name;
  const FieldType& t = f.type;
  c.write = write_element(t, m, side) + "\n";
  c.read = read_element(t, m, side) + "\n";
  c.size = size_element(t, m, side) + "\n";
  Printer max(c.max);
  if (t.is_primitive && !is_text(t)) {
    max.print(R"(
last_member_size = $n$;
p += eprosima::fastcdr::Cdr::alignment(p, $n$) + $n$;
)", {{"n", wire_size(t)}});
  } else {
    max.print(R"(
{
  $max_one$
  last_member_size = inner;
  p += inner;
}
)", {{"max_one", max_one(t, side)}});
  }
  return c;
}

// A fixed array: its elements without a count. std::array and C arrays alike are indexed from
// 0 and iterated by a range loop.
CdrFieldCode fixed_array_code(const Field& f, const CdrSide& side) {
  CdrFieldCode c;
  const std::string m = "ros_message." + f.name;
  const std::string bound = std::to_string(f.array_size);
  const FieldType& t = f.type;
  Printer write(c.write), read(c.read), size(c.size);
  if (is_number_or_byte(t)) {
    write.print("cdr.serializeArray(&$m$[0], $bound$);\n", {{"m", m}, {"bound", bound}});
    read.print("cdr.deserializeArray(&$m$[0], $bound$);\n", {{"m", m}, {"bound", bound}});
  } else {
    write.print(R"(
for (const auto & item : $m$) {
  $write_item$
}
)", {{"m", m}, {"write_item", write_element(t, "item", side)}});
    read.print(R"(
for (auto & item : $m$) {
  $read_item$
}
)", {{"m", m}, {"read_item", read_element(t, "item", side)}});
  }
  if (t.is_primitive && !is_text(t)) {
    size.print("p += eprosima::fastcdr::Cdr::alignment(p, $n$) + $n$ * $bound$;\n",
               {{"n", wire_size(t)}, {"bound", bound}});
  } else {
    size.print(R"(
for (const auto & item : $m$) {
  $size_item$
}
)", {{"m", m}, {"size_item", size_element(t, "item", side)}});
  }
  c.max = max_elements(t, f.array_size, side);
  return c;
}

// A sequence: a 32-bit count, then the elements. A bounded sequence longer than its bound is
// refused both ways; a count is checked against the input before anything grows. How the
// elements move depends on their kind: elements of a nested type of this package that is one
// run are one block, moved with one call of the run's width (a fixed array of them is part of
// a run of the message: cdr_bodies); numbers and octets are one array; bools are checked one by
// one; strings and other messages go element by element.
class SequenceCode {
 public:
  SequenceCode(const Package& pkg, const Field& f, const CdrSide& side)
      : f_(f), t_(f.type), side_(side), m_("ros_message." + f.name),
        length_(side.length(m_)), data_(side.data(m_)), bound_(std::to_string(f.array_size)),
        bounded_(f.array == ArrayKind::BoundedSequence),
        run_(t_.is_primitive ? Run{} : uniform_element(pkg, t_)) {}

  CdrFieldCode code() const { return {write(), read(), size(), max()}; }

 private:
  std::string write() const {
    std::string out;
    Printer p(out);
    if (bounded_) {
      p.print("cdr_wire::check_bound($length$, $bound$);\n",
              {{"length", length_}, {"bound", bound_}});
    }
    p.print("cdr.serialize(cdr_wire::count($length$));\n", {{"length", length_}});
    if (run_.is_run()) {
      p.print(R"(
static_assert(sizeof($element$) == $octets$, "elements without padding");
if ($length$ > 0) {
  cdr_wire::write_run<$width$>(cdr, $data$, $length$ * $per$);
}
)", {{"element", "*" + data_}, {"octets", std::to_string(run_.width * run_.count)},
          {"length", length_}, {"width", std::to_string(run_.width)}, {"data", data_},
          {"per", std::to_string(run_.count)}});
    } else if (is_number_or_byte(t_)) {
      p.print(R"(
if ($length$ > 0) {
  cdr.serializeArray($data$, $length$);
}
)", {{"length", length_}, {"data", data_}});
    } else {
      p.print(R"(
$each$
  $write_item$
}
)", {{"each", side_.each(m_, false)},
          {"write_item", is_bool(t_) ? "cdr.serialize(static_cast<bool>(item));"
                                     : write_element(t_, "item", side_)}});
    }
    return out;
  }

  std::string read() const {
    std::string out;
    Printer p(out);
    p.print(R"(
{
  eprosima::fastcdr::Cdr::state start(cdr);
  uint32_t count = 0;
  cdr.deserialize(count);
  cdr_wire::require_elements(cdr, start, count, $least$);
  $check_count$
  $resize$
  $read_items$
}
)", {{"least", least_size(t_, side_)},
        {"check_count",
         bounded_ ? "cdr_wire::check_bound(cdr, start, count, " + bound_ + ");" : ""},
        {"resize", side_.resize(f_, m_)}, {"read_items", [this](Printer& q) { read_items(q); }}});
    return out;
  }

  void read_items(Printer& p) const {
    if (run_.is_run()) {
      p.print(R"(
if (count > 0) {
  cdr_wire::read_run<$width$>(cdr, $data$, static_cast<size_t>(count) * $per$);
}
)", {{"width", std::to_string(run_.width)}, {"data", data_}, {"per", std::to_string(run_.count)}});
    } else if (is_number_or_byte(t_)) {
      p.print(R"(
if (count > 0) {
  cdr.deserializeArray($data$, count);
}
)", {{"data", data_}});
    } else {
      p.print(R"(
$each_writable$
  $read_item$
}
)", {{"each_writable", side_.each(m_, true)},
          {"read_item", is_bool(t_) ? "item = cdr_wire::read_bool(cdr);"
                                    : read_element(t_, "item", side_)}});
    }
  }

  std::string size() const {
    std::string out;
    Printer p(out);
    p.print("p += eprosima::fastcdr::Cdr::alignment(p, 4) + 4;\n");
    if (run_.is_run()) {
      p.print(R"(
if ($length$ > 0) {
  p += eprosima::fastcdr::Cdr::alignment(p, $width$) + $octets$ * $length$;
}
)", {{"length", length_}, {"width", std::to_string(run_.width)},
          {"octets", std::to_string(run_.width * run_.count)}});
    } else if (is_number_or_byte(t_) || is_bool(t_)) {
      p.print(R"(
if ($length$ > 0) {
  p += eprosima::fastcdr::Cdr::alignment(p, $n$) + $n$ * $length$;
}
)", {{"length", length_}, {"n", wire_size(t_)}});
    } else {
      p.print(R"(
$each$
  $size_item$
}
)", {{"each", side_.each(m_, false)}, {"size_item", size_element(t_, "item", side_)}});
    }
    return out;
  }

  // A bounded sequence counts as full; an unbounded one as empty, and the type is unbounded.
  std::string max() const {
    std::string out;
    Printer p(out);
    if (bounded_) {
      p.print(R"(
is_plain = false;
p += eprosima::fastcdr::Cdr::alignment(p, 4) + 4;
$elements$
)", {{"elements", max_elements(t_, f_.array_size, side_)}});
    } else {
      p.print(R"(
full_bounded = false;
is_plain = false;
last_member_size = 0;
p += eprosima::fastcdr::Cdr::alignment(p, 4) + 4;
)");
    }
    return out;
  }

  const Field& f_;
  const FieldType& t_;
  const CdrSide& side_;
  const std::string m_, length_, data_, bound_;
  const bool bounded_;
  const Run run_;
};

}  // namespace

CdrFieldCode cdr_field_code(const Package& pkg, const Field& f, const CdrSide& side) {
  switch (f.array) {
    case ArrayKind::None: return single_code(f, side);
    case ArrayKind::Fixed: return fixed_array_code(f, side);
    default: return SequenceCode(pkg, f, side).code();
  }
}

namespace {

std::string hex(unsigned long long value) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  do {
    out.insert(out.begin(), digits[value % 16]);
    value /= 16;
  } while (value != 0);
  return "0x" + out + "ull";
}

// The statements of one member in a function body, under its name.
void print_member(Printer& p, const Field& f, const std::string& code) {
  p.print("// $name$\n$code$\n", {{"name", f.name}, {"code", code}});
}

// The four function bodies being written.
struct BodyPrinters {
  explicit BodyPrinters(CdrBodies& b) : write(b.write), read(b.read), size(b.size), max(b.max) {}
  Printer write, read, size, max;
};

// Members [first, last] that are one plain block: copied whole when the stream's byte order
// is the host's (or the block holds octets only) and its buffer holds them, each member by
// its own rule otherwise; a bool octet other than 0 or 1 sends the read member by member.
void plain_block_code(const Package& pkg, const Message& m, const LayoutItem& item,
                      const CdrSide& side, const std::string& plain_struct, BodyPrinters& b) {
  const Field& first = m.fields[item.first];
  const Field& last = m.fields[item.last];
  std::vector<CdrFieldCode> codes;
  for (std::size_t i = item.first; i <= item.last; ++i) {
    codes.push_back(cdr_field_code(pkg, m.fields[i], side));
    print_member(b.max, m.fields[i], codes.back().max);
  }
  const auto write_members = [&](Printer& p) {
    for (std::size_t i = item.first; i <= item.last; ++i) {
      print_member(p, m.fields[i], codes[i - item.first].write);
    }
  };
  const auto read_members = [&](Printer& p) {
    for (std::size_t i = item.first; i <= item.last; ++i) {
      print_member(p, m.fields[i], codes[i - item.first].read);
    }
  };
  const std::string names = item.first == item.last ? first.name : first.name + " to " + last.name;
  b.write.print(R"(
// $names$: $octets$ octets in memory as on the wire
static_assert(
  offsetof($type$, $last$) + sizeof(ros_message.$last$) - offsetof($type$, $first$) == $octets$,
  "$names$ without padding");
if (!cdr_wire::write_block<$width$, $last_width$>(cdr, &ros_message.$first$, $octets$)) {
  $write_members$
}
)", {{"names", names}, {"octets", std::to_string(item.block.octets)}, {"type", plain_struct},
      {"first", first.name}, {"last", last.name}, {"width", std::to_string(item.block.align)},
      {"last_width", std::to_string(item.block.last_width)},
      {"write_members", write_members}});
  b.read.print(R"(
// $names$
if (!cdr_wire::read_block<$width$, $last_width$, $bools$>(cdr, &ros_message.$first$, $octets$)) {
  $read_members$
}
)", {{"names", names}, {"width", std::to_string(item.block.align)},
      {"last_width", std::to_string(item.block.last_width)}, {"bools", hex(item.block.bools)},
      {"first", first.name}, {"octets", std::to_string(item.block.octets)},
      {"read_members", read_members}});
  b.size.print(R"(
// $names$
p += eprosima::fastcdr::Cdr::alignment(p, $width$) + $octets$;
)", {{"names", names}, {"width", std::to_string(item.block.align)},
      {"octets", std::to_string(item.block.octets)}});
}

// Members [first, last] that are numbers of one width in a row: moved with one call.
void run_code(const Package& pkg, const Message& m, const LayoutItem& item, const CdrSide& side,
              const std::string& plain_struct, BodyPrinters& b) {
  const Field& first = m.fields[item.first];
  const Field& last = m.fields[item.last];
  const std::string names = item.first == item.last ? first.name : first.name + " to " + last.name;
  const std::string width = std::to_string(item.run.width);
  const std::string count = std::to_string(item.run.count);
  const std::string octets = std::to_string(item.run.width * item.run.count);
  b.write.print(R"(
// $names$: $count$ numbers of $width$ octets in a row
static_assert(
  offsetof($type$, $last$) + sizeof(ros_message.$last$) - offsetof($type$, $first$) == $octets$,
  "$names$ without padding");
cdr_wire::write_run<$width$>(cdr, &ros_message.$first$, $count$);
)", {{"names", names}, {"count", count}, {"width", width}, {"type", plain_struct},
      {"last", last.name}, {"first", first.name}, {"octets", octets}});
  b.read.print(R"(
// $names$
cdr_wire::read_run<$width$>(cdr, &ros_message.$first$, $count$);
)", {{"names", names}, {"width", width}, {"first", first.name}, {"count", count}});
  b.size.print(R"(
// $names$
p += eprosima::fastcdr::Cdr::alignment(p, $width$) + $octets$;
)", {{"names", names}, {"width", width}, {"octets", octets}});
  for (std::size_t i = item.first; i <= item.last; ++i) {
    print_member(b.max, m.fields[i], cdr_field_code(pkg, m.fields[i], side).max);
  }
}

}  // namespace

CdrBodies cdr_bodies(const Package& pkg, const Message& m, const CdrSide& side,
                     const std::string& plain_struct) {
  CdrBodies bodies;
  BodyPrinters b(bodies);
  for (const LayoutItem& item : layout_items(pkg, m)) {
    const Field& first = m.fields[item.first];
    // A single number or bool, or a single array of them, is written by its own rule.
    const bool single_primitive = item.first == item.last && first.type.is_primitive;
    if (!single_primitive && item.block.is_plain()) {
      plain_block_code(pkg, m, item, side, plain_struct, b);
    } else if (item.run.is_run() && !single_primitive) {
      run_code(pkg, m, item, side, plain_struct, b);
    } else {
      const CdrFieldCode c = cdr_field_code(pkg, first, side);
      print_member(b.write, first, c.write);
      print_member(b.read, first, c.read);
      print_member(b.size, first, c.size);
      print_member(b.max, first, c.max);
    }
  }
  if (!never_plain(m)) {
    Printer(bodies.plain_check).print(R"(
if (is_plain) {
  is_plain = offsetof($type$, $last$) + last_member_size == size;
}
)", {{"type", plain_struct}, {"last", m.fields.back().name}});
  }
  return bodies;
}

std::string cdr_type_code(const CdrBodies& b, const CdrTypeSpelling& s) {
  std::string out;
  Printer(out).print(R"(
bool
$serialize$(
  $serialize_param$,
  eprosima::fastcdr::Cdr & cdr)
{
  $serialize_view$
  $write$
  return true;
}

bool
$deserialize$(
  eprosima::fastcdr::Cdr & cdr,
  $deserialize_param$)
{
  $deserialize_view$
  $read$
  return true;
}

size_t
$size$(
  $size_param$,
  size_t current_alignment)
{
  $size_view$
  (void)ros_message;
  size_t p = current_alignment;
  $size_body$
  return p - current_alignment;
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
  $max_body$
  const size_t size = p - current_alignment;
  $plain_check$
  (void)last_member_size;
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
  for (const Field& f : m.fields) least += (least.empty() ? "" : " +\n") + least_size(f, side);
  return least;
}

}  // namespace idl
