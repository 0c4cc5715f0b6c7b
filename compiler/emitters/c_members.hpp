// How the C functions of a message type (__init, __fini, __are_equal, __copy) treat each of
// its members: one class per kind of member, each implementing every operation.
//   PlainMember     a primitive, or a fixed array of them: assigned and compared by value;
//                   __init writes the default value, if the definition gives one
//   OwningMember    a string or nested message, or a fixed array of them: set up, released,
//                   compared and copied by the element type's own functions (rosidl_runtime_c
//                   String / U16String for strings)
//   SequenceMember  a sequence of any element: the element type's __Sequence functions
// Every operation prints flush left; the function templates of c_messages.cpp place it.
#pragma once

#include <memory>
#include <string>

#include "../model.hpp"
#include "../printer.hpp"

namespace idl {

class CMember {
 public:
  explicit CMember(const Field& f) : f_(f) {}
  virtual ~CMember() = default;

  // Whether __init sets the member up, so that __fini (and __init's undo ladder) release it.
  virtual bool has_lifecycle() const = 0;
  // The labels __init jumps to: `fail` when setting the member up fails (nothing of it to
  // release), `after` when writing its default value fails once it was set up.
  struct Jumps {
    bool to_fail = false;
    bool to_after = false;
  };
  virtual Jumps init(Printer& p, const std::string& fail, const std::string& after) const = 0;
  virtual void fini(Printer& p) const = 0;
  virtual void are_equal(Printer& p) const = 0;
  virtual void copy(Printer& p) const = 0;

 protected:
  const Field& f_;
};

std::unique_ptr<CMember> c_member(const Field& f);

}  // namespace idl
