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

// Words MPS readers take for a section or for a line of their own where a
// name could stand: a row named RHS makes "RHS obj -5" mean two things, a
// column named NAME or OBJSENSE starts a section, one named BND is read as
// the bound set, and a quoted 'MARKER' as an integer marker. Other keywords
// (bound types, senses, S1, IF, ...) and names that look like numbers are
// read as names in every place a name stands.
bool is_mps_keyword(std::string_view name) {
  static const char* const kKeywords[] = {
      "name",     "rows",     "columns",    "rhs",      "ranges",   "bounds",   "endata",
      "objsense", "objsence", "objname",    "quadobj",  "qmatrix",  "qsection", "qcmatrix",
      "csection", "sos",      "indicators", "usercuts", "lazycons", "bnd",      "'marker'",
      "'intorg'", "'intend'"};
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

// Files this library wrote before escaped the first byte of more words, in
// .mps files and in the files that name a model's objects: these, the
// keywords above, and names that look like numbers.
bool was_escaped_as_keyword(std::string_view name) {
  static const char* const kKeywords[] = {
      "rng",    "up",     "lo",       "fx",       "fr",       "mi",       "pl",       "bv",
      "li",     "ui",     "sc",       "marker",   "intorg",   "intend",   "max",      "min",
      "maximize", "minimize", "maximise", "minimise", "s1",  "s2",       "if"};
  for (const char* k : kKeywords)
    if (equals_ignoring_case(name, k)) return true;
  return is_mps_keyword(name) || looks_like_number(name);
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
  if (at == 0 && (c == '*' || c == '#')) return true;  // comment marks in MPS, .sol, .mst and .bas
  if (style == NameStyle::kWord) return false;
  if (style == NameStyle::kMps) return at == 0 && c == '$';  // a comment mark to GLPK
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

void escape_first_byte(std::string& written) {
  std::string head;
  append_escape(head, static_cast<unsigned char>(written[0]));
  written.replace(0, 1, head);
}

int hex_value(char c) {
  return std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                                                     : std::toupper(static_cast<unsigned char>(c)) - 'A' + 10;
}

// The longest name a model file holds: GLPK refuses a longer one ("token too
// long"). The files about a model name its objects for this library alone.
size_t longest_written_name(NameStyle style) {
  return style == NameStyle::kWord ? std::string::npos : size_t(QVX_MAX_NAMELEN);
}

// Assigns the names of one namespace, in order. An object keeps its written
// name when it is not too long and no earlier object kept the same one; an
// empty name, a repeat or one whose escapes pass the limit gets generate(k)
// (k is its position), made unique with a "_<n>" suffix.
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
  const size_t longest = longest_written_name(style);
  for (size_t k = 0; k < names.size(); ++k) {
    std::string written = escape_name(names[k], style);
    if (written.empty() || written.size() > longest || !taken.insert(written).second) continue;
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

int index_in(const std::unordered_map<std::string_view, int>& map, std::string_view word) {
  auto it = map.find(word);
  return it == map.end() ? -1 : it->second;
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
  // A keyword keeps its letters but not its first one.
  const bool keyword = style == NameStyle::kLp    ? is_lp_keyword(out)
                       : style == NameStyle::kMps ? is_mps_keyword(out)
                                                  : false;
  if (keyword) escape_first_byte(out);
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
      // A stored name may have come from a file: quoted short and printable.
      text += ' ' + std::to_string(c.index) + ' ' + quoted(c.stored) + " as " + quoted(c.written);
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

NameLookup::NameLookup(const std::vector<std::string>& written, const NameColumn& stored,
                       size_t count)
    : stored_(stored) {
  written_.reserve(count);
  for (size_t k = 0; k < count; ++k) written_.emplace(written[k], static_cast<int>(k));
  for (size_t k = 0; k < count; ++k)
    if (!stored[k].empty() && stored[k] != written[k])
      as_stored_.emplace(stored[k], static_cast<int>(k));
}

int NameLookup::find(std::string_view word) const {
  const int as_written = index_in(written_, word);
  if (as_written >= 0) return as_written;
  // A spelling with escapes that these files need no longer: the stored
  // name it stands for, when the word is that name as a model file or an
  // earlier writer wrote it.
  if (word.find('%') != std::string_view::npos) {
    const std::string name = unescape_name(word);
    int k = index_in(written_, name);
    if (k < 0) k = index_in(as_stored_, name);
    if (k >= 0 && stored_[size_t(k)] == name) {
      std::string earlier = escape_name(name, NameStyle::kWord);
      if (!earlier.empty() && was_escaped_as_keyword(earlier)) escape_first_byte(earlier);
      if (word == earlier || word == escape_name(name, NameStyle::kMps)) return k;
    }
  }
  return index_in(as_stored_, word);
}

}  // namespace qvx::io
