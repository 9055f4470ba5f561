// The Model object: one library model, the handle lists that mirror it, and
// the helpers every Model method shares.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "foundation/ref.hpp"
#include "objects/objects.hpp"
#include "solver_api/solver_api.hpp"

namespace zdd {

struct ModelObject {
  PyObject_HEAD
  QVXmodel mdl_;              // the library model; NULL while empty and once disposed
  PyObject* Params;           // a ParamClass or None
  PyObject* params;           // the same object, under its other name
  PyObject* privdict_;        // the values of the "_" attributes
  PyObject* callback_;        // the user callback of the running solve, or None
  void* cbdata_;              // the library's callback context while a callback runs
  int where_;                 // the running callback's where-code
  unsigned char terminate_;   // set by terminate(), cleared at each callback entry
  unsigned char cbsolmode_;   // how the values of a proposed solution were given
  PyObject* cbsol_;           // the running callback's solution buffer, or None
  // One handle per library object, element i naming object i. Every row has
  // both a Constr and a PsdConstr.
  PyObject* varlist_;
  PyObject* constrlist_;
  PyObject* soslist_;
  PyObject* genconstrlist_;
  PyObject* psdvarlist_;
  PyObject* psdconstrlist_;
  // The last rows of constrlist_ whose PsdConstr psdconstrlist_ does not
  // hold yet: a linear row's PsdConstr is rarely asked for, and making it
  // with the row would double the objects of every row. Made by
  // psd_constr_list() before anything reads that list.
  Py_ssize_t psd_rows_owed_;
  int owned_;                 // 1 while mdl_ must be freed by this object
  // 1 while optimize or computeIIS runs on this model (read and written
  // under the interpreter lock): a second solve is refused before it
  // touches the running one's callback and kept exception.
  unsigned char solving_;
  // The exception of a failed callback, kept (NULL when none) until the
  // solve that ran it raises it: the library may call back on a thread of
  // its own, whose exception state the solve's caller never sees.
  PyObject* cb_exception_;
};

extern PyTypeObject ModelType;
extern const char* const kModelInitDoc;

inline ModelObject* as_model(PyObject* o) { return reinterpret_cast<ModelObject*>(o); }

// psdconstrlist_ with a PsdConstr for every row (the owed ones made now).
PyObject* psd_constr_list(PyObject* model);

// The library model of a Model that has one. Every method that calls the
// library goes through here: a disposed (or never created) model raises
// QuorvexError (errno -1) "The model has been disposed or was never created".
QVXmodel live_model(PyObject* model);

// Model.env(): the library's environment of the model's own library model.
inline QVXenv model_env(PyObject* model) { return QVXgetenv(live_model(model)); }

// Handles carry their model's raw library handle; one of another model would
// reach this model's library calls with the other's numbering. `handle` must
// be one of the six handle classes. Raises QuorvexError (errno -1)
// "Argument '<argument>' holds an object of another model".
[[noreturn]] void raise_foreign_handle(const char* argument);
inline void require_own_handle(QVXmodel mdl, PyObject* handle, const char* argument) {
  if (as_handle(handle)->mdl_ != mdl) raise_foreign_handle(argument);
}
// True for an instance of one of the six handle classes.
bool is_handle(PyObject* o);

// Appends a new handle of `type` naming the next object of its kind (the
// list's length is its index) to the list `list` of the model, after the
// library call that made the object succeeded. Returns the handle.
Ref append_handle(PyObject* model, PyObject* ModelObject::*list, PyTypeObject* type);

// Refuses, before anything is made, `count` more objects in the list `list`
// of the model than the library's 32-bit numbering holds: OverflowError
// "Cannot add <count> <what>: a model holds at most 2147483647".
void require_room(PyObject* model, PyObject* ModelObject::*list, size_t count, const char* what);

// The objects an adder has made so far, removed again when the adder fails,
// so that a refused call adds nothing (model/removal.cpp). Unless keep() was
// called, leaving the scope deletes from the library and marks removed:
// - each recorded handle (a Var, Constr, PsdConstr, SOS or GenConstr, or
//   the cells of an MVar or MConstr; anything else is passed over), whoever
//   made it (a subclass's addVar, say), that its list did not hold when the
//   guard was made: an older object a subclass's adder handed back is no
//   object of this call, and an object of this call stays one when a
//   subclass's removal of an older object renumbers it below the length
//   the list had then. At the tail of their lists, the usual case, they are
//   cut from the same list objects, so a list obtained before reads as it
//   did; elsewhere they are removed as remove() does;
// - every object the library holds beyond both its list and the list's
//   length when the guard was made: one a library call made but no handle
//   names, since making the handle failed.
// PSD variables cannot be deleted and are not undone. The pending exception
// stays the one the caller sees; a failure of the undo is not reported
// over it.
class AddedObjects {
 public:
  explicit AddedObjects(PyObject* model);
  ~AddedObjects();
  AddedObjects(const AddedObjects&) = delete;
  AddedObjects& operator=(const AddedObjects&) = delete;

  void record(PyObject* made);
  // Every row handle past the lists' lengths at the start is one this call
  // made (no record per handle: no user code runs while it appends them).
  void record_rows_at_tail() { rows_at_tail_ = true; }
  // The call succeeded: everything made stays.
  void keep() { kept_ = true; }

 private:
  void undo();

  // Leaves out of `ids` (indices in the model's list of kind k now) the
  // handles that list held when the guard was made.
  void drop_older(int k, std::vector<int>& ids) const;

  PyObject* model_;
  Py_ssize_t start_[4];  // the lengths of the general constraint, SOS, row and variable lists
  // Those lists as they were: a removal gives the model new ones, and these
  // keep the handles the model had in their first start_ places.
  Ref lists_[4];
  Ref first_made_[2];    // the first two recorded without an allocation (a single row or variable)
  int first_count_ = 0;
  std::vector<Ref> made_;  // those after them
  bool rows_at_tail_ = false;
  bool kept_ = false;
};

// numpy's ndim(x) != 0, without asking numpy for the common cases. Lists and
// tuples always have a dimension (numpy would refuse ragged ones, such as
// matrices of different sizes).
bool has_dimensions(PyObject* x);

// The names of objects made together: the text of the list of their index
// or key values with every blank removed ([0,1], ['newyork',2]), appended to
// the prefix (str concatenation for a str, Python's + for anything else).
Ref name_suffix(PyObject* values);
// None or the empty str: a prefix that gives no names.
inline bool is_empty_name(PyObject* name) {
  return name == Py_None || (PyUnicode_Check(name) && PyUnicode_GET_LENGTH(name) == 0);
}
Ref with_suffix(PyObject* name, PyObject* suffix);
// A tuple of objects the collector never tracks (numbers, strs: the keys of
// keyed adders) can be in no cycle: it is untracked at once, as the
// collector itself would untrack it at its first pass, so that the
// collections during a long build do not walk every key.
void untrack_if_plain(PyObject* tuple);
// The same text for the multi-index of flat position `flat` (C order) in an
// array of shape `dims`, written without making the index list: [1,1] for
// position 4 of (2, 3).
Ref index_suffix(const Py_ssize_t* dims, int ndim, Py_ssize_t flat);
// The same text appended to `out`, as UTF-8 (it is ASCII).
void append_index_suffix(std::string& out, const Py_ssize_t* dims, int ndim, Py_ssize_t flat);

// The callback context of a model whose callback is running; RuntimeError
// "method can only be called in callback function" outside a callback.
void* callback_context(PyObject* model);

// The library number of a handle argument (`type` its expected class): a
// handle of another model is refused (raise_foreign_handle), a removed one
// with REMOVED_OBJECT_MSG; any other object, None included, gives its
// `index` attribute.
int argument_index(QVXmodel mdl, PyObject* handle, PyTypeObject* type, const char* argument);

// The handle (borrowed) at position `number`, reported by the library, of
// one of the Model's lists. A number outside the list, or a position holding
// no `type`, raises QuorvexError (errno -1, UNKNOWN_OBJECT_MSG) rather than
// naming another object.
PyObject* reported_handle(PyObject* list, int number, PyTypeObject* type);
extern const char* const UNKNOWN_OBJECT_MSG;

// The model's own addConstr(constr, name), looked up on the object so that
// a subclass's runs (model/rows.cpp). For a plain Model, `column_place`
// tells where the user wrote the coefficient of a column of a linear row
// (see EntryPlace), should the library refuse it.
Ref call_add_constr(PyObject* self, PyObject* constr, PyObject* name,
                    const std::function<std::string(int column)>& column_place = {});

// A count of the model's objects ("NumVars"), read through the object's own
// getAttr so that a subclass's runs.
int model_count(PyObject* model, const char* attribute);

// Model.new(handle): a plain Model that owns `handle`, its lists built from
// the library's counts and its parameters bound. The handle is freed when
// the Model cannot be made.
Ref wrap_model(QVXmodel handle);

void prepare_model_type();
void install_model_members();

// The module function read(filename, env=None).
extern const struct FunctionDef kReadDef;

}  // namespace zdd
