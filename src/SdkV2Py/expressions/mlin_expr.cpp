// MLinExpr: a numpy array of LinExpr objects, what the operators give whenever
// an array takes part (code ml, degree 1).
//
// Everything it does is the shared behaviour of expression_array.hpp and
// objects/array_wrapper.hpp.
#include "expressions/expression_array.hpp"
#include "expressions/expressions.hpp"
#include "foundation/pickling.hpp"

namespace zdd {

const FunctionDef kMLinExprUnpickleDef{"_unpickle_MLinExpr", unpickle_instance, nullptr};

namespace {

ArrayClass kMLinExprClass = {
    &MLinExprType,
    "MLinExpr",
    "MLinExpr contains more than 1 LinExpr",
    &kMLinExprUnpickleDef,
    nullptr,
    nullptr,
    nullptr,
    &MLinExprType,
    "linexprarr",
    new_lin_expr,
    {},
    {},
};

}  // namespace

PyTypeObject MLinExprType = {PyVarObject_HEAD_INIT(nullptr, 0)};

void prepare_mlin_expr_type() {
  prepare_expression_array<&MLinExprType, &kMLinExprClass>("derozozad.MLinExpr");
}

void install_mlin_expr_members() {
  install_expression_array_members<&MLinExprType, &kMLinExprClass>();
}

Ref new_mlin_expr(PyObject* obj) { return wrap_array(&MLinExprType, obj); }

}  // namespace zdd
