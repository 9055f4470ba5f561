// The attribute engine: every solver attribute read or written by name, for
// the model itself or for a list of its objects.
#pragma once

#include <string>
#include <vector>

#include "attributes/psd_coefficient.hpp"
#include "foundation/ref.hpp"
#include "solver_api/solver_api.hpp"

namespace zdd {

// Every handle index that goes to the library passes here: a removed handle
// (negative index) is refused with QuorvexError(REMOVED_OBJECT_MSG), errno
// -1, before any library call.
int library_index(int index);
extern const char* const REMOVED_OBJECT_MSG;

// Attribute names are matched by name.replace('/', '_').lower(). The row of
// the attribute table (kAttributeRows) for `name`, or -1 for a name that is
// no attribute name. The answer for an exact str is kept, so a name met
// again costs one dict lookup, and a __*__ name (numpy's, copy's and
// pickle's probes) is known at once to be none.
int attribute_row(PyObject* name);
// A name of the form __*__ (probes of numpy, copy and the like): never an
// attribute name.
bool is_dunder(PyObject* name);
// Sets AttributeError "Attribute `name` does not exist" and returns NULL,
// for the slots where such a miss is expected and no C++ exception should be
// thrown for it.
PyObject* set_no_such_attribute(PyObject* name);

// The owner kind (QVX_KIND_*) of an engine kind tag ("v", "lin", ...).
int kind_of_tag(const char* tag);

// Reads `attrname` at model level (`element` NULL or None, `objtype` "m") or
// for every object of `element` (each with an `index`): a numpy array.
Ref get_attr(QVXmodel mdl, PyObject* attrname, PyObject* objtype, PyObject* element);

// Reads attribute `row` (attribute_row(attrname), not -1) for the one
// object `object` of kind `kind` (`objtype` its tag): what get_attr gives as
// its array's only item (numpy.float64, numpy.int32, bytes, str or a
// matrix), with the same refusals in the same order, in one library call
// and no array.
Ref get_attr_of_one(QVXmodel mdl, int row, PyObject* attrname, PyObject* objtype, int kind,
                    PyObject* object);

// Writes `value` to `attrname`: one value at model level, or one value per
// object (a scalar standing for all of them).
void set_attr(QVXmodel mdl, PyObject* attrname, PyObject* objtype, PyObject* element,
              PyObject* value);

// Matrices as the engine and the model read them.
// A C-ordered float64 array of `values`, each cell converted as float()
// converts it: an object array cell by cell (so None or a str raise
// TypeError), any other dtype by numpy's cast.
Ref float64_array(PyObject* values);
// scipy.sparse.issparse(value): sparse matrices and sparse arrays alike.
bool is_sparse(PyObject* value);

// Matrices packed as QVXsetmatattrlist takes them: per matrix its start in
// `positions` and `values`, its rows and columns (from its shape); each
// entry's row-major position and value; `total` entries in all.
struct MatrixPacking {
  std::vector<int> begs, rows, cols, positions;
  std::vector<double> values;
  int total = 0;
};
// `n` numpy 2d-arrays or scipy sparse matrices packed, each by its
// coefficient_entries. Nothing is written: a matrix that cannot be read
// raises before any library call.
MatrixPacking pack_matrices(PyObject* const* matrices, int n);
// Matrices already read, packed in order.
MatrixPacking pack_coefficients(const std::vector<CoefficientEntries>& matrices);
// A PSD variable's name, or "the PSD variable of index <i>" when it has none.
std::string psd_variable_name(QVXmodel mdl, int psdvar);
// Writes matrix attribute `cname` of `psdvars`; a refused entry that is not
// finite is named by its matrix's owner and its cell.
void set_psd_matrices(QVXmodel mdl, const char* cname, const std::vector<int>& psdvars,
                      const MatrixPacking& p);

}  // namespace zdd
