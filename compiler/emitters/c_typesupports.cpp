// The C-side type supports named by the C dispatch maps:
//   c/<pkg>__rosidl_typesupport_fastrtps_c.cpp       CDR of the C structures (cdr_c.cpp)
//   c/<pkg>__rosidl_typesupport_introspection_c.cpp  tables over the C structures
//                                                    (introspection_c.cpp)
#include "../emitters.hpp"
#include "c_side.hpp"

namespace idl {

void emit_c_typesupports(const Package& pkg, Outputs& out) {
  emit_cdr_c(pkg, out);
  emit_introspection_c(pkg, out);
}

}  // namespace idl
