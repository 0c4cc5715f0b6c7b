/*
 * Reads and builds the text forms of interface type names. It loads type supports at run time by
 * opening a package's rosidl_typesupport_cpp library with dlopen and calling a getter found with
 * dlsym. Message getters are C symbols built from the name; service and action getters are C++
 * template functions whose mangled names are assembled here. find_once keeps each loaded type for
 * the life of the process, so the references it returns stay valid, and service and action lookups
 * load their part messages through find_message_type. A second cache maps introspection tables to
 * their slash names.
 */
#include "pelorin_types/type_names.hpp"

#include <dlfcn.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <vector>

#include "rosidl_typesupport_introspection_cpp/identifier.hpp"

namespace pelorin_types
{
namespace
{

namespace introspection = rosidl_typesupport_introspection_cpp;

bool is_identifier(const std::string & text)
{
  // Letters, digits and '_' only, not starting with a digit; the empty string is refused.
  if (text.empty() || (text[0] >= '0' && text[0] <= '9')) {
    return false;
  }
  for (char c : text) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) {
      return false;
    }
  }
  return true;
}

bool is_kind(const std::string & kind)
{
  return kind == "msg" || kind == "srv" || kind == "action";
}

// Splits at every separator and keeps empty parts: "a//b" split at "/" gives a, "", b, and ""
// gives one empty part. Empty parts then fail is_identifier.
std::vector<std::string> split(const std::string & text, const std::string & separator)
{
  std::vector<std::string> parts;
  size_t begin = 0;
  for (size_t at = text.find(separator); at != std::string::npos;
    at = text.find(separator, begin))
  {
    parts.push_back(text.substr(begin, at - begin));
    begin = at + separator.size();
  }
  parts.push_back(text.substr(begin));
  return parts;
}

// A length-prefixed name, as the Itanium C++ ABI writes one.
std::string mangled(const std::string & name)
{
  // For example, "msg" becomes "3msg".
  return std::to_string(name.size()) + name;
}

// The folder this library was loaded from, with its trailing '/', or "".
std::string own_folder()
{
  Dl_info info{};
  // dladdr on one of this library's own functions gives the path of the file it was loaded from.
  if (dladdr(reinterpret_cast<void *>(&own_folder), &info) == 0 || info.dli_fname == nullptr) {
    return "";
  }
  const std::string path = info.dli_fname;
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// The dispatch library of `package`: by the loader's search, then beside this library (where
// the loader does not search when dlopen is intercepted, as under sanitizers), then in each
// AMENT_PREFIX_PATH prefix. Libraries stay loaded for the life of the process.
void * open_dispatch_library(const std::string & package, std::string & tried)
{
  const std::string file = library_file(package, "rosidl_typesupport_cpp");
  // RTLD_NOW resolves all symbols at load time, so a broken library fails here rather than later.
  // RTLD_LOCAL keeps its symbols out of the lookups of other libraries. No handle is ever closed,
  // so the getters stay callable.
  void * library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  // `tried` collects each path attempted, for the error text, starting with the bare file name.
  tried = file;
  if (library != nullptr) {
    return library;
  }
  const std::string beside = own_folder();
  if (!beside.empty()) {
    library = dlopen((beside + file).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library != nullptr) {
      return library;
    }
    tried += ", " + beside + file;
  }
  const char * prefixes = std::getenv("AMENT_PREFIX_PATH");
  // An unset variable reads as an empty list. Empty entries, as from "a::b", are skipped.
  std::stringstream list(prefixes != nullptr ? prefixes : "");
  std::string prefix;
  while (std::getline(list, prefix, ':')) {
    if (prefix.empty()) {
      continue;
    }
    const std::string path = prefix + "/lib/" + file;
    library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library != nullptr) {
      return library;
    }
    tried += ", " + path;
  }
  return nullptr;
}

// The function `symbol` of the package's dispatch library, or TypeError naming the type.
void * find_function(const std::string & name, const TypeName & type, const std::string & symbol)
{
  std::string tried;
  void * library = open_dispatch_library(type.package, tried);
  if (library == nullptr) {
    throw TypeError("type " + name + ": package " + type.package + " is not installed (" +
            tried + " not found)");
  }
  // dlsym searches the opened library and the libraries it depends on.
  void * function = dlsym(library, symbol.c_str());
  if (function == nullptr) {
    const std::string what = type.kind == "msg" ? "message" : type.kind == "srv" ? "service" :
      "action";
    throw TypeError("type " + name + ": package " + type.package + " has no such " + what +
            " type");
  }
  return function;
}

MessageType load_message(const std::string & name)
{
  // Under "msg", a name of any kind with three parts is accepted, so "pkg/srv/Type_Request" also
  // loads here.
  const TypeName type = parse_type_name(name, "msg");
  using Getter = const rosidl_message_type_support_t * (*)();
  auto getter = reinterpret_cast<Getter>(find_function(name, type,
    message_handle_symbol(type, "rosidl_typesupport_cpp")));
  MessageType found;
  found.name = slash_name(type);
  found.generic = getter();
  found.cdr = cdr_callbacks_of(found.generic);
  const rosidl_message_type_support_t * members =
    found.generic->func(found.generic, introspection::typesupport_identifier);
  if (members == nullptr) {
    throw TypeError("type " + name + ": its introspection type support cannot be loaded");
  }
  found.members = static_cast<const introspection::MessageMembers *>(members->data);
  return found;
}

// Types by name, each found once; `load` runs under the lock.
template<typename Type, typename Load>
const Type & find_once(const std::string & name, Load load)
{
  // Each instantiation, and so each of MessageType, ServiceType and ActionType, has its own mutex
  // and map. The service and action loads call find_message_type while holding their own lock, and
  // that call takes a different lock.
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<Type>> types;
  std::lock_guard<std::mutex> lock(mutex);
  auto found = types.find(name);
  if (found == types.end()) {
    // If load throws, nothing is inserted, so a later call tries again. Entries are never removed
    // and unique_ptr keeps each object at a fixed address, so returned references stay valid.
    found = types.emplace(name, std::make_unique<Type>(load(name))).first;
  }
  return *found->second;
}

}  // namespace

TypeName parse_type_name(const std::string & text, const std::string & default_kind)
{
  const std::vector<std::string> parts = split(text, "/");
  TypeName type;
  // Three parts carry their own kind, and two parts take default_kind. Any other count leaves the
  // fields empty, which fails the check below. Example: "pkg/Type" with "msg" gives pkg, msg,
  // Type.
  if (parts.size() == 3) {
    type = TypeName{parts[0], parts[1], parts[2]};
  } else if (parts.size() == 2 && !default_kind.empty()) {
    type = TypeName{parts[0], default_kind, parts[1]};
  }
  const std::string form = default_kind.empty() ? "package/kind/Type" :
    "package/" + default_kind + "/Type";
  if (!is_identifier(type.package) || !is_kind(type.kind) || !is_identifier(type.name)) {
    throw TypeError("\"" + text + "\" is not a type name (" + form + ")");
  }
  // Services and actions are made of messages named after them: "pkg/srv/Type_Request".
  if (!default_kind.empty() && type.kind != default_kind &&
    !(default_kind == "msg" && parts.size() == 3))
  {
    throw TypeError("\"" + text + "\" is not a type name (" + form + ")");
  }
  return type;
}

std::string slash_name(const TypeName & type)
{
  return type.package + "/" + type.kind + "/" + type.name;
}

std::string dds_type_name(const TypeName & type)
{
  return type.package + "::" + type.kind + "::dds_::" + type.name + "_";
}

TypeName parse_dds_type_name(const std::string & text)
{
  const std::vector<std::string> parts = split(text, "::");
  // Example: "pkg::msg::dds_::Type_" splits into four parts, and dropping the trailing '_' gives
  // Type. The size of at least 2 keeps the name non-empty once the '_' is gone.
  if (parts.size() != 4 || parts[2] != "dds_" || parts[3].size() < 2 || parts[3].back() != '_' ||
    !is_identifier(parts[0]) || !is_kind(parts[1]))
  {
    throw TypeError("\"" + text + "\" is not a DDS type name (package::kind::dds_::Type_)");
  }
  TypeName type{parts[0], parts[1], parts[3].substr(0, parts[3].size() - 1)};
  if (!is_identifier(type.name)) {
    throw TypeError("\"" + text + "\" is not a DDS type name (package::kind::dds_::Type_)");
  }
  return type;
}

TypeName type_name_of(const std::string & cpp_namespace, const std::string & name)
{
  // The namespace of an introspection table is "pkg::kind". The kind is not checked here.
  const std::vector<std::string> parts = split(cpp_namespace, "::");
  if (parts.size() != 2) {
    throw TypeError("\"" + cpp_namespace + "\" is not a type's namespace (package::kind)");
  }
  return TypeName{parts[0], parts[1], name};
}

std::string library_file(const std::string & package, const std::string & layer)
{
  return "lib" + package + "__" + layer + ".so";
}

std::string message_handle_symbol(const TypeName & type, const std::string & layer)
{
  return layer + "__get_message_type_support_handle__" + type.package + "__" + type.kind +
         "__" + type.name;
}

std::string service_handle_symbol(const TypeName & type)
{
  // This is the Itanium name of a template function: 22 and 31 are the lengths of its namespace
  // and function names. N…E wraps the template argument's nested name, for example 3pkg3srv4Type.
  // After it comes the return type, a pointer to const rosidl_service_type_support_t, and v for no
  // parameters.
  return "_ZN22rosidl_typesupport_cpp31get_service_type_support_handleIN" +
         mangled(type.package) + mangled(type.kind) + mangled(type.name) +
         "EEEPK29rosidl_service_type_support_tv";
}

std::string action_handle_symbol(const TypeName & type)
{
  // Same scheme, with 30 for get_action_type_support_handle and 28 for
  // rosidl_action_type_support_t.
  return "_ZN22rosidl_typesupport_cpp30get_action_type_support_handleIN" +
         mangled(type.package) + mangled(type.kind) + mangled(type.name) +
         "EEEPK28rosidl_action_type_support_tv";
}

const MessageType & find_message_type(const std::string & name)
{
  return find_once<MessageType>(name, load_message);
}

const ServiceType & find_service_type(const std::string & name)
{
  return find_once<ServiceType>(name, [](const std::string & text) {
             const TypeName type = parse_type_name(text, "srv");
             using Getter = const rosidl_service_type_support_t * (*)();
             auto getter = reinterpret_cast<Getter>(find_function(text, type,
             service_handle_symbol(type)));
             ServiceType found;
             found.name = slash_name(type);
             found.generic = getter();
             // The part messages take the service's own name plus a suffix. parse_type_name
             // accepts them under "msg" because they have three parts.
             found.request = &find_message_type(found.name + "_Request");
             found.response = &find_message_type(found.name + "_Response");
             return found;
           });
}

const ActionType & find_action_type(const std::string & name)
{
  return find_once<ActionType>(name, [](const std::string & text) {
             const TypeName type = parse_type_name(text, "action");
             using Getter = const rosidl_action_type_support_t * (*)();
             auto getter = reinterpret_cast<Getter>(find_function(text, type,
             action_handle_symbol(type)));
             ActionType found;
             found.name = slash_name(type);
             found.generic = getter();
             found.goal = &find_message_type(found.name + "_Goal");
             found.result = &find_message_type(found.name + "_Result");
             found.feedback = &find_message_type(found.name + "_Feedback");
             return found;
           });
}

const message_type_support_callbacks_t * cdr_callbacks_of(
  const rosidl_message_type_support_t * generic_handle)
{
  // Asks the generic handle for the rosidl_typesupport_fastrtps_cpp support. A null handle is
  // refused the same way as a handle without it.
  const rosidl_message_type_support_t * handle = generic_handle == nullptr ? nullptr :
    generic_handle->func(generic_handle, "rosidl_typesupport_fastrtps_cpp");
  if (handle == nullptr || handle->data == nullptr) {
    throw TypeError("the type support handle has no CDR type support");
  }
  return static_cast<const message_type_support_callbacks_t *>(handle->data);
}

const introspection::MessageMembers * introspection_of(const rosidl_message_type_support_t * handle)
{
  // A nested member's handle is the introspection one itself; its lookup returns it.
  const rosidl_message_type_support_t * found = handle == nullptr ? nullptr :
    handle->func(handle, introspection::typesupport_identifier);
  if (found == nullptr || found->data == nullptr) {
    throw TypeError("the type support handle has no introspection type support");
  }
  return static_cast<const introspection::MessageMembers *>(found->data);
}

const std::string & type_name_of(const introspection::MessageMembers * members)
{
  // The cache is keyed by table address, so repeated calls return the same string.
  static std::mutex mutex;
  static std::map<const introspection::MessageMembers *, std::string> names;
  std::lock_guard<std::mutex> lock(mutex);
  auto found = names.find(members);
  if (found == names.end()) {
    // A namespace that is not "pkg::kind" throws TypeError before the emplace, so nothing is
    // cached for that table.
    found = names.emplace(members, slash_name(type_name_of(members->message_namespace_,
      members->message_name_))).first;
  }
  return found->second;
}

}  // namespace pelorin_types
