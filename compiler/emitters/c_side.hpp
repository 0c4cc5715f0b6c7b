// The two C-side type supports that the C dispatch maps name; emit_c_typesupports runs both.
#pragma once

#include "../model.hpp"
#include "../printer.hpp"

namespace idl {

void emit_cdr_c(const Package& pkg, Outputs& out);            // CDR of the C structures
void emit_introspection_c(const Package& pkg, Outputs& out);  // C introspection tables

}  // namespace idl
