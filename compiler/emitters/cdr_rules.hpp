// The CDR encoding of every kind of member, written once for the two type supports that use
// it: fastrtps_cpp over the C++ structures and fastrtps_c over the C structures. They write
// the same octets with the same statements; a side only says how its structures, containers
// and per-type functions are spelled. In both, the per-type functions see the message as a
// reference named `ros_message`, so a member is `ros_message.<name>` on either side.
//
// Wire form: members in order, each primitive of n octets aligned to n from the stream's
// alignment origin; strings as a 32-bit length counting the terminator, the characters and a
// NUL; wide strings as Fast-CDR writes std::wstring (32-bit character count, 4 octets per
// character); fixed arrays without a count; sequences as a 32-bit count and the elements.
#pragma once

#include <string>

#include "../model.hpp"

namespace idl {

// Every statement a side returns is written flush left, a block's inner lines two columns in;
// the printer places it.
struct CdrSide {
  // The statement that writes / reads / sizes one nested message `v` of type `t`, and the
  // expressions of its size bound (at `p`, into two flags of the caller) and least size.
  std::string (*write_nested)(const TypeName& t, const std::string& v);
  std::string (*read_nested)(const TypeName& t, const std::string& v);
  std::string (*size_nested)(const TypeName& t, const std::string& v);
  std::string (*max_nested)(const TypeName& t);
  std::string (*least_nested)(const TypeName& t);
  // A read statement `call` of a helper that reports failure (C) or throws (C++).
  std::string (*checked)(const std::string& call);
  // The element count of a string or sequence `v`; the address of a sequence's first element.
  std::string (*length)(const std::string& v);
  std::string (*data)(const std::string& v);
  // The opening of a loop over the elements of sequence `v` as `item` (up to the brace, or up
  // to the statement that names `item`).
  std::string (*each)(const std::string& v, bool writable);
  // The statements that make sequence field `f`, at `v`, hold `count` elements.
  std::string (*resize)(const Field& f, const std::string& v);
};

// The statements of one field in each of the four per-type functions, flush left.
struct CdrFieldCode {
  std::string write, read, size, max;
};
CdrFieldCode cdr_field_code(const Package& pkg, const Field& f, const CdrSide& side);

// The four function bodies of a message, members in order, flush left; `plain_struct` is the
// structure whose last member's offset decides whether the type is plain.
struct CdrBodies {
  std::string write, read, size, max, plain_check;
};
// Consecutive members that lie in memory as on the wire (layout.hpp) are moved as one run.
CdrBodies cdr_bodies(const Package& pkg, const Message& m, const CdrSide& side,
                     const std::string& plain_struct);

// How a side spells one message type's functions and the entries of its record. Every
// parameter list names the message part only; `*_view` are statements (one line, or none)
// that give the body the reference `ros_message`; the entries turn `untyped_ros_message` into
// `const_message`, `message` and `size_message`, the arguments of the functions they forward to.
struct CdrTypeSpelling {
  std::string serialize, deserialize, size, max;
  std::string serialize_param, deserialize_param, size_param;
  std::string serialize_view, deserialize_view, size_view;
  std::string const_message, message, size_message;
  std::string prefix;             // of the entries, the record and the handle: "_Path"
  std::string record_namespace;   // "pelorin::msg"
  std::string name;               // "Path"
};

// The per-type skeleton both sides share: the four functions, the record's entries, the
// record and the handle (its identifier stored at load).
std::string cdr_type_code(const CdrBodies& b, const CdrTypeSpelling& s);

// The least encoded size of the message, alignment aside, as a constant expression.
std::string cdr_least_size(const Message& m, const CdrSide& side);

}  // namespace idl
