// The entries of a PSD coefficient matrix and the one reading of them that
// every part of the library shares: what DSDP solves, what the checks
// measure, what PsdObj reads back and what an SDPA file holds.
#pragma once

#include <vector>

namespace qvx {

// Entries of a coefficient matrix of a dim x dim PSD variable, kept exactly
// as given, in the order given (zeros dropped): the order matters, since of
// two entries at mirrored positions the later one counts.
struct PsdEntries {
  std::vector<int> pos;  // r * dim + c
  std::vector<double> val;
};

// n (position, value) pairs as the store keeps them: in order, zeros dropped
// (a zero adds nothing, so it overwrites no earlier entry's mirror either).
// The pairs are checked by the caller.
PsdEntries stored_psd_entries(int n, const int* pos, const double* val);

// The symmetric matrix S that entries stand for, by its nonzero entries in
// row-major order, each position once: walking the entries in stored order,
// (r, c, v) sets S[r,c] and S[c,r] to v, a later entry overwriting both.
// Entries in strictly ascending positions read as the matrix they list
// would read row by row, so a symmetric matrix gives itself and one
// triangle its symmetric completion.
PsdEntries symmetric_reading(const PsdEntries& entries, int dim);

// Entries in strictly ascending positions that read as `entries` do: the
// entries themselves when their positions ascend already (what a caller
// gave in row-major order comes back as given), else their symmetric
// reading. A stored order that is not row-major cannot be handed back in
// position order without changing which of two mirrored entries counts.
PsdEntries entries_by_position(const PsdEntries& entries, int dim);

}  // namespace qvx
