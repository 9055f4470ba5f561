/*
 * Stores caller-given PSD coefficient entries and turns them into one position-ordered reading.
 * stored_psd_entries keeps the order and drops zeros. symmetric_reading replays the entries so
 * that a later one overwrites both mirrored cells. entries_by_position returns the input unchanged
 * when its positions already ascend, and otherwise builds the symmetric reading.
 */
#include "store/psd_entries.hpp"

#include <algorithm>
#include <utility>

namespace qvx {

namespace {

// Ascent must be strict, so a repeated position also fails. An empty list or a single entry counts
// as ascending.
bool strictly_ascending(const std::vector<int>& pos) {
  return std::adjacent_find(pos.begin(), pos.end(), [](int a, int b) { return a >= b; }) ==
         pos.end();
}

}  // namespace

PsdEntries stored_psd_entries(int n, const int* pos, const double* val) {
  PsdEntries e;
  for (int k = 0; k < n; ++k)
    if (val[k] != 0.0) {
      e.pos.push_back(pos[k]);
      e.val.push_back(val[k]);
    }
  return e;
}

PsdEntries symmetric_reading(const PsdEntries& entries, int dim) {
  // (position set, entry that set it), sorted by position with ties in
  // entry order: the last of each run is the entry that counts.
  std::vector<std::pair<int, size_t>> set;
  // An off-diagonal entry adds two positions, so 2 * size is the most this can hold.
  set.reserve(2 * entries.pos.size());
  for (size_t k = 0; k < entries.pos.size(); ++k) {
    const int r = entries.pos[k] / dim, c = entries.pos[k] % dim;
    set.push_back({entries.pos[k], k});
    // For example, with dim 3 the entries (1, 2.0) then (3, 5.0) push (1,0), (3,0), (3,1), (1,1).
    // The stable sort gives (1,0), (1,1), (3,0), (3,1), so both cells take entry 1's value, 5.0.
    if (r != c) set.push_back({c * dim + r, k});
  }
  std::stable_sort(set.begin(), set.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  PsdEntries s;
  for (size_t k = 0; k < set.size(); ++k) {
    // Skips every member of a run but its last, which is the latest entry to set that position.
    if (k + 1 < set.size() && set[k + 1].first == set[k].first) continue;
    s.pos.push_back(set[k].first);
    s.val.push_back(entries.val[set[k].second]);
  }
  return s;
}

PsdEntries entries_by_position(const PsdEntries& entries, int dim) {
  if (strictly_ascending(entries.pos)) return entries;
  return symmetric_reading(entries, dim);
}

}  // namespace qvx
