// The classes of this folder: their objects and type objects.
#pragma once

#include "foundation/ref.hpp"
#include "operators/operand.hpp"

namespace zdd {

struct ListObject {
  PyObject_HEAD
};
extern PyTypeObject ListType;
void prepare_list_type();

struct LinExprObject {
  OperandObject base;
};
extern PyTypeObject LinExprType;
void prepare_lin_expr_type();
void install_lin_expr_members();

struct QuadExprObject {
  OperandObject base;
};
extern PyTypeObject QuadExprType;
void prepare_quad_expr_type();
void install_quad_expr_members();

struct MLinExprObject {
  OperandObject base;
};
extern PyTypeObject MLinExprType;
void prepare_mlin_expr_type();
void install_mlin_expr_members();

struct MQuadExprObject {
  OperandObject base;
};
extern PyTypeObject MQuadExprType;
void prepare_mquad_expr_type();
void install_mquad_expr_members();

struct PsdExprObject {
  PyObject_HEAD
};
extern PyTypeObject PsdExprType;
void prepare_psd_expr_type();
void install_psd_expr_members();

struct TempConstrObject {
  PyObject_HEAD
};
extern PyTypeObject TempConstrType;
void prepare_temp_constr_type();
void install_temp_constr_members();

}  // namespace zdd
