// Table-driven operator dispatch.
//
// Every operand is classified into one code; codes are ranked
// n < a < v < l < q < mv < ml < mq. Each operation (sum, product, matrix
// product) has one table indexed [left code][right code] whose cell holds
// one typed function and whether the operands are passed swapped. A typed
// function is named with the higher-ranked code first (l_add_v) and always
// receives its operands in that order, so x + e and e + x both reach
// l_add_v(e, x): the cell [v][l] of the sum table holds {l_add_v, swapped}.
//
// The slots of Operand (operand.cpp) only classify and look up a cell; they
// never name a typed function. An empty cell raises the operation's
// TypeError "unsupported operand type(s) for +: `{}` and `{}`".
//
// Adding a cell (the array operands a, mv, ml, mq, for instance):
//   1. write the typed function, Ref mv_add_n(const Arg& m, const Arg& n),
//      in the file of its family, and declare it below;
//   2. add one line to the table's entry list in tables.cpp:
//        {kMV, kN, mv_add_n, kDirect},     // m + n
//        {kV, kMV, mv_add_v, kSwapped},    // x + m reaches mv_add_v(m, x)
// Nothing else changes: the slots, the reflected methods, the difference,
// the power (the product table's diagonal) and the negation table pick the
// cell up.
#pragma once

#include <initializer_list>
#include <utility>

#include "foundation/ref.hpp"

namespace zdd {

enum Code : int { kN, kA, kV, kL, kQ, kMV, kML, kMQ, kCodeCount, kNoCode = kCodeCount };

// One classified operand. For code n, `number` is filled (the interpreter's
// float conversion) just before a typed function is called.
struct Arg {
  PyObject* object;
  Code code;
  double number;
};

using TypedOperation = Ref (*)(const Arg& first, const Arg& second);
using TypedUnary = Ref (*)(const Arg& operand);

inline constexpr bool kDirect = false;
inline constexpr bool kSwapped = true;

struct Cell {
  TypedOperation operation;
  bool swapped;
};

struct CellEntry {
  Code left;
  Code right;
  TypedOperation operation;
  bool swapped;
};

struct DispatchTable {
  // The operator's symbol in the messages ("+", "*", "@").
  const char* symbol;
  // The matrix product tests array-likes (scipy sparse matrices included)
  // before numbers; the sum and the product test numbers first and count a
  // sparse matrix as no operand at all.
  bool array_first;
  Cell cells[kCodeCount][kCodeCount];
  // Whether a left code has any cell: one without is refused before the
  // right operand is classified.
  bool row_used[kCodeCount + 1];

  DispatchTable(const char* symbol, bool array_first, std::initializer_list<CellEntry> entries);
};

struct UnaryTable {
  TypedUnary operations[kCodeCount];
  explicit UnaryTable(std::initializer_list<std::pair<Code, TypedUnary>> entries);
};

extern const DispatchTable kSumTable;
extern const DispatchTable kProductTable;
extern const DispatchTable kMatmulTable;
extern const UnaryTable kNegationTable;

// The code of an Operand by its class (Var, LinExpr, QuadExpr, MVar,
// MLinExpr, MQuadExpr, in this order; subclasses count); kNoCode for a bare
// Operand or a foreign subclass.
Code operand_code(PyObject* self);
// The code of any operand: n, a, v, l, q, mv, ml, mq in this order (a first
// when `array_first`), or kNoCode.
Code classify(PyObject* o, bool array_first);

// left <op> right through `table`, the modelling object on the left for the
// sum and the product (the reflected forms swap before calling); both
// operands in written order for the matrix product.
Ref dispatch(const DispatchTable& table, PyObject* left, PyObject* right);
// The same with classified operands.
Ref dispatch(const DispatchTable& table, Arg left, Arg right);

// The typed functions of the tables, by family (sums.cpp, products.cpp).
Ref v_add_n(const Arg& v, const Arg& n);
Ref l_add_n(const Arg& e, const Arg& n);
Ref q_add_n(const Arg& g, const Arg& n);
Ref v_add_v(const Arg& x, const Arg& y);
Ref l_add_v(const Arg& e, const Arg& v);
Ref q_add_v(const Arg& g, const Arg& v);
Ref l_add_l(const Arg& e, const Arg& f);
Ref q_add_l(const Arg& g, const Arg& e);
Ref q_add_q(const Arg& g, const Arg& h);

Ref v_mul_n(const Arg& x, const Arg& n);
Ref l_mul_n(const Arg& e, const Arg& n);
Ref q_mul_n(const Arg& g, const Arg& n);
Ref v_mul_v(const Arg& x, const Arg& y);
Ref l_mul_v(const Arg& e, const Arg& y);
Ref l_mul_l(const Arg& e, const Arg& f);

Ref v_neg(const Arg& x);
Ref neg_by_product(const Arg& operand);

// The array cells (sums.cpp, products.cpp, matmul.cpp).
Ref mv_add_n(const Arg& m, const Arg& n);
Ref ml_add_n(const Arg& m, const Arg& n);
Ref mq_add_n(const Arg& m, const Arg& n);
Ref v_add_a(const Arg& v, const Arg& arr);
Ref l_add_a(const Arg& e, const Arg& arr);
Ref q_add_a(const Arg& g, const Arg& arr);
Ref mv_add_a(const Arg& m, const Arg& arr);
Ref ml_add_a(const Arg& m, const Arg& arr);
Ref mq_add_a(const Arg& m, const Arg& arr);
Ref mv_add_v(const Arg& m, const Arg& v);
Ref ml_add_v(const Arg& m, const Arg& v);
Ref mq_add_v(const Arg& m, const Arg& v);
Ref mv_add_l(const Arg& m, const Arg& e);
Ref ml_add_l(const Arg& m, const Arg& e);
Ref mq_add_l(const Arg& m, const Arg& e);
Ref mv_add_q(const Arg& m, const Arg& g);
Ref ml_add_q(const Arg& m, const Arg& g);
Ref mq_add_q(const Arg& m, const Arg& g);
Ref mv_add_mv(const Arg& m, const Arg& w);
Ref ml_add_mv(const Arg& m, const Arg& w);
Ref mq_add_mv(const Arg& m, const Arg& w);
Ref ml_add_ml(const Arg& m, const Arg& w);
Ref mq_add_ml(const Arg& m, const Arg& w);
Ref mq_add_mq(const Arg& m, const Arg& w);

Ref mv_mul_n(const Arg& m, const Arg& n);
Ref ml_mul_n(const Arg& m, const Arg& n);
Ref mq_mul_n(const Arg& m, const Arg& n);
Ref v_mul_a(const Arg& x, const Arg& arr);
Ref l_mul_a(const Arg& e, const Arg& arr);
Ref q_mul_a(const Arg& g, const Arg& arr);
Ref mv_mul_a(const Arg& m, const Arg& arr);
Ref ml_mul_a(const Arg& m, const Arg& arr);
Ref mq_mul_a(const Arg& m, const Arg& arr);
Ref mv_mul_v(const Arg& m, const Arg& y);
Ref ml_mul_v(const Arg& m, const Arg& y);
Ref mv_mul_l(const Arg& m, const Arg& f);
Ref ml_mul_l(const Arg& m, const Arg& f);
Ref mv_mul_mv(const Arg& m, const Arg& w);
Ref ml_mul_mv(const Arg& m, const Arg& w);
Ref ml_mul_ml(const Arg& m, const Arg& w);
Ref neg_array(const Arg& m);

Ref mv_matmul_a(const Arg& m, const Arg& arr);
Ref mv_matmul_mv(const Arg& m, const Arg& w);
Ref mv_matmul_ml(const Arg& m, const Arg& w);
Ref ml_matmul_a(const Arg& m, const Arg& arr);
Ref ml_matmul_mv(const Arg& m, const Arg& w);
Ref ml_matmul_ml(const Arg& m, const Arg& w);
Ref mq_matmul_a(const Arg& m, const Arg& arr);
Ref a_matmul_mv(const Arg& arr, const Arg& x);
Ref a_matmul_ml(const Arg& arr, const Arg& x);
Ref a_matmul_mq(const Arg& arr, const Arg& x);

}  // namespace zdd
