// The member record of the introspection tables, written once for both sides: the C tables
// (rosidl_typesupport_introspection_c, over the C structures) and the C++ tables
// (rosidl_typesupport_introspection_cpp, over the C++ structures) hold the same record.
#pragma once

#include <string>

#include "../model.hpp"

namespace idl {

// The array functions a record points to, each a function name or "nullptr".
struct ArrayFunctions {
  std::string size = "nullptr", get_const = "nullptr", get = "nullptr", fetch = "nullptr",
              assign = "nullptr", resize = "nullptr";
};

// One side's spelling: the prefix of the type codes ("rosidl_typesupport_introspection_c__ROS_TYPE_")
// and the structure whose offsets the records give ("pelorin__msg__Path", "::pelorin::msg::Path").
struct RecordSide {
  std::string type_code_prefix;
  std::string structure;
};

// Appends the record of field `f` (indented for the member array) to `out`.
void emit_member_record(const RecordSide& side, const Field& f, const ArrayFunctions& functions,
                        std::string& out);

}  // namespace idl
