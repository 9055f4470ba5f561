#include "io/names.hpp"

#include <algorithm>
#include <cctype>

#include "io/text.hpp"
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

// Words an LP reader takes for a section keyword, or for a value ("inf",
// "free") where a name could stand.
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

// Words an MPS reader takes for a section, a bound or row-set name this
// writer uses, a bound type, an integer marker, an objective sense, an SOS
// type or an indicator, where a name could stand: a row named RHS makes
// "RHS obj -5" mean two things.
bool is_mps_keyword(std::string_view name) {
  static const char* const kKeywords[] = {
      "name",     "rows",     "columns",  "rhs",       "ranges",     "bounds",   "endata",
      "objsense", "objsence", "objname",  "quadobj",   "qmatrix",    "qsection", "qcmatrix",
      "csection", "sos",      "indicators", "usercuts", "lazycons",  "rng",      "bnd",
      "up",       "lo",       "fx",       "fr",        "mi",         "pl",       "bv",
      "li",       "ui",       "sc",       "marker",    "'marker'",   "intorg",   "'intorg'",
      "intend",   "'intend'", "max",      "min",       "maximize",   "minimize", "maximise",
      "minimise", "s1",       "s2",       "if"};
  for (const char* k : kKeywords)
    if (equals_ignoring_case(name, k)) return true;
  return false;
}

// A name that other readers may take for a number where either could stand:
// a number as a whole ("3", "-1e5", "+inf", "nan"), or one in part, as a
// prefix that strtod reads ("2x", "-.5y").
bool looks_like_number(std::string_view name) {
  double value;
  if (parse_double(name, value)) return true;
  size_t at = name.size() > 1 && (name[0] == '+' || name[0] == '-') ? 1 : 0;
  if (at < name.size() && name[at] == '.') ++at;
  return at < name.size() && std::isdigit(static_cast<unsigned char>(name[at]));
}

bool is_hex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// Bytes a word of the style cannot hold at position `at` of `name`.
bool needs_escape(std::string_view name, size_t at, NameStyle style) {
  const unsigned char c = static_cast<unsigned char>(name[at]);
  if (c <= ' ' || c == 0x7f) return true;
  if (c == '%') {
    // A '%' that would read as an escape, or (LP) as a reserved name.
    const bool escape_like = at + 2 < name.size() && is_hex(name[at + 1]) && is_hex(name[at + 2]);
    return escape_like || (style == NameStyle::kLp && at + 1 < name.size() && name[at + 1] == '~');
  }
  if (at == 0 && (c == '*' || c == '#')) return true;  // comment marks in MPS, .mst and .bas
  if (style == NameStyle::kWord) return false;
  // LP: the operators and delimiters of the format, bytes beyond ASCII
  // (GLPK refuses them), and a first byte that would start a number or a
  // divisor.
  if (c >= 0x80) return true;
  switch (c) {
    case '*': case '+': case '-': case ':': case '<': case '=': case '>': case '[': case '\\':
    case ']': case '^':
      return true;
    default:
      break;
  }
  return at == 0 && (std::isdigit(c) || c == '.' || c == '/');
}

void append_escape(std::string& out, unsigned char c) {
  static const char kHex[] = "0123456789ABCDEF";
  out += '%';
  out += kHex[c >> 4];
  out += kHex[c & 15];
}

int hex_value(char c) {
  return std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                                                     : std::toupper(static_cast<unsigned char>(c)) - 'A' + 10;
}

// Assigns the names of one namespace, in order. An object keeps its written
// name when no earlier object kept the same one; an empty name or a repeat
// gets generate(k) (k is its position), made unique with a "_<n>" suffix.
// `taken` receives every name assigned.
// `first_second` is where the second kind of object starts (indicators
// after rows); the report numbers each kind from 0.
template <class Generate>
std::vector<std::string> assign_names(const std::vector<std::string>& names, NameStyle style,
                                      std::unordered_set<std::string>& taken, const char* first_kind,
                                      const char* second_kind, size_t first_second,
                                      Generate&& generate, std::vector<NameChange>& escaped,
                                      std::vector<NameChange>& replaced) {
  auto change = [&](size_t k, std::string written) {
    const bool first = k < first_second;
    return NameChange{first ? first_kind : second_kind, first ? k : k - first_second, names[k],
                      std::move(written)};
  };
  std::vector<std::string> out(names.size());
  std::vector<char> kept(names.size(), 0);
  // Kept names first, so that a generated name can never take a name that a
  // later object keeps. Generated names hold no '%', so they never take an
  // escaped one either.
  for (size_t k = 0; k < names.size(); ++k) {
    std::string written = escape_name(names[k], style);
    if (written.empty() || !taken.insert(written).second) continue;
    if (written != names[k]) escaped.push_back(change(k, written));
    out[k] = std::move(written);
    kept[k] = 1;
  }
  for (size_t k = 0; k < names.size(); ++k)
    if (!kept[k]) {
      out[k] = fresh_name(generate(k), taken);
      replaced.push_back(change(k, out[k]));
    }
  return out;
}

}  // namespace

std::string escape_name(std::string_view name, NameStyle style) {
  std::string out;
  out.reserve(name.size());
  for (size_t k = 0; k < name.size(); ++k) {
    if (needs_escape(name, k, style))
      append_escape(out, static_cast<unsigned char>(name[k]));
    else
      out += name[k];
  }
  // A keyword, or (MPS) a name that looks like a number, keeps its letters
  // but not its first one.
  const bool keyword =
      style == NameStyle::kLp ? is_lp_keyword(out) : is_mps_keyword(out) || looks_like_number(out);
  if (keyword) {
    const unsigned char first = static_cast<unsigned char>(out[0]);
    out.erase(0, 1);
    std::string head;
    append_escape(head, first);
    out.insert(0, head);
  }
  return out;
}

std::string unescape_name(std::string_view written) {
  std::string out;
  out.reserve(written.size());
  for (size_t k = 0; k < written.size(); ++k) {
    if (written[k] == '%' && k + 2 < written.size() && is_hex(written[k + 1]) &&
        is_hex(written[k + 2])) {
      out += static_cast<char>(hex_value(written[k + 1]) * 16 + hex_value(written[k + 2]));
      k += 2;
    } else {
      out += written[k];
    }
  }
  return out;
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
  f.cols = assign_names(
      model.col_name.all(), style, col_taken, "column", "column", size_t(model.num_cols()),
      [](size_t j) { return "C" + std::to_string(j); }, f.escaped, f.replaced);
  const size_t nrows = size_t(model.num_rows());
  std::vector<std::string> rows;
  rows.reserve(nrows + model.indicators.size());
  for (size_t i = 0; i < nrows; ++i) rows.push_back(model.row_name[i]);
  for (const Indicator& g : model.indicators) rows.push_back(g.name);
  f.row_taken.reserve(rows.size());
  f.rows = assign_names(
      rows, style, f.row_taken, "row", "indicator", nrows,
      [nrows](size_t k) {
        return k < nrows ? "R" + std::to_string(k) : "GC" + std::to_string(k - nrows);
      },
      f.escaped, f.replaced);
  return f;
}

std::string describe_name_changes(const FileNames& names) {
  auto describe = [](const std::vector<NameChange>& changes, const char* what) {
    if (changes.empty()) return std::string();
    std::string text = std::to_string(changes.size()) + (changes.size() == 1 ? " name " : " names ") + what;
    const size_t shown = std::min<size_t>(changes.size(), 3);
    for (size_t k = 0; k < shown; ++k) {
      const NameChange& c = changes[k];
      text += k ? ", " : ": ";
      text += c.kind;
      text += ' ' + std::to_string(c.index) + " '" + c.stored + "' as '" + c.written + "'";
    }
    if (shown < changes.size()) text += ", ...";
    return text;
  };
  const std::string replaced = describe(names.replaced, "replaced by generated ones");
  const std::string escaped =
      describe(names.escaped, "written with %XX escapes (this library reads them back as they were)");
  if (replaced.empty()) return escaped;
  return escaped.empty() ? replaced : replaced + "; " + escaped;
}

std::unordered_map<std::string_view, int> name_lookup(const std::vector<std::string>& written,
                                                      const NameColumn& stored, size_t count) {
  std::unordered_map<std::string_view, int> map;
  map.reserve(count);
  for (size_t k = 0; k < count; ++k) map.emplace(written[k], static_cast<int>(k));
  for (size_t k = 0; k < count; ++k)
    if (!stored[k].empty() && stored[k] != written[k]) map.emplace(stored[k], static_cast<int>(k));
  return map;
}

}  // namespace qvx::io
