/*
 * Turns templates into text and collected files into disk writes. print splits a template at each
 * $name$ and sends literal text and text values through write; a snippet value calls back into the
 * same Printer, so nested output shares one indent_ and one line state. Only write places
 * indentation, and it tracks in line_ the blank prefix of the current output line. indent's guard
 * widens indent_ and restores it when destroyed, and write_all copies the files out.
 */
#include "printer.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

namespace idl {

// Indentation is written only just before the first character after a newline, so a line that
// receives nothing but its newline stays empty; line_ keeps that indent plus any spaces or tabs
// after it until another character makes the line non-blank.
void Printer::write(const std::string& text) {
  for (char c : text) {
    if (c == '\n') {
      out_ += c;
      line_.clear();
      line_blank_ = true;
      continue;
    }
    if (line_blank_ && line_.empty() && !indent_.empty()) {
      out_ += indent_;
      line_ = indent_;
    }
    out_ += c;
    if (line_blank_ && (c == ' ' || c == '\t')) {
      line_ += c;
    } else {
      line_blank_ = false;
    }
  }
}

void Printer::print(const char* tmpl, const Args& args) {
  std::set<std::string> used;
  const char* p = tmpl;
  if (*p == '\n') ++p;
  while (*p) {
    const char* text_end = p;
    while (*text_end && *text_end != '$') ++text_end;
    write(std::string(p, text_end));
    if (!*text_end) break;
    const char* end = text_end + 1;
    while (*end && *end != '$') ++end;
    if (!*end) throw std::logic_error(std::string("unterminated $ in template: ") + tmpl);
    const std::string name(text_end + 1, end);
    p = end + 1;
    if (name.empty()) {
      write("$");
      continue;
    }
    auto it = args.find(name);
    if (it == args.end()) {
      throw std::logic_error("template variable not set: " + name + " in template: " + tmpl);
    }
    used.insert(name);
    // First on its line: the value's further lines start at the same column.
    const bool first_on_line = line_blank_;
    const std::size_t size_before = out_.size();
    const std::string saved = indent_;
    // Example: with indent_ of two spaces and the template line "    $body$", line_ holds six
    // spaces here, so every further line of body also starts at column six.
    if (line_blank_ && !line_.empty()) indent_ = line_;
    if (it->second.snippet_) {
      it->second.snippet_(*this);
    } else {
      write(it->second.text_);
    }
    indent_ = saved;
    // Alone on its line, the value stands for the whole line: when empty, the line goes; when
    // it ends its own last line, the template's newline is not written again.
    if (first_on_line && *p == '\n') {
      // Nothing was written, so the blank prefix already output for this line is cut off again and
      // the template's newline is skipped, leaving no empty line.
      if (out_.size() == size_before) {
        out_.resize(out_.size() - line_.size());
        line_.clear();
        ++p;
      } else if (out_.back() == '\n') {
        ++p;
      }
    }
  }
  for (const auto& [name, arg] : args) {
    if (!used.count(name)) {
      throw std::logic_error("template variable not used: " + name + " in template: " + tmpl);
    }
  }
}

Printer::Indent Printer::indent(int spaces) {
  Indent guard(this, indent_);
  indent_ += std::string(static_cast<std::size_t>(spaces), ' ');
  return guard;
}

void Outputs::write_all(const std::string& dir) const {
  namespace fs = std::filesystem;
  // Files go out in path order, since files_ is a std::map; an existing file with identical bytes
  // is skipped, so it is not rewritten.
  for (const auto& [path, content] : files_) {
    const fs::path target = fs::path(dir) / path;
    {
      std::ifstream in(target, std::ios::binary);
      if (in) {
        std::ostringstream old;
        old << in.rdbuf();
        if (old.str() == content) continue;
      }
    }
    fs::create_directories(target.parent_path());
    const fs::path temp = target.string() + ".tmp";
    {
      std::ofstream out(temp, std::ios::binary | std::ios::trunc);
      out << content;
      if (!out) throw std::runtime_error("cannot write " + temp.string());
    }
    fs::rename(temp, target);
  }
}

}  // namespace idl
