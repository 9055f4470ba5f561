// Small pieces shared by the model file formats.
#pragma once

#include <cctype>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "io/text.hpp"
#include "store/column_bounds.hpp"
#include "store/model_store.hpp"
#include "zoduridado.h"

namespace qvx::io {

// Bounds and sides beyond the infinity threshold are stored as the threshold
// itself, whatever the file wrote ("inf", 1e30, ...). A lower value at or
// above +infinity is left alone for the model check to refuse.
inline double stored_lower(double v) { return v <= -QVX_INFINITY ? -QVX_INFINITY : v; }
inline double stored_upper(double v) { return v >= QVX_INFINITY ? QVX_INFINITY : v; }
inline bool is_minus_infinity(double v) { return v <= -QVX_INFINITY; }
inline bool is_plus_infinity(double v) { return v >= QVX_INFINITY; }

// True when a value differs from +0.0 bit for bit (-0.0 included), so that
// writers that skip default zeros still reproduce the stored double.
inline bool differs_from_zero(double v) { return v != 0.0 || std::signbit(v); }
inline bool same_double(double a, double b) { return a == b && std::signbit(a) == std::signbit(b); }

inline bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// The bounds a model file gives a column: for a binary, integer or
// semi-integer column those a solve gives it (GLPK refuses an integer column
// with a fractional bound, and other readers take a binary with bounds of
// its own for an integer column with those bounds), each the stored double
// where it is the same number, so that -0 and integral bounds come back bit
// for bit.
inline ColumnBounds written_bounds(char type, double lb, double ub, double integer_tolerance) {
  const ColumnBounds solved = solve_bounds(type, lb, ub, integer_tolerance);
  // + 0.0: a bound rounded up to zero is written 0, not -0.
  return {solved.lo == lb ? lb : solved.lo + 0.0, solved.hi == ub ? ub : solved.hi + 0.0};
}

// Model names in header lines ("NAME x", "\\Problem name: x", comments):
// a name is written when it fits on one line, and read with blanks, tabs
// and carriage returns trimmed from its ends, so that every name read comes
// back from a written file as it was.
inline bool fits_header_line(const std::string& name) {
  return !name.empty() && name.find('\n') == std::string::npos;
}
inline std::string header_name(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return std::string();
  return std::string(text.substr(first, text.find_last_not_of(" \t\r") - first + 1));
}

// The quadratic objective as model files hold it: one term per unordered
// pair of columns, the pair's terms summed (quadratic_by_pair). A pair whose
// sum a reader would refuse as a coefficient (magnitude 1e20 or more, while
// each term is below) keeps its terms instead, in stored order: the reader
// adds them up to the same objective.
inline std::vector<QuadPair> quadratic_file_terms(const std::vector<QuadTerm>& terms) {
  const std::vector<QuadPair> pairs = quadratic_by_pair(terms);
  auto key = [](int lo, int hi) { return (uint64_t(uint32_t(lo)) << 32) | uint32_t(hi); };
  std::unordered_map<uint64_t, std::vector<double>> kept;  // oversized pairs only
  for (const QuadPair& p : pairs)
    if (!(std::fabs(p.sum) < QVX_INFINITY)) kept[key(p.lo, p.hi)];
  if (kept.empty()) return pairs;
  for (const QuadTerm& t : terms) {
    auto it = kept.find(key(std::min(t.row, t.col), std::max(t.row, t.col)));
    if (it != kept.end()) it->second.push_back(t.val);
  }
  std::vector<QuadPair> out;
  for (const QuadPair& p : pairs) {
    auto it = kept.find(key(p.lo, p.hi));
    if (it == kept.end()) {
      out.push_back(p);
      continue;
    }
    for (double v : it->second) out.push_back({p.lo, p.hi, v});
  }
  return out;
}

inline std::string at_line(int64_t line) { return "line " + std::to_string(line) + ": "; }

// Cases of one kind that a reader takes in one of the meanings other readers
// give them, told in the log: how many, and the first few with their lines.
// Only those few keep any text, so a file of millions of cases costs a count.
class ReadNote {
 public:
  explicit ReadNote(std::string what) : what_(std::move(what)) {}
  void add(int64_t line, const std::string& which) {
    if (++count_ > kShown) return;
    cases_ += (count_ > 1 ? ", line " : "line ") + std::to_string(line) + " " + which;
  }
  // Whether the next case added is shown: the others need no text.
  bool shows_next() const { return count_ < kShown; }
  // "" without cases; else "<what>: line 9 'x', line 12 'y', ... (5 in all)".
  std::string text() const {
    if (count_ == 0) return std::string();
    std::string out = what_ + ": " + cases_;
    if (count_ > kShown) out += ", ... (" + std::to_string(count_) + " in all)";
    return out;
  }

 private:
  static constexpr size_t kShown = 3;
  std::string what_, cases_;
  size_t count_ = 0;
};

// The notes of a read, for the log; "" when there are none.
inline std::string join_notes(std::initializer_list<const ReadNote*> notes) {
  std::string out;
  for (const ReadNote* n : notes) {
    const std::string text = n->text();
    if (text.empty()) continue;
    if (!out.empty()) out += "; ";
    out += text;
  }
  return out;
}

inline void append_double(std::string& out, double v) { out += format_double(v); }

}  // namespace qvx::io
