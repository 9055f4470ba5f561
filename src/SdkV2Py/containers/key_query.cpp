// The pattern query of tuplelist and tupledict (key_query.hpp).
#include "containers/key_query.hpp"

#include <algorithm>
#include <iterator>

#include "foundation/module_state.hpp"

namespace zdd {

void check_against(PyObject* item, PyObject* reference) {
  const bool sequence = is_sequence(item);
  if (sequence != is_sequence(reference)) raise(PyExc_ValueError, MIXED_TYPE_MSG);
  if (sequence && Py_SIZE(item) != Py_SIZE(reference)) raise(PyExc_ValueError, BAD_LENGTH_MSG);
}

namespace {

bool equals(PyObject* a, PyObject* b) { return check(PyObject_RichCompareBool(a, b, Py_EQ)) == 1; }

// The row numbers each constrained position allows. `all` is set when every
// position is the wildcard; an empty result means no row matches.
struct QueryLists {
  bool all = false;
  std::vector<RowNumbers> lists;
};

QueryLists inverted_lists(RowIndex& index, PyObject* query, PyObject* wildcard, Py_ssize_t width) {
  QueryLists result;
  const Py_ssize_t positions = PyTuple_GET_SIZE(query);
  if (positions > width) return result;
  for (Py_ssize_t j = 0; j < positions; ++j) {
    PyObject* q = PyTuple_GET_ITEM(query, j);
    if (equals(q, wildcard)) continue;
    index.begin_position(j);
    RowNumbers rows;
    if (is_sequence(q)) {
      Ref alternatives = Ref::check(PySequence_Tuple(q));
      RowNumbers more;
      for (Py_ssize_t k = 0; k < PyTuple_GET_SIZE(alternatives.get()); ++k) {
        more.clear();
        if (!index.find(PyTuple_GET_ITEM(alternatives.get(), k), more)) continue;
        RowNumbers merged;
        merged.reserve(rows.size() + more.size());
        std::set_union(rows.begin(), rows.end(), more.begin(), more.end(), std::back_inserter(merged));
        rows.swap(merged);
      }
    } else {
      index.find(q, rows);
    }
    if (rows.empty()) {
      result.lists.clear();
      return result;
    }
    result.lists.push_back(std::move(rows));
  }
  result.all = result.lists.empty();
  return result;
}

// The row filter, for rows the merge did not settle.
bool row_matches(PyObject* row, PyObject* query, PyObject* wildcard) {
  const Py_ssize_t positions = PyTuple_GET_SIZE(query);
  for (Py_ssize_t j = 0; j < positions; ++j) {
    // Measured at each position: comparisons run user code.
    if (width_of(row) <= j) return false;
    PyObject* q = PyTuple_GET_ITEM(query, j);
    Ref value = Ref::borrow(value_at(row, j));
    if (equals(q, wildcard)) continue;
    if (is_sequence(q)) {
      if (!check(PySequence_Contains(q, value.get()))) return false;
      continue;
    }
    Ref differs = Ref::check(PyObject_RichCompare(q, value.get(), Py_NE));
    if (check(PyObject_IsTrue(differs.get()))) return false;
  }
  return true;
}

}  // namespace

// The query lists, shortest first, are intersected while that pays; the rows
// left are then filtered one by one unless every list was merged.
bool for_each_match(RowIndex& index, Py_ssize_t n, Py_ssize_t width, PyObject* query,
                    PyObject* wildcard, const std::function<void(Py_ssize_t, PyObject*)>& take) {
  QueryLists q = inverted_lists(index, query, wildcard, width);
  if (q.all) return true;
  if (q.lists.empty()) return false;
  std::stable_sort(q.lists.begin(), q.lists.end(),
                   [](const RowNumbers& a, const RowNumbers& b) { return a.size() < b.size(); });
  RowNumbers res = std::move(q.lists[0]);
  bool exact = q.lists.size() == 1;
  for (size_t k = 1; k < q.lists.size(); ++k) {
    const RowNumbers& other = q.lists[k];
    const int64_t a = int64_t(res.size()), b = int64_t(other.size()), w = width;
    const int64_t t = static_cast<int64_t>(static_cast<double>(a) * static_cast<double>(b) /
                                           static_cast<double>(n));
    // Filtering a rows costs about a*w comparisons; merging costs a+b steps
    // and leaves about t rows to filter.
    if (a * w < (a + b) + t * w) break;
    RowNumbers merged;
    std::set_intersection(res.begin(), res.end(), other.begin(), other.end(),
                          std::back_inserter(merged));
    res.swap(merged);
    if (k + 1 == q.lists.size()) exact = true;
  }
  for (Py_ssize_t i : res) {
    Ref row = index.row(i);
    if (exact || row_matches(row.get(), query, wildcard)) take(i, row.get());
  }
  return false;
}

}  // namespace zdd
