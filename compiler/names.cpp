/*
 * Derives every name the emitters write from the model: C and C++ type spellings, header and
 * source paths, typesupport symbols, library names and Python module and capsule names. A table
 * indexed by Primitive holds each primitive's spellings for the several languages and its width.
 * snake() turns CamelCase interface names into the lower-case stems used by paths and Python
 * names. The functions build on one another (header_file on header_stem and detail_stem,
 * source_file on library_name), so changing one spelling changes every name derived from it.
 */
#include "names.hpp"

#include <cctype>
#include <cstring>

namespace idl {

namespace {

// The ctype functions take an unsigned char value; a plain char with the high bit set would be
// negative, and passing it is undefined behaviour, so each helper casts first.
bool is_upper(char c) { return std::isupper(static_cast<unsigned char>(c)) != 0; }
bool is_lower(char c) { return std::islower(static_cast<unsigned char>(c)) != 0; }
bool is_digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// Indexed by Primitive.
const PrimitiveInfo kPrimitives[] = {
    {"bool", "bool", "bool", "rosidl_runtime_c__boolean__Sequence", 6, 1,
     "boolean", "", "", "", ""},
    {"byte", "unsigned char", "uint8_t", "rosidl_runtime_c__octet__Sequence", 7, 1,
     "octet", "", "", "", ""},
    {"float32", "float", "float", "rosidl_runtime_c__float__Sequence", 1, 4,
     "float", "f", "float32", "", ""},
    {"float64", "double", "double", "rosidl_runtime_c__double__Sequence", 2, 8,
     "double", "d", "float64", "", ""},
    {"int8", "int8_t", "int8_t", "rosidl_runtime_c__int8__Sequence", 9, 1,
     "int8", "b", "int8", "-128", "127"},
    {"uint8", "uint8_t", "uint8_t", "rosidl_runtime_c__uint8__Sequence", 8, 1,
     "uint8", "B", "uint8", "0", "255"},
    {"int16", "int16_t", "int16_t", "rosidl_runtime_c__int16__Sequence", 11, 2,
     "int16", "h", "int16", "-32768", "32767"},
    {"uint16", "uint16_t", "uint16_t", "rosidl_runtime_c__uint16__Sequence", 10, 2,
     "uint16", "H", "uint16", "0", "65535"},
    {"int32", "int32_t", "int32_t", "rosidl_runtime_c__int32__Sequence", 13, 4,
     "int32", "i", "int32", "-2147483648", "2147483647"},
    {"uint32", "uint32_t", "uint32_t", "rosidl_runtime_c__uint32__Sequence", 12, 4,
     "uint32", "I", "uint32", "0", "4294967295"},
    {"int64", "int64_t", "int64_t", "rosidl_runtime_c__int64__Sequence", 15, 8,
     "int64", "q", "int64", "-9223372036854775808", "9223372036854775807"},
    {"uint64", "uint64_t", "uint64_t", "rosidl_runtime_c__uint64__Sequence", 14, 8,
     "uint64", "Q", "uint64", "0", "18446744073709551615"},
    {"string", "std::string", "rosidl_runtime_c__String",
     "rosidl_runtime_c__String__Sequence", 16, 0, "string", "", "", "", ""},
    {"wstring", "std::u16string", "rosidl_runtime_c__U16String",
     "rosidl_runtime_c__U16String__Sequence", 17, 0, "wstring", "", "", "", ""},
};

}  // namespace

// Two passes. For "HTTPServer", pass 1 puts '_' before the S because an 'e' follows it, giving
// "HTTP_Server"; pass 2 adds nothing and the result is "http_server". For "Vector3D", pass 1 adds
// nothing because D is last; pass 2 puts '_' before the D because a digit precedes it, giving
// "vector3_d".
std::string snake(const std::string& name) {
  // 1. An underscore before every capital that starts a lower-case run and is not first.
  std::string step1;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (i > 0 && is_upper(name[i]) && i + 1 < name.size() && is_lower(name[i + 1])) {
      step1 += '_';
    }
    step1 += name[i];
  }
  // 2. An underscore before every capital that follows a lower-case letter or a digit.
  std::string step2;
  for (std::size_t i = 0; i < step1.size(); ++i) {
    if (i > 0 && is_upper(step1[i]) && (is_lower(step1[i - 1]) || is_digit(step1[i - 1]))) {
      step2 += '_';
    }
    step2 += step1[i];
  }
  for (char& c : step2) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return step2;
}

// The table is indexed by the enum's numeric value, so its rows must stay in the enum's order.
const PrimitiveInfo& info(Primitive p) { return kPrimitives[static_cast<int>(p)]; }

// "char" is checked before the table because it has no row of its own. On an unknown word *out is
// left untouched.
bool primitive_from_idl(const std::string& word, Primitive* out) {
  if (word == "char") {
    *out = Primitive::Uint8;
    return true;
  }
  for (int i = 0; i <= static_cast<int>(Primitive::WString); ++i) {
    if (word == kPrimitives[i].idl) {
      *out = static_cast<Primitive>(i);
      return true;
    }
  }
  return false;
}

// Joins package, kind and name with double underscores, e.g. {pelorin, msg, PoseStamped} gives
// "pelorin__msg__PoseStamped".
std::string c_name(const TypeName& t) { return t.package + "__" + t.kind + "__" + t.name; }
std::string cpp_name(const TypeName& t) { return cpp_namespace(t) + "::" + t.name; }
std::string cpp_namespace(const TypeName& t) { return t.package + "::" + t.kind; }

// ("pelorin", "msg", "PoseStamped") gives "pelorin/msg/pose_stamped".
std::string header_stem(const std::string& package, const std::string& kind,
                        const std::string& interface_name) {
  return package + "/" + kind + "/" + snake(interface_name);
}
std::string detail_stem(const std::string& package, const std::string& kind,
                        const std::string& interface_name) {
  return package + "/" + kind + "/detail/" + snake(interface_name);
}
// These overloads use the type's own name in place of an interface name, so Controller_Goal gets a
// stem from "Controller_Goal" rather than from its file "Controller".
std::string header_stem(const TypeName& msg) { return header_stem(msg.package, msg.kind, msg.name); }
std::string detail_stem(const TypeName& msg) { return detail_stem(msg.package, msg.kind, msg.name); }

// C and Cpp sit beside the stem; every other header goes under detail/ with a suffix, e.g.
// CppStruct for PoseStamped of pelorin/msg gives "pelorin/msg/detail/pose_stamped__struct.hpp".
std::string header_file(Header h, const std::string& package, const std::string& kind,
                        const std::string& interface_name) {
  const std::string detail = detail_stem(package, kind, interface_name);
  switch (h) {
    case Header::C: return header_stem(package, kind, interface_name) + ".h";
    case Header::CStruct: return detail + "__struct.h";
    case Header::CFunctions: return detail + "__functions.h";
    case Header::Cpp: return header_stem(package, kind, interface_name) + ".hpp";
    case Header::CppStruct: return detail + "__struct.hpp";
    case Header::CppTraits: return detail + "__traits.hpp";
    case Header::FastrtpsCpp: return detail + "__rosidl_typesupport_fastrtps_cpp.hpp";
    case Header::FastrtpsC: return detail + "__rosidl_typesupport_fastrtps_c.h";
    case Header::IntrospectionCpp: return detail + "__rosidl_typesupport_introspection_cpp.hpp";
    case Header::IntrospectionC: return detail + "__rosidl_typesupport_introspection_c.h";
  }
  // Reached only for a Header value that no case names.
  return detail;
}
std::string header_file(Header h, const TypeName& msg) {
  return header_file(h, msg.package, msg.kind, msg.name);
}
// The visibility header always lies under msg/, whatever the interface kinds.
std::string visibility_header(const std::string& package, const std::string& layer) {
  return package + "/msg/" + layer + "__visibility_control.h";
}
// Both Python layers go to python/ as .c, and rosidl_generator_c goes to c/ as .c. The three C
// typesupport layers go to c/ as .cpp, and every other layer goes to cpp/ as .cpp, e.g.
// ("pelorin", "rosidl_typesupport_c") gives "c/pelorin__rosidl_typesupport_c.cpp".
std::string source_file(const std::string& package, const std::string& layer) {
  if (layer == "python_extension") return "python/" + python_extension(package) + ".c";
  if (layer == "rosidl_generator_py") return "python/" + library_name(package, layer) + ".c";
  if (layer == "rosidl_generator_c") return "c/" + library_name(package, layer) + ".c";
  const bool c_side = layer == "rosidl_typesupport_c" || layer == "rosidl_typesupport_fastrtps_c" ||
                      layer == "rosidl_typesupport_introspection_c";
  return (c_side ? "c/" : "cpp/") + library_name(package, layer) + ".cpp";
}
std::string python_class_file(const std::string& package, const std::string& kind,
                              const std::string& interface_name) {
  return package + "/" + kind + "/_" + snake(interface_name) + ".py";
}
// An empty kind gives the package's top-level "pelorin/__init__.py".
std::string python_init_file(const std::string& package, const std::string& kind) {
  return package + "/" + (kind.empty() ? "" : kind + "/") + "__init__.py";
}

// Id "fastrtps_cpp" and PoseStamped give
// "rosidl_typesupport_fastrtps_cpp__get_message_type_support_handle__pelorin__msg__PoseStamped".
static std::string handle_symbol(const std::string& id, const char* what, const TypeName& t) {
  return "rosidl_typesupport_" + id + "__get_" + what + "_type_support_handle__" + c_name(t);
}
std::string message_handle_symbol(const std::string& id, const TypeName& t) {
  return handle_symbol(id, "message", t);
}
std::string service_handle_symbol(const std::string& id, const TypeName& t) {
  return handle_symbol(id, "service", t);
}
std::string action_handle_symbol(const std::string& id, const TypeName& t) {
  return handle_symbol(id, "action", t);
}

std::string c_cdr_function(const std::string& op, const TypeName& t) { return op + "_" + c_name(t); }
std::string c_namespace(const TypeName& t) { return t.package + "__" + t.kind; }

std::string library_name(const std::string& package, const std::string& layer) {
  return package + "__" + layer;
}
std::string library_file(const std::string& package, const std::string& layer) {
  return "lib" + library_name(package, layer) + ".so";
}

// A nested type is its message template instantiated with alloc; strings rebind alloc to their
// character type so that the whole message uses one allocator.
std::string cpp_element_type(const FieldType& type, const std::string& alloc) {
  if (!type.is_primitive) return cpp_name(type.message) + "_<" + alloc + ">";
  if (type.primitive == Primitive::String) {
    return "std::basic_string<char, std::char_traits<char>, typename std::allocator_traits<" +
           alloc + ">::template rebind_alloc<char>>";
  }
  if (type.primitive == Primitive::WString) {
    return "std::basic_string<char16_t, std::char_traits<char16_t>, typename "
           "std::allocator_traits<" + alloc + ">::template rebind_alloc<char16_t>>";
  }
  return info(type.primitive).cpp;
}

// Sequences rebind alloc to the element type, while fixed arrays take none, e.g. a fixed array of
// three float64 gives "std::array<double, 3>".
std::string cpp_field_type(const Field& f, const std::string& alloc) {
  const std::string e = cpp_element_type(f.type, alloc);
  const std::string rebound =
      "typename std::allocator_traits<" + alloc + ">::template rebind_alloc<" + e + ">";
  switch (f.array) {
    case ArrayKind::None: return e;
    case ArrayKind::Fixed: return "std::array<" + e + ", " + std::to_string(f.array_size) + ">";
    case ArrayKind::BoundedSequence:
      return "rosidl_runtime_cpp::BoundedVector<" + e + ", " + std::to_string(f.array_size) +
             ", " + rebound + ">";
    case ArrayKind::UnboundedSequence: return "std::vector<" + e + ", " + rebound + ">";
  }
  return e;
}

std::string c_element_type(const FieldType& type) {
  if (!type.is_primitive) return c_name(type.message);
  return info(type.primitive).c;
}

std::string c_sequence_type(const FieldType& type) {
  if (!type.is_primitive) return c_name(type.message) + "__Sequence";
  return info(type.primitive).c_sequence;
}

std::string python_module(const std::string& package, const std::string& kind,
                          const std::string& interface_name) {
  return package + "." + kind + "._" + snake(interface_name);
}
std::string python_converter(const TypeName& t, const std::string& direction) {
  return t.package + "__" + t.kind + "__" + snake(t.name) + "__convert_" + direction;
}
// The package is not part of the capsule name, only the kind and the snake-cased type name.
std::string python_capsule(const std::string& what, const TypeName& t) {
  return what + "_msg__" + t.kind + "__" + snake(t.name);
}
std::string python_service_capsule(const TypeName& service) {
  return "type_support_srv__" + service.kind + "__" + snake(service.name);
}
std::string python_action_capsule(const TypeName& action) {
  // The kind written is always "action", whatever action.kind holds.
  return "type_support_action__action__" + snake(action.name);
}

std::string python_extension(const std::string& package) {
  return package + "_s__rosidl_typesupport_introspection_c";
}

// A nested field is spelled package/Name and a bounded string adds "<=bound". The array part wraps
// it, e.g. "geometry_msgs/Pose[2]" or "sequence<geometry_msgs/Pose, 5>".
std::string python_field_type(const Field& f) {
  std::string element;
  if (f.is_nested()) {
    element = f.type.message.package + "/" + f.type.message.name;
  } else {
    element = info(f.type.primitive).python_type;
    if (f.type.string_bound) element += "<=" + std::to_string(f.type.string_bound);
  }
  switch (f.array) {
    case ArrayKind::None: return element;
    case ArrayKind::Fixed: return element + "[" + std::to_string(f.array_size) + "]";
    case ArrayKind::BoundedSequence:
      return "sequence<" + element + ", " + std::to_string(f.array_size) + ">";
    case ArrayKind::UnboundedSequence: return "sequence<" + element + ">";
  }
  return element;
}

std::string typesupport_identifier(const std::string& id) { return "rosidl_typesupport_" + id; }

}  // namespace idl
