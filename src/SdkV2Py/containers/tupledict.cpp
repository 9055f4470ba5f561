// tupledict: a dict whose keys are queried like the rows of a tuplelist, with
// select, sum and prod over key patterns; and the module function multidict.
//
// The keys are queried through an index of them (KeyIndex), made at the first
// query and dropped by every change made through the tupledict's own
// operations. Changes made through dict's methods called directly bypass it.
#include "containers/containers.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

#include "containers/key_query.hpp"
#include "foundation/args.hpp"
#include "foundation/classes.hpp"
#include "expressions/expressions.hpp"
#include "foundation/module_state.hpp"
#include "objects/objects.hpp"
#include "operators/operand.hpp"

namespace zdd {

const char* const kTupledictInitDoc =
    "\nSIGNATURE:\n    __init__(*args, **kwargs)\n\n"
    "PURPOSE:\n    Construct a tupledict, filled as a dict is filled.\n\n"
    "ARGUMENTS:\n    *args, **kwargs: as for dict.\n\n"
    "EXAMPLE:\n    d = tupledict({(1, 'a'): 5, (2, 'a'): 6})\n    d.select('*', 'a')\n\n"
    "NOTE:\n    The keys are scalars or tuples of one length; patterns over them select the"
    " values.\n";

// The index of a tupledict's keys: the keys in dictionary order when it was
// made (the element rule checked over them, as a tuplelist of them would),
// and, from the first query with a pattern, for each position the numbers of
// the keys holding each value there. It answers the queries as a tuplelist
// of the keys would, in 4 bytes per key and position instead of a list entry
// and an int object.
//
// Queries hold it while they run: user code run by a hash or a comparison
// may change the tupledict, which drops its own hold, and the query goes on
// over the keys it started with.
struct KeyIndex {
  Py_ssize_t holders = 1;
  Ref keys;  // a list
  Py_ssize_t width = 0;
  // One position: the values met there, each numbered in order of meeting
  // (a dict value -> int), and the numbers of the keys holding value v,
  // ascending, at rows[starts[v]] .. rows[starts[v + 1]].
  struct Position {
    Ref numbers;
    std::vector<int32_t> starts;
    std::vector<int32_t> rows;
  };
  std::vector<Position> positions;  // none until the first query with a pattern
  bool positioned = false;
  // Key i was entry i of the dictionary when the index was made, and every
  // key hashes without user code: its value is read at that entry while the
  // same key is there, with no hash and no probe.
  bool in_entry_order = false;
};

namespace {

tupledictObject* as_tupledict(PyObject* o) { return reinterpret_cast<tupledictObject*>(o); }

void release_index(KeyIndex* index) {
  if (index && --index->holders == 0) delete index;
}

// Detaches the index first: its keys' release may run user code.
void drop_keys(PyObject* self) {
  KeyIndex* index = as_tupledict(self)->index_;
  as_tupledict(self)->index_ = nullptr;
  release_index(index);
}

// A query's hold on an index.
class HeldIndex {
 public:
  explicit HeldIndex(KeyIndex* index) : index_(index) { ++index_->holders; }
  HeldIndex(const HeldIndex&) = delete;
  HeldIndex& operator=(const HeldIndex&) = delete;
  ~HeldIndex() {
    if (may_touch_python()) release_index(index_);
  }
  KeyIndex& operator*() const { return *index_; }
  KeyIndex* operator->() const { return index_; }

 private:
  KeyIndex* index_;
};

// The tupledict's index, made when it has none: a snapshot of the keys,
// refused (ValueError) when they break the element rule. No user code runs
// while it is made.
KeyIndex* key_index(PyObject* self) {
  tupledictObject* d = as_tupledict(self);
  if (d->index_) return d->index_;
  const Py_ssize_t n = PyDict_Size(self);
  Ref keys = Ref::check(PyList_New(n));
  bool in_entry_order = true;
  Py_ssize_t pos = 0, i = 0;
  PyObject *key, *value;
  while (i < n && PyDict_Next(self, &pos, &key, &value)) {
    PyList_SET_ITEM(keys.get(), i, Py_NewRef(key));
    in_entry_order = in_entry_order && pos == i + 1 && hashes_plainly(key);
    ++i;
  }
  if (i != n) raise(PyExc_RuntimeError, "dictionary changed size during iteration");
  for (Py_ssize_t k = 0; k < n; ++k)
    check_against(PyList_GET_ITEM(keys.get(), k), PyList_GET_ITEM(keys.get(), 0));
  if (n > INT32_MAX) raise(PyExc_OverflowError, "a tupledict queried holds at most 2147483647 keys");
  auto* index = new KeyIndex;
  index->keys = std::move(keys);
  index->width = n > 0 ? width_of(PyList_GET_ITEM(index->keys.get(), 0)) : 0;
  index->in_entry_order = in_entry_order;
  d->index_ = index;
  return index;
}

// The positions of an index, made at the first query with a pattern. The
// values are hashed and compared (user code) as a tuplelist's index meets
// them; they are made aside and installed whole.
void index_positions(KeyIndex& index) {
  if (index.positioned) return;
  PyObject* keys = index.keys.get();
  const Py_ssize_t n = PyList_GET_SIZE(keys), width = index.width;
  std::vector<KeyIndex::Position> positions(static_cast<size_t>(width));
  std::vector<std::vector<int32_t>> number_of(static_cast<size_t>(width));  // per position and key; -1: none
  for (KeyIndex::Position& p : positions) p.numbers = Ref::check(PyDict_New());
  for (auto& numbers : number_of) numbers.assign(size_t(n), -1);
  for (Py_ssize_t i = 0; i < n; ++i) {
    Ref row = Ref::borrow(PyList_GET_ITEM(keys, i));
    // A list key (a hashable list subclass) is measured again at each
    // position: hashing runs user code.
    for (Py_ssize_t j = 0; j < width && j < width_of(row.get()); ++j) {
      KeyIndex::Position& p = positions[size_t(j)];
      Ref value = Ref::borrow(value_at(row.get(), j));
      PyObject* found = PyDict_GetItemWithError(p.numbers.get(), value.get());
      Py_ssize_t number;
      if (found) {
        number = PyLong_AsSsize_t(found);
      } else {
        if (PyErr_Occurred()) throw PyError{};
        number = Py_ssize_t(p.starts.size());
        Ref boxed = Ref::check(PyLong_FromSsize_t(number));
        check(PyDict_SetItem(p.numbers.get(), value.get(), boxed.get()));
        p.starts.push_back(0);
      }
      number_of[size_t(j)][size_t(i)] = int32_t(number);
      ++p.starts[size_t(number)];
    }
  }
  // Counts into starts, then each key into its value's rows, in key order.
  for (size_t j = 0; j < positions.size(); ++j) {
    KeyIndex::Position& p = positions[j];
    int32_t total = 0;
    for (int32_t& start : p.starts) total += std::exchange(start, total);
    p.starts.push_back(total);
    p.rows.resize(size_t(total));
    std::vector<int32_t> next(p.starts.begin(), p.starts.end() - 1);
    for (Py_ssize_t i = 0; i < n; ++i)
      if (const int32_t number = number_of[j][size_t(i)]; number >= 0)
        p.rows[size_t(next[size_t(number)]++)] = int32_t(i);
  }
  if (index.positioned) return;  // a query run by that user code made them first
  index.positions = std::move(positions);
  index.positioned = true;
}

// The index's positions as the query reads them.
class KeyRows : public RowIndex {
 public:
  explicit KeyRows(KeyIndex& index) : index_(index) {}
  void begin_position(Py_ssize_t j) override { at_ = &index_.positions[size_t(j)]; }
  bool find(PyObject* value, RowNumbers& rows) override {
    PyObject* found = PyDict_GetItemWithError(at_->numbers.get(), value);
    if (!found) {
      if (PyErr_Occurred()) throw PyError{};
      return false;
    }
    const Py_ssize_t number = PyLong_AsSsize_t(found);
    const int32_t* first = at_->rows.data() + at_->starts[size_t(number)];
    const int32_t* last = at_->rows.data() + at_->starts[size_t(number) + 1];
    rows.assign(first, last);
    return true;
  }
  Ref row(Py_ssize_t i) override { return Ref::borrow(PyList_GET_ITEM(index_.keys.get(), i)); }

 private:
  KeyIndex& index_;
  const KeyIndex::Position* at_ = nullptr;
};

void no_keywords(const char* function, PyObject* kwnames) {
  if (kwnames && PyTuple_GET_SIZE(kwnames) > 0)
    raise_format(PyExc_TypeError, "%s() takes no keyword arguments", function);
}

// The stored value of a key that a query found.
Ref value_of(PyObject* self, PyObject* key) {
  PyObject* value = PyDict_GetItemWithError(self, key);
  if (!value) {
    if (!PyErr_Occurred()) PyErr_SetObject(PyExc_KeyError, key);
    throw PyError{};
  }
  return Ref::borrow(value);
}

// _select: the keys matching a query (a tuple), in dictionary order, by
// their rows in the index, which it holds while they are read.
class Selection {
 public:
  Selection(PyObject* self, PyObject* query) : self_(self), index_(key_index(self)) {
    const Py_ssize_t n = PyList_GET_SIZE(index_->keys.get());
    if (n == 0 || PyTuple_GET_SIZE(query) == 0) {
      all_ = true;
      return;
    }
    index_positions(*index_);
    KeyRows rows(*index_);
    all_ = for_each_match(rows, n, index_->width, query, ZDD_NAME("*"),
                          [&](Py_ssize_t i, PyObject*) { rows_.push_back(i); });
  }
  Py_ssize_t size() const {
    return all_ ? PyList_GET_SIZE(index_->keys.get()) : Py_ssize_t(rows_.size());
  }
  PyObject* key(Py_ssize_t k) const { return PyList_GET_ITEM(index_->keys.get(), row(k)); }
  // The stored value of key k (KeyError when it has gone).
  Ref value(Py_ssize_t k) const {
    const Py_ssize_t i = row(k);
    PyObject* key = PyList_GET_ITEM(index_->keys.get(), i);
    if (index_->in_entry_order) {
      Py_ssize_t pos = i;
      PyObject *found, *value;
      if (PyDict_Next(self_, &pos, &found, &value) && found == key) return Ref::borrow(value);
    }
    return value_of(self_, key);
  }

 private:
  Py_ssize_t row(Py_ssize_t k) const { return all_ ? k : rows_[size_t(k)]; }

  PyObject* self_;
  HeldIndex index_;
  bool all_ = false;
  RowNumbers rows_;
};

// The values of the keys matching `query`, in their order.
Ref select_values(PyObject* self, PyObject* query) {
  Selection selected(self, query);
  const Py_ssize_t n = selected.size();
  Ref values = Ref::check(PyList_New(n));
  for (Py_ssize_t k = 0; k < n; ++k) PyList_SET_ITEM(values.get(), k, selected.value(k).release());
  return values;
}

// The sum quicksum builds: every term added into one QuadExpr, whose linear
// part alone is the result when no quadratic term arrived. Exact LinExprs,
// Vars and numbers are added through the typed functions (what LinExpr(t)
// followed by add gives), so a long sum makes no expression per term.
class Summation {
 public:
  Summation() : sum_(new_quad_expr()), linear_(as_quad_expr(sum_.get())->lin_) {}

  // Whether adding `t` runs no user code: no conversion, no subclass's method.
  static bool plain(PyObject* t) {
    return Py_IS_TYPE(t, &LinExprType) || Py_IS_TYPE(t, &VarType) || PyFloat_CheckExact(t) ||
           PyLong_CheckExact(t) || Py_IS_TYPE(t, &QuadExprType);
  }

  void add(PyObject* t) {
    if (Py_IS_TYPE(t, &LinExprType)) {
      lin_add_expr(linear_, t, 1.0);
    } else if (Py_IS_TYPE(t, &VarType)) {
      lin_add_term(linear_, t, 1.0);
    } else if (PyFloat_CheckExact(t) || PyLong_CheckExact(t)) {
      lin_add_constant(linear_, number_value(t));
    } else if (is_quad_expr(t)) {
      quad_add_expr(sum_.get(), t, 1.0);
    } else {
      Ref converted =
          Ref::check(PyObject_CallOneArg(reinterpret_cast<PyObject*>(&LinExprType), t));
      lin_add_expr(linear_, converted.get(), 1.0);
    }
  }

  // The term coeff * var of an exact Var: what adding that product gives.
  void add_term(PyObject* var, double coeff) { lin_add_term(linear_, var, coeff); }

  // Room for about `terms` linear terms, when their number is known: a
  // long sum then takes no more memory than it needs.
  void reserve(Py_ssize_t terms) { lin_reserve(linear_, terms); }

  Ref result() {
    if (as_quad_expr(sum_.get())->coeffs_.size() > 0) return sum_;
    return Ref::borrow(linear_);
  }

 private:
  Ref sum_;
  PyObject* linear_;  // sum_'s linear part, which nobody else sees
};

// quicksum(terms): each term added as it is iterated.
Ref quicksum(PyObject* terms) {
  Summation sum;
  Ref iterator = Ref::check(PyObject_GetIter(terms));
  while (Ref term = Ref::steal(PyIter_Next(iterator.get()))) sum.add(term.get());
  if (PyErr_Occurred()) throw PyError{};
  return sum.result();
}

// The products of prod, summed as quicksum sums a list of them. A product
// of an exact Var and a float or an int (converted as Var * c converts it)
// is added as its term, with no product made; the others are made in turn,
// and once one of them needs user code to be added, it and every product
// after it wait for the end, so that user code runs in the order the list
// would run it.
class ProductSum {
 public:
  void reserve(Py_ssize_t products) { sum_.reserve(products); }
  void add(PyObject* coefficient, PyObject* value) {
    if (!waiting_ && Py_IS_TYPE(value, &VarType)) {
      if (PyFloat_CheckExact(coefficient)) return sum_.add_term(value, PyFloat_AS_DOUBLE(coefficient));
      if (PyLong_CheckExact(coefficient)) {
        const double c = PyLong_AsDouble(coefficient);
        if (!(c == -1.0 && PyErr_Occurred())) return sum_.add_term(value, c);
        PyErr_Clear();  // beyond a double: the product raises it
      }
    }
    Ref product = Ref::check(PyNumber_Multiply(coefficient, value));
    if (!waiting_ && Summation::plain(product.get())) return sum_.add(product.get());
    if (!waiting_) waiting_ = Ref::check(PyList_New(0));
    check(PyList_Append(waiting_.get(), product.get()));
  }

  Ref result() {
    if (waiting_)
      for (Py_ssize_t i = 0; i < PyList_GET_SIZE(waiting_.get()); ++i)
        sum_.add(Ref::borrow(PyList_GET_ITEM(waiting_.get(), i)).get());
    return sum_.result();
  }

 private:
  Summation sum_;
  Ref waiting_;  // a list of products, once one needs user code
};

// --- Slots

PyObject* tupledict_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  PyObject* self = PyDict_Type.tp_new(type, args, kwargs);
  if (self) as_tupledict(self)->index_ = nullptr;
  return self;
}

int tupledict_init(PyObject* self, PyObject* args, PyObject* kwargs) {
  const int result = PyDict_Type.tp_init(self, args, kwargs);
  drop_keys(self);
  return result;
}

int tupledict_traverse(PyObject* self, visitproc visit, void* arg) {
  if (KeyIndex* index = as_tupledict(self)->index_) {
    Py_VISIT(index->keys.get());
    for (const KeyIndex::Position& p : index->positions) Py_VISIT(p.numbers.get());
  }
  return PyDict_Type.tp_traverse(self, visit, arg);
}

int tupledict_clear(PyObject* self) {
  drop_keys(self);
  return PyDict_Type.tp_clear(self);
}

void tupledict_dealloc(PyObject* self) {
  PyObject_GC_UnTrack(self);
  drop_keys(self);
  PyDict_Type.tp_dealloc(self);
}

int tupledict_ass_subscript(PyObject* self, PyObject* key, PyObject* value) {
  drop_keys(self);
  return PyDict_Type.tp_as_mapping->mp_ass_subscript(self, key, value);
}

PyObject* tupledict_inplace_or(PyObject* self, PyObject* other) {
  drop_keys(self);
  return PyDict_Type.tp_as_number->nb_inplace_or(self, other);
}

PyMappingMethods mapping_methods;
PyNumberMethods number_methods;

// --- Methods

PyObject* select(PyObject* self, PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
  return entry([&] {
    no_keywords("select", kw);
    return select_values(self, query_tuple(args, nargs).get()).release();
  });
}

// The sum of what select gives: through a subclass's own select.
PyObject* sum(PyObject* self, PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
  return entry([&] {
    no_keywords("sum", kw);
    if (Py_IS_TYPE(self, &tupledictType)) {
      Ref values = select_values(self, query_tuple(args, nargs).get());
      Summation sum;
      sum.reserve(PyList_GET_SIZE(values.get()));
      for (Py_ssize_t i = 0; i < PyList_GET_SIZE(values.get()); ++i)
        sum.add(Ref::borrow(PyList_GET_ITEM(values.get(), i)).get());
      return sum.result().release();
    }
    Ref method = Ref::check(PyObject_GetAttr(self, ZDD_NAME("select")));
    Ref values = Ref::check(PyObject_Vectorcall(method.get(), args, size_t(nargs), nullptr));
    return quicksum(values.get()).release();
  });
}

// coeffs.get(key): dict's own lookup for an exact dict.
Ref coefficient_of(PyObject* coeffs, PyObject* key) {
  if (!PyDict_CheckExact(coeffs))
    return Ref::check(PyObject_CallMethodOneArg(coeffs, ZDD_NAME("get"), key));
  PyObject* c = PyDict_GetItemWithError(coeffs, key);
  if (!c && PyErr_Occurred()) throw PyError{};
  return Ref::borrow(c ? c : Py_None);
}

// The sum of the products c * v, the coefficient always on the left.
PyObject* prod(PyObject* self, PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
  return entry([&] {
    // prod(coeffs, *query): coeffs positional or by keyword, the pattern positional.
    PyObject* coeffs = nargs > 0 ? args[0] : nullptr;
    const Py_ssize_t first = nargs > 0 ? 1 : 0;  // where the pattern starts
    const Py_ssize_t nkw = kw ? PyTuple_GET_SIZE(kw) : 0;
    for (Py_ssize_t k = 0; k < nkw; ++k) {
      PyObject* key = PyTuple_GET_ITEM(kw, k);
      if (PyUnicode_CompareWithASCIIString(key, "coeffs") != 0)
        raise_format(PyExc_TypeError, "prod() got an unexpected keyword argument '%S'", key);
      if (coeffs) raise(PyExc_TypeError, "prod() got multiple values for argument 'coeffs'");
      coeffs = args[nargs + k];
    }
    if (!coeffs) raise(PyExc_TypeError, "prod() takes at least 1 positional argument (0 given)");
    if (!PyDict_Check(coeffs)) raise(PyExc_TypeError, "expect a dict for argument `coeffs`");
    ProductSum products;
    if (nargs > first) {
      Selection selected(self, query_tuple(args + first, nargs - first).get());
      products.reserve(selected.size());
      for (Py_ssize_t k = 0; k < selected.size(); ++k) {
        Ref c = coefficient_of(coeffs, selected.key(k));
        if (c.get() != Py_None) products.add(c.get(), selected.value(k).get());
      }
    } else {
      if (PyDict_CheckExact(coeffs)) products.reserve(std::min(PyDict_Size(coeffs), PyDict_Size(self)));
      Ref items = Ref::check(PyObject_CallMethodNoArgs(coeffs, ZDD_NAME("items")));
      Ref iterator = Ref::check(PyObject_GetIter(items.get()));
      while (Ref item = Ref::steal(PyIter_Next(iterator.get()))) {
        PyObject *key, *c;
        if (!PyArg_ParseTuple(item.get(), "OO", &key, &c)) throw PyError{};
        PyObject* value = PyDict_GetItemWithError(self, key);
        if (!value && PyErr_Occurred()) throw PyError{};
        // Held: the product may run user code.
        if (value && value != Py_None) products.add(c, Ref::borrow(value).get());
      }
      if (PyErr_Occurred()) throw PyError{};
    }
    return products.result().release();
  });
}

PyObject* clean(PyObject* self, PyObject*, PyObject* const*, Py_ssize_t nargs, PyObject* kw) {
  return entry([&] {
    parse_no_arguments("clean", nargs, kw);
    drop_keys(self);
    return new_none();
  });
}

PyObject* dict_method(const char* name, PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                      PyObject* kwnames) {
  return call_base_method(&PyDict_Type, name, self, args, nargs, kwnames);
}

PyObject* clear(PyObject* self, PyObject*, PyObject* const*, Py_ssize_t nargs, PyObject* kw) {
  return entry([&] {
    parse_no_arguments("clear", nargs, kw);
    drop_keys(self);
    PyDict_Clear(self);
    return new_none();
  });
}

PyObject* pop(PyObject* self, PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
  return entry([&] {
    PyObject* key;
    parse_arguments({"pop", {"key"}, 1}, args, nargs, kw, &key);
    drop_keys(self);
    return dict_method("pop", self, &key, 1, nullptr);
  });
}

PyObject* popitem(PyObject* self, PyObject*, PyObject* const*, Py_ssize_t nargs, PyObject* kw) {
  return entry([&] {
    parse_no_arguments("popitem", nargs, kw);
    drop_keys(self);
    return dict_method("popitem", self, nullptr, 0, nullptr);
  });
}

PyObject* update(PyObject* self, PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
  return entry([&] {
    drop_keys(self);
    return dict_method("update", self, args, nargs, kw);
  });
}

PyObject* setdefault(PyObject* self, PyObject*, PyObject* const* args, Py_ssize_t nargs,
                     PyObject* kw) {
  return entry([&] {
    PyObject* values[2];
    parse_arguments({"setdefault", {"key", "default"}, 1}, args, nargs, kw, values);
    drop_keys(self);
    PyObject* stored = PyDict_SetDefault(self, values[0], values[1] ? values[1] : Py_None);
    return Py_NewRef(checked(stored));
  });
}

PyObject* none_default() { return Py_NewRef(state.none_defaults); }

const MemberDef kMembers[] = {
    metaclass_member<&tupledictType>(),
    {{"select", select,
      "\nSIGNATURE:\n    select(*query)\n\nPURPOSE:\n    Get the values whose keys match a"
      " pattern.\n\nARGUMENTS:\n    *query: one component per key position: a value, '*' for"
      " any value, or a list or tuple of alternative values.\n\nEXAMPLE:\n"
      "    d = tupledict({(1, 2): 'a', (1, 3): 'b', (2, 3): 'c'})\n    d.select(1, '*')\n\n"
      "NOTE:\n    The values come in the order of the keys; no pattern gives every value.\n"}},
    {{"sum", sum,
      "\nSIGNATURE:\n    sum(*query)\n\nPURPOSE:\n    Sum the values whose keys match a pattern"
      " into one expression.\n\nARGUMENTS:\n    *query: the key pattern, as for select.\n\n"
      "EXAMPLE:\n    x = model.addVars(2, 3)\n    row0 = x.sum(0, '*')\n"}},
    {{"prod", prod,
      "\nSIGNATURE:\n    prod(coeffs, *query)\n\nPURPOSE:\n    Sum the values times their"
      " coefficients into one expression.\n\nARGUMENTS:\n    coeffs: a dict from keys to"
      " coefficients.\n    *query: the key pattern, as for select; without one, the keys of"
      " coeffs are taken.\n\nEXAMPLE:\n    cost = {(0, 0): 2.0, (0, 1): 3.0}\n"
      "    expr = x.prod(cost)\n    expr = x.prod(cost, 0, '*')\n\nNOTE:\n    Keys that either"
      " side lacks, or maps to None, are skipped.\n"}},
    {{"clean", clean,
      "\nSIGNATURE:\n    clean()\n\nPURPOSE:\n    Clear the index of the keys to release"
      " memory.\n\nARGUMENTS:\n    None.\n\nNOTE:\n    The index is rebuilt at the next query.\n"}},
    {{"clear", clear, nullptr}},
    {{"pop", pop, nullptr}},
    {{"popitem", popitem, nullptr}},
    {{"update", update, nullptr}},
    {{"setdefault", setdefault, nullptr}, Decoration::kNone, nullptr, none_default},
};

PyMethodDef kMethods[] = {
    metaclass_method<&tupledictType>(),
    {nullptr, nullptr, 0, nullptr},
};

// --- multidict

PyObject* multidict(PyObject*, PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
  return entry([&] {
    PyObject* d;
    parse_arguments({"multidict", {"d"}, 1}, args, nargs, kw, &d);
    require_type(d, &PyDict_Type, "d", true, true);
    Ref keys = Ref::check(PyObject_CallNoArgs(reinterpret_cast<PyObject*>(&tuplelistType)));
    Ref first = Ref::check(PyObject_CallNoArgs(reinterpret_cast<PyObject*>(&tupledictType)));
    Ref result = Ref::check(Py_BuildValue("[OO]", keys.get(), first.get()));
    // The shortest sequence value decides how many tupledicts there are; a
    // value that is no sequence makes one tupledict of the values themselves.
    Py_ssize_t shortest = 2000000000;
    bool scalar = false;
    bool empty = true;
    {
      Ref items = Ref::check(PyObject_CallMethodNoArgs(d, ZDD_NAME("items")));
      Ref iterator = Ref::check(PyObject_GetIter(items.get()));
      while (Ref item = Ref::steal(PyIter_Next(iterator.get()))) {
        empty = false;
        PyObject* key = PyTuple_GET_ITEM(item.get(), 0);
        PyObject* value = PyTuple_GET_ITEM(item.get(), 1);
        tuplelist_append(keys.get(), key);
        if (PyList_Check(value) || PyTuple_Check(value))
          shortest = std::min(shortest, Py_SIZE(value));
        else
          scalar = true;
      }
      if (PyErr_Occurred()) throw PyError{};
    }
    if (empty) return result.release();
    if (!scalar)
      for (Py_ssize_t i = 1; i < shortest; ++i) {
        Ref more = Ref::check(PyObject_CallNoArgs(reinterpret_cast<PyObject*>(&tupledictType)));
        check(PyList_Append(result.get(), more.get()));
      }
    Ref items = Ref::check(PyObject_CallMethodNoArgs(d, ZDD_NAME("items")));
    Ref iterator = Ref::check(PyObject_GetIter(items.get()));
    while (Ref item = Ref::steal(PyIter_Next(iterator.get()))) {
      PyObject* key = PyTuple_GET_ITEM(item.get(), 0);
      PyObject* value = PyTuple_GET_ITEM(item.get(), 1);
      if (scalar) {
        check(PyObject_SetItem(PyList_GET_ITEM(result.get(), 1), key, value));
        continue;
      }
      for (Py_ssize_t i = 1; i < PyList_GET_SIZE(result.get()); ++i) {
        Ref element = Ref::check(PySequence_GetItem(value, i - 1));
        check(PyObject_SetItem(PyList_GET_ITEM(result.get(), i), key, element.get()));
      }
    }
    if (PyErr_Occurred()) throw PyError{};
    return result.release();
  });
}

PyObject* quicksum_function(PyObject*, PyObject*, PyObject* const* args, Py_ssize_t nargs,
                            PyObject* kw) {
  return entry([&] {
    PyObject* li;
    parse_arguments({"quicksum", {"li"}, 1}, args, nargs, kw, &li);
    return quicksum(li).release();
  });
}

}  // namespace

const FunctionDef kQuicksumDef{
    "quicksum", quicksum_function,
    "\nSIGNATURE:\n    quicksum(li)\n\nPURPOSE:\n    Sum terms into one expression, faster"
    " than the built-in sum.\n\nARGUMENTS:\n    li: an iterable of numbers, Var, LinExpr or"
    " QuadExpr (a generator too).\n\nEXAMPLE:\n    expr = quicksum(cost[i] * x[i] for i in"
    " range(n))\n    expr = quicksum([x, 2 * y, x * y])\n\nNOTE:\n    The result is a LinExpr,"
    " or a QuadExpr when a quadratic term was summed.\n"};

const FunctionDef kMultidictDef{
    "multidict", multidict,
    "\nSIGNATURE:\n    multidict(d)\n\nPURPOSE:\n    Split a dict of value lists into its keys"
    " and one tupledict per value position.\n\nARGUMENTS:\n    d: a dict whose values are lists"
    " or tuples of the same length (or single values).\n\nEXAMPLE:\n"
    "    keys, cost, size = multidict({'a': [1, 2], 'b': [3, 4]})\n\nNOTE:\n    The result is a"
    " list: a tuplelist of the keys, then the tupledicts.\n"};

bool hashes_plainly(PyObject* key) {
  auto plain = [](PyObject* o) {
    return PyLong_CheckExact(o) || PyFloat_CheckExact(o) || PyUnicode_CheckExact(o);
  };
  if (!PyTuple_CheckExact(key)) return plain(key);
  for (Py_ssize_t k = 0; k < PyTuple_GET_SIZE(key); ++k)
    if (!plain(PyTuple_GET_ITEM(key, k))) return false;
  return true;
}

void DictFiller::add(PyObject* key, PyObject* value) {
  if (!hashes_plainly(key)) {
    flush();
    check(PyObject_SetItem(dict_, key, value));
    return;
  }
  pending_.emplace_back(Ref::borrow(key), Ref::borrow(value));
  if (pending_.size() == kBatch) flush();
}

void DictFiller::flush() {
  for (const auto& [key, value] : pending_) check(PyObject_SetItem(dict_, key.get(), value.get()));
  pending_.clear();
}

PyTypeObject tupledictType = {PyVarObject_HEAD_INIT(nullptr, 0)};

void prepare_tupledict_type() {
  declare_class(tupledictType, {"derozozad.tupledict", sizeof(tupledictObject), &PyDict_Type,
                                kMethods, nullptr, nullptr});
  PyTypeObject& t = tupledictType;
  t.tp_flags |= Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_DICT_SUBCLASS;
  t.tp_new = tupledict_new;
  t.tp_init = tupledict_init;
  t.tp_traverse = tupledict_traverse;
  t.tp_clear = tupledict_clear;
  t.tp_dealloc = tupledict_dealloc;
  mapping_methods = *PyDict_Type.tp_as_mapping;
  mapping_methods.mp_ass_subscript = tupledict_ass_subscript;
  t.tp_as_mapping = &mapping_methods;
  number_methods = *PyDict_Type.tp_as_number;
  number_methods.nb_inplace_or = tupledict_inplace_or;
  t.tp_as_number = &number_methods;
}

void install_tupledict_members() {
  install_members(&tupledictType, "tupledict", kMembers, std::size(kMembers));
}

}  // namespace zdd
