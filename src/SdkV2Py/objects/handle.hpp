// What the six handle classes (Var, PsdVar, Constr, SOS, GenConstr,
// PsdConstr) share, written once and parameterised by one table per class.
//
// A handle class is declared by a HandleClass entry and a few lines in its
// file:
// - an entity handle (no Operand: PsdVar, Constr, SOS, GenConstr,
//   PsdConstr): prepare_entity_handle<&Type, &kEntry>("derozozad.Name") and
//   install_handle_members<&Type, &kEntry>();
// - Var (an Operand) or a class with members of its own (PsdVar): the same
//   pieces one by one, handle_methods/handle_members or tables of its own
//   built from getattr_method_entry, ZDD_REFUSE_PICKLING and the *_member
//   templates, and prepare_handle_slots<&kEntry>() after declare_class.
// That gives it:
// - attribute access by solver attribute name: every name that is not a
//   class member reads getAttr(name); every assignment, whatever the name,
//   calls setAttr(name, value); deletion goes to the generic deletion;
// - getAttr through the attribute engine's read of one object, setAttr
//   through the engine with the class's kind tag and a one-element list
//   holding the handle; names that are no attribute names (dunder probes
//   among them) end in AttributeError before any library call, and a
//   removed handle (negative index) is refused by the engine before any
//   library call;
// - sameAs, the read-only index, the text "<Class name>" (or "<Class index>"
//   without a name attribute), repr == str, and Var() style shells (null
//   model, index 0) from calling the class;
// - for the entity handles, hash by index (-1 hashes as -2) and identity
//   comparison (Var gets its hash and comparisons through Operand).
// A handle of a disposed model (or a shell) reaches the library, whose
// registry refuses it: QuorvexError(INVALID_ARGUMENT), never a crash.
// Pickling is refused by ZDD_REFUSE_PICKLING(kModelField) in the class's
// method table.
#pragma once

#include <iterator>

#include "foundation/classes.hpp"
#include "foundation/members.hpp"
#include "objects/objects.hpp"

namespace zdd {

struct HandleClass {
  PyTypeObject* type;
  const char* class_name;        // "Var": the text is "<Var {}>"
  const char* kind;              // the kind tag given to the attribute engine: "v"
  const char* name_attribute;    // the attribute the text shows ("VarName"); NULL: the index
  const char* same_as_argument;  // "var"
  const char* same_as_doc;
  const char* get_attr_doc;
  const char* set_attr_doc;
  const char* index_doc;  // also the property's doc
  PyObject* kind_text;    // `kind` as a str, made by prepare_handle_slots
  int kind_code = -1;     // `kind` as a QVX_KIND_*, set by prepare_handle_slots
};

// handle.getAttr(attrname) and handle.setAttr(attrname, value).
Ref handle_get_attr(const HandleClass& c, PyObject* self, PyObject* attrname);
void handle_set_attr(const HandleClass& c, PyObject* self, PyObject* attrname, PyObject* value);

// The handle's index: the field for the module's own classes, the `index`
// attribute for a subclass that may redefine it.
Ref handle_index(PyObject* self, PyTypeObject* own_type);
// hash(handle) == hash(handle.index)
Py_hash_t handle_index_hash(PyObject* self, PyTypeObject* own_type);

// The slot and method bodies, for the templates below.
// __getattr__(name): getAttr(name), through the method for a subclass.
PyObject* handle_getattr_fallback(const HandleClass& c, PyObject* self, PyObject* name);
PyObject* handle_getattro(const HandleClass& c, PyObject* self, PyObject* name);
int handle_setattro(const HandleClass& c, PyObject* self, PyObject* name, PyObject* value);
PyObject* handle_str(const HandleClass& c, PyObject* self);
PyObject* handle_same_as(const HandleClass& c, PyObject* self, PyObject* const* args,
                         Py_ssize_t nargs, PyObject* kwnames);
PyObject* handle_get_attr_method(const HandleClass& c, PyObject* self, PyObject* const* args,
                                 Py_ssize_t nargs, PyObject* kwnames);
PyObject* handle_set_attr_method(const HandleClass& c, PyObject* self, PyObject* const* args,
                                 Py_ssize_t nargs, PyObject* kwnames);
PyObject* handle_index_method(const HandleClass& c, PyObject* self, PyObject* const* args,
                              Py_ssize_t nargs, PyObject* kwnames);
void fill_handle_slots(HandleClass& c, getattrofunc getattro, setattrofunc setattro, reprfunc str);

namespace handle_detail {
template <HandleClass* C>
PyObject* getattro(PyObject* self, PyObject* name) {
  return handle_getattro(*C, self, name);
}
template <HandleClass* C>
int setattro(PyObject* self, PyObject* name, PyObject* value) {
  return handle_setattro(*C, self, name, value);
}
template <HandleClass* C>
PyObject* str(PyObject* self) {
  return handle_str(*C, self);
}
template <HandleClass* C>
PyObject* getattr_method(PyObject* self, PyObject* name) {
  return handle_getattr_fallback(*C, self, name);
}
template <HandleClass* C>
PyObject* same_as(PyObject* self, PyObject*, PyObject* const* a, Py_ssize_t n, PyObject* k) {
  return handle_same_as(*C, self, a, n, k);
}
template <HandleClass* C>
PyObject* get_attr(PyObject* self, PyObject*, PyObject* const* a, Py_ssize_t n, PyObject* k) {
  return handle_get_attr_method(*C, self, a, n, k);
}
template <HandleClass* C>
PyObject* set_attr(PyObject* self, PyObject*, PyObject* const* a, Py_ssize_t n, PyObject* k) {
  return handle_set_attr_method(*C, self, a, n, k);
}
template <HandleClass* C>
PyObject* index(PyObject* self, PyObject*, PyObject* const* a, Py_ssize_t n, PyObject* k) {
  return handle_index_method(*C, self, a, n, k);
}
}  // namespace handle_detail

// Sets the class's creation, attribute and text slots.
template <HandleClass* C>
void prepare_handle_slots() {
  fill_handle_slots(*C, handle_detail::getattro<C>, handle_detail::setattro<C>,
                    handle_detail::str<C>);
}

// The __getattr__ entry of the class's method table (undocumented).
template <HandleClass* C>
constexpr PyMethodDef getattr_method_entry() {
  return {"__getattr__", handle_detail::getattr_method<C>, METH_O, nullptr};
}

template <HandleClass* C>
MemberDef same_as_member() {
  return {{"sameAs", handle_detail::same_as<C>, C->same_as_doc}};
}
template <HandleClass* C>
MemberDef get_attr_member() {
  return {{"getAttr", handle_detail::get_attr<C>, C->get_attr_doc}};
}
template <HandleClass* C>
MemberDef set_attr_member() {
  return {{"setAttr", handle_detail::set_attr<C>, C->set_attr_doc}};
}
template <HandleClass* C>
MemberDef index_member() {
  return {{"index", handle_detail::index<C>, C->index_doc}, Decoration::kConstant};
}

// The method table every handle class readies with: __getmetaclass__,
// __getattr__ and the pickling refusal.
template <PyTypeObject* T, HandleClass* C>
PyMethodDef* handle_methods() {
  static PyMethodDef methods[] = {
      metaclass_method<T>(),
      getattr_method_entry<C>(),
      ZDD_REFUSE_PICKLING(kModelField),
      {nullptr, nullptr, 0, nullptr},
  };
  return methods;
}

// Installs the members every handle class has, in their order:
// __getmetaclass__, sameAs, getAttr, setAttr, index.
template <PyTypeObject* T, HandleClass* C>
void install_handle_members() {
  static const MemberDef members[] = {
      metaclass_member<T>(), same_as_member<C>(), get_attr_member<C>(),
      set_attr_member<C>(),  index_member<C>(),
  };
  install_members(T, C->class_name, members, std::size(members));
}

namespace handle_detail {
template <HandleClass* C>
Py_hash_t hash(PyObject* self) {
  return handle_index_hash(self, C->type);
}
}  // namespace handle_detail

// Declares an entity handle class (base object) with `methods` and gives it
// the shared slots and its hash by index.
template <PyTypeObject* T, HandleClass* C>
void prepare_entity_handle(const char* qualified_name,
                           PyMethodDef* methods = handle_methods<T, C>()) {
  declare_class(*T, {qualified_name, sizeof(HandleObject), nullptr, methods});
  prepare_handle_slots<C>();
  T->tp_hash = handle_detail::hash<C>;
}

}  // namespace zdd
