#include "io/names.hpp"

#include <cctype>

#include "store/model_store.hpp"
#include "zoduridado.h"

namespace qvx::io {

namespace {

bool equals_ignoring_case(std::string_view a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
  return i == a.size() && !b[i];
}

// Words an LP reader takes for a section keyword at the start of a line, or
// for a value ("inf", "free") where a name could stand.
bool is_lp_keyword(std::string_view name) {
  static const char* const kKeywords[] = {
      "minimize", "minimise", "minimum", "min",     "maximize",        "maximise",
      "maximum",  "max",      "subject", "such",    "st",              "s.t.",
      "st.",      "bounds",   "bound",   "general", "generals",        "gen",
      "integer",  "integers", "binary",  "binaries", "bin",            "semi-continuous",
      "semis",    "semi",     "semicontinuous",     "sos",             "end",
      "free",     "inf",      "infinity"};
  for (const char* k : kKeywords)
    if (equals_ignoring_case(name, k)) return true;
  return false;
}

// Characters an LP name may hold besides letters, digits and UTF-8 bytes.
bool is_lp_symbol(char c) {
  switch (c) {
    case '!': case '"': case '#': case '$': case '%': case '&': case '(': case ')':
    case '/': case ',': case '.': case ';': case '?': case '@': case '_': case '`':
    case '\'': case '{': case '}': case '|': case '~': case '[': case ']':
      return true;
    default:
      return false;
  }
}

bool is_lp_name(std::string_view name) {
  const unsigned char first = static_cast<unsigned char>(name[0]);
  // A digit or '.' would start a number, '[' a quadratic block, '/' a divisor.
  if (std::isdigit(first) || first == '.' || first == '[' || first == ']' || first == '/')
    return false;
  int depth = 0;  // brackets inside a name must pair up, or ']' ends the name
  for (char ch : name) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c >= 0x80 || std::isalnum(c)) continue;
    if (!is_lp_symbol(ch)) return false;
    if (ch == '[') ++depth;
    if (ch == ']' && --depth < 0) return false;
  }
  return depth == 0 && !is_lp_keyword(name);
}

}  // namespace

bool is_representable(std::string_view name, NameStyle style) {
  if (name.empty() || name.size() > QVX_MAX_NAMELEN) return false;
  for (char ch : name) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c <= ' ' || c == 0x7f) return false;
  }
  // '*' and '#' open comment lines in MPS, basis and start files.
  if (name[0] == '*' || name[0] == '#') return false;
  return style == NameStyle::kWord || is_lp_name(name);
}

std::string fresh_name(std::string base, std::unordered_set<std::string>& taken) {
  if (taken.insert(base).second) return base;
  for (int n = 1;; ++n) {
    std::string candidate = base + "_" + std::to_string(n);
    if (taken.insert(candidate).second) return candidate;
  }
}

FileNames file_names(const ModelStore& model, NameStyle style) {
  FileNames f;
  std::unordered_set<std::string> col_taken;
  col_taken.reserve(size_t(model.num_cols()));
  f.cols = assign_names(model.col_name.all(), style, col_taken,
                        [](size_t j) { return "C" + std::to_string(j); });
  const size_t nrows = size_t(model.num_rows());
  std::vector<std::string> rows;
  rows.reserve(nrows + model.indicators.size());
  for (size_t i = 0; i < nrows; ++i) rows.push_back(model.row_name[i]);
  for (const Indicator& g : model.indicators) rows.push_back(g.name);
  f.row_taken.reserve(rows.size());
  f.rows = assign_names(rows, style, f.row_taken, [nrows](size_t k) {
    return k < nrows ? "R" + std::to_string(k) : "GC" + std::to_string(k - nrows);
  });
  return f;
}

std::unordered_map<std::string_view, int> name_lookup(const std::vector<std::string>& names,
                                                      size_t count) {
  std::unordered_map<std::string_view, int> map;
  map.reserve(count);
  for (size_t k = 0; k < count; ++k) map.emplace(names[k], static_cast<int>(k));
  return map;
}

}  // namespace qvx::io
