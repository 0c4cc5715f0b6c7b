// Text output for emitters: templates with $name$ variables, a printer that indents, and the
// set of files a run writes, which reaches the disk only when the whole run has succeeded.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace idl {

class Printer;

// The value of a variable of Printer::print: a text, or a snippet that prints itself at the
// variable's place (one template's output nested in another's).
class Arg {
 public:
  Arg(std::string text) : text_(std::move(text)) {}
  Arg(const char* text) : text_(text) {}
  template <typename F, typename = std::enable_if_t<std::is_invocable_v<F&, Printer&>>>
  Arg(F snippet) : snippet_(std::move(snippet)) {}

 private:
  friend class Printer;
  std::string text_;
  std::function<void(Printer&)> snippet_;
};
using Args = std::map<std::string, Arg>;

// Prints templates into a string, keeping indentation for the emitter:
// - a variable that stands first on its line (after spaces) keeps that column for every line
//   of its value, text or snippet, so a nested block is written flush left and lands where
//   the template puts it;
// - a variable alone on its line stands for the line: a value that prints nothing takes the
//   line with it, a value that ends with a newline ends the line itself;
// - indent() indents everything printed while its guard lives, like a scope in the output.
// Lines are indented only when they hold text: empty lines stay empty.
class Printer {
 public:
  explicit Printer(std::string& out) : out_(out) {}

  // Appends `tmpl` with every $name$ replaced by args.at(name); "$$" writes one '$'. A leading
  // newline in `tmpl` is dropped, so raw string literals can start on their own line. A
  // variable the template does not know, or an argument it never uses, is a bug in the
  // emitter and throws std::logic_error.
  void print(const char* tmpl, const Args& args = {});

  class Indent {
   public:
    Indent(Indent&& other) noexcept : printer_(other.printer_), saved_(std::move(other.saved_)) {
      other.printer_ = nullptr;
    }
    ~Indent() {
      if (printer_) printer_->indent_ = saved_;
    }
    Indent(const Indent&) = delete;
    Indent& operator=(const Indent&) = delete;
    Indent& operator=(Indent&&) = delete;

   private:
    friend class Printer;
    Indent(Printer* printer, std::string saved) : printer_(printer), saved_(std::move(saved)) {}
    Printer* printer_;
    std::string saved_;
  };
  // Everything printed until the guard goes indents `spaces` further.
  [[nodiscard]] Indent indent(int spaces = 2);

 private:
  void write(const std::string& text);

  std::string& out_;
  std::string indent_;   // written before every line that holds text
  std::string line_;     // what the current output line holds so far, when it is blank
  bool line_blank_ = true;
};

// The generated files of one run, by path relative to the output directory.
class Outputs {
 public:
  std::string& file(const std::string& path) { return files_[path]; }
  const std::map<std::string, std::string>& files() const { return files_; }
  // Writes every file below `dir` through a temporary and a rename; a file whose content is
  // unchanged is left alone so that builds do not redo work. Throws std::runtime_error.
  void write_all(const std::string& dir) const;

 private:
  std::map<std::string, std::string> files_;
};

}  // namespace idl
