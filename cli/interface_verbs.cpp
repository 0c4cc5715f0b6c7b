// pelorin interface {list,show}: the interface types installed, and their definitions.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "pelorin_types/type_names.hpp"
#include "rosidl_typesupport_introspection_cpp/field_types.hpp"
#include "verbs.hpp"

namespace pelorin_cli
{
namespace
{

namespace filesystem = std::filesystem;
namespace introspection = rosidl_typesupport_introspection_cpp;

// Where definitions are looked for: the prefix this program runs from (bin/..: an installed
// prefix, or the build tree, whose share/ mirrors one), then each AMENT_PREFIX_PATH prefix.
std::vector<filesystem::path> prefixes()
{
  std::vector<filesystem::path> found;
  std::error_code error;
  const filesystem::path self = filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    found.push_back(self.parent_path().parent_path());
  }
  const char * ament = std::getenv("AMENT_PREFIX_PATH");
  std::stringstream list(ament != nullptr ? ament : "");
  std::string prefix;
  while (std::getline(list, prefix, ':')) {
    if (!prefix.empty()) {
      found.emplace_back(prefix);
    }
  }
  return found;
}

// The text of share/<pkg>/<kind>/<Type>.<kind> in the first prefix that has it.
std::string definition_text(const pelorin_types::TypeName & type)
{
  const filesystem::path relative = filesystem::path("share") / type.package / type.kind /
    (type.name + "." + type.kind);
  for (const filesystem::path & prefix : prefixes()) {
    std::ifstream file(prefix / relative, std::ios::binary);
    if (file) {
      std::ostringstream text;
      text << file.rdbuf();
      return text.str();
    }
  }
  throw std::runtime_error(pelorin_types::slash_name(type) + ": no definition installed (" +
          relative.string() + " is in no prefix)");
}

std::vector<std::string> lines_of(const std::string & text)
{
  std::vector<std::string> lines;
  std::stringstream stream(text);
  std::string line;
  while (std::getline(stream, line)) {
    lines.push_back(line);
  }
  return lines;
}

// The name a definition line declares ("float64 x 0.5" -> "x", "int8 A=1" -> "A"), or "".
std::string declared_name(const std::string & line)
{
  std::istringstream words(line.substr(0, line.find('#')));
  std::string type, name;
  words >> type >> name;
  return name.substr(0, name.find('='));
}

// Appends a definition with the types of its message fields expanded below them, a tab further
// in, as `ros2 interface show` prints them; nested definitions lose their comments and blank
// lines. Fields are matched to the introspection table's members by name, in order, so that
// constants (which are no members) are skipped.
void expand(const std::string & text, const introspection::MessageMembers * members, int depth,
  std::string & out)
{
  uint32_t next = 0;
  for (const std::string & line : lines_of(text)) {
    const size_t start = line.find_first_not_of(" \t");
    if (depth > 0 && (start == std::string::npos || line[start] == '#')) {
      continue;
    }
    out += std::string(static_cast<size_t>(depth), '\t') + line + "\n";
    const std::string name = declared_name(line);
    if (next < members->member_count_ && !name.empty() && name == members->members_[next].name_) {
      const introspection::MessageMember & member = members->members_[next++];
      if (member.type_id_ == introspection::ROS_TYPE_MESSAGE) {
        const auto * nested = pelorin_types::introspection_of(member.members_);
        const std::string & nested_name = pelorin_types::type_name_of(nested);
        expand(definition_text(pelorin_types::parse_type_name(nested_name, "")), nested,
          depth + 1, out);
      }
    }
  }
}

// The message types of each part of a definition, in the order of its `---` sections.
std::vector<const introspection::MessageMembers *> parts_of(const pelorin_types::TypeName & type)
{
  const std::string name = pelorin_types::slash_name(type);
  if (type.kind == "srv") {
    const auto & service = pelorin_types::find_service_type(name);
    return {service.request->members, service.response->members};
  }
  if (type.kind == "action") {
    const auto & action = pelorin_types::find_action_type(name);
    return {action.goal->members, action.result->members, action.feedback->members};
  }
  return {pelorin_types::find_message_type(name).members};
}

struct ShowOptions
{
  std::string type;
  bool expand = false;
};

int show(const ShowOptions & options)
{
  const pelorin_types::TypeName type = pelorin_types::parse_type_name(options.type, "");
  const std::string text = definition_text(type);
  if (!options.expand) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
  }
  const auto parts = parts_of(type);
  // Sections between the `---` lines, each expanded through its own part's table.
  std::string out;
  std::string section;
  size_t part = 0;
  const auto flush = [&]() {
      if (part < parts.size()) {
        expand(section, parts[part], 0, out);
      } else {
        out += section;
      }
      section.clear();
    };
  for (const std::string & line : lines_of(text)) {
    if (line.rfind("---", 0) == 0 && line.find_first_not_of("- \t\r") == std::string::npos) {
      flush();
      out += line + "\n";
      ++part;
    } else {
      section += line + "\n";
    }
  }
  flush();
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

struct ListOptions
{
  bool messages = false;
  bool services = false;
  bool actions = false;
};

int list(const ListOptions & options)
{
  // Per kind, the types every prefix's index lists (share/ament_index/resource_index/
  // rosidl_interfaces/<pkg>: one "msg/Type.msg" a line).
  std::map<std::string, std::set<std::string>> kinds;
  for (const filesystem::path & prefix : prefixes()) {
    const filesystem::path index = prefix / "share/ament_index/resource_index/rosidl_interfaces";
    std::error_code error;
    for (const auto & entry : filesystem::directory_iterator(index, error)) {
      std::ifstream file(entry.path());
      std::string line;
      while (std::getline(file, line)) {
        const auto slash = line.find('/');
        const auto dot = line.rfind('.');
        if (slash == std::string::npos || dot == std::string::npos || dot < slash) {
          continue;
        }
        const std::string kind = line.substr(0, slash);
        kinds[kind].insert(entry.path().filename().string() + "/" + kind + "/" +
          line.substr(slash + 1, dot - slash - 1));
      }
    }
  }
  const bool all = !options.messages && !options.services && !options.actions;
  const std::pair<const char *, bool> sections[] = {{"msg", all || options.messages},
    {"srv", all || options.services}, {"action", all || options.actions}};
  for (const auto & [kind, wanted] : sections) {
    if (!wanted) {
      continue;
    }
    const std::string title = std::string(kind) == "msg" ? "Messages" :
      std::string(kind) == "srv" ? "Services" : "Actions";
    std::printf("%s:\n", title.c_str());
    for (const std::string & name : kinds[kind]) {
      std::printf("    %s\n", name.c_str());
    }
  }
  return 0;
}

}  // namespace

void add_interface_verbs(CLI::App & app)
{
  CLI::App * interface = app.add_subcommand("interface", "interface types: list, show");
  interface->require_subcommand(1);
  {
    CLI::App * verb = interface->add_subcommand("list", "the installed interface types");
    auto options = std::make_shared<ListOptions>();
    verb->add_flag("-m,--only-msgs", options->messages, "messages only");
    verb->add_flag("-s,--only-srvs", options->services, "services only");
    verb->add_flag("-a,--only-actions", options->actions, "actions only");
    on_run(*verb, [options]() {return list(*options);});
  }
  {
    CLI::App * verb = interface->add_subcommand("show", "the definition of a type, as installed");
    auto options = std::make_shared<ShowOptions>();
    verb->add_option("type", options->type, "pkg/msg/Type, pkg/srv/Type or pkg/action/Type")
    ->required();
    verb->add_flag("--expand", options->expand,
      "the definitions of the fields' message types too, each below its field");
    on_run(*verb, [options]() {return show(*options);});
  }
}

}  // namespace pelorin_cli
