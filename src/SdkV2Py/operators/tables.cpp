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
    {kV, kN, v_add_n, kDirect},  {kV, kV, v_add_v, kDirect},  {kV, kL, l_add_v, kSwapped},
    {kV, kQ, q_add_v, kSwapped},
    {kL, kN, l_add_n, kDirect},  {kL, kV, l_add_v, kDirect},  {kL, kL, l_add_l, kDirect},
    {kL, kQ, q_add_l, kSwapped},
    {kQ, kN, q_add_n, kDirect},  {kQ, kV, q_add_v, kDirect},  {kQ, kL, q_add_l, kDirect},
    {kQ, kQ, q_add_q, kDirect},
});

// Products up to degree two: a quadratic operand takes only numbers and
// array-likes. The power x ** 2 is the diagonal cell [c][c].
const DispatchTable kProductTable("*", false, {
    {kV, kN, v_mul_n, kDirect},  {kV, kV, v_mul_v, kDirect},  {kV, kL, l_mul_v, kSwapped},
    {kL, kN, l_mul_n, kDirect},  {kL, kV, l_mul_v, kDirect},  {kL, kL, l_mul_l, kDirect},
    {kQ, kN, q_mul_n, kDirect},
});

// Matrix products: only the array codes take part; operands in written
// order, never swapped.
const DispatchTable kMatmulTable("@", true, {});

const UnaryTable kNegationTable({
    {kV, v_neg},
    {kL, neg_by_product},
    {kQ, neg_by_product},
});

}  // namespace zdd
