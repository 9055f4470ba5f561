// The objective: setObjective writes a linear, quadratic or semidefinite
// expression into the library model's objective, getObjective builds one back
// from what the model holds. The module keeps no copy of the objective.
//
// The library holds the objective in five parts: the sense (ModelSense),
// the constant (ObjCon), each column's Obj, each PSD variable's PsdObj and
// the quadratic triplets. The per-column coefficients travel in one list
// call each way, not one call per variable.
#include <vector>

#include "attributes/attr_engine.hpp"
#include "expressions/expressions.hpp"
#include "foundation/args.hpp"
#include "foundation/constants.hpp"
#include "foundation/error.hpp"
#include "foundation/module_state.hpp"
#include "model/conversion.hpp"
#include "model/methods.hpp"
#include "model/model.hpp"

namespace zdd {

namespace {

int sense_slot = 0;  // QVX.MAXINT read at start-up: "no sense given"

PyObject* set_objective_defaults() {
  return entry([&] {
    sense_slot = to_c_int(qvx_constant("MAXINT").get());
    return Py_BuildValue("(i)", to_c_int(qvx_constant("MAXINT").get()));
  });
}

// The library indices of the handles in one of the model's lists.
std::vector<int> list_indices(QVXmodel mdl, PyObject* handles, PyTypeObject* type,
                              const char* argument) {
  Ref list = Ref::check(PySequence_Tuple(handles));
  std::vector<int> indices;
  for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(list.get()); ++i) {
    Ref handle = Ref::borrow(PyTuple_GET_ITEM(list.get(), i));
    if (!PyObject_TypeCheck(handle.get(), type))
      raise_format(PyExc_TypeError, "The model's list holds a %.200s, not a %.200s",
                   Py_TYPE(handle.get())->tp_name, type->tp_name);
    indices.push_back(own_index(mdl, handle.get(), type, argument));
  }
  return indices;
}

// A count of the library model's objects ("NumVars", "NumPsdVars").
int library_objects(QVXmodel mdl, const char* name) {
  int count = 0;
  check_status(QVXgetintattr(mdl, name, &count));
  return count;
}

std::vector<int> first_indices(int count) {
  std::vector<int> indices(static_cast<size_t>(count));
  for (int k = 0; k < count; ++k) indices[size_t(k)] = k;
  return indices;
}

// The objective as the library holds it, every part, read with no Python
// code: what a refused setObjective puts back.
class SavedObjective {
 public:
  explicit SavedObjective(QVXmodel mdl) : mdl_(mdl) {
    check_status(QVXgetintattr(mdl, "ModelSense", &sense_));
    check_status(QVXgetdblattr(mdl, "ObjCon", &constant_));
    columns_ = first_indices(library_objects(mdl, "NumVars"));
    obj_.resize(columns_.size());
    if (!columns_.empty())
      check_status(QVXgetdblattrlist(mdl, "Obj", int(columns_.size()), columns_.data(),
                                     obj_.data()));
    int count = 0;
    check_status(QVXgetq(mdl, &count, nullptr, nullptr, nullptr));
    q_rows_.resize(size_t(count));
    q_cols_.resize(size_t(count));
    q_vals_.resize(size_t(count));
    if (count > 0)
      check_status(QVXgetq(mdl, &count, q_rows_.data(), q_cols_.data(), q_vals_.data()));
    q_count_ = count;
    psd_ = first_indices(library_objects(mdl, "NumPsdVars"));
    if (psd_.empty()) return;
    const int n = int(psd_.size());
    check_status(QVXgetmatattrlist(mdl, "PsdObj", n, psd_.data(), &total_, nullptr, nullptr,
                                   nullptr, nullptr, nullptr));
    beg_.resize(psd_.size());
    rows_.resize(psd_.size());
    cols_.resize(psd_.size());
    pos_.resize(size_t(total_));
    val_.resize(size_t(total_));
    check_status(QVXgetmatattrlist(mdl, "PsdObj", n, psd_.data(), &total_, beg_.data(),
                                   rows_.data(), cols_.data(), pos_.data(), val_.data()));
  }

  // Every part written back. The values were the library's own, so it takes
  // them again; the statuses are not looked at (the caller is raising
  // already), and no Python code runs.
  void restore() const {
    QVXsetintattr(mdl_, "ModelSense", sense_);
    QVXsetdblattr(mdl_, "ObjCon", constant_);
    if (!columns_.empty())
      QVXsetdblattrlist(mdl_, "Obj", int(columns_.size()), columns_.data(), obj_.data());
    QVXdelq(mdl_);
    if (q_count_ > 0) QVXaddqpterms(mdl_, q_count_, q_rows_.data(), q_cols_.data(), q_vals_.data());
    if (!psd_.empty())
      QVXsetmatattrlist(mdl_, "PsdObj", int(psd_.size()), psd_.data(), total_, beg_.data(),
                        rows_.data(), cols_.data(), pos_.data(), val_.data());
  }

 private:
  QVXmodel mdl_;
  int sense_ = 1;
  double constant_ = 0.0;
  std::vector<int> columns_;
  std::vector<double> obj_;
  int q_count_ = 0;
  std::vector<int> q_rows_, q_cols_;
  std::vector<double> q_vals_;
  std::vector<int> psd_;
  int total_ = 0;
  std::vector<int> beg_, rows_, cols_, pos_;
  std::vector<double> val_;
};

// Every Obj and PsdObj of the model's variables back to zero.
void clear_coefficients(QVXmodel mdl) {
  const std::vector<int> columns = first_indices(library_objects(mdl, "NumVars"));
  if (!columns.empty()) {
    const std::vector<double> zeros(columns.size(), 0.0);
    check_status(QVXsetdblattrlist(mdl, "Obj", library_count(columns.size()), columns.data(),
                                   zeros.data()));
  }
  const std::vector<int> psd = first_indices(library_objects(mdl, "NumPsdVars"));
  if (psd.empty()) return;
  const int n = library_count(psd.size());
  std::vector<int> dims(psd.size()), starts(psd.size(), 0);
  check_status(QVXgetintattrlist(mdl, "Dim", n, psd.data(), dims.data()));
  check_status(QVXsetmatattrlist(mdl, "PsdObj", n, psd.data(), 0, starts.data(), dims.data(),
                                 dims.data(), nullptr, nullptr));
}

// The quadratic terms of an expression as triplets, as the expression holds
// them: not merged and not scaled.
struct QuadraticTerms {
  size_t count = 0;
  ScratchArray<int> rows, cols;
  ScratchArray<double> vals;
};

QuadraticTerms read_quadratic_terms(QVXmodel mdl, PyObject* expr) {
  QuadExprReader reader(expr);
  QuadraticTerms t;
  t.count = size_t(reader.size());
  t.rows = ScratchArray<int>(t.count);
  t.cols = ScratchArray<int>(t.count);
  t.vals = ScratchArray<double>(t.count);
  for (size_t k = 0; k < t.count; ++k) {
    Ref first = Ref::borrow(reader.var1(Py_ssize_t(k)));
    t.rows[k] = own_column(mdl, first.get(), "expr");
    t.cols[k] = own_column(mdl, reader.var2(Py_ssize_t(k)), "expr");
    t.vals[k] = reader.coeff(Py_ssize_t(k));
  }
  return t;
}

// Each PsdVar's PsdObj, as summed_psd_terms reads its terms, packed for one
// write.
struct PsdCoefficients {
  std::vector<int> vars;
  MatrixPacking matrices;
};

PsdCoefficients read_psd_coefficients(QVXmodel mdl, PyObject* expr) {
  PsdExprReader reader(expr);
  std::vector<PsdTerm> terms = summed_psd_terms(mdl, reader, "expr");
  PsdCoefficients c;
  std::vector<CoefficientEntries> matrices;
  for (PsdTerm& t : terms) {
    c.vars.push_back(t.index);
    matrices.push_back(std::move(t.entries));
  }
  c.matrices = pack_coefficients(matrices);
  return c;
}

bool has_nonzero(PyObject* matrix) {
  Ref count = is_sparse(matrix)
                  ? Ref::check(PyObject_CallMethod(matrix, "count_nonzero", nullptr))
                  : Ref::check(PyObject_CallMethod(state.numpy, "count_nonzero", "O", matrix));
  return check(PyObject_IsTrue(count.get()));
}

// The PSD variables whose objective matrix has a nonzero entry, each as one
// term with that matrix.
Ref psd_objective(QVXmodel mdl, PyObject* psdvars, PyObject* lin) {
  Ref psd = new_psd_expr();
  psd_set_lin(psd.get(), Ref::borrow(lin));
  list_indices(mdl, psdvars, &PsdVarType, "psdvars");
  if (PyTuple_GET_SIZE(psdvars) == 0) return psd;
  Ref matrices = get_attr(mdl, ZDD_NAME("PsdObj"), ZDD_NAME("psdv"), psdvars);
  for (Py_ssize_t k = 0; k < PyTuple_GET_SIZE(psdvars); ++k) {
    Ref matrix = Ref::check(PySequence_GetItem(matrices.get(), k));
    if (has_nonzero(matrix.get())) psd_add_term(psd.get(), matrix.get(), PyTuple_GET_ITEM(psdvars, k));
  }
  return psd;
}

PyObject* set_objective(PyObject* self, PyObject*, PyObject* const* args, Py_ssize_t nargs,
                        PyObject* kw) {
  return entry([&] {
    PyObject* values[2];
    parse_arguments({"setObjective", {"expr", "sense"}, 1}, args, nargs, kw, values);
    PyObject* expr = values[0];
    const int sense = values[1] ? to_c_int(values[1]) : sense_slot;
    const bool linear = is_lin_expr(expr), quadratic = !linear && is_quad_expr(expr);
    const bool semidefinite = !linear && !quadratic && is_psd_expr(expr);
    if (!linear && !quadratic && !semidefinite)
      raise(PyExc_TypeError, "expr should be one of [LinExpr, QuadExpr, PsdExpr] type");
    QVXmodel mdl = live_model(self);
    // Every variable is read and checked before the first write.
    Ref linear_part = linear ? Ref::borrow(expr) : quadratic ? quad_lin(expr) : psd_lin(expr);
    RowReader reader(mdl, "expr");
    const double constant = reader.add(linear_part.get());
    RowArrays terms = reader.finish(false);
    QuadraticTerms quadratic_terms;
    if (quadratic) quadratic_terms = read_quadratic_terms(mdl, expr);
    PsdCoefficients psd_terms;
    if (semidefinite) psd_terms = read_psd_coefficients(mdl, expr);
    // The library judges the numbers (a NaN, a sense that is neither 1 nor
    // -1, a matrix of the wrong size); what it refuses half-way is undone.
    const SavedObjective saved(mdl);
    try {
      if (sense != sense_slot) check_status(QVXsetintattr(mdl, "ModelSense", sense));
      check_status(QVXdelq(mdl));
      clear_coefficients(mdl);
      check_status(QVXsetdblattr(mdl, "ObjCon", constant));
      if (terms.nnz > 0)
        check_status(QVXsetdblattrlist(mdl, "Obj", terms.nnz, terms.ind.get(), terms.val.get()));
      if (!psd_terms.vars.empty())
        set_psd_matrices(mdl, "PsdObj", psd_terms.vars, psd_terms.matrices);
      if (quadratic_terms.count > 0)
        check_status(QVXaddqpterms(mdl, library_count(quadratic_terms.count),
                                   quadratic_terms.rows.get(), quadratic_terms.cols.get(),
                                   quadratic_terms.vals.get()));
    } catch (const PyError&) {
      saved.restore();
      throw;
    }
    return new_none();
  });
}

PyObject* get_objective(PyObject* self, PyObject*, PyObject* const*, Py_ssize_t nargs,
                        PyObject* kw) {
  return entry([&] {
    parse_no_arguments("getObjective", nargs, kw);
    QVXmodel mdl = live_model(self);
    // A copy of the list: reading a subclass's index runs Python code.
    Ref vars = Ref::check(PySequence_Tuple(as_model(self)->varlist_));
    Ref lin = new_lin_expr();
    double constant = 0.0;
    check_status(QVXgetdblattr(mdl, "ObjCon", &constant));
    lin_add_constant(lin.get(), constant);
    const std::vector<int> columns = list_indices(mdl, vars.get(), &VarType, "vars");
    if (!columns.empty()) {
      std::vector<double> obj(columns.size());
      check_status(QVXgetdblattrlist(mdl, "Obj", library_count(columns.size()), columns.data(),
                                     obj.data()));
      for (size_t k = 0; k < columns.size(); ++k)
        if (obj[k] != 0.0) lin_add_term(lin.get(), PyTuple_GET_ITEM(vars.get(), Py_ssize_t(k)), obj[k]);
    }
    Ref quad = new_quad_expr();
    Py_XSETREF(as_quad_expr(quad.get())->lin_, Py_NewRef(lin.get()));
    int count = 0;
    check_status(QVXgetq(mdl, &count, nullptr, nullptr, nullptr));
    if (count > 0) {
      ScratchArray<int> rows{size_t(count)}, cols{size_t(count)};
      ScratchArray<double> vals{size_t(count)};
      int filled = count;
      check_status(QVXgetq(mdl, &filled, rows.get(), cols.get(), vals.get()));
      if (filled < 0 || filled > count)
        raise_error("The solver library returned more quadratic terms than it counted");
      const Py_ssize_t nvars = PyTuple_GET_SIZE(vars.get());
      for (int k = 0; k < filled; ++k) {
        if (rows[k] < 0 || rows[k] >= nvars || cols[k] < 0 || cols[k] >= nvars)
          raise_error("The solver library returned a quadratic term outside the model's variables");
        quad_add_term(quad.get(), PyTuple_GET_ITEM(vars.get(), rows[k]),
                      PyTuple_GET_ITEM(vars.get(), cols[k]), vals[k]);
      }
    }
    Ref psdvars = Ref::check(PySequence_Tuple(as_model(self)->psdvarlist_));
    Ref psd = psd_objective(mdl, psdvars.get(), lin.get());
    const bool has_quadratic = as_quad_expr(quad.get())->coeffs_.size() > 0;
    if (PsdExprReader(psd.get()).size() > 0) {
      // One expression cannot hold both: dropping either would misreport the objective.
      if (has_quadratic)
        raise_error("The objective has both semidefinite and quadratic terms: it cannot be"
                    " returned as one expression");
      return psd.release();
    }
    if (has_quadratic) return quad.release();
    return lin.release();
  });
}

}  // namespace

MemberDef set_objective_member() {
  return {{"setObjective", set_objective,
           "\nSIGNATURE:\n    setObjective(expr, sense=QVX.MAXINT)\n\nPURPOSE:\n    Set the"
           " objective function, and the sense when given.\n\nARGUMENTS:\n    expr: a LinExpr,"
           " QuadExpr or PsdExpr; it replaces the whole objective.\n    sense: QVX.MINIMIZE or"
           " QVX.MAXIMIZE; the default, QVX.MAXINT, leaves the model's sense as it is.\n\nEXAMPLE:\n"
           "    m.setObjective(2 * x + y, QVX.MINIMIZE)\n    m.setObjective(x * x + y)\n"},
          Decoration::kNone, nullptr, set_objective_defaults};
}

MemberDef get_objective_member() {
  return {{"getObjective", get_objective,
           "\nSIGNATURE:\n    getObjective()\n\nPURPOSE:\n    Get the objective function.\n\n"
           "ARGUMENTS:\n    None.\n\nEXAMPLE:\n    obj = m.getObjective()\n\nNOTE:\n    The result"
           " is a LinExpr, or a QuadExpr or PsdExpr when the objective has such terms.\n"}};
}

}  // namespace zdd
