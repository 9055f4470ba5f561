// The dispatch tables: which typed function builds each pair of operands.
// One line per cell; see dispatch.hpp for the layout.
#include "operators/dispatch.hpp"

namespace zdd {

DispatchTable::DispatchTable(const char* op_symbol, bool arrays_first,
                             std::initializer_list<CellEntry> entries)
    : symbol(op_symbol), array_first(arrays_first), cells{}, row_used{} {
  for (const CellEntry& e : entries) {
    cells[e.left][e.right] = {e.operation, e.swapped};
    row_used[e.left] = true;
  }
}

UnaryTable::UnaryTable(std::initializer_list<std::pair<Code, TypedUnary>> entries) : operations{} {
  for (const auto& e : entries) operations[e.first] = e.second;
}

// Sums. The difference x - y is x + (-y) through the same cells.
const DispatchTable kSumTable("+", false, {
    {kV, kN, v_add_n, kDirect},     {kV, kA, v_add_a, kDirect},     {kV, kV, v_add_v, kDirect},
    {kV, kL, l_add_v, kSwapped},    {kV, kQ, q_add_v, kSwapped},    {kV, kMV, mv_add_v, kSwapped},
    {kV, kML, ml_add_v, kSwapped},  {kV, kMQ, mq_add_v, kSwapped},
    {kL, kN, l_add_n, kDirect},     {kL, kA, l_add_a, kDirect},     {kL, kV, l_add_v, kDirect},
    {kL, kL, l_add_l, kDirect},     {kL, kQ, q_add_l, kSwapped},    {kL, kMV, mv_add_l, kSwapped},
    {kL, kML, ml_add_l, kSwapped},  {kL, kMQ, mq_add_l, kSwapped},
    {kQ, kN, q_add_n, kDirect},     {kQ, kA, q_add_a, kDirect},     {kQ, kV, q_add_v, kDirect},
    {kQ, kL, q_add_l, kDirect},     {kQ, kQ, q_add_q, kDirect},     {kQ, kMV, mv_add_q, kSwapped},
    {kQ, kML, ml_add_q, kSwapped},  {kQ, kMQ, mq_add_q, kSwapped},
    {kMV, kN, mv_add_n, kDirect},   {kMV, kA, mv_add_a, kDirect},   {kMV, kV, mv_add_v, kDirect},
    {kMV, kL, mv_add_l, kDirect},   {kMV, kQ, mv_add_q, kDirect},   {kMV, kMV, mv_add_mv, kDirect},
    {kMV, kML, ml_add_mv, kSwapped}, {kMV, kMQ, mq_add_mv, kSwapped},
    {kML, kN, ml_add_n, kDirect},   {kML, kA, ml_add_a, kDirect},   {kML, kV, ml_add_v, kDirect},
    {kML, kL, ml_add_l, kDirect},   {kML, kQ, ml_add_q, kDirect},   {kML, kMV, ml_add_mv, kDirect},
    {kML, kML, ml_add_ml, kDirect}, {kML, kMQ, mq_add_ml, kSwapped},
    {kMQ, kN, mq_add_n, kDirect},   {kMQ, kA, mq_add_a, kDirect},   {kMQ, kV, mq_add_v, kDirect},
    {kMQ, kL, mq_add_l, kDirect},   {kMQ, kQ, mq_add_q, kDirect},   {kMQ, kMV, mq_add_mv, kDirect},
    {kMQ, kML, mq_add_ml, kDirect}, {kMQ, kMQ, mq_add_mq, kDirect},
});

// Products up to degree two: a quadratic operand takes only numbers and
// array-likes. The power x ** 2 is the diagonal cell [c][c].
const DispatchTable kProductTable("*", false, {
    {kV, kN, v_mul_n, kDirect},     {kV, kA, v_mul_a, kDirect},     {kV, kV, v_mul_v, kDirect},
    {kV, kL, l_mul_v, kSwapped},    {kV, kMV, mv_mul_v, kSwapped},  {kV, kML, ml_mul_v, kSwapped},
    {kL, kN, l_mul_n, kDirect},     {kL, kA, l_mul_a, kDirect},     {kL, kV, l_mul_v, kDirect},
    {kL, kL, l_mul_l, kDirect},     {kL, kMV, mv_mul_l, kSwapped},  {kL, kML, ml_mul_l, kSwapped},
    {kQ, kN, q_mul_n, kDirect},     {kQ, kA, q_mul_a, kDirect},
    {kMV, kN, mv_mul_n, kDirect},   {kMV, kA, mv_mul_a, kDirect},   {kMV, kV, mv_mul_v, kDirect},
    {kMV, kL, mv_mul_l, kDirect},   {kMV, kMV, mv_mul_mv, kDirect}, {kMV, kML, ml_mul_mv, kSwapped},
    {kML, kN, ml_mul_n, kDirect},   {kML, kA, ml_mul_a, kDirect},   {kML, kV, ml_mul_v, kDirect},
    {kML, kL, ml_mul_l, kDirect},   {kML, kMV, ml_mul_mv, kDirect}, {kML, kML, ml_mul_ml, kDirect},
    {kMQ, kN, mq_mul_n, kDirect},   {kMQ, kA, mq_mul_a, kDirect},
});

// Matrix products: only the array codes take part; operands in written
// order, never swapped. An array-like (dense or sparse) is tested first.
const DispatchTable kMatmulTable("@", true, {
    {kMV, kA, mv_matmul_a, kDirect},  {kMV, kMV, mv_matmul_mv, kDirect},
    {kMV, kML, mv_matmul_ml, kDirect},
    {kML, kA, ml_matmul_a, kDirect},  {kML, kMV, ml_matmul_mv, kDirect},
    {kML, kML, ml_matmul_ml, kDirect},
    {kMQ, kA, mq_matmul_a, kDirect},
    {kA, kMV, a_matmul_mv, kDirect},  {kA, kML, a_matmul_ml, kDirect},
    {kA, kMQ, a_matmul_mq, kDirect},
});

const UnaryTable kNegationTable({
    {kV, v_neg},
    {kL, neg_by_product},
    {kQ, neg_by_product},
    {kMV, neg_array},
    {kML, neg_array},
    {kMQ, neg_array},
});

}  // namespace zdd
