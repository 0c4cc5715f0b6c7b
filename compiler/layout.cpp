#include "layout.hpp"

#include "names.hpp"
#include "type_facts.hpp"

namespace idl {

Run uniform_element(const Package& pkg, const FieldType& t) {
  if (is_number_or_byte(t)) return {static_cast<std::size_t>(info(t.primitive).wire_size), 1};
  if (!t.is_primitive) return uniform_type(pkg, t.message);
  return {};
}

Run uniform_field(const Package& pkg, const Field& f) {
  if (f.is_sequence()) return {};
  Run element = uniform_element(pkg, f.type);
  if (!element.is_run()) return {};
  if (f.array == ArrayKind::Fixed) element.count *= f.array_size;
  return element;
}

Run uniform_type(const Package& pkg, const TypeName& t) {
  const Message* m = pkg.find(t);
  if (m == nullptr) return {};
  Run all;
  for (const Field& f : m->fields) {
    const Run r = uniform_field(pkg, f);
    if (!r.is_run() || (all.is_run() && r.width != all.width)) return {};
    all.width = r.width;
    all.count += r.count;
  }
  return all;
}

std::vector<LayoutItem> layout_items(const Package& pkg, const Message& m) {
  std::vector<LayoutItem> items;
  for (std::size_t i = 0; i < m.fields.size(); ++i) {
    const Run r = uniform_field(pkg, m.fields[i]);
    // Fields of one width follow each other without padding: each is aligned to that width
    // and its size is a multiple of it.
    if (r.is_run() && !items.empty() && items.back().run.width == r.width &&
        items.back().last + 1 == i) {
      items.back().last = i;
      items.back().run.count += r.count;
      continue;
    }
    items.push_back({i, i, r});
  }
  return items;
}

}  // namespace idl
