// What the C++ message emitters share: the traits header is written beside the structures.
#pragma once

#include "../model.hpp"
#include "../printer.hpp"

namespace idl {

// include/<pkg>/<kind>/detail/<interface>__traits.hpp: to_yaml and the generator traits.
void emit_traits_header(const Package& pkg, const Interface& iface, Outputs& outputs);

}  // namespace idl
