#include "cdr_rules.hpp"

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
  if (is_wstring(t)) return "cdr_write_wstring(cdr, " + v + ", " + bound + ");";
  if (is_text(t)) return "cdr_write_string(cdr, " + v + ", " + bound + ");";
  return "cdr.serialize(" + v + ");";
}

// The statements that read one element into `v` (an lvalue) from `cdr`.
std::string read_element(const FieldType& t, const std::string& v, const CdrSide& side) {
  if (!t.is_primitive) return side.read_nested(t.message, v);
  const std::string bound = std::to_string(t.string_bound);
  if (is_wstring(t)) return side.checked("cdr_read_wstring(cdr, " + v + ", " + bound + ")");
  if (is_text(t)) return side.checked("cdr_read_string(cdr, " + v + ", " + bound + ")");
  if (is_bool(t)) return v + " = cdr_read_bool(cdr);";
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

}  // namespace

CdrFieldCode cdr_field_code(const Field& f, const CdrSide& side) {
  CdrFieldCode c;
  const std::string m = "ros_message." + f.name;
  const FieldType& t = f.type;
  const Vars v{{"m", m}, {"name", f.name}, {"bound", std::to_string(f.array_size)},
               {"least", least_size(t, side)}, {"n", t.is_primitive ? wire_size(t) : "0"},
               {"length", side.length(m)}, {"data", side.data(m)},
               {"each", side.each(m, false)}, {"each_writable", side.each(m, true)},
               {"write_item", write_element(t, "item", side)},
               {"read_item", read_element(t, "item", side)},
               {"size_item", size_element(t, "item", side)}};
  if (f.array == ArrayKind::None) {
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
  if (f.array == ArrayKind::Fixed) {
    // std::array and C arrays alike: indexed from 0, iterated by a range loop.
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
  // Sequences: a 32-bit count, then the elements. A bounded sequence longer than its bound
  // is refused both ways; a count is checked against the input before anything grows.
  const bool bounded = f.array == ArrayKind::BoundedSequence;
  Vars sv = v;
  sv["check_bound"] = bounded ? "cdr_check_bound(" + side.length(m) + ", " + sv["bound"] + ");\n  " : "";
  sv["check_count"] = bounded ? "\n    cdr_check_bound(cdr, start, count, " + sv["bound"] + ");" : "";
  sv["resize"] = side.resize(f, m);
  emit(c.write, "$check_bound$cdr.serialize(cdr_count($length$));\n", sv);
  if (is_number_or_byte(t)) {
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
  if (is_number_or_byte(t)) {
    emit(read_items, R"(
    if (count > 0) {
      cdr.deserializeArray($data$, count);
    }
)", sv);
  } else if (is_bool(t)) {
    emit(read_items, R"(
    $each_writable$
      item = cdr_read_bool(cdr);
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
    cdr_require_elements(cdr, start, count, $least$);$check_count$
    $resize$
$read_items$  }
)", sv);
  emit(c.size, "p += eprosima::fastcdr::Cdr::alignment(p, 4) + 4;\n", sv);
  if (is_number_or_byte(t) || is_bool(t)) {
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

CdrBodies cdr_bodies(const Message& m, const CdrSide& side, const std::string& plain_struct) {
  CdrBodies b;
  for (const Field& f : m.fields) {
    const CdrFieldCode c = cdr_field_code(f, side);
    b.write += "  // " + f.name + "\n  " + c.write;
    b.read += "  // " + f.name + "\n  " + c.read;
    b.size += "  // " + f.name + "\n  " + c.size;
    b.max += "  // " + f.name + "\n" + c.max;
  }
  if (!never_plain(m)) {
    b.plain_check = "  if (is_plain) {\n    is_plain = offsetof(" + plain_struct + ", " +
                    m.fields.back().name + ") + last_member_size == size;\n  }\n";
  }
  return b;
}

std::string cdr_least_size(const Message& m, const CdrSide& side) {
  std::string least;
  for (const Field& f : m.fields) least += (least.empty() ? "" : " +\n  ") + least_size(f, side);
  return least;
}

const char* const kCdrHelpers = R"(
// Not every package needs every helper.
namespace
{

using eprosima::fastcdr::exception::BadParamException;
using eprosima::fastcdr::exception::NotEnoughMemoryException;

// The octets between the stream's position and the end of its buffer. Fast-CDR answers
// "is there that much input left" only through jump() and moveAlignmentForward(), which grow a
// buffer Fast-CDR owns instead of failing; received bytes are untrusted, so the guard below
// reads the distance itself and never touches the buffer.
struct InputLeft
{
  size_t octets;
};

}  // namespace

namespace eprosima
{
namespace fastcdr
{

template<>
inline Cdr & Cdr::deserialize<InputLeft>(InputLeft & left)
{
  left.octets = static_cast<size_t>(m_lastPosition - m_currentPosition);
  return *this;
}

}  // namespace fastcdr
}  // namespace eprosima

namespace
{

[[maybe_unused]] size_t cdr_input_left(eprosima::fastcdr::Cdr & cdr)
{
  InputLeft left{0};
  cdr.deserialize(left);
  return left.octets;
}

// Refuses an item: the stream goes back to where the item began, as Fast-CDR's own readers
// leave it, and the error is the one Fast-CDR raises for input that ends early.
[[noreturn]] void cdr_refuse(eprosima::fastcdr::Cdr & cdr, eprosima::fastcdr::Cdr::state & start)
{
  cdr.setState(start);
  throw NotEnoughMemoryException(NotEnoughMemoryException::NOT_ENOUGH_MEMORY_MESSAGE_DEFAULT);
}

// The rest of the input must hold `count` elements of at least `least` octets each; checked
// before anything is allocated for them, since a corrupted count is only a number.
[[maybe_unused]] void cdr_require_elements(
  eprosima::fastcdr::Cdr & cdr, eprosima::fastcdr::Cdr::state & start, uint32_t count,
  size_t least)
{
  if (count > 0 && least > 0 && cdr_input_left(cdr) / least < count) {
    cdr_refuse(cdr, start);
  }
}

// A count or length must fit the 32-bit field that carries it.
[[maybe_unused]] uint32_t cdr_count(size_t size)
{
  if (size > std::numeric_limits<uint32_t>::max()) {
    throw BadParamException("sequence or string too long for a CDR length");
  }
  return static_cast<uint32_t>(size);
}

[[maybe_unused]] void cdr_check_bound(size_t size, size_t bound)
{
  if (size > bound) {
    throw BadParamException("sequence or string longer than its bound");
  }
}

// A received count or length over its bound: refused with the stream back before the item.
[[maybe_unused]] void cdr_check_bound(
  eprosima::fastcdr::Cdr & cdr, eprosima::fastcdr::Cdr::state & start, size_t size, size_t bound)
{
  if (size > bound) {
    cdr.setState(start);
    throw BadParamException("sequence or string longer than its bound");
  }
}

// A bool travels as one octet; any non-zero octet reads as true.
[[maybe_unused]] bool cdr_read_bool(eprosima::fastcdr::Cdr & cdr)
{
  uint8_t octet = 0;
  cdr.deserialize(octet);
  return octet != 0;
}

// A string is written whole, NUL characters included: the length counts every character
// plus the terminator, so what is written, what is sized and what is read agree.
template<typename String>
void cdr_write_string(eprosima::fastcdr::Cdr & cdr, const String & value, size_t bound)
{
  if (bound > 0) {
    cdr_check_bound(value.size(), bound);
  }
  cdr.serialize(cdr_count(value.size() + 1));
  cdr.serializeArray(value.c_str(), value.size() + 1);  // the characters and the terminator
}

// Reads exactly the counted characters (without a final NUL, when there is one) straight
// from the input into the member, which keeps its storage when it is large enough.
template<typename String>
void cdr_read_string(eprosima::fastcdr::Cdr & cdr, String & value, size_t bound)
{
  eprosima::fastcdr::Cdr::state start(cdr);
  uint32_t length = 0;
  cdr.deserialize(length);
  if (length == 0) {
    value.clear();
    return;
  }
  if (cdr_input_left(cdr) < length) {
    cdr_refuse(cdr, start);
  }
  const char * chars = cdr.getCurrentPosition();
  const size_t size = chars[length - 1] == '\0' ? length - 1 : length;
  if (bound > 0) {
    cdr_check_bound(cdr, start, size, bound);
  }
  value.assign(chars, size);
  // Step over the characters (inside the buffer, as checked); the last octet is read so that
  // Fast-CDR aligns what follows.
  cdr.jump(length - 1);
  char last = 0;
  cdr.deserialize(last);
}

// Wide strings as Fast-CDR writes std::wstring: the character count, then each character
// as a 32-bit value.
template<typename WString>
void cdr_write_wstring(eprosima::fastcdr::Cdr & cdr, const WString & value, size_t bound)
{
  if (bound > 0) {
    cdr_check_bound(value.size(), bound);
  }
  cdr.serialize(cdr_count(value.size()));
  for (const auto c : value) {
    cdr.serialize(static_cast<uint32_t>(c));
  }
}

template<typename WString>
void cdr_read_wstring(eprosima::fastcdr::Cdr & cdr, WString & value, size_t bound)
{
  eprosima::fastcdr::Cdr::state start(cdr);
  uint32_t length = 0;
  cdr.deserialize(length);
  cdr_require_elements(cdr, start, length, 4);
  if (bound > 0) {
    cdr_check_bound(cdr, start, length, bound);
  }
  value.resize(length);
  for (auto & c : value) {
    uint32_t code = 0;
    cdr.deserialize(code);
    c = static_cast<typename WString::value_type>(code);
  }
}

}  // namespace
)";


const char* const kCdrCHelpers = R"(
namespace
{

// The C structures' strings and wide strings hold their terminator; their storage comes from
// the allocator the C message library uses, so that their __fini releases it. Storage that
// has room is reused as it is: reading the same input again allocates nothing.
template<typename Text>
bool cdr_reserve_text(Text & value, size_t size)
{
  if (value.data != nullptr && size < value.capacity) {
    return true;
  }
  rcutils_allocator_t allocator = rcutils_get_default_allocator();
  void * data = allocator.reallocate(value.data, (size + 1) * sizeof(*value.data), allocator.state);
  if (data == nullptr) {
    return false;
  }
  value.data = static_cast<decltype(value.data)>(data);
  value.capacity = size + 1;
  return true;
}

// Written whole, up to the recorded size, NUL characters included, as the C++ side writes.
[[maybe_unused]] void cdr_write_string(
  eprosima::fastcdr::Cdr & cdr, const rosidl_runtime_c__String & value, size_t bound)
{
  if (bound > 0) {
    cdr_check_bound(value.size, bound);
  }
  cdr.serialize(cdr_count(value.size + 1));
  if (value.size > 0) {
    cdr.serializeArray(value.data, value.size);
  }
  cdr.serialize('\0');
}

// False when memory cannot be obtained; Fast-CDR's exception when the input is refused.
[[maybe_unused]] bool cdr_read_string(
  eprosima::fastcdr::Cdr & cdr, rosidl_runtime_c__String & value, size_t bound)
{
  eprosima::fastcdr::Cdr::state start(cdr);
  uint32_t length = 0;
  cdr.deserialize(length);
  const char * chars = "";
  size_t size = 0;
  if (length > 0) {
    if (cdr_input_left(cdr) < length) {
      cdr_refuse(cdr, start);
    }
    chars = cdr.getCurrentPosition();
    size = chars[length - 1] == '\0' ? length - 1 : length;
    if (bound > 0) {
      cdr_check_bound(cdr, start, size, bound);
    }
  }
  if (!cdr_reserve_text(value, size)) {
    cdr.setState(start);
    return false;
  }
  std::memcpy(value.data, chars, size);
  value.data[size] = '\0';
  value.size = size;
  if (length > 0) {
    cdr.jump(length - 1);  // inside the buffer, as checked
    char last = 0;
    cdr.deserialize(last);
  }
  return true;
}

[[maybe_unused]] void cdr_write_wstring(
  eprosima::fastcdr::Cdr & cdr, const rosidl_runtime_c__U16String & value, size_t bound)
{
  if (bound > 0) {
    cdr_check_bound(value.size, bound);
  }
  cdr.serialize(cdr_count(value.size));
  for (size_t i = 0; i < value.size; ++i) {
    cdr.serialize(static_cast<uint32_t>(value.data[i]));
  }
}

[[maybe_unused]] bool cdr_read_wstring(
  eprosima::fastcdr::Cdr & cdr, rosidl_runtime_c__U16String & value, size_t bound)
{
  eprosima::fastcdr::Cdr::state start(cdr);
  uint32_t length = 0;
  cdr.deserialize(length);
  cdr_require_elements(cdr, start, length, 4);
  if (bound > 0) {
    cdr_check_bound(cdr, start, length, bound);
  }
  if (!cdr_reserve_text(value, length)) {
    cdr.setState(start);
    return false;
  }
  for (size_t i = 0; i < length; ++i) {
    uint32_t code = 0;
    cdr.deserialize(code);
    value.data[i] = static_cast<uint16_t>(code);
  }
  value.data[length] = 0;
  value.size = length;
  return true;
}

}  // namespace
)";

}  // namespace idl
