// The pattern query tuplelist and tupledict share: which rows (of a
// tuplelist, or the keys of a tupledict) match a query of one component per
// position, answered through an index of the rows holding each value at
// each position. Each container keeps its own index (RowIndex); the query
// itself, and the element rule every row obeys, are written here once.
#pragma once

#include <functional>
#include <vector>

#include "foundation/ref.hpp"

namespace zdd {

using RowNumbers = std::vector<Py_ssize_t>;

// A row (or query value) is a sequence when it is a list or a tuple; anything
// else, a str included, is a scalar.
inline bool is_sequence(PyObject* x) { return PyList_Check(x) || PyTuple_Check(x); }

// The number of values of a row: a scalar counts as one.
inline Py_ssize_t width_of(PyObject* row) { return is_sequence(row) ? Py_SIZE(row) : 1; }

// Value j of a row that has it (a scalar row is its own value 0), borrowed.
inline PyObject* value_at(PyObject* row, Py_ssize_t j) {
  return is_sequence(row) ? PySequence_Fast_GET_ITEM(row, j) : row;
}

// The element rule: `item` is a scalar if `reference` is, else a sequence of
// its length (ValueError otherwise).
void check_against(PyObject* item, PyObject* reference);

// The index of a container's rows, as a query reads it.
class RowIndex {
 public:
  virtual ~RowIndex() = default;
  // Position j is about to be looked up (ValueError for an index without it).
  virtual void begin_position(Py_ssize_t j) = 0;
  // The ascending numbers of the rows holding `value` at the position begun
  // last, in `rows`; false when the index has no entry for it.
  virtual bool find(PyObject* value, RowNumbers& rows) = 0;
  // Row i as it is now.
  virtual Ref row(Py_ssize_t i) = 0;
};

// Calls take(i, row) for each of the `n` rows of width `width` (the first
// row's) that matches `query` (a tuple: a value, the wildcard, or a list or
// tuple of alternatives per position), in row order. Returns true, having
// called nothing, when every component of the query is the wildcard: then
// every row matches. Comparisons and hashes run user code; the index reads
// what it needs at each use.
bool for_each_match(RowIndex& index, Py_ssize_t n, Py_ssize_t width, PyObject* query,
                    PyObject* wildcard, const std::function<void(Py_ssize_t, PyObject*)>& take);

}  // namespace zdd
