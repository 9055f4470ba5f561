// MQuadExpr: a numpy array of QuadExpr objects, what the operators give whenever
// an array takes part (code mq, degree 2).
//
// Everything it does is the shared behaviour of expression_array.hpp and
// objects/array_wrapper.hpp.
#include "expressions/expression_array.hpp"
#include "expressions/expressions.hpp"
#include "foundation/pickling.hpp"

namespace zdd {

const FunctionDef kMQuadExprUnpickleDef{"_unpickle_MQuadExpr", unpickle_instance, nullptr};

namespace {

ArrayClass kMQuadExprClass = {
    &MQuadExprType,
    "MQuadExpr",
    "MQuadExpr contains more than 1 QuadExpr",
    &kMQuadExprUnpickleDef,
    nullptr,
    nullptr,
    nullptr,
    &MQuadExprType,
    "quadexprarr",
    new_quad_expr,
    {},
    {},
};

}  // namespace

PyTypeObject MQuadExprType = {PyVarObject_HEAD_INIT(nullptr, 0)};

void prepare_mquad_expr_type() {
  prepare_expression_array<&MQuadExprType, &kMQuadExprClass>("derozozad.MQuadExpr");
}

void install_mquad_expr_members() {
  install_expression_array_members<&MQuadExprType, &kMQuadExprClass>();
}

Ref new_mquad_expr(PyObject* obj) { return wrap_array(&MQuadExprType, obj); }

}  // namespace zdd
