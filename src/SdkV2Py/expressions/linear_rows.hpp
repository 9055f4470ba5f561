// The cells of an MLinExpr that the array operations build, held as plain
// arrays until something looks at a cell.
//
// A matrix product, an elementwise sum or product with numbers, a
// comparison and sum() over arrays of plain variables make one expression
// per cell, hundreds of thousands of them, which nothing but addConstr
// reads. These operations build LinearRows instead: per cell its terms
// (coefficient, variable) and its constant, the cells in row-major order of
// the array's shape, every variable an exact Var handle held once in a
// table that results of one source share. An MLinExpr holds such rows in
// place of its object array; whatever else looks at it (indexing, printing,
// pickling, getValue, numpy) first turns them into the object array of
// LinExpr cells the operations would have made, with the same terms in the
// same order and the same constants, and holds that array from then on
// (held_array). The rows never change once built: MLinExprs share them.
//
// About 12 bytes a term and 16 a cell, against two buffers and an
// expression object per cell.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/numpy.hpp"
#include "foundation/ref.hpp"

namespace zdd {

// The variables terms name: owned references to exact Var handles, which
// release no Python code when they go.
struct ElementTable {
  std::vector<PyObject*> items;
  ElementTable() = default;
  ElementTable(const ElementTable&) = delete;
  ElementTable& operator=(const ElementTable&) = delete;
  ~ElementTable();
};

struct LinearRowsData {
  std::shared_ptr<const ElementTable> elements;
  int nd = 0;
  npy_intp dims[NPY_MAXDIMS] = {};
  std::vector<Py_ssize_t> starts;  // cell i's terms are [starts[i], starts[i + 1])
  std::vector<uint32_t> element;   // per term: its variable, in `elements`
  std::vector<double> coeffs;      // per term
  std::vector<double> constants;   // per cell

  Py_ssize_t cells() const { return Py_ssize_t(constants.size()); }
  Py_ssize_t terms() const { return Py_ssize_t(coeffs.size()); }
  PyObject* variable(Py_ssize_t term) const { return elements->items[element[size_t(term)]]; }
};

// The largest element table: indices are 32-bit.
inline constexpr size_t kMaxElements = UINT32_MAX;

// An MLinExpr holding `rows` (made whole: starts closed, one constant per
// cell).
Ref lazy_mlin_expr(std::unique_ptr<LinearRowsData> rows);
Ref lazy_mlin_expr(std::shared_ptr<const LinearRowsData> rows);

// Builds rows cell by cell in row-major order: a cell's terms, then its
// constant.
class RowsWriter {
 public:
  // `cells` and `terms`: room to make first (the counts expected).
  RowsWriter(int nd, const npy_intp* dims, std::shared_ptr<const ElementTable> table,
             Py_ssize_t cells, Py_ssize_t terms)
      : rows_(std::make_unique<LinearRowsData>()) {
    rows_->nd = nd;
    for (int k = 0; k < nd; ++k) rows_->dims[k] = dims[k];
    rows_->elements = std::move(table);
    rows_->starts.reserve(size_t(cells) + 1);
    rows_->constants.reserve(size_t(cells));
    rows_->element.reserve(size_t(terms));
    rows_->coeffs.reserve(size_t(terms));
    rows_->starts.push_back(0);
  }
  void term(uint32_t element, double coeff) {
    rows_->element.push_back(element);
    rows_->coeffs.push_back(coeff);
  }
  void end_cell(double constant) {
    rows_->constants.push_back(constant);
    rows_->starts.push_back(Py_ssize_t(rows_->coeffs.size()));
  }
  // The MLinExpr holding the rows written.
  Ref finish() { return lazy_mlin_expr(std::move(rows_)); }

 private:
  std::unique_ptr<LinearRowsData> rows_;
};
// Whether an MLinExpr holds rows in place of its cells, and the rows it
// holds (NULL: cells, or another class). A reader keeps the rows for as long
// as it reads them: anything that allocates can start a collection whose
// finalisers make the cells and release the rows (held_array).
bool holds_rows(PyObject* array_object);
std::shared_ptr<const LinearRowsData> shared_rows(PyObject* array_object);
// The object array of LinExpr cells that `rows` stand for.
Ref materialized_cells(const LinearRowsData& rows);
// Drops the rows of an array object that held them (the object array has
// taken their place), once nothing reads them any more.
void release_rows(PyObject* array_object);

}  // namespace zdd
