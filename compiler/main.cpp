// pelorin_idl: compiles the interface definitions of one package into the sources and
// headers of every layer.
//
//   pelorin_idl --package NAME --out DIR [--python-out DIR] [--dep PACKAGE=DEFINITIONS_DIR]...
//               FILE...
//
// The Python message classes go to --python-out (default: DIR/python), as the package's folder
// <NAME>/, so that one folder holds the Python packages of every interface package.
// A dependency's DEFINITIONS_DIR holds its msg/*.msg files; their names are the types that
// FILEs may nest from that package. On a bad definition it prints "file:line: message" and
// exits with 1 without writing anything; a usage error prints one line and exits with 2.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "CLI/CLI.hpp"
#include "emitters.hpp"
#include "parser.hpp"

namespace {

idl::KnownTypes read_dependency(const std::string& argument, idl::KnownTypes known) {
  namespace fs = std::filesystem;
  const auto eq = argument.find('=');
  const std::string package = argument.substr(0, eq);
  const fs::path msg_dir = fs::path(argument.substr(eq + 1)) / "msg";
  auto& types = known[package];
  if (fs::is_directory(msg_dir)) {
    for (const auto& entry : fs::directory_iterator(msg_dir)) {
      if (entry.path().extension() == ".msg") types.insert(entry.path().stem().string());
    }
  }
  return known;
}

}  // namespace

int main(int argc, char** argv) {
  std::string package, out_dir, python_dir;
  std::vector<std::string> files, dependency_arguments;
  CLI::App app("Compiles the interface definitions of one package into the sources and headers "
               "of every layer.", "pelorin_idl");
  app.add_option("--package", package, "the package's name")->required();
  app.add_option("--out", out_dir, "where the sources and headers go")->required();
  app.add_option("--python-out", python_dir, "where the Python classes go (default: OUT/python)");
  app.add_option("--dep", dependency_arguments,
                 "a package whose messages FILEs nest, and the folder of its definitions")
      ->type_name("PACKAGE=DIR")
      ->allow_extra_args(false)
      ->check(CLI::Validator(
          [](const std::string& text) {
            return text.find('=') == std::string::npos ? "--dep needs PACKAGE=DIR, not " + text
                                                       : std::string();
          },
          ""));
  app.add_option("files", files, "the definitions (.msg, .srv, .action)")->required();
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& help) {
    return app.exit(help);
  } catch (const CLI::ParseError& error) {
    std::fprintf(stderr, "pelorin_idl: %s (see --help)\n", error.what());
    return 2;
  }
  try {
    idl::KnownTypes dependencies;
    for (const auto& argument : dependency_arguments) {
      dependencies = read_dependency(argument, dependencies);
    }
    if (python_dir.empty()) python_dir = out_dir + "/python";

    std::vector<idl::Definition> definitions;
    for (const auto& f : files) definitions.push_back(idl::read_definition(f));
    const idl::Package pkg = idl::parse_package(package, definitions, dependencies);

    idl::Outputs outputs;
    idl::emit_cpp_messages(pkg, outputs);
    idl::emit_cdr(pkg, outputs);
    idl::emit_introspection_cpp(pkg, outputs);
    idl::emit_c_messages(pkg, outputs);
    idl::emit_dispatch_cpp(pkg, outputs);
    idl::emit_dispatch_c(pkg, outputs);
    idl::emit_c_typesupports(pkg, outputs);
    idl::emit_python_c(pkg, outputs);
    idl::Outputs python_classes;
    idl::emit_python_classes(pkg, python_classes);
    outputs.write_all(out_dir);
    python_classes.write_all(python_dir);
  } catch (const idl::DefinitionError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pelorin_idl: %s\n", e.what());
    return 1;
  }
  return 0;
}
