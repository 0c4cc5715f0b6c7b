// The plan of a class: its fields matched to the members of its C introspection table.
#include "rosidl_cdr.hpp"

#include <memory>
#include <unordered_map>

namespace rosidl_cdr
{
namespace
{

// Plans by class, made on first use and kept for the process (as the classes are). A class the
// fast way cannot serve is kept as nullptr.
std::unordered_map<PyObject *, std::unique_ptr<Plan>> plans;

const Members * introspection(const rosidl_message_type_support_t * handle)
{
  const rosidl_message_type_support_t * found =
    handle ? handle->func(handle, "rosidl_typesupport_introspection_c") : nullptr;
  return found ? static_cast<const Members *>(found->data) : nullptr;
}

std::unique_ptr<Plan> make_plan(PyObject * cls, const Members * members);

// The plan of `cls` over `members`, or nullptr (no error) when the class is not a generated one
// whose fields match the members one to one.
const Plan * plan_for(PyObject * cls, const Members * members)
{
  auto found = plans.find(cls);
  if (found != plans.end()) {
    return found->second && found->second->members == members ? found->second.get() : nullptr;
  }
  std::unique_ptr<Plan> plan = make_plan(cls, members);
  if (PyErr_Occurred()) {
    return nullptr;
  }
  Py_INCREF(cls);
  return (plans[cls] = std::move(plan)).get();
}

std::unique_ptr<Plan> make_plan(PyObject * cls, const Members * members)
{
  if (!members || !PyType_Check(cls)) {
    return nullptr;
  }
  PyObject * fields = PyDict_GetItemString(reinterpret_cast<PyTypeObject *>(cls)->tp_dict,
      "__pelorin_fields__");
  if (!fields || !PyTuple_Check(fields)) {
    return nullptr;
  }
  const Py_ssize_t count = PyTuple_GET_SIZE(fields);
  const bool placeholder = count == 0 && members->member_count_ == 1 &&
    std::strcmp(members->members_[0].name_, "structure_needs_at_least_one_member") == 0;
  if (!placeholder && static_cast<size_t>(count) != members->member_count_) {
    return nullptr;
  }
  auto plan = std::make_unique<Plan>();
  plan->cls = reinterpret_cast<PyTypeObject *>(cls);
  plan->members = members;
  for (Py_ssize_t i = 0; i < count; ++i) {
    PyObject * field = PyTuple_GET_ITEM(fields, i);
    const Member & member = members->members_[i];
    PyObject * name = PyObject_GetAttrString(field, "name");
    PyObject * offset = name ? PyObject_GetAttrString(field, "offset") : nullptr;
    PyObject * nested_cls = offset ? PyObject_GetAttrString(field, "cls") : nullptr;
    PyObject * default_value = nested_cls ? PyObject_GetAttrString(field, "default") : nullptr;
    const char * text = name && PyUnicode_Check(name) ? PyUnicode_AsUTF8(name) : nullptr;
    const Py_ssize_t slot = offset ? PyLong_AsSsize_t(offset) : -1;
    bool matches = text && std::strcmp(text, member.name_) == 0 && slot > 0;
    const Plan * nested = nullptr;
    if (matches && member.type_id_ == PL_MESSAGE_TYPE_ID) {
      nested = nested_cls && nested_cls != Py_None ?
        plan_for(nested_cls, introspection(member.members_)) : nullptr;
      matches = nested != nullptr;
    }
    Py_XDECREF(name);
    Py_XDECREF(offset);
    Py_XDECREF(nested_cls);
    if (PyErr_Occurred() || !matches) {
      Py_XDECREF(default_value);
      return nullptr;
    }
    if (default_value == Py_None) {
      Py_CLEAR(default_value);
    }
    const pl_field_kind * kind = pl_field_kind_of(member.type_id_);
    const pl_value_rule rule = nested ? PL_VALUE_MESSAGE :
      kind && kind->python ? kind->value : PL_VALUE_NONE;
    plan->fields.push_back({&member, slot, nested, default_value, kind, rule});
  }
  return plan;
}

}  // namespace

const Plan * plan_of(PyObject * cls, const rosidl_message_type_support_t * handle)
{
  return plan_for(cls, introspection(handle));
}

}  // namespace rosidl_cdr
