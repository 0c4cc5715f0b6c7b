#include "layout.hpp"

#include <algorithm>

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

namespace {

// Appends `next` to `block` when it follows without padding: its offset in the block is a
// multiple of its alignment (the block's start is aligned to the block's alignment, at least
// `next`'s) and its bools stay in the tracked octets. False, `block` unchanged, otherwise.
bool join(Plain& block, const Plain& next) {
  if (!block.is_plain()) {
    block = next;
    return true;
  }
  if (block.octets % next.align != 0) return false;
  if (next.bools != 0) {
    std::size_t highest = 0;
    for (unsigned long long b = next.bools; b > 1; b >>= 1) ++highest;
    if (block.octets + highest >= kBoolOctets) return false;
    block.bools |= next.bools << block.octets;
  }
  block.octets += next.octets;
  block.align = std::max(block.align, next.align);
  block.last_width = next.last_width;
  return true;
}

Plain plain_element(const Package& pkg, const FieldType& t) {
  if (is_number_or_byte(t)) {
    const auto w = static_cast<std::size_t>(info(t.primitive).wire_size);
    return {w, w, w, w, 0};
  }
  if (is_bool(t)) return {1, 1, 1, 1, 1};
  if (!t.is_primitive) return plain_type(pkg, t.message);
  return {};
}

}  // namespace

Plain plain_field(const Package& pkg, const Field& f) {
  if (f.is_sequence()) return {};
  const Plain element = plain_element(pkg, f.type);
  if (!element.is_plain() || f.array != ArrayKind::Fixed) return element;
  Plain all;
  for (std::size_t i = 0; i < f.array_size; ++i) {
    if (!join(all, element)) return {};
  }
  return all;
}

Plain plain_type(const Package& pkg, const TypeName& t) {
  const Message* m = pkg.find(t);
  if (m == nullptr) return {};
  Plain all;
  for (const Field& f : m->fields) {
    const Plain p = plain_field(pkg, f);
    if (!p.is_plain() || !join(all, p)) return {};
  }
  // Padding at the end would lie between this structure and what follows it in memory.
  if (all.octets % all.align != 0) return {};
  return all;
}

std::vector<LayoutItem> layout_items(const Package& pkg, const Message& m) {
  std::vector<LayoutItem> items;
  for (std::size_t i = 0; i < m.fields.size(); ++i) {
    const Plain p = plain_field(pkg, m.fields[i]);
    // A member joins the block before it when it is no wider than the block's first number,
    // so that the first number's alignment on the wire aligns every later one.
    if (p.is_plain() && !items.empty() && items.back().block.is_plain() &&
        items.back().last + 1 == i && p.align <= items.back().block.align &&
        join(items.back().block, p)) {
      items.back().last = i;
      continue;
    }
    items.push_back({i, i, Run{}, p.is_plain() && p.first_width == p.align ? p : Plain{}});
  }
  // A block of numbers of one width is a run: the other byte order swaps it in one call.
  for (LayoutItem& item : items) {
    if (!item.block.is_plain() || item.block.bools != 0) continue;
    Run run;
    for (std::size_t i = item.first; i <= item.last; ++i) {
      const Run r = uniform_field(pkg, m.fields[i]);
      if (!r.is_run() || (run.is_run() && r.width != run.width)) {
        run = {};
        break;
      }
      run.width = r.width;
      run.count += r.count;
    }
    if (run.is_run()) {
      item.run = run;
      item.block = {};
    }
  }
  return items;
}

}  // namespace idl
