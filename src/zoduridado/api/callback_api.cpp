// Inside a solve callback: QVXcbget, the cut, branch and solution actions,
// and the bridge that gives each callback call its context.
#include <algorithm>

#include "api/callback_bridge.hpp"
#include "api/objects.hpp"

using namespace qvx;

namespace {

namespace reader {
// Kinds of reader that a table row can name.
enum { INT, DBL, INTAT, DBLAT };
}

struct WhatInfo {
  int code, reader, where_mask;
};

// Built from QVX_WHAT_TABLE: each row keeps a what code, its reader kind and a mask with bit w set
// for each where value w at which the code may be queried.
constexpr WhatInfo kWhat[] = {
#define QVX_WHAT_ROW(name, code, read, dim, exposed, mask, desc) {code, reader::read, mask},
    QVX_WHAT_TABLE(QVX_WHAT_ROW)
#undef QVX_WHAT_ROW
};

// Linear scan; an unknown code gives null, which QVXcbget reports as INVALID_WHAT.
const WhatInfo* find_what(int what) {
  for (const WhatInfo& w : kWhat)
    if (w.code == what) return &w;
  return nullptr;
}

// Built on the first request for is_int, elements, indices or starts. The built flag makes later
// calls reuse the arrays, and the arrays live in the bridge, so they persist across callback
// calls.
const PresolvedArrays& presolved(const CallbackContext& ctx) {
  PresolvedArrays& p = *ctx.presolved;
  if (p.built) return p;
  const ModelStore& s = *ctx.model;
  const ColumnView& cols = s.columns();
  p.is_int.resize(size_t(s.num_cols()));
  std::transform(s.vtype.begin(), s.vtype.end(), p.is_int.begin(),
                 [](char t) { return t == 'B' || t == 'I' || t == 'N' ? 1 : 0; });
  p.elements = cols.val;
  p.indices = cols.ind;
  p.starts.assign(cols.beg.begin(), cols.beg.end());
  p.built = true;
  return p;
}

// Writes the answer to `what`, already checked to be answered here.
void answer(const CallbackContext& ctx, int what, void* out) {
  const bnb::CallbackView& v = *ctx.view;
  const ModelStore& s = *ctx.model;
  auto put_int = [out](int value) { *static_cast<int*>(out) = value; };
  auto put_double = [out](double value) { *static_cast<double*>(out) = value; };
  auto put_doubles = [out](const double* p) { *static_cast<const double**>(out) = p; };
  auto put_ints = [out](const int* p) { *static_cast<const int**>(out) = p; };
  switch (what) {
    case QVX_CB_PRE_NUMVARS: return put_int(s.num_cols());
    case QVX_CB_PRE_NUMCONSTRS: return put_int(s.num_rows());
    case QVX_CB_PRE_NUMNZS: return put_int(int(s.num_entries()));
    case QVX_CB_PRE_LB: return put_doubles(s.lb.data());
    case QVX_CB_PRE_UB: return put_doubles(s.ub.data());
    case QVX_CB_PRE_LHS: return put_doubles(s.lhs.data());
    case QVX_CB_PRE_RHS: return put_doubles(s.rhs.data());
    case QVX_CB_PRE_OBJ: return put_doubles(s.obj.data());
    case QVX_CB_PRE_ISINT: return put_ints(presolved(ctx).is_int.data());
    case QVX_CB_PRE_ELEMENTS: return put_doubles(presolved(ctx).elements.data());
    case QVX_CB_PRE_INDICES: return put_ints(presolved(ctx).indices.data());
    case QVX_CB_PRE_STARTS: return put_ints(presolved(ctx).starts.data());
    case QVX_CB_PRE_OBJCONST: return put_double(s.obj_const);
    case QVX_CB_MIP_OBJBST: return put_double(v.best_objective);
    case QVX_CB_MIP_OBJBND: return put_double(v.best_bound);
    case QVX_CB_MIP_RELVAL: return put_double(v.relaxation_value);
    // SOLPRE and SOL return the same incumbent array, as do RELPRE and REL for the relaxation.
    case QVX_CB_MIP_SOLPRE:
    case QVX_CB_MIP_SOL: return put_doubles(v.incumbent->data());
    case QVX_CB_MIP_RELPRE:
    case QVX_CB_MIP_REL: return put_doubles(v.relaxation_x->data());
    case QVX_CB_MIP_RELRDCPRE: return put_doubles(v.reduced_costs->data());
    case QVX_CB_MIP_NODCNT: return put_int(v.nodes_explored);
    case QVX_CB_MIP_SOLCNT: return put_int(v.solutions_found);
    case QVX_CB_MIP_CUTCNT: return put_int(v.cuts_accepted);
    case QVX_CB_MIP_NODLFT: return put_int(v.nodes_left);
    case QVX_CB_MIP_NODEID: return put_int(v.node_id);
    case QVX_CB_MIP_DEPTH: return put_int(v.depth);
    case QVX_CB_MIP_PHASE: return put_int(v.phase);
    case QVX_CB_MIP_LB: return put_doubles(v.node_lower->data());
    case QVX_CB_MIP_UB: return put_doubles(v.node_upper->data());
    // Unreachable for codes that QVXcbget has admitted; out is left untouched.
    default: return;
  }
}

// Runs an action with the context of a live cbdata, or gives -3.
template <class F>
int with_context(void* cbdata, F&& body) {
  // The shared_ptr held here keeps the context alive while body runs, even if the registry drops
  // it.
  return guarded([&]() -> int {
    std::shared_ptr<CallbackContext> ctx = Registry::instance().find_context(cbdata);
    if (!ctx) return QVX_ERR_INVALID_ARGUMENT;
    return body(*ctx);
  });
}

int submit_cut(void* cbdata, int nnz, const int* ind, const double* val, char sense, double rhs) {
  return with_context(cbdata, [&](CallbackContext& ctx) -> int {
    if (int st = check_choice(Choice::kSense, sense)) return st;
    // nnz 0 is accepted with null arrays.
    if (nnz < 0 || (nnz > 0 && (!ind || !val))) return QVX_ERR_INVALID_ARGUMENT;
    const int ncols = ctx.model->num_cols();
    // Range is checked before has_repeat, which indexes its stamps by these indices. A repeat such
    // as ind {2, 5, 2} gives MODEL_INPUT_ERROR.
    if (int st = check_indices(nnz, ind, ncols, QVX_ERR_MODEL_INVALID_COL_IDX)) return st;
    if (ctx.repeats->has_repeat(nnz, ind, ncols)) return QVX_ERR_MODEL_INPUT_ERROR;
    if (check_finite(nnz, val) || !is_finite_value(rhs)) return QVX_ERR_CB_INVALID_SUBMISSION;
    return ctx.actions->add_cut(nnz, ind, val, sense, rhs);
  });
}

int submit_branch(void* cbdata, int col, int way, double value) {
  return with_context(cbdata, [&](CallbackContext& ctx) -> int {
    // Only the column range and the finiteness of value are checked here; way goes to the actions
    // unchanged.
    if (col < 0 || col >= ctx.model->num_cols()) return QVX_ERR_MODEL_INVALID_COL_IDX;
    if (!is_finite_value(value)) return QVX_ERR_CB_INVALID_SUBMISSION;
    return ctx.actions->branch(col, way, value);
  });
}

int submit_solution(void* cbdata, const double* sol, double* objval) {
  return with_context(cbdata, [&](CallbackContext& ctx) -> int {
    if (!sol || !objval) return QVX_ERR_INVALID_ARGUMENT;
    const int n = ctx.model->num_cols();
    // Reads exactly num_cols entries of sol. Entries equal to QVX_UNDEFINED are allowed; every
    // other entry must be finite.
    for (int j = 0; j < n; ++j)
      if (sol[j] != QVX_UNDEFINED && !is_finite_value(sol[j])) return QVX_ERR_CB_INVALID_SUBMISSION;
    return ctx.actions->propose_solution(sol, objval);
  });
}

}  // namespace

namespace qvx {

int CallbackBridge::run(const bnb::CallbackView& view, bnb::CallbackActions& actions) {
  // The context points at the view and actions on the engine's stack and at this bridge's model,
  // presolved arrays and repeat finder.
  auto context = std::make_shared<CallbackContext>();
  context->view = &view;
  context->actions = &actions;
  context->model = &model_;
  context->presolved = &presolved_;
  context->repeats = &repeats_;
  // The context leaves the registry however the call ends: a callback that
  // ends its thread unwinds the view and actions the context points to.
  struct Withdrawal {
    void* cbdata;
    ~Withdrawal() { Registry::instance().remove(cbdata); }
  } withdrawal{Registry::instance().add(context)};
  // The user callback receives the registry token, not the context, together with the where value
  // of the view.
  return callback_(handle_, withdrawal.cbdata, view.where, usrdata_);
}

}  // namespace qvx

extern "C" {

QVX_API int QVXcbget(void* cbdata, int where, int what, void* out) {
  return with_context(cbdata, [&](CallbackContext& ctx) -> int {
    // Checks in order: where equals the view's where, the code is known, the code's mask has bit
    // (1 << where) (where 3 needs bit 8), an incumbent exists for the solution codes, and out is
    // non-null.
    if (where != ctx.view->where) return QVX_ERR_CB_INVALID_WHERE;
    const WhatInfo* info = find_what(what);
    if (!info) return QVX_ERR_CB_INVALID_WHAT;
    if (!(info->where_mask & (1 << where))) return QVX_ERR_CB_INVALID_WHERE;
    // Without this check, answer would dereference a null incumbent.
    if ((what == QVX_CB_MIP_SOLPRE || what == QVX_CB_MIP_SOL) && !ctx.view->incumbent)
      return QVX_ERR_NO_SOLN;
    if (!out) return QVX_ERR_INVALID_ARGUMENT;
    answer(ctx, what, out);
    return QVX_ERR_OKAY;
  });
}

QVX_API int QVXcbcut(void* cbdata, int nnz, const int* ind, const double* val, char sense,
                     double rhs) {
  // QVXcbcut and QVXcbcutp take the same path and the same checks.
  return submit_cut(cbdata, nnz, ind, val, sense, rhs);
}

QVX_API int QVXcbcutp(void* cbdata, int nnz, const int* ind, const double* val, char sense,
                      double rhs) {
  return submit_cut(cbdata, nnz, ind, val, sense, rhs);
}

QVX_API int QVXcbbranch(void* cbdata, int col, int way, double value) {
  return submit_branch(cbdata, col, way, value);
}

QVX_API int QVXcbbranchp(void* cbdata, int precol, int way, double value) {
  // precol is checked against the same model's columns as col in QVXcbbranch.
  return submit_branch(cbdata, precol, way, value);
}

QVX_API int QVXcbsolution(void* cbdata, const double* sol, double* objval) {
  return submit_solution(cbdata, sol, objval);
}

QVX_API int QVXcbsolutionp(void* cbdata, const double* sol, double* objval) {
  return submit_solution(cbdata, sol, objval);
}

}  // extern "C"
