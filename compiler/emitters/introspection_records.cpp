/*
 * Writes one brace-enclosed entry of a MessageMember array for a field. The entry holds the
 * field's name, its type code spelled with the side's prefix, the string bound, the array shape,
 * the offset in the side's structure, and the array function names the caller chose. The C and C++
 * emitters both call emit_member_record and differ only in RecordSide and ArrayFunctions. The
 * nested-table pointer and the default value are always written as nullptr; the caller's generated
 * code fills nested tables later.
 */
#include "introspection_records.hpp"

#include <cstddef>
#include <iterator>
#include <stdexcept>
#include <string>

#include "../names.hpp"
#include "../printer.hpp"

namespace idl {

namespace {

// Symbolic names of the type codes, indexed by code.
const char* const kTypeCodeNames[] = {
    "", "FLOAT", "DOUBLE", "LONG_DOUBLE", "CHAR", "WCHAR", "BOOLEAN", "OCTET", "UINT8",
    "INT8", "UINT16", "INT16", "UINT32", "INT32", "UINT64", "INT64", "STRING", "WSTRING",
    "MESSAGE"};

// A kind whose type id has no name here (a new kind not yet added) is a bug in the compiler:
// it stops with the field's name instead of reading past the table.
const char* type_code_name(const Field& f) {
  // Nested fields use kMessageTypeId whatever their message; primitives take the type id from
  // their PrimitiveInfo. For example, an id of 1 reads "FLOAT" from the table.
  const std::size_t id = f.is_nested() ? kMessageTypeId : info(f.type.primitive).type_id;
  if (id >= std::size(kTypeCodeNames)) {
    throw std::logic_error("no introspection type code for the kind of field " + f.name);
  }
  return kTypeCodeNames[id];
}

}  // namespace

void emit_member_record(const RecordSide& side, const Field& f, const ArrayFunctions& functions,
                        std::string& out) {
  // array_size is written for fixed arrays and bounded sequences and is 0 for unbounded ones. So
  // int32[3] gives 3 and false, int32[<=5] gives 5 and true, and int32[] gives 0 and false.
  // offsetof uses the field name as the member name, so the structure's members must be named as
  // the fields.
  Printer(out).print(R"(
  {
    "$name$",  // name
    $type_code$,  // type
    $string_bound$,  // upper bound of string
    nullptr,  // $members_note$
    $is_array$,  // is array
    $array_size$,  // array size
    $is_upper_bound$,  // is upper bound
    offsetof($structure$, $name$),  // bytes offset in struct
    nullptr,  // default value
    $size$,  // size() function pointer
    $get_const$,  // get_const(index) function pointer
    $get$,  // get(index) function pointer
    $fetch$,  // fetch(index, &value) function pointer
    $assign$,  // assign(index, value) function pointer
    $resize$  // resize(size) function pointer
  },
)", {{"name", f.name}, {"type_code", side.type_code_prefix + type_code_name(f)},
      {"string_bound", f.is_string() ? std::to_string(f.type.string_bound) : "0"},
      {"members_note", f.is_nested() ? "handle of " + f.type.message.package + "/" +
                                           f.type.message.kind + "/" + f.type.message.name +
                                           ", stored at load time"
                                     : "not a message"},
      {"is_array", f.is_array() ? "true" : "false"},
      {"array_size", f.array == ArrayKind::Fixed || f.array == ArrayKind::BoundedSequence
                         ? std::to_string(f.array_size) : "0"},
      {"is_upper_bound", f.array == ArrayKind::BoundedSequence ? "true" : "false"},
      {"structure", side.structure}, {"size", functions.size},
      {"get_const", functions.get_const}, {"get", functions.get}, {"fetch", functions.fetch},
      {"assign", functions.assign}, {"resize", functions.resize}});
}

}  // namespace idl
