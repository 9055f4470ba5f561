// What the four array classes (MVar, MConstr, MLinExpr, MQuadExpr) share,
// written once and parameterised by one ArrayClass entry per class.
//
// Each holds one numpy array by reference (vararr_, constrarr_,
// linexprarr_, quadexprarr_: the one field `array_` of ArrayObject) and
// never copies it: X.new(ndarray) keeps the array it is given, indexing
// wraps numpy's views, so the cells are the very objects of the array the
// model built and every view sees the model's renumbering.
//
// Shared by all four: new, the read-only shape/ndim/size, item, indexing by
// mapping and sequence item (no length slot: len() fails, iteration walks
// the first axis until numpy's IndexError), the text "<Class shape>\n<array>",
// repr == str, pickling of the field and the collector's slots. Shared by
// the two handle arrays (MVar, MConstr): tolist, getAttr/setAttr through the
// attribute engine in one call for all cells, and attribute access by solver
// attribute name. The expression arrays add theirs in
// expressions/expression_array.cpp.
#pragma once

#include <memory>
#include <utility>

#include "foundation/function.hpp"
#include "foundation/members.hpp"
#include "foundation/numpy.hpp"
#include "foundation/ref.hpp"

namespace zdd {

struct LinearRowsData;

struct ArrayObject {
  PyObject_HEAD PyObject*
      array_;  // an ndarray (subclasses kept); None until new() and once cleared
  // An MLinExpr made by the array operations: its cells as rows
  // (expressions/linear_rows.hpp) until held_array turns them into array_.
  std::shared_ptr<const LinearRowsData>* rows_;
};

inline ArrayObject* as_array_object(PyObject* o) { return reinterpret_cast<ArrayObject*>(o); }

struct ArrayClass {
  PyTypeObject* type;
  const char* class_name;    // "MVar": the text "<MVar (2, 2)>"
  const char* item_message;  // item() of a size other than 1: "MVar contains more than 1 variable"
  const FunctionDef* unpickler;
  // The handle arrays: the class of their cells, its qualified name and the
  // engine's kind tag; NULL for the expression arrays.
  PyTypeObject* cell_type;
  const char* kind;
  PyObject* kind_text;  // `kind` as a str, made by prepare_array_slots
  // The class sum() wraps its total with (MLinExpr for MVar); NULL: no sum.
  PyTypeObject* sum_type;
  // The expression arrays: new's argument name ("linexprarr") and the maker
  // of the empty expression zeros() puts in each of its cells.
  const char* new_argument;
  Ref (*new_cell)();
  // Filled by prepare_array_slots; the expression arrays add their item
  // assignment.
  PyMappingMethods mapping;
  PySequenceMethods sequence;
};

// X.new(obj): a new object of `type` holding obj itself when it is an
// ndarray, else numpy.array(obj).
Ref wrap_array(PyTypeObject* type, PyObject* obj);
// An owned reference to the array an array object holds: Python code run
// while it is read (a key's __index__, a cell's operator, a collection's
// finaliser) may give the object another array and drop this one.
class HeldArray {
 public:
  explicit HeldArray(Ref array) : array_(std::move(array)) {}
  PyArrayObject* get() const { return reinterpret_cast<PyArrayObject*>(array_.get()); }
  PyObject* object() const { return array_.get(); }

 private:
  Ref array_;
};
// The array an array object holds; TypeError for one that holds none (a
// bare MVar() or a collected one). An MLinExpr holding rows makes its cells
// first.
HeldArray held_array(PyObject* self);
// A new one-dimensional object array holding `items` (new references are
// taken), the way numpy.array(list) builds it for objects numpy keeps whole.
Ref object_vector(PyObject* const* items, Py_ssize_t count);

// The bodies behind the templates below.
PyObject* array_str(const ArrayClass& c, PyObject* self);
PyObject* array_subscript(const ArrayClass& c, PyObject* self, PyObject* key);
PyObject* array_getattro(const ArrayClass& c, PyObject* self, PyObject* name);
int array_setattro(const ArrayClass& c, PyObject* self, PyObject* name, PyObject* value);
PyObject* array_getattr_method(const ArrayClass& c, PyObject* self, PyObject* name);
PyObject* array_item_method(const ArrayClass& c, PyObject* self, PyObject* const* args,
                            Py_ssize_t nargs, PyObject* kwnames);
PyObject* array_get_attr_method(const ArrayClass& c, PyObject* self, PyObject* const* args,
                                Py_ssize_t nargs, PyObject* kwnames);
PyObject* array_set_attr_method(const ArrayClass& c, PyObject* self, PyObject* const* args,
                                Py_ssize_t nargs, PyObject* kwnames);
PyObject* array_from_list(const ArrayClass& c, const char* name, PyObject* const* args,
                          Py_ssize_t nargs, PyObject* kwnames);
PyObject* array_reduce(const ArrayClass& c, PyObject* self, Py_ssize_t nargs, PyObject* kwnames);
// new(array.<method>()): copy, diagonal, transpose.
PyObject* array_view_method(const ArrayClass& c, PyObject* self, const char* method,
                            Py_ssize_t nargs, PyObject* kwnames);
PyObject* array_sum_method(const ArrayClass& c, PyObject* self, PyObject* const* args,
                           Py_ssize_t nargs, PyObject* kwnames);
void fill_array_slots(ArrayClass& c, reprfunc str, binaryfunc subscript, ssizeargfunc item,
                      bool handles, getattrofunc getattro, setattrofunc setattro);

namespace array_detail {
template <ArrayClass* C>
PyObject* str(PyObject* self) {
  return array_str(*C, self);
}
template <ArrayClass* C>
PyObject* subscript(PyObject* self, PyObject* key) {
  return array_subscript(*C, self, key);
}
template <ArrayClass* C>
PyObject* sequence_item(PyObject* self, Py_ssize_t i) {
  Ref key = Ref::steal(PyLong_FromSsize_t(i));
  return key ? array_subscript(*C, self, key.get()) : nullptr;
}
template <ArrayClass* C>
PyObject* getattro(PyObject* self, PyObject* name) {
  return array_getattro(*C, self, name);
}
template <ArrayClass* C>
int setattro(PyObject* self, PyObject* name, PyObject* value) {
  return array_setattro(*C, self, name, value);
}
template <ArrayClass* C>
PyObject* getattr_method(PyObject* self, PyObject* name) {
  return array_getattr_method(*C, self, name);
}
template <ArrayClass* C>
PyObject* item(PyObject* self, PyObject*, PyObject* const* a, Py_ssize_t n, PyObject* k) {
  return array_item_method(*C, self, a, n, k);
}
template <ArrayClass* C>
PyObject* get_attr(PyObject* self, PyObject*, PyObject* const* a, Py_ssize_t n, PyObject* k) {
  return array_get_attr_method(*C, self, a, n, k);
}
template <ArrayClass* C>
PyObject* set_attr(PyObject* self, PyObject*, PyObject* const* a, Py_ssize_t n, PyObject* k) {
  return array_set_attr_method(*C, self, a, n, k);
}
template <ArrayClass* C, const char* Name>
PyObject* from_list(PyObject*, PyObject*, PyObject* const* a, Py_ssize_t n, PyObject* k) {
  return array_from_list(*C, Name, a, n, k);
}
template <ArrayClass* C>
PyObject* reduce(PyObject* self, PyObject*, PyObject* const*, Py_ssize_t n, PyObject* k) {
  return array_reduce(*C, self, n, k);
}
template <ArrayClass* C, const char* Method>
PyObject* view(PyObject* self, PyObject*, PyObject* const*, Py_ssize_t n, PyObject* k) {
  return array_view_method(*C, self, Method, n, k);
}
template <ArrayClass* C>
PyObject* sum(PyObject* self, PyObject*, PyObject* const* a, Py_ssize_t n, PyObject* k) {
  return array_sum_method(*C, self, a, n, k);
}
}  // namespace array_detail

// Sets the creation, collector, text and indexing slots; with `handles`,
// also attribute access by solver attribute name.
template <ArrayClass* C>
void prepare_array_slots(bool handles) {
  fill_array_slots(*C, array_detail::str<C>, array_detail::subscript<C>,
                   array_detail::sequence_item<C>, handles, array_detail::getattro<C>,
                   array_detail::setattro<C>);
}

// The __getattr__ entry of a handle array's method table (undocumented).
template <ArrayClass* C>
constexpr PyMethodDef array_getattr_entry() {
  return {"__getattr__", array_detail::getattr_method<C>, METH_O, nullptr};
}

// The read-only shape, ndim and size, tolist, the read-only
// __array_priority__ (1000.0) and __setstate__.
MemberDef array_shape_member();
MemberDef array_ndim_member();
MemberDef array_size_member();
MemberDef array_tolist_member(const char* doc);
MemberDef array_priority_member();
MemberDef array_setstate_member();

template <ArrayClass* C>
MemberDef array_item_member(const char* doc) {
  return {{"item", array_detail::item<C>, doc}};
}
template <ArrayClass* C>
MemberDef array_get_attr_member(const char* doc) {
  return {{"getAttr", array_detail::get_attr<C>, doc}};
}
template <ArrayClass* C>
MemberDef array_set_attr_member(const char* doc) {
  return {{"setAttr", array_detail::set_attr<C>, doc}};
}
// A static member `Name`(li): new of numpy.array(li).
inline constexpr char kFromList[] = "fromlist";
inline constexpr char kPrivateFromList[] = "_fromlist";
template <ArrayClass* C, const char* Name>
MemberDef array_from_list_member(const char* doc) {
  return {{Name, array_detail::from_list<C, Name>, doc}, Decoration::kStatic};
}
// `name` = new(array.<Method>()), a method or, decorated, a read-only property.
inline constexpr char kCopyMethod[] = "copy";
inline constexpr char kDiagonalMethod[] = "diagonal";
inline constexpr char kTransposeMethod[] = "transpose";
template <ArrayClass* C, const char* Method>
MemberDef array_view_member(const char* name, const char* doc,
                            Decoration decoration = Decoration::kNone) {
  return {{name, array_detail::view<C, Method>, doc}, decoration};
}
// sum(axis=None): sum_type.new(array.sum(axis=axis)).
template <ArrayClass* C>
MemberDef array_sum_member(const char* doc) {
  return {{"sum", array_detail::sum<C>, doc}, Decoration::kNone, nullptr, [] {
            return Py_BuildValue("(O)", Py_None);
          }};
}
template <ArrayClass* C>
MemberDef array_reduce_member() {
  return {{"__reduce__", array_detail::reduce<C>, nullptr}};
}

}  // namespace zdd
