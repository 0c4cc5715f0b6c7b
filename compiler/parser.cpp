/*
 * Reads interface definition files and lowers them into a package model. read_definition only
 * loads a file's text and takes its kind and name from the extension and stem. parse_package hands
 * the definitions to a Lowering in the order msg, srv, action. Each definition is cut into "---"
 * sections, and parse_section, parse_type and make_value turn each line into a field or a
 * constant. The Lowering registers messages, services and actions, and once every file is in, it
 * checks each nested type against the package and its dependencies. Every error is a
 * DefinitionError carrying the file path and line, thrown through Context::fail.
 */
#include "parser.hpp"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "literals.hpp"
#include "names.hpp"

namespace idl {

namespace {

bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Words joined by single underscores, starting with a letter, in one case:
// "goal_pose" for fields (lower case), "STATUS_ACCEPTED" for constants (upper case).
bool is_snake_word(const std::string& s, bool (*is_letter)(char)) {
  // The first character must be a letter of the requested case and the last must not be '_'. For
  // example, "goal_pose2" passes, "Goal" fails with is_lower, and "goal_" fails here.
  if (s.empty() || !is_letter(s[0]) || s.back() == '_') return false;
  for (std::size_t i = 1; i < s.size(); ++i) {
    const char c = s[i];
    // An underscore is rejected when the previous character is also one, so "goal__pose" fails.
    // Any other character must be a letter of the same case or a digit.
    if (c == '_' ? s[i - 1] == '_' : !(is_letter(c) || is_digit(c))) return false;
  }
  return true;
}
bool is_field_name(const std::string& s) { return is_snake_word(s, is_lower); }
bool is_constant_name(const std::string& s) { return is_snake_word(s, is_upper); }

// Names the generated code cannot declare: a field becomes a C and C++ member and a Python
// property (and a keyword of the Python constructor, beside `self`), a constant a C++ static
// member and a Python class attribute. The keywords of C11, C++17 (and the words C++20
// reserves) and Python 3; the standard type names the C++ structures use unqualified; and the
// object-like macros of the standard headers the generated code includes that a field or
// constant name could match.
bool is_reserved_word(const std::string& s) {
  // Built once, on the first call. Both field and constant names are checked against the same set,
  // so "self" and the macro names are refused for both.
  static const std::set<std::string> words = {
      // C and C++
      "alignas", "alignof", "and", "and_eq", "asm", "auto", "bitand", "bitor", "bool", "break",
      "case", "catch", "char", "char8_t", "char16_t", "char32_t", "class", "co_await",
      "co_return", "co_yield", "compl", "concept", "const", "const_cast", "consteval",
      "constexpr", "constinit", "continue", "decltype", "default", "delete", "do", "double",
      "dynamic_cast", "else", "enum", "explicit", "export", "extern", "false", "float", "for",
      "friend", "goto", "if", "inline", "int", "long", "mutable", "namespace", "new", "noexcept",
      "not", "not_eq", "nullptr", "operator", "or", "or_eq", "private", "protected", "public",
      "register", "reinterpret_cast", "requires", "restrict", "return", "short", "signed",
      "sizeof", "static", "static_assert", "static_cast", "struct", "switch", "template", "this",
      "thread_local", "throw", "true", "try", "typedef", "typeid", "typename", "union",
      "unsigned", "using", "virtual", "void", "volatile", "wchar_t", "while", "xor", "xor_eq",
      "int8_t", "uint8_t", "int16_t", "uint16_t", "int32_t", "uint32_t", "int64_t", "uint64_t",
      "size_t", "errno",
      // Python (besides those above)
      "as", "assert", "async", "await", "def", "del", "elif", "except", "finally", "from",
      "global", "import", "in", "is", "lambda", "nonlocal", "pass", "raise", "with", "yield",
      "self",
      // macros of <stddef.h>, <stdint.h>, <stdlib.h>, <stdio.h>
      "NULL", "EOF", "BUFSIZ", "RAND_MAX", "EXIT_SUCCESS", "EXIT_FAILURE", "SIZE_MAX",
      "INT8_MIN", "INT8_MAX", "UINT8_MAX", "INT16_MIN", "INT16_MAX", "UINT16_MAX", "INT32_MIN",
      "INT32_MAX", "UINT32_MAX", "INT64_MIN", "INT64_MAX", "UINT64_MAX", "INTMAX_MIN",
      "INTMAX_MAX", "UINTMAX_MAX", "INTPTR_MIN", "INTPTR_MAX", "UINTPTR_MAX", "PTRDIFF_MIN",
      "PTRDIFF_MAX", "WCHAR_MIN", "WCHAR_MAX"};
  return words.count(s) > 0;
}
// "PoseStamped": a capital, then letters and digits.
bool is_type_name(const std::string& s) {
  // Underscores are not accepted, so "Point32" and "UUID" pass but "Map_Request" fails. Interface
  // names and nested type references therefore never contain the "_Request" style suffixes the
  // lowering appends.
  if (s.empty() || !is_upper(s[0])) return false;
  return std::all_of(s.begin(), s.end(), [](char c) { return is_lower(c) || is_upper(c) || is_digit(c); });
}
// "geometry_msgs": a lower-case letter, then lower-case letters, digits and underscores.
bool is_package_name(const std::string& s) {
  // Unlike is_field_name, this allows repeated and trailing underscores, so "my__pkg_" passes.
  if (s.empty() || !is_lower(s[0])) return false;
  return std::all_of(s.begin(), s.end(), [](char c) { return is_lower(c) || is_digit(c) || c == '_'; });
}

// Holds a reference to the path string, so it must not outlive the Definition that owns it. Every
// parse error goes through fail, which never returns.
struct Context {
  const std::string& file;
  int line;
  [[noreturn]] void fail(const std::string& message) const {
    throw DefinitionError(file, line, message);
  }
};

std::string trim(const std::string& s) {
  // Only spaces, tabs and CR count as blank, and the CR covers files with CRLF endings, which are
  // read in binary. A line that is all blanks gives "".
  const auto b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  const auto e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

// The line without its comment; a '#' inside a quoted string is text, not a comment.
std::string strip_comment(const std::string& line) {
  // quote holds the opening quote character while inside a string. A backslash there skips the
  // next character, so \" does not close the string. If a quote is never closed, nothing is
  // stripped.
  char quote = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quote) {
      if (c == '\\') ++i;
      else if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '#') {
      return line.substr(0, i);
    }
  }
  return line;
}

std::size_t parse_size(const Context& ctx, const std::string& text, const char* what) {
  // Digits only, so signs and blanks are rejected. Overflow of unsigned long long sets ERANGE, and
  // zero is refused too, so "int32[0]" and "string<=0" both fail.
  if (text.empty() || !std::all_of(text.begin(), text.end(), ::isdigit)) {
    ctx.fail(std::string("bad ") + what + " '" + text + "'");
  }
  errno = 0;
  const unsigned long long v = std::strtoull(text.c_str(), nullptr, 10);
  if (errno != 0 || v == 0) ctx.fail(std::string("bad ") + what + " '" + text + "'");
  return static_cast<std::size_t>(v);
}

// Parses "type" with its array part: "int32", "string<=5", "pkg/Type[]", "Type[<=3]", ...
void parse_type(const Context& ctx, const std::string& spelled, const std::string& package,
                Field* field) {
  std::string base = spelled;
  // The array part is read before the base type, so "string<=5[<=3]" gives a bounded sequence of 3
  // with a base of "string<=5".
  const auto bracket = spelled.find('[');
  if (bracket != std::string::npos) {
    if (spelled.back() != ']') ctx.fail("malformed array type '" + spelled + "'");
    base = spelled.substr(0, bracket);
    const std::string inside = spelled.substr(bracket + 1, spelled.size() - bracket - 2);
    // "[]" gives an unbounded sequence. For example, "Type[<=3]" gives inside "<=3", a bounded
    // sequence with array_size 3, and "int32[4]" gives a fixed array of 4.
    if (inside.empty()) {
      field->array = ArrayKind::UnboundedSequence;
    } else if (inside.rfind("<=", 0) == 0) {
      field->array = ArrayKind::BoundedSequence;
      field->array_size = parse_size(ctx, inside.substr(2), "sequence bound");
    } else {
      field->array = ArrayKind::Fixed;
      field->array_size = parse_size(ctx, inside, "array size");
    }
  }
  FieldType& type = field->type;
  // A "<=" left in the base is a string bound. Any other word before it, such as "int32<=5", is
  // refused.
  const auto bound = base.find("<=");
  if (bound != std::string::npos) {
    const std::string word = base.substr(0, bound);
    if (word != "string" && word != "wstring") ctx.fail("only strings take a bound: '" + base + "'");
    // The word is already known to be "string" or "wstring" here, so the return value is not
    // needed.
    primitive_from_idl(word, &type.primitive);
    type.string_bound = parse_size(ctx, base.substr(bound + 2), "string bound");
    return;
  }
  // Anything that is not a primitive spelling becomes a nested message reference, always of kind
  // "msg". A misspelled primitive such as "flot32" therefore ends up failing is_type_name below as
  // a malformed type.
  if (primitive_from_idl(base, &type.primitive)) return;
  type.is_primitive = false;
  type.message.kind = "msg";
  // "Type", "pkg/Type" or "pkg/msg/Type"
  std::vector<std::string> parts;
  std::stringstream ss(base);
  for (std::string part; std::getline(ss, part, '/');) parts.push_back(part);
  // A bare "Type" belongs to the package being parsed. "pkg/Type" and "pkg/msg/Type" name another
  // package, while "pkg/srv/Type" or four parts are malformed.
  if (parts.size() == 1) {
    type.message.package = package;
    type.message.name = parts[0];
  } else if (parts.size() == 2 || (parts.size() == 3 && parts[1] == "msg")) {
    type.message.package = parts[0];
    type.message.name = parts.back();
  } else {
    ctx.fail("malformed type '" + base + "'");
  }
  if (!is_package_name(type.message.package) || !is_type_name(type.message.name)) {
    ctx.fail("malformed type '" + base + "'");
  }
}

// Takes the text of a quoted or bare string value and returns its characters.
std::string unquote(const Context& ctx, const std::string& text) {
  // Quoted only when the text opens and closes with the same quote character. Otherwise, the bare
  // text is returned unchanged.
  if (text.size() >= 2 && (text[0] == '"' || text[0] == '\'') && text.back() == text[0]) {
    std::string out;
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
      // A backslash is dropped and the character after it is kept as is, so "\n" yields 'n', not a
      // newline. A backslash right before the closing quote is kept literally.
      if (text[i] == '\\' && i + 2 < text.size()) ++i;
      else if (text[i] == text[0]) ctx.fail("unescaped quote in string value " + text);
      out += text[i];
    }
    return out;
  }
  if (!text.empty() && (text[0] == '"' || text[0] == '\'')) ctx.fail("unterminated string " + text);
  return text;
}

// Checks that `text` fits `p` (bound: string bound or 0) and reads it into a value.
Value make_value(const Context& ctx, Primitive p, std::size_t bound, const std::string& text) {
  // Numbers are kept as text (floats) or as sign and magnitude (integers) rather than as converted
  // C values. The lambda `bad` throws, so every branch that calls it ends there.
  const std::string what = std::string(info(p).idl);
  auto bad = [&]() { ctx.fail("value '" + text + "' does not fit type " + what); };
  Value value;
  value.type = p;
  switch (p) {
    case Primitive::Bool:
      // Accepts only these six spellings. For example, "yes" and "TRUE" fail.
      if (text == "true" || text == "True" || text == "1") value.boolean = true;
      else if (text == "false" || text == "False" || text == "0") value.boolean = false;
      else bad();
      return value;
    case Primitive::String:
    case Primitive::WString: {
      value.text = unquote(ctx, text);
      std::u16string u;
      if (!utf8_to_utf16(value.text, &u)) bad();
      // The value must be valid UTF-8. A string's bound counts bytes, while a wstring's bound
      // counts UTF-16 units, so "héllo" (6 bytes, 5 units) fails string<=5 but fits wstring<=5. A
      // bound of 0 means unbounded.
      const std::size_t length = p == Primitive::String ? value.text.size() : u.size();
      if (bound && length > bound) ctx.fail("value '" + text + "' is longer than its bound");
      return value;
    }
    case Primitive::Float32:
    case Primitive::Float64: {
      if (text.empty()) bad();
      char* end = nullptr;
      errno = 0;
      const double v = std::strtod(text.c_str(), &end);
      // strtod must consume the whole text. Infinities, NaN and any result strtod reports as
      // ERANGE are refused, and float32 is further limited to FLT_MAX in magnitude.
      if (*end != '\0' || errno == ERANGE || !std::isfinite(v)) bad();
      if (p == Primitive::Float32 && std::fabs(v) > FLT_MAX) bad();
      // Normalises the spelling to a floating literal. "+5" becomes "5.0", "3." becomes "3.0",
      // ".5" becomes "0.5" and "-.5" becomes "-0.5", while "1e5" is kept.
      std::string t = text;
      if (t[0] == '+') t = t.substr(1);
      if (t.find_first_of(".eE") == std::string::npos) t += ".0";
      else if (t.back() == '.') t += "0";
      if (t[0] == '.') t = "0" + t;
      if (t.rfind("-.", 0) == 0) t = "-0" + t.substr(1);
      value.text = t;
      return value;
    }
    default: break;
  }
  // Integers, char and byte.
  static const struct { Primitive p; long double lo, hi; } ranges[] = {
      {Primitive::Byte, 0, 255},
      {Primitive::Int8, -128, 127},
      {Primitive::Uint8, 0, 255},
      {Primitive::Int16, -32768, 32767},
      {Primitive::Uint16, 0, 65535},
      {Primitive::Int32, -2147483648.0L, 2147483647.0L},
      {Primitive::Uint32, 0, 4294967295.0L},
      {Primitive::Int64, -9223372036854775808.0L, 9223372036854775807.0L},
      {Primitive::Uint64, 0, 18446744073709551615.0L},
  };
  // The sign is peeled off first. Only digits may follow, at most 20 of them, which is the length
  // of the largest uint64 value.
  std::string digits = text;
  bool negative = false;
  if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) {
    negative = digits[0] == '-';
    digits = digits.substr(1);
  }
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), ::isdigit) ||
      digits.size() > 20) {
    bad();
  }
  // Strips leading zeros but keeps the last digit, so "007" becomes "7" and "000" becomes "0".
  // strtoull then reports ERANGE only for magnitudes above the uint64 maximum.
  digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
  errno = 0;
  const unsigned long long magnitude = std::strtoull(digits.c_str(), nullptr, 10);
  if (errno == ERANGE) bad();
  // Compares the signed value against the range row of p. For example, "-129" for int8 gives -129,
  // which is below -128 and fails. "-0" is stored as non-negative zero.
  for (const auto& r : ranges) {
    if (r.p != p) continue;
    if (negative && magnitude == 0) negative = false;  // "-0"
    const long double v = negative ? -static_cast<long double>(magnitude) : magnitude;
    if (v < r.lo || v > r.hi) bad();
    value.negative = negative;
    value.magnitude = magnitude;
    return value;
  }
  // Reached when no row of the table matches p.
  bad();
  return value;
}

// Splits "[a, b, 'c, d']" into its items, honouring quotes.
std::vector<std::string> split_array(const Context& ctx, const std::string& text) {
  // The whole default must be bracketed. Commas inside quoted items do not split them, so "[a, 'b,
  // c']" gives "a" and "'b, c'".
  if (text.size() < 2 || text.front() != '[' || text.back() != ']') {
    ctx.fail("array default '" + text + "' must be written as [a, b, ...]");
  }
  std::vector<std::string> items;
  const std::string body = trim(text.substr(1, text.size() - 2));
  // "[]" and "[ ]" give zero items.
  if (body.empty()) return items;
  std::string current;
  char quote = 0;
  for (std::size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    if (quote) {
      current += c;
      // The backslash and the escaped character are both kept here. Unquote removes the backslash
      // later, when make_value reads the item.
      if (c == '\\' && i + 1 < body.size()) current += body[++i];
      else if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
      current += c;
    } else if (c == ',') {
      items.push_back(trim(current));
      current.clear();
    } else {
      current += c;
    }
  }
  items.push_back(trim(current));
  // Catches "[1,,2]" and a trailing comma such as "[1,]".
  for (const auto& item : items) {
    if (item.empty()) ctx.fail("empty item in array default '" + text + "'");
  }
  return items;
}

void set_default(const Context& ctx, Field* field, const std::string& text) {
  // A scalar default is one value. For arrays, a fixed array needs exactly array_size items, a
  // bounded sequence at most array_size, and an unbounded sequence any number.
  if (field->is_nested()) ctx.fail("nested message field '" + field->name + "' cannot have a default value");
  field->has_default = true;
  const Primitive p = field->type.primitive;
  const std::size_t bound = field->type.string_bound;
  if (!field->is_array()) {
    field->default_value.push_back(make_value(ctx, p, bound, text));
    return;
  }
  const auto items = split_array(ctx, text);
  // For example, int32[3] with "[1, 2]" fails, reporting 2 values against 3. "[]" fails for any
  // fixed array, since array_size is never 0.
  if (field->array == ArrayKind::Fixed && items.size() != field->array_size) {
    ctx.fail("array default of '" + field->name + "' has " + std::to_string(items.size()) +
             " values, the array holds " + std::to_string(field->array_size));
  }
  if (field->array == ArrayKind::BoundedSequence && items.size() > field->array_size) {
    ctx.fail("array default of '" + field->name + "' has more values than its bound");
  }
  for (const auto& item : items) field->default_value.push_back(make_value(ctx, p, bound, item));
}

// One section of a definition (a message body) as fields and constants.
Message parse_section(const Definition& def, const std::vector<std::string>& lines,
                      int first_line, const std::string& package) {
  Message msg;
  // Line numbers are first_line plus the index, so errors point at the line in the file.
  // field.line keeps that number for the later nested-type check.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Context ctx{def.path, first_line + static_cast<int>(i)};
    // Comments are stripped before trimming, so "int32 x  # note" gives "int32 x".
    const std::string line = trim(strip_comment(lines[i]));
    if (line.empty()) continue;
    const auto space = line.find_first_of(" \t");
    if (space == std::string::npos) ctx.fail("expected '<type> <name>', got '" + line + "'");
    const std::string type_text = line.substr(0, space);
    std::string rest = trim(line.substr(space));

    Field field;
    field.line = ctx.line;
    parse_type(ctx, type_text, package, &field);

    const auto eq = rest.find('=');
    const auto ws = rest.find_first_of(" \t");
    // A constant when there is an '=' and either the rest has no blank, the '=' comes before the
    // first blank, or the text after the first blank starts with '='. So "X=1" and "X = 1" are
    // constants, but "name 'a=b'" is a field with the default "'a=b'".
    if (eq != std::string::npos && (ws == std::string::npos || eq < ws ||
                                    trim(rest.substr(ws)).rfind("=", 0) == 0)) {
      // A constant: NAME=value
      Constant c;
      c.name = trim(rest.substr(0, eq));
      const std::string value = trim(rest.substr(eq + 1));
      if (!is_constant_name(c.name)) ctx.fail("bad constant name '" + c.name + "'");
      if (is_reserved_word(c.name)) {
        ctx.fail("constant name '" + c.name + "' is reserved in C, C++ or Python");
      }
      // The type was parsed before the name, so an array or nested type is only refused here, once
      // the line is known to be a constant. Any string bound still applies to the constant's
      // value.
      if (field.is_nested() || field.is_array()) {
        ctx.fail("constant '" + c.name + "' must have a primitive, non-array type");
      }
      if (value.empty()) ctx.fail("constant '" + c.name + "' has no value");
      c.type = field.type.primitive;
      c.value = make_value(ctx, c.type, field.type.string_bound, value);
      for (const auto& other : msg.constants) {
        if (other.name == c.name) ctx.fail("duplicate constant '" + c.name + "'");
      }
      msg.constants.push_back(c);
      continue;
    }
    // The name runs up to the first blank. Everything after it, trimmed, is the default text,
    // which is empty when there is none.
    field.name = ws == std::string::npos ? rest : rest.substr(0, ws);
    const std::string default_text = ws == std::string::npos ? "" : trim(rest.substr(ws));
    if (!is_field_name(field.name)) ctx.fail("bad field name '" + field.name + "'");
    if (is_reserved_word(field.name)) {
      ctx.fail("field name '" + field.name + "' is reserved in C, C++ or Python");
    }
    for (const auto& other : msg.fields) {
      if (other.name == field.name) ctx.fail("duplicate field '" + field.name + "'");
    }
    // The duplicate check above runs before the default is read, so a repeated name fails even
    // when its default is also bad.
    if (!default_text.empty()) set_default(ctx, &field, default_text);
    msg.fields.push_back(field);
  }
  return msg;
}

// The single uint8 member given to a message with no fields, so that every generated structure has
// at least one member.
Field placeholder_field() {
  Field f;
  f.name = kPlaceholderName;
  f.type.primitive = Primitive::Uint8;
  return f;
}

Field nested_field(const std::string& name, const TypeName& type) {
  Field f;
  f.name = name;
  f.type.is_primitive = false;
  f.type.message = type;
  return f;
}

Field primitive_field(const std::string& name, Primitive p) {
  Field f;
  f.name = name;
  f.type.primitive = p;
  return f;
}

}  // namespace

Definition read_definition(const std::string& path) {
  namespace fs = std::filesystem;
  Definition def;
  def.path = path;
  const fs::path p(path);
  const std::string ext = p.extension().string();
  if (ext == ".msg") def.kind = "msg";
  else if (ext == ".srv") def.kind = "srv";
  else if (ext == ".action") def.kind = "action";
  else throw DefinitionError(path, 0, "unknown definition kind '" + ext + "'");
  def.name = p.stem().string();
  // Reads the whole file without parsing it. Sections and lines are handled by parse_sections when
  // the package is lowered.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw DefinitionError(path, 0, "cannot read file");
  std::ostringstream text;
  text << in.rdbuf();
  def.text = text.str();
  return def;
}

namespace {

// One definition file cut at its "---" lines into the sections its kind needs (one for a
// message, two for a service, three for an action), each parsed into a message.
std::vector<Message> parse_sections(const Definition& def, const std::string& package) {
  std::vector<std::vector<std::string>> sections(1);
  std::vector<int> starts{1};
  std::stringstream ss(def.text);
  int line_no = 0;
  for (std::string line; std::getline(ss, line);) {
    ++line_no;
    if (trim(line) == "---") {
      sections.emplace_back();
      starts.push_back(line_no + 1);
    } else {
      sections.back().push_back(line);
    }
  }
  // Any kind other than msg or srv expects three sections. read_definition produces only "action"
  // in that case.
  const std::size_t expected = def.kind == "msg" ? 1 : def.kind == "srv" ? 2 : 3;
  if (sections.size() != expected) {
    throw DefinitionError(def.path, line_no ? line_no : 1,
                          "a ." + def.kind + " file needs " + std::to_string(expected) +
                              " section(s) separated by '---', found " +
                              std::to_string(sections.size()));
  }
  std::vector<Message> parsed;
  for (std::size_t i = 0; i < sections.size(); ++i) {
    parsed.push_back(parse_section(def, sections[i], starts[i], package));
  }
  return parsed;
}

// Lowers parsed definitions into the package model: each file's types as the model holds
// them (services as request and response, actions as their eight messages and two services).
class Lowering {
 public:
  explicit Lowering(const std::string& package) { pkg_.name = package; }

  void add(const Definition& def) {
    // Rejecting '_' here means no interface can take a name like "Map_Request" that the lowering
    // derives.
    if (!is_type_name(def.name)) {
      throw DefinitionError(def.path, 1, "bad interface name '" + def.name + "'");
    }
    std::vector<Message> parsed = parse_sections(def, pkg_.name);
    Interface iface;
    iface.kind = def.kind;
    iface.name = def.name;
    if (def.kind == "msg") {
      iface.messages.push_back(add_message(parsed[0], def, "msg", def.name));
    } else if (def.kind == "srv") {
      const auto req = add_message(parsed[0], def, "srv", def.name + "_Request");
      const auto res = add_message(parsed[1], def, "srv", def.name + "_Response");
      iface.messages = {req, res};
      add_service(iface, def, "srv", def.name, req, res);
    } else {
      add_action(iface, def, parsed);
    }
    pkg_.interfaces.push_back(std::move(iface));
  }

  // Every nested type must exist: the package's own messages or a dependency's.
  void check_nested_types(const KnownTypes& dependencies) const {
    // origins_ is parallel to pkg_.messages, so index i gives the file of the failing message.
    // Generated fields are checked too, so an action's goal_id and stamp need the packages of
    // kUuid and kTime in `dependencies`, unless those types belong to this package.
    for (std::size_t i = 0; i < pkg_.messages.size(); ++i) {
      for (const Field& f : pkg_.messages[i].fields) {
        if (!f.is_nested()) continue;
        const TypeName& t = f.type.message;
        bool known = false;
        // Own-package types are found in the model itself, including the action types added by
        // add_action. This works because the check runs only after every file has been added.
        if (t.package == pkg_.name) {
          known = pkg_.find(t) != nullptr;
        } else {
          auto it = dependencies.find(t.package);
          known = it != dependencies.end() && it->second.count(t.name) > 0;
        }
        if (!known) {
          // A line of 0 is reported as 1.
          throw DefinitionError(origins_[i]->path, f.line ? f.line : 1,
                                "unknown type '" + t.package + "/" + t.name + "'");
        }
      }
    }
  }

  // Moves the package out, which leaves the Lowering empty.
  Package take() { return std::move(pkg_); }

 private:
  std::size_t add_message(Message m, const Definition& def, const std::string& kind,
                          const std::string& name) {
    m.type = {pkg_.name, kind, name};
    m.interface_name = def.name;
    // is_placeholder_only separates a really empty message from one that declares a uint8 field by
    // that name.
    if (m.fields.empty()) {
      m.fields.push_back(placeholder_field());
      m.is_placeholder_only = true;
    }
    for (const auto& existing : pkg_.messages) {
      if (existing.type.name == name && existing.type.kind == kind) {
        throw DefinitionError(def.path, 1, "type '" + name + "' is defined twice");
      }
    }
    pkg_.messages.push_back(std::move(m));
    // Stores a pointer to the definition. The definitions must stay alive and unmoved while this
    // Lowering is used, which holds within parse_package.
    origins_.push_back(&def);
    return pkg_.messages.size() - 1;
  }

  std::size_t add_service(Interface& iface, const Definition& def, const std::string& kind,
                          const std::string& name, std::size_t req, std::size_t res) {
    // Only records message indices. The request and response must already have been added.
    Service s;
    s.type = {pkg_.name, kind, name};
    s.interface_name = def.name;
    s.request = req;
    s.response = res;
    pkg_.services.push_back(s);
    iface.services.push_back(pkg_.services.size() - 1);
    return pkg_.services.size() - 1;
  }

  // An action: its goal, result and feedback, and the messages and services that carry them.
  void add_action(Interface& iface, const Definition& def, const std::vector<Message>& parsed) {
    const std::string& n = def.name;
    const std::string& package = pkg_.name;
    Action a;
    a.type = {package, "action", n};
    // The parsed sections in file order are goal, result and feedback.
    a.goal = add_message(parsed[0], def, "action", n + "_Goal");
    a.result = add_message(parsed[1], def, "action", n + "_Result");
    a.feedback = add_message(parsed[2], def, "action", n + "_Feedback");
    // m is reused, and add_message takes a copy each time, so only its fields change between the
    // five generated messages.
    Message m;
    m.fields = {nested_field("goal_id", kUuid), nested_field("goal", {package, "action", n + "_Goal"})};
    const auto sg_req = add_message(m, def, "action", n + "_SendGoal_Request");
    m.fields = {primitive_field("accepted", Primitive::Bool), nested_field("stamp", kTime)};
    const auto sg_res = add_message(m, def, "action", n + "_SendGoal_Response");
    m.fields = {nested_field("goal_id", kUuid)};
    const auto gr_req = add_message(m, def, "action", n + "_GetResult_Request");
    m.fields = {primitive_field("status", Primitive::Int8),
                nested_field("result", {package, "action", n + "_Result"})};
    const auto gr_res = add_message(m, def, "action", n + "_GetResult_Response");
    m.fields = {nested_field("goal_id", kUuid),
                nested_field("feedback", {package, "action", n + "_Feedback"})};
    a.feedback_message = add_message(m, def, "action", n + "_FeedbackMessage");
    // The order of iface.messages is fixed: goal, result, feedback, the send-goal request and
    // response, the get-result request and response, and the feedback message.
    iface.messages = {a.goal, a.result, a.feedback, sg_req, sg_res, gr_req, gr_res,
                      a.feedback_message};
    a.send_goal = add_service(iface, def, "action", n + "_SendGoal", sg_req, sg_res);
    a.get_result = add_service(iface, def, "action", n + "_GetResult", gr_req, gr_res);
    pkg_.actions.push_back(a);
    iface.action = static_cast<int>(pkg_.actions.size() - 1);
  }

  Package pkg_;
  std::vector<const Definition*> origins_;  // per message, the file that defines it
};

}  // namespace

Package parse_package(const std::string& package, const std::vector<Definition>& definitions,
                      const KnownTypes& dependencies) {
  Lowering lowering(package);
  // Adds all messages first, then services, then actions, whatever the input order. A definition
  // may refer to a type from a later file, because nested types are checked only after everything
  // is added.
  for (const char* kind : {"msg", "srv", "action"}) {
    for (const auto& d : definitions) {
      if (d.kind == kind) lowering.add(d);
    }
  }
  lowering.check_nested_types(dependencies);
  return lowering.take();
}

}  // namespace idl
