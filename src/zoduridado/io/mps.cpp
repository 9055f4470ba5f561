#include "io/mps.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_map>

#include "io/format_common.hpp"
#include "io/name_table.hpp"
#include "io/names.hpp"
#include "io/source_lines.hpp"
#include "io/text.hpp"
#include "io/text_lines.hpp"

namespace qvx::io {

namespace {

// ---------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------

enum class Section {
  kNone,
  kObjSense,
  kObjName,
  kRows,
  kColumns,
  kRhs,
  kRanges,
  kBounds,
  kQuadObj,
  kQMatrix,
  kSos,
  kIndicators,
  kEnd
};

// A row as ROWS, RHS, RANGES and INDICATORS give it. Its range, when it
// has one, is kept apart (MpsReader::ranges_): a long double would double
// the size of every row of the files that have none.
struct RowInfo {
  RowInfo(char t, int64_t l) : line(l), type(t) {}
  double rhs = 0;
  int64_t line;  // where ROWS declared it
  int64_t rhs_line = 0, range_line = 0;
  int indicator = -1;  // position in the INDICATORS section, or -1
  char type;
  bool has_range = false;
};

// What the reader keeps of a column beyond the store's own data. A bound
// line sets the lower side, the upper one or both; a side set twice by the
// file's bound lines (or twice by the lines only this library reads) makes
// the file mean one thing to a reader that keeps the first value and
// another to one that keeps the last, so it is refused.
enum ColumnFlag : uint8_t {
  kLowerGiven = 1,
  kCostGiven = 2,
  kLowerMoved = 8,  // a negative upper bound moved the lower one to -infinity
  kLowerSet = 16,
  kUpperSet = 32,
  kOwnLowerSet = 64,
  kOwnUpperSet = 128
};

// The first repeat of a (row, column) entry in a row, reported once the whole
// file has been read, as the rows are built.
struct RepeatedEntry {
  int row, col;
  int64_t line;
};

// A coefficient the model check refuses, with where it stands: the only
// entries whose lines are kept.
struct RefusedEntry {
  int row, col;
  int64_t line;
};

// Bound lines that only this library reads: comments to other readers.
constexpr std::string_view kOwnLine = "*@";

// A bound line's type: its two letters upper-cased, none for a word of
// another length. A line is told by a dozen comparisons with the types'
// names, each two letter compares.
struct BoundType {
  char letters[2] = {0, 0};
  bool operator==(const char (&name)[3]) const {
    return letters[0] == name[0] && letters[1] == name[1];
  }
};

struct IndicatorRef {
  int row, col, val;
  int64_t line;
};

// The most words a data line of the section holds, or the most its form is
// told by: an SOS line may list any number of members.
size_t most_words(Section section) {
  switch (section) {
    case Section::kRows: return 2;
    case Section::kColumns:
    case Section::kRhs:
    case Section::kRanges: return 5;
    case Section::kBounds:
    case Section::kIndicators: return 4;
    case Section::kQuadObj:
    case Section::kQMatrix: return 3;
    case Section::kSos: return 3;  // a set header, or a member or two; longer lines are read as they go
    default: return 1;  // OBJSENSE and OBJNAME take one; elsewhere the first refuses it
  }
}

// The keywords of the lines that start in the first column, and how many
// words such a line holds after its keyword: NAME the model's name,
// OBJSENSE a sense and OBJNAME the objective's row (each may also stand on
// the next line instead), the section headers none.
struct Keyword {
  const char* name;
  Section section;  // kNone for NAME
  size_t words;
};
constexpr Keyword kKeywords[] = {
    {"NAME", Section::kNone, 1},        {"OBJSENSE", Section::kObjSense, 1},
    {"OBJNAME", Section::kObjName, 1},  {"ROWS", Section::kRows, 0},
    {"COLUMNS", Section::kColumns, 0},  {"RHS", Section::kRhs, 0},
    {"RANGES", Section::kRanges, 0},    {"BOUNDS", Section::kBounds, 0},
    {"QUADOBJ", Section::kQuadObj, 0},  {"QMATRIX", Section::kQMatrix, 0},
    {"SOS", Section::kSos, 0},          {"INDICATORS", Section::kIndicators, 0},
    {"ENDATA", Section::kEnd, 0}};

const Keyword* find_keyword(std::string_view word) {
  for (const Keyword& k : kKeywords)
    if (equals_ignoring_case(word, k.name)) return &k;
  return nullptr;
}

// Sections of data lines, where a line may also start in the first column.
bool holds_data(Section section) {
  return section >= Section::kRows && section <= Section::kIndicators;
}

// Fixed MPS: fields at columns 2-3, 5-12, 15-22, 25-36, 40-47 and 50-61.
// Names may hold blanks there, so each field is one word; empty fields are
// left out, which gives the word lists of free MPS (an omitted set name
// included).
void fixed_fields(std::string_view line, std::vector<std::string_view>& words) {
  static const size_t kStart[] = {1, 4, 14, 24, 39, 49};
  static const size_t kEnd[] = {3, 12, 22, 36, 47, 61};
  words.clear();
  for (int f = 0; f < 6; ++f) {
    if (kStart[f] >= line.size()) break;
    std::string_view field = line.substr(kStart[f], kEnd[f] - kStart[f]);
    while (!field.empty() && (field.front() == ' ' || field.front() == '\t')) field.remove_prefix(1);
    while (!field.empty() && (field.back() == ' ' || field.back() == '\t')) field.remove_suffix(1);
    if (!field.empty()) words.push_back(field);
  }
}

// RANGES values are read in extended precision and each side is rounded
// once: that lets the writer give a range whose arithmetic lands exactly on
// the other side even when no double range would.
bool parse_range(std::string_view word, long double& value) {
  double check;
  if (!parse_double(word, check)) return false;  // the same syntax as every number
  if (word.front() == '+') word.remove_prefix(1);
  // libstdc++ reads long doubles through strtold, which for "inf" and "nan"
  // first measures the string to its terminating NUL: the rest of the whole
  // file, or past the end of text that has none. A copy of the word bounds it.
  const std::string copy(word);
  const char* last = copy.data() + copy.size();
  const auto [end, error] = std::from_chars(copy.data(), last, value);
  if (error != std::errc() || end != last) value = check;  // beyond even long double's range
  return true;
}

// The side a range gives: L and negative-range E rows extend down from the
// RHS, G and positive-range E rows up.
double ranged_side(double rhs, long double range, bool down) {
  return static_cast<double>(down ? rhs - std::fabs(range) : rhs + std::fabs(range));
}

// Reads MPS text into an empty store: columns go to the store as they are
// named, entries to one array pair in file order (runs of one column each),
// which build() turns into the store's rows without a second copy. Nothing
// is kept of a line once the next one is read.
class MpsReader {
 public:
  MpsReader(bool fixed, ModelStore& model, SourceLines& lines)
      : fixed_(fixed), model_(model), lines_(lines) {}

  bool read(TextLines& text);
  bool build();

  int status = 0;
  int64_t reached = 0;  // the last line read: a check at the end may name an earlier one
  std::string message;
  std::string notes;  // for the log, once the file is read

 private:
  using Words = std::vector<std::string_view>;
  bool fail(int code, const std::string& what) {
    status = code;
    message = at_line(line_) + what;
    return false;
  }
  bool fail_format(const std::string& what) { return fail(QVX_ERR_FORMAT_ERROR, what); }
  // A value the file gives a second time: readers differ on which one holds.
  bool fail_repeat(const std::string& what, int64_t first_line) {
    const std::string first =
        first_line ? " (the first on line " + std::to_string(first_line) + ")" : "";
    return fail(QVX_ERR_MODEL_INPUT_ERROR, what + first);
  }
  // The name of a RHS, RANGES or BOUNDS vector: the first one the file
  // names is the only one read; readers differ on what a second one means.
  bool same_vector(std::string& first, std::string_view name, const char* section) {
    if (first.empty()) first = std::string(name);
    if (name == first) return true;
    return fail_format(std::string("a second ") + section + " vector " + quoted(name) +
                       " (the first is " + quoted(first) + "): only files with one are read");
  }

  bool start_section(std::string_view line);
  bool value_line(const Words& w);
  bool reads_as_data(const Words& w);
  bool check_objective_name();
  bool data_line(std::string_view line);
  bool set_sense(std::string_view word);
  bool rows_line(const Words& w);
  bool columns_line(std::string_view line, const Words& w);
  bool values_line(const Words& w, bool ranges);
  bool bounds_line(const Words& w);
  bool quad_line(const Words& w, bool both_triangles);
  bool sos_line(std::string_view line, const Words& w);
  // Calls `word_fn` on the line's words from its `first` on (its fields in
  // fixed MPS) until it returns false; false then. Free MPS lines are split
  // again as they go, not held as a list.
  template <class F>
  bool each_word(std::string_view line, const Words& w, size_t first, F&& word_fn) {
    if (fixed_) {
      for (size_t k = first; k < w.size(); ++k)
        if (!word_fn(w[k])) return false;
      return true;
    }
    size_t at = 0;
    for (size_t k = 0;; ++k) {
      const std::string_view word = next_word(line, at);
      if (word.empty()) return true;
      if (k >= first && !word_fn(word)) return false;
    }
  }
  bool indicators_line(const Words& w);
  void add_entry(int row, int col, double v);

  bool number(std::string_view word, double& v) {
    if (parse_double(word, v)) return true;
    return fail_format("bad number " + quoted(word));
  }
  // The name a word stands for, as the name tables hold it.
  std::string_view key(std::string_view word) {
    if (!escaped_ || word.find('%') == std::string_view::npos) return word;
    key_ = unescape_name(word);
    return key_;
  }
  std::string stored_name(std::string_view word) const {
    return escaped_ ? unescape_name(word) : std::string(word);
  }
  int find_row(std::string_view name) {
    const std::string_view k = key(name);
    return row_table_.find(k, NameTable::hash(k));
  }
  int find_col(std::string_view name) {
    const std::string_view k = key(name);
    return col_table_.find(k, NameTable::hash(k));
  }
  bool known_row(std::string_view name, int& r) {
    r = find_row(name);
    if (r >= 0) return true;
    return fail_format("row " + quoted(name) + " is not declared in ROWS");
  }
  bool known_col(std::string_view name, int& c) {
    c = find_col(name);
    if (c >= 0) return true;
    return fail_format("column " + quoted(name) + " is not declared in COLUMNS");
  }

  const bool fixed_;
  ModelStore& model_;
  SourceLines& lines_;
  bool escaped_ = false;  // the file's names hold %XX escapes
  std::string key_;       // a decoded lookup word
  Words words_, plain_;   // the current line's words, kept to spare allocations
  int64_t line_ = 0;
  Section section_ = Section::kNone;
  std::string name_, objective_name_;
  int64_t name_line_ = 0, objective_name_line_ = 0;
  int sense_ = 1;
  int64_t sense_line_ = 0;
  double obj_const_ = 0;
  int64_t obj_const_line_ = 0;
  bool integer_block_ = false;
  bool own_line_ = false;  // a bound line only this library reads
  std::string rhs_vector_, range_vector_, bound_vector_;

  std::vector<std::string> row_names_;
  std::vector<RowInfo> rows_;
  std::vector<long double> ranges_;  // by row, once a row has a range
  NameTable row_table_;
  int objective_ = -1;

  // Columns live in model_; these hold the rest.
  NameTable col_table_;
  std::vector<uint8_t> col_flags_;

  // Entries in file order, in runs of one column each.
  struct Run {
    int col;
    uint32_t count;
  };
  std::vector<int> entry_row_;
  std::vector<double> entry_val_;
  std::vector<Run> runs_;
  // The column of the last COLUMNS line: a column's lines follow each other,
  // so most lines need no lookup.
  std::string last_col_word_;
  int last_col_ = -1;
  std::vector<int> last_col_in_row_;  // the column of each row's latest entry
  std::vector<RepeatedEntry> repeated_;
  std::vector<RefusedEntry> refused_;

  std::vector<QuadTerm> quad_;
  std::vector<int64_t> quad_lines_;
  std::vector<SosSet> sos_;
  std::vector<std::vector<int64_t>> sos_lines_;  // by set, by member
  std::unordered_map<std::string, int> sos_index_;
  int current_sos_ = -1;
  std::vector<IndicatorRef> indicators_;
};

bool MpsReader::read(TextLines& text) {
  for_each_line(text, [&](int64_t number, std::string_view line) {
    line_ = reached = number;
    if (!line.empty() && line[0] == '*') {
      if (number == 1 && line.substr(1) == kEscapedNamesNote) escaped_ = true;
      // Bound lines this library's writer keeps from other readers.
      if (escaped_ && section_ == Section::kBounds && line.substr(0, kOwnLine.size()) == kOwnLine) {
        split_words(line.substr(kOwnLine.size()), words_, most_words(Section::kBounds));
        own_line_ = true;
        const bool ok = words_.empty() || bounds_line(words_);
        own_line_ = false;
        return ok;
      }
      return true;
    }
    if (line.empty()) return true;
    if (line[0] != ' ' && line[0] != '\t') {
      if (!start_section(line)) return false;
      return section_ != Section::kEnd;
    }
    return data_line(line);
  });
  if (status) return false;
  if (section_ != Section::kEnd) {
    line_ = std::max<int64_t>(line_, 1);  // an empty file ends early at its first line
    return fail_format("no ENDATA: the file ends early");
  }
  return check_objective_name();
}

bool MpsReader::set_sense(std::string_view word) {
  if (equals_ignoring_case(word, "MAX") || equals_ignoring_case(word, "MAXIMIZE") ||
      equals_ignoring_case(word, "MAXIMISE"))
    sense_ = -1;
  else if (equals_ignoring_case(word, "MIN") || equals_ignoring_case(word, "MINIMIZE") ||
           equals_ignoring_case(word, "MINIMISE"))
    sense_ = 1;
  else
    return fail_format("unknown objective sense " + quoted(word));
  return true;
}

// A line starting in the first column: a keyword line, the value OBJSENSE
// or OBJNAME left for the next line (wherever it starts), or a data line
// (some writers start free-MPS data lines in the first column). A keyword
// line holds a known number of words after its keyword; a line with more is
// data of the current section that starts with a keyword (a column named
// RANGES, the RHS vector named RHS), and one that reads both ways is
// refused: no word of the line is ever left unread.
bool MpsReader::start_section(std::string_view line) {
  split_words(line, plain_, 2);  // the most a keyword line holds, and one more
  const Words& w = plain_;
  const Keyword* keyword = find_keyword(w[0]);
  if (section_ == Section::kObjSense || section_ == Section::kObjName) {
    if (keyword && w.size() == 1)
      return fail_format(std::string(section_ == Section::kObjSense ? "OBJSENSE" : "OBJNAME") +
                         " is followed by the keyword " + quoted(w[0]) + ", not by its value");
    return value_line(w);
  }
  if (!keyword) {
    if (w.size() > 1 && holds_data(section_)) return data_line(line);
    return fail_format("unknown section " + quoted(w[0]));
  }
  const size_t words = w.size() - 1;
  if (keyword->section == Section::kNone && !holds_data(section_)) {
    // NAME before the sections: the rest of the line, blanks included.
    name_ = header_name(line.substr(w[0].size()));
    name_line_ = line_;
    return true;
  }
  if (words > keyword->words) {
    if (holds_data(section_)) return data_line(line);
    return fail_format(quoted(w[0]) +
                       (keyword->words ? " takes one word after it" : " takes no word after it"));
  }
  if (words == 1 && reads_as_data(w))
    return fail_format(quoted(w[0]) + " " + quoted(w[1]) +
                       " reads both as a keyword line and as a data line of the section");
  section_ = keyword->section;
  switch (keyword->section) {
    case Section::kNone:  // NAME among the sections
      name_ = words ? std::string(w[1]) : std::string();
      name_line_ = line_;
      return true;
    case Section::kObjSense:
    case Section::kObjName:
      if (words == 0) return true;  // the value stands on the next line
      return value_line({w[1]});
    default:
      return true;
  }
}

// The value of OBJSENSE or OBJNAME: one word, on the keyword's line or on
// the next one.
bool MpsReader::value_line(const Words& w) {
  const bool sense = section_ == Section::kObjSense;
  if (w.size() != 1)
    return fail_format(sense ? "expected one word, the objective sense, after OBJSENSE"
                             : "expected one word, the objective row's name, after OBJNAME");
  // A second one would silently take the first one's place.
  if (const int64_t first = sense ? sense_line_ : objective_name_line_)
    return fail_repeat(std::string(sense ? "OBJSENSE" : "OBJNAME") + " is given again", first);
  section_ = Section::kNone;
  if (sense) {
    sense_line_ = line_;
    return set_sense(w[0]);
  }
  objective_name_ = std::string(w[0]);
  objective_name_line_ = line_;
  return true;
}

// Whether a keyword and one word would also read as a data line of the
// current section: a row and its value in RHS or RANGES, a member and its
// weight (or a set and a listed member) in SOS.
bool MpsReader::reads_as_data(const Words& w) {
  double value;
  const bool number = parse_double(w[1], value);
  switch (section_) {
    case Section::kRhs:
    case Section::kRanges: return number && find_row(w[0]) >= 0;
    case Section::kSos:
      return current_sos_ >= 0 &&
             ((number && find_col(w[0]) >= 0) || w[1].find(':') != std::string_view::npos);
    default: return false;
  }
}

// OBJNAME chose the objective among the N rows as ROWS declared them: a
// name that is no N row would leave the model without an objective, every
// N row a free row.
bool MpsReader::check_objective_name() {
  if (objective_name_line_ == 0) return true;
  line_ = objective_name_line_;
  const std::string_view name = objective_name_;
  const int r = find_row(name);
  if (r < 0) return fail_format("OBJNAME names " + quoted(name) + ", which ROWS does not declare");
  if (rows_[size_t(r)].type != 'N')
    return fail_format("OBJNAME names " + quoted(name) + ", a row of type " +
                       std::string(1, rows_[size_t(r)].type) + ": the objective must be an N row");
  if (r != objective_)
    return fail_format("OBJNAME names " + quoted(name) + " after ROWS took " +
                       quoted(row_names_[size_t(objective_)]) + " for the objective");
  return true;
}

bool MpsReader::data_line(std::string_view line) {
  if (fixed_)
    fixed_fields(line, words_);
  else
    split_words(line, words_, most_words(section_));
  const Words& w = words_;
  if (w.empty()) return true;
  switch (section_) {
    case Section::kObjSense:
    case Section::kObjName: return value_line(w);
    case Section::kRows: return rows_line(w);
    case Section::kColumns: return columns_line(line, w);
    case Section::kRhs: return values_line(w, false);
    case Section::kRanges: return values_line(w, true);
    case Section::kBounds: return bounds_line(w);
    case Section::kQuadObj: return quad_line(w, false);
    case Section::kQMatrix: return quad_line(w, true);
    case Section::kSos: return sos_line(line, w);
    case Section::kIndicators: return indicators_line(w);
    default: return fail_format("data outside any section");
  }
}

bool MpsReader::rows_line(const Words& w) {
  if (w.size() != 2) return fail_format("expected a row type and a row name");
  if (w[0].size() != 1) return fail_format("unknown row type " + quoted(w[0]));
  const char type = static_cast<char>(std::toupper(static_cast<unsigned char>(w[0][0])));
  if (type != 'N' && type != 'E' && type != 'L' && type != 'G')
    return fail_format("unknown row type " + quoted(w[0]));
  const int index = static_cast<int>(rows_.size());
  row_names_.push_back(stored_name(w[1]));
  const std::string_view name = row_names_.back();
  if (row_table_.insert(name, NameTable::hash(name), index) != index) {
    row_names_.pop_back();
    return fail_format("row " + quoted(w[1]) + " is declared twice");
  }
  // The first N row (or the one OBJNAME names) is the objective; any other N
  // row stays as a free row.
  if (type == 'N' && objective_ < 0 && (objective_name_.empty() || objective_name_ == w[1]))
    objective_ = index;
  rows_.emplace_back(type, line_);
  return true;
}

void MpsReader::add_entry(int row, int col, double v) {
  if (runs_.empty() || runs_.back().col != col || runs_.back().count == UINT32_MAX)
    runs_.push_back({col, 0});
  // A column's lines follow each other: a repeat within a row is a repeat
  // within the column's run.
  if (last_col_in_row_.size() < rows_.size()) last_col_in_row_.resize(rows_.size(), -1);
  if (last_col_in_row_[size_t(row)] == col) repeated_.push_back({row, col, line_});
  last_col_in_row_[size_t(row)] = col;
  if (!(std::fabs(v) < QVX_INFINITY)) refused_.push_back({row, col, line_});
  entry_row_.push_back(row);
  entry_val_.push_back(v);
  ++runs_.back().count;
}

bool MpsReader::columns_line(std::string_view line, const Words& w) {
  if (fixed_) split_words(line, plain_, 3);
  const Words& plain = fixed_ ? plain_ : w;
  if (plain.size() >= 3 && plain[1] == "'MARKER'") {
    if (plain[2] == "'INTORG'") {
      integer_block_ = true;
    } else if (plain[2] == "'INTEND'") {
      integer_block_ = false;
    } else {
      return fail_format("unknown marker " + quoted(plain[2]));
    }
    return true;
  }
  if (w.size() != 3 && w.size() != 5)
    return fail_format("expected a column name and one or two (row, value) pairs");
  int col = w[0] == last_col_word_ ? last_col_ : find_col(w[0]);
  // A column named again after other ones: readers merge the two runs,
  // refuse the file, or make a second column of the name.
  if (col >= 0 && col != last_col_)
    return fail_repeat(
        "column " + quoted(model_.col_name[size_t(col)]) + " is named again after other columns",
        lines_.line(SourceLines::kColumn, size_t(col)));
  if (col < 0) {
    col = model_.num_cols();
    // MARKER columns are general integers: bounds [0, +inf) unless given.
    model_.add_column(0, QVX_INFINITY, 0, integer_block_ ? 'I' : 'C', stored_name(w[0]), 0, nullptr,
                      nullptr);
    const std::string_view name = model_.col_name[size_t(col)];
    col_table_.insert(name, NameTable::hash(name), col);
    col_flags_.push_back(0);
    lines_.note(SourceLines::kColumn, size_t(col), line_);
  }
  if (col != last_col_) last_col_word_.assign(w[0].data(), w[0].size());
  last_col_ = col;
  for (size_t k = 1; k + 1 < w.size(); k += 2) {
    int row;
    double v;
    if (!known_row(w[k], row) || !number(w[k + 1], v)) return false;
    if (row == objective_) {
      uint8_t& flags = col_flags_[size_t(col)];
      if (flags & kCostGiven)
        return fail(QVX_ERR_MODEL_INPUT_ERROR,
                    "column " + quoted(model_.col_name[size_t(col)]) + " has two objective entries");
      flags |= kCostGiven;
      model_.obj[size_t(col)] = v;
      lines_.note(SourceLines::kCost, size_t(col), line_);
    } else {
      add_entry(row, col, v);
    }
  }
  return true;
}

// RHS and RANGES: [set name] row value [row value].
bool MpsReader::values_line(const Words& w, bool ranges) {
  const size_t first = w.size() % 2;
  if (w.size() - first < 2 || w.size() > 5) return fail_format("expected (row, value) pairs");
  if (first && !same_vector(ranges ? range_vector_ : rhs_vector_, w[0], ranges ? "RANGES" : "RHS"))
    return false;
  for (size_t k = first; k + 1 < w.size(); k += 2) {
    int row;
    double v = 0;
    long double range = 0;
    if (!known_row(w[k], row)) return false;
    if (ranges ? !parse_range(w[k + 1], range) : !number(w[k + 1], v))
      return fail_format("bad number " + quoted(w[k + 1]));
    RowInfo& r = rows_[size_t(row)];
    auto repeated = [&](const char* what, int64_t first_line) {
      return fail_repeat("row " + quoted(row_names_[size_t(row)]) + " has a second " + what, first_line);
    };
    if (ranges) {
      if (r.has_range) return repeated("range", r.range_line);
      if (ranges_.size() <= size_t(row)) ranges_.resize(rows_.size(), 0);
      ranges_[size_t(row)] = range;
      r.has_range = true;
      r.range_line = line_;
    } else if (row == objective_) {
      if (obj_const_line_) return repeated("right-hand side", obj_const_line_);
      obj_const_ = -v;  // the objective row's RHS is the negated constant
      obj_const_line_ = line_;
    } else {
      if (r.rhs_line) return repeated("right-hand side", r.rhs_line);
      r.rhs = v;
      r.rhs_line = line_;
    }
  }
  return true;
}

bool MpsReader::bounds_line(const Words& w) {
  if (w.size() < 2 || w.size() > 4) return fail_format("expected a bound type, a column and a value");
  BoundType t;
  if (w[0].size() == 2)
    for (int k = 0; k < 2; ++k)
      t.letters[k] = static_cast<char>(std::toupper(static_cast<unsigned char>(w[0][k])));
  const bool needs_value = t == "UP" || t == "LO" || t == "FX" || t == "LI" || t == "UI";
  const bool takes_no_value = t == "FR" || t == "MI" || t == "PL" || t == "BV";
  const bool optional_value = t == "SC";
  if (!needs_value && !takes_no_value && !optional_value)
    return fail_format("unknown bound type " + quoted(w[0]));

  // The set name is optional, so the word count and the names tell the forms
  // apart: "TYPE [set] column [value]".
  std::string_view col_word, value_word;
  const size_t n = w.size();
  if (needs_value) {
    if (n < 3) return fail_format("bound " + std::string(t.letters, 2) + " needs a value");
    col_word = w[n - 2];
    value_word = w[n - 1];
  } else if (n == 2) {
    col_word = w[1];
  } else if (n == 4) {
    col_word = w[2];
    value_word = w[3];
  } else if (find_col(w[2]) >= 0) {
    col_word = w[2];
  } else {
    col_word = w[1];
    value_word = w[2];
  }
  if ((n == 4 || (n == 3 && col_word == w[2])) && !same_vector(bound_vector_, w[1], "BOUNDS"))
    return false;
  int col;
  if (!known_col(col_word, col)) return false;
  double v = QVX_INFINITY;
  if (!value_word.empty() && (needs_value || optional_value) && !number(value_word, v)) return false;

  const size_t j = size_t(col);
  // The sides the line sets; the lines only this library reads start from
  // the [0, 1] of their BV.
  const bool own_marker = own_line_ && t == "BV";
  const bool sets_lower =
      !own_marker && (t == "LO" || t == "FX" || t == "FR" || t == "MI" || t == "BV" || t == "LI");
  const bool sets_upper = !own_marker && (t == "UP" || t == "FX" || t == "FR" || t == "PL" ||
                                          t == "BV" || t == "UI" || t == "SC");
  {
    const uint8_t lower_bit = own_line_ ? kOwnLowerSet : kLowerSet;
    const uint8_t upper_bit = own_line_ ? kOwnUpperSet : kUpperSet;
    uint8_t& given = col_flags_[j];
    if (sets_lower && (given & lower_bit))
      return fail_repeat("column " + quoted(model_.col_name[j]) + " has a second lower bound",
                         lines_.line(SourceLines::kLower, j));
    if (sets_upper && (given & upper_bit))
      return fail_repeat("column " + quoted(model_.col_name[j]) + " has a second upper bound",
                         lines_.line(SourceLines::kUpper, j));
    given |= (sets_lower ? lower_bit : 0) | (sets_upper ? upper_bit : 0);
  }
  double& lb = model_.lb[j];
  double& ub = model_.ub[j];
  char& ctype = model_.vtype[j];
  uint8_t& flags = col_flags_[j];
  const double lb_before = lb, ub_before = ub;
  auto make_integer = [&ctype]() {
    if (ctype == 'C') ctype = 'I';
    if (ctype == 'S') ctype = 'N';
  };
  // The classic MPS convention: a negative upper bound on a column whose
  // lower bound is not given moves the lower bound to -infinity (the writer
  // always states the lower bound in that case). Readers that keep 0 make
  // such a column infeasible, which is rarely what a file means; the log
  // names the columns read so (build()).
  auto set_upper = [&](double u) {
    ub = u;
    if (u < 0 && !(flags & kLowerGiven)) {
      lb = -QVX_INFINITY;
      flags |= kLowerMoved;
    }
  };
  if (t == "UP") {
    set_upper(v);
  } else if (t == "LO") {
    lb = v;
    flags |= kLowerGiven;
  } else if (t == "FX") {
    lb = ub = v;
    flags |= kLowerGiven;
  } else if (t == "FR") {
    lb = -QVX_INFINITY;
    ub = QVX_INFINITY;
    flags |= kLowerGiven;
  } else if (t == "MI") {
    lb = -QVX_INFINITY;
    flags |= kLowerGiven;
  } else if (t == "PL") {
    ub = QVX_INFINITY;
  } else if (t == "BV") {
    // Later LO/UP lines may still change the bounds of a binary.
    ctype = 'B';
    lb = 0;
    ub = 1;
    flags |= kLowerGiven;
  } else if (t == "LI") {
    make_integer();
    lb = v;
    flags |= kLowerGiven;
  } else if (t == "UI") {
    make_integer();
    set_upper(v);
  } else {  // SC: semi-continuous with the value as upper bound
    ctype = (ctype == 'I' || ctype == 'N') ? 'N' : 'S';
    ub = v;
  }
  if (sets_lower || !same_double(lb, lb_before)) lines_.note(SourceLines::kLower, j, line_);
  if (sets_upper || !same_double(ub, ub_before)) lines_.note(SourceLines::kUpper, j, line_);
  return true;
}

bool MpsReader::quad_line(const Words& w, bool both_triangles) {
  if (w.size() != 3) return fail_format("expected two columns and a value");
  int a, b;
  double v;
  if (!known_col(w[0], a) || !known_col(w[1], b) || !number(w[2], v)) return false;
  // The file holds Q of 0.5 x'Qx; the store adds v*x[a]*x[b] per triplet.
  // QUADOBJ lists each off-diagonal pair once, QMATRIX twice.
  quad_.push_back({a, b, (both_triangles || a == b) ? v / 2 : v});
  quad_lines_.push_back(line_);
  return true;
}

bool MpsReader::sos_line(std::string_view line, const Words& w) {
  const size_t n = w.size();
  double probe;
  const bool typed = equals_ignoring_case(w[0], "S1") || equals_ignoring_case(w[0], "S2");
  if (typed && n >= 2 &&
      (equals_ignoring_case(w[1], "SOS") || (n == 2 && !parse_double(w[1], probe)))) {
    SosSet set;
    set.type = w[0][1] - '0';
    const std::string_view name =
        equals_ignoring_case(w[1], "SOS") ? (n >= 3 ? w[2] : std::string_view()) : w[1];
    current_sos_ = static_cast<int>(sos_.size());
    if (!name.empty()) sos_index_.emplace(std::string(name), current_sos_);
    sos_.push_back(std::move(set));
    sos_lines_.emplace_back();
    return true;
  }
  if (current_sos_ < 0) return fail_format("SOS member before any set header");
  // Members: "[set] column weight", or "[set] column:weight ...", the last
  // word telling which.
  std::string_view last = w.back();
  if (!fixed_)
    for (size_t at = last.data() + last.size() - line.data(); at < line.size();) {
      const std::string_view word = next_word(line, at);
      if (!word.empty()) last = word;
    }
  int set = current_sos_;
  auto add_member = [&](std::string_view col_word, std::string_view weight_word) {
    int col;
    double weight;
    if (!known_col(col_word, col) || !number(weight_word, weight)) return false;
    sos_[size_t(set)].members.push_back(col);
    sos_[size_t(set)].weights.push_back(weight);
    sos_lines_[size_t(set)].push_back(line_);
    return true;
  };
  auto is_listed = [](std::string_view word) { return word.find(':') != std::string_view::npos; };
  const bool listed = is_listed(last);
  size_t first = 0;
  if (listed) {
    if (!is_listed(w[0])) first = 1;
    // Every word is a member before any is taken.
    if (!each_word(line, w, first, is_listed)) return fail_format("expected column:weight");
  } else if (n == 2 || n == 3) {
    first = n - 2;
  } else {
    return fail_format("expected an SOS member and its weight");
  }
  if (first == 1) {
    auto it = sos_index_.find(std::string(w[0]));
    if (it != sos_index_.end()) set = it->second;
  }
  if (!listed) return add_member(w[n - 2], w[n - 1]);
  return each_word(line, w, first, [&](std::string_view word) {
    const size_t colon = word.rfind(':');
    return add_member(word.substr(0, colon), word.substr(colon + 1));
  });
}

bool MpsReader::indicators_line(const Words& w) {
  if (w.size() != 4 || !equals_ignoring_case(w[0], "IF"))
    return fail_format("expected 'IF row column value'");
  int row, col;
  if (!known_row(w[1], row) || !known_col(w[2], col)) return false;
  if (row == objective_) return fail_format("the objective cannot be an indicator row");
  double v;
  if (!number(w[3], v)) return false;
  if (v != 0 && v != 1) return fail_format("an indicator value must be 0 or 1");
  RowInfo& r = rows_[size_t(row)];
  if (r.indicator >= 0) return fail_format("row " + quoted(w[1]) + " has two indicators");
  if (r.type == 'N') return fail_format("an indicator row must be of type E, L or G");
  r.indicator = static_cast<int>(indicators_.size());
  indicators_.push_back({row, col, static_cast<int>(v), line_});
  return true;
}

bool MpsReader::build() {
  model_.name = name_;
  model_.sense = sense_;
  model_.obj_const = obj_const_;
  lines_.note(SourceLines::kModelName, 0, name_line_);
  lines_.note(SourceLines::kObjConst, 0, obj_const_line_);
  const int ncols = model_.num_cols();
  ReadNote lower_moved(
      "columns with a negative upper bound and no lower bound get the lower bound -infinity "
      "(readers that keep 0 find them infeasible)");
  // Only a column of the integer markers is integer without a bound line:
  // LI, UI and SC set a side, BV makes a binary.
  ReadNote unbounded_integers(
      "integer columns between MARKER lines with no bound line get the bounds [0, +infinity) "
      "(other readers take them for binary, [0, 1])");
  for (size_t j = 0; j < size_t(ncols); ++j) {
    model_.lb[j] = stored_lower(model_.lb[j]);
    model_.ub[j] = stored_upper(model_.ub[j]);
    if ((col_flags_[j] & (kLowerMoved | kLowerGiven)) == kLowerMoved)
      lower_moved.add(lines_.line(SourceLines::kUpper, j), quoted(model_.col_name[j]));
    if (model_.vtype[j] == 'I' && !(col_flags_[j] & (kLowerSet | kUpperSet)))
      unbounded_integers.add(
          lines_.line(SourceLines::kColumn, j),
          unbounded_integers.shows_next() ? quoted(model_.col_name[j]) : std::string());
  }
  notes = join_notes({&lower_moved, &unbounded_integers});
  col_flags_ = {};
  last_col_in_row_ = {};
  col_table_ = NameTable();
  row_table_ = NameTable();

  // Each row reports its first repeat in file order.
  const size_t nrows = rows_.size();
  std::vector<const RepeatedEntry*> first_repeat(nrows, nullptr);
  for (const RepeatedEntry& e : repeated_) {
    const RepeatedEntry*& f = first_repeat[size_t(e.row)];
    if (!f || e.line < f->line) f = &e;
  }

  // Where each row goes: a store row, an indicator, or nowhere (objective).
  std::vector<int> target(nrows, -1);
  int stored_rows = 0;
  for (size_t r = 0; r < nrows; ++r) {
    if (int(r) == objective_) continue;
    if (const RepeatedEntry* e = first_repeat[r]) {
      line_ = e->line;
      return fail(QVX_ERR_MODEL_INPUT_ERROR, "column " + quoted(model_.col_name[size_t(e->col)]) +
                                                 " appears twice in row " + quoted(row_names_[r]));
    }
    const RowInfo& info = rows_[r];
    if (info.indicator >= 0) {
      if (info.has_range) {
        line_ = info.range_line;
        return fail_format("indicator row " + quoted(row_names_[r]) + " cannot have a range");
      }
      continue;
    }
    target[r] = stored_rows++;
  }

  // The rows' entries, counted and placed in file order, which within a row
  // is column order (a column's lines follow each other).
  std::vector<int64_t> start(size_t(stored_rows) + 1, 0);
  std::vector<Indicator> indicators(indicators_.size());
  for (int row : entry_row_)
    if (target[size_t(row)] >= 0) ++start[size_t(target[size_t(row)]) + 1];
  for (size_t i = 0; i < size_t(stored_rows); ++i) start[i + 1] += start[i];
  std::vector<int> ind(size_t(start.back()));
  std::vector<double> val(size_t(start.back()));
  {
    std::vector<int64_t> next(start.begin(), start.end() - 1);
    size_t k = 0;
    for (const Run& run : runs_) {
      const int col = run.col;
      for (const size_t end = k + run.count; k < end; ++k) {
        const size_t row = size_t(entry_row_[k]);
        if (target[row] >= 0) {
          const int64_t at = next[size_t(target[row])]++;
          ind[size_t(at)] = col;
          val[size_t(at)] = entry_val_[k];
        } else if (rows_[row].indicator >= 0) {
          Indicator& g = indicators[size_t(rows_[row].indicator)];
          g.ind.push_back(col);
          g.val.push_back(entry_val_[k]);
        }
      }
    }
  }
  entry_row_ = {};
  entry_val_ = {};
  runs_ = {};

  const size_t count = size_t(stored_rows);
  std::vector<double> lhs(count), rhs(count);
  std::vector<std::string> names(count);
  for (size_t r = 0; r < nrows; ++r) {
    const RowInfo& info = rows_[r];
    if (info.indicator >= 0) {
      Indicator& g = indicators[size_t(info.indicator)];
      const IndicatorRef& ref = indicators_[size_t(info.indicator)];
      g.name = row_names_[r];
      g.binvar = ref.col;
      g.binval = ref.val;
      g.sense = info.type == 'L' ? '<' : info.type == 'G' ? '>' : '=';
      g.rhs = info.rhs;
      const size_t gi = size_t(info.indicator);
      lines_.note(SourceLines::kIndicator, gi, ref.line);
      lines_.note(SourceLines::kIndicatorRhs, gi, info.rhs_line);
      std::vector<size_t> by_col(g.ind.size());
      for (size_t k = 0; k < by_col.size(); ++k) by_col[k] = k;
      std::sort(by_col.begin(), by_col.end(), [&](size_t a, size_t b) { return g.ind[a] < g.ind[b]; });
      Indicator sorted;
      for (size_t k : by_col) {
        sorted.ind.push_back(g.ind[k]);
        sorted.val.push_back(g.val[k]);
      }
      g.ind = std::move(sorted.ind);
      g.val = std::move(sorted.val);
      continue;
    }
    if (target[r] < 0) continue;
    double lo = -QVX_INFINITY, up = QVX_INFINITY;
    const double b = info.rhs;
    const long double range = info.has_range ? ranges_[r] : 0;
    switch (info.type) {
      case 'E':
        lo = up = b;
        // The sign of an E row's range picks the side it extends.
        if (info.has_range) (range >= 0 ? up : lo) = ranged_side(b, range, range < 0);
        break;
      case 'L':
        up = b;
        if (info.has_range) lo = ranged_side(b, range, true);
        break;
      case 'G':
        lo = b;
        if (info.has_range) up = ranged_side(b, range, false);
        break;
      default:  // a second N row: a free row
        break;
    }
    const size_t i = size_t(target[r]);
    lhs[i] = stored_lower(lo);
    rhs[i] = stored_upper(up);
    names[i] = std::move(row_names_[r]);
    lines_.note(SourceLines::kRow, i, info.line);
    lines_.note(SourceLines::kSides, i, std::max({info.line, info.rhs_line, info.range_line}));
  }
  for (const RefusedEntry& e : refused_) {
    const RowInfo& info = rows_[size_t(e.row)];
    if (target[size_t(e.row)] >= 0)
      lines_.note_entry(SourceLines::kRow, target[size_t(e.row)], e.col, e.line);
    else if (info.indicator >= 0)
      lines_.note_entry(SourceLines::kIndicator, info.indicator, e.col, e.line);
  }
  model_.adopt_rows(start, std::move(ind), std::move(val), std::move(lhs), std::move(rhs),
                    std::move(names));
  for (size_t k = 0; k < quad_lines_.size(); ++k)
    lines_.note(SourceLines::kQuadTerm, k, quad_lines_[k]);
  size_t member = 0;
  for (const std::vector<int64_t>& set : sos_lines_)
    for (int64_t line : set) lines_.note(SourceLines::kSosMember, member++, line);
  model_.indicators = std::move(indicators);
  model_.quad = std::move(quad_);
  model_.sos = std::move(sos_);
  return true;
}

// ---------------------------------------------------------------------------
// Writing
// ---------------------------------------------------------------------------

// How a ranged row is written: as L (lower = rhs - range) or G (upper =
// rhs + range), with a range text whose reading gives back both sides bit
// for bit. Short double texts come first; the extended-precision difference
// covers sides that no double range reproduces.
struct RangedRow {
  char type;
  double rhs;
  std::string range;
};

RangedRow ranged_row(double lo, double up) {
  std::vector<std::string> candidates;
  const double base = up - lo;
  double above = base, below = base;
  for (int step = 0; step <= 4; ++step) {
    candidates.push_back(format_double(above));
    if (step) candidates.push_back(format_double(below));
    above = std::nextafter(above, std::numeric_limits<double>::infinity());
    below = std::nextafter(below, 0.0);
  }
  char extended[64];
  const auto end = std::to_chars(extended, extended + sizeof extended,
                                 static_cast<long double>(up) - static_cast<long double>(lo),
                                 std::chars_format::general, 21);
  candidates.emplace_back(extended, end.ptr);
  candidates.emplace_back("1e-400");  // moves a zero side to the other zero only
  // Compared bit for bit: a side computed as -0.0 must not pass for +0.0.
  for (const std::string& text : candidates) {
    long double range;
    if (!parse_range(text, range) || !(range > 0)) continue;
    if (same_double(ranged_side(up, range, true), lo)) return {'L', up, text};
    if (same_double(ranged_side(lo, range, false), up)) return {'G', lo, text};
  }
  return {'L', up, format_double(base)};
}

struct RowForm {
  char type;  // N E L G
  double rhs = 0;
  bool ranged = false;
  std::string range;
};

void put_line(std::string& dst, std::initializer_list<std::string_view> words) {
  for (std::string_view w : words) {
    dst += ' ';
    dst += w;
  }
  dst += '\n';
}

void put_entry(std::string& dst, std::string_view first, std::string_view second, double v) {
  dst += "    ";
  dst += first;
  dst += ' ';
  dst += second;
  dst += ' ';
  append_double(dst, v);
  dst += '\n';
}

class MpsWriter {
 public:
  MpsWriter(const ModelStore& m, double integer_tolerance, std::string& out)
      : m_(m),
        integer_tolerance_(integer_tolerance),
        out_(out),
        names_(file_names(m, NameStyle::kMps)) {}
  int write(std::string& message);

 private:
  void line(std::initializer_list<std::string_view> words) { put_line(out_, words); }
  void entry(std::string_view first, std::string_view second, double v) {
    put_entry(out_, first, second, v);
  }
  void write_columns(const std::string& objective);
  void write_bounds();
  void write_quadratic();

  const ModelStore& m_;
  double integer_tolerance_;
  std::string& out_;
  FileNames names_;
  std::vector<RowForm> forms_;
};

bool is_integer_type(char t) { return t == 'B' || t == 'I' || t == 'N'; }

int MpsWriter::write(std::string& message) {
  if (m_.is_psd_model()) {
    message = "MPS files cannot hold PSD variables or PSD constraints";
    return QVX_ERR_FORMAT_ERROR;
  }
  const int nrows = m_.num_rows();
  forms_.resize(size_t(nrows));
  for (int i = 0; i < nrows; ++i) {
    const double lo = m_.lhs[size_t(i)], up = m_.rhs[size_t(i)];
    RowForm& f = forms_[size_t(i)];
    const bool no_lower = is_minus_infinity(lo), no_upper = is_plus_infinity(up);
    if (no_lower && no_upper) {
      f.type = 'N';  // read back as a free row: only the first N row is the objective
    } else if (no_lower) {
      f = {'L', up, false, {}};
    } else if (no_upper) {
      f = {'G', lo, false, {}};
    } else if (same_double(lo, up)) {
      f = {'E', lo, false, {}};
    } else if (lo <= up) {  // [-0, 0] too: a range below every double keeps both zeros
      const RangedRow r = ranged_row(lo, up);
      f = {r.type, r.rhs, true, r.range};
    } else {
      message = "row " + quoted(names_.rows[size_t(i)]) +
                " has its lower side above its upper side, which MPS cannot express";
      return QVX_ERR_FORMAT_ERROR;
    }
  }
  const std::string objective = fresh_name("obj", names_.row_taken);
  std::vector<std::string> sos_names(m_.sos.size());
  for (size_t k = 0; k < sos_names.size(); ++k)
    sos_names[k] = fresh_name("sos" + std::to_string(k), names_.row_taken);

  out_.reserve(size_t(64) * (size_t(m_.num_entries()) + size_t(m_.num_cols()) + size_t(nrows)) + 256);
  out_ += '*';
  out_ += kEscapedNamesNote;
  out_ += '\n';
  out_ += "NAME";
  if (fits_header_line(m_.name)) {
    out_ += ' ';
    out_ += m_.name;
  }
  out_ += '\n';
  if (m_.sense == -1) out_ += "OBJSENSE\n    MAX\n";

  out_ += "ROWS\n";
  line({"N", objective});
  for (int i = 0; i < nrows; ++i) line({std::string_view(&forms_[size_t(i)].type, 1), names_.rows[size_t(i)]});
  for (size_t g = 0; g < m_.indicators.size(); ++g) {
    const char s = m_.indicators[g].sense;
    line({s == '<' ? "L" : s == '>' ? "G" : "E", names_.rows[size_t(nrows) + g]});
  }

  write_columns(objective);

  out_ += "RHS\n";
  if (differs_from_zero(m_.obj_const)) entry("RHS", objective, -m_.obj_const);
  for (int i = 0; i < nrows; ++i) {
    const RowForm& f = forms_[size_t(i)];
    if (f.type != 'N' && differs_from_zero(f.rhs)) entry("RHS", names_.rows[size_t(i)], f.rhs);
  }
  for (size_t g = 0; g < m_.indicators.size(); ++g)
    if (differs_from_zero(m_.indicators[g].rhs))
      entry("RHS", names_.rows[size_t(nrows) + g], m_.indicators[g].rhs);

  bool any_range = false;
  for (int i = 0; i < nrows; ++i) {
    const RowForm& f = forms_[size_t(i)];
    if (!f.ranged) continue;
    if (!any_range) out_ += "RANGES\n";
    any_range = true;
    out_ += "    RNG ";
    out_ += names_.rows[size_t(i)];
    out_ += ' ';
    out_ += f.range;
    out_ += '\n';
  }

  write_bounds();

  if (!m_.sos.empty()) {
    out_ += "SOS\n";
    for (size_t k = 0; k < m_.sos.size(); ++k) {
      const SosSet& s = m_.sos[k];
      line({s.type == 1 ? "S1" : "S2", "SOS", sos_names[k]});
      for (size_t t = 0; t < s.members.size(); ++t)
        entry(sos_names[k], names_.cols[size_t(s.members[t])], s.weights[t]);
    }
  }

  write_quadratic();

  if (!m_.indicators.empty()) {
    out_ += "INDICATORS\n";
    for (size_t g = 0; g < m_.indicators.size(); ++g) {
      const Indicator& ind = m_.indicators[g];
      line({"IF", names_.rows[size_t(nrows) + g], names_.cols[size_t(ind.binvar)],
            ind.binval ? "1" : "0"});
    }
  }
  out_ += "ENDATA\n";
  message = describe_name_changes(names_);
  return QVX_ERR_OKAY;
}

void MpsWriter::write_columns(const std::string& objective) {
  const int ncols = m_.num_cols(), nrows = m_.num_rows();
  const ColumnView& view = m_.columns();
  // Indicator rows' entries by column (a counting sort), after the linear ones.
  std::vector<size_t> start(size_t(ncols) + 1, 0);
  for (const Indicator& g : m_.indicators)
    for (int c : g.ind) ++start[size_t(c) + 1];
  for (int j = 0; j < ncols; ++j) start[size_t(j) + 1] += start[size_t(j)];
  std::vector<std::pair<int, double>> ind_entries(start[size_t(ncols)]);
  {
    std::vector<size_t> next(start.begin(), start.end() - 1);
    for (size_t g = 0; g < m_.indicators.size(); ++g) {
      const Indicator& ind = m_.indicators[g];
      for (size_t k = 0; k < ind.ind.size(); ++k)
        ind_entries[next[size_t(ind.ind[k])]++] = {nrows + int(g), ind.val[k]};
    }
  }

  out_ += "COLUMNS\n";
  bool in_block = false;
  for (int j = 0; j < ncols; ++j) {
    const bool integer = is_integer_type(m_.vtype[size_t(j)]);
    if (integer != in_block) {
      out_ += integer ? "    MARKER 'MARKER' 'INTORG'\n" : "    MARKER 'MARKER' 'INTEND'\n";
      in_block = integer;
    }
    const std::string& name = names_.cols[size_t(j)];
    const int64_t b = view.beg[size_t(j)], e = view.beg[size_t(j) + 1];
    const bool has_entries = e > b || start[size_t(j) + 1] > start[size_t(j)];
    // A column with no entry at all still needs a line to exist.
    if (differs_from_zero(m_.obj[size_t(j)]) || !has_entries)
      entry(name, objective, m_.obj[size_t(j)]);
    for (int64_t k = b; k < e; ++k)
      entry(name, names_.rows[size_t(view.ind[size_t(k)])], view.val[size_t(k)]);
    for (size_t k = start[size_t(j)]; k < start[size_t(j) + 1]; ++k)
      entry(name, names_.rows[size_t(ind_entries[k].first)], ind_entries[k].second);
  }
  if (in_block) out_ += "    MARKER 'MARKER' 'INTEND'\n";
}

// The bound lines that take a column from what the reader holds before them
// (lower 0, upper `ub0`, the lower bound counted as given or not) to
// [lb, ub], each line starting with `mark`. An integer column states an
// infinite upper bound (PL): other readers take an integer column without
// bounds for a binary one, and GLPK one with only a lower bound too.
void put_bounds(std::string& out, std::string_view mark, const std::string& name, double lb,
                double ub, double ub0, bool lower_given, bool integer) {
  auto bound = [&](const char* type) {
    out += mark;
    put_line(out, {type, "BND", name});
  };
  auto bound_value = [&](const char* type, double v) {
    out += mark;
    put_line(out, {type, "BND", name, format_double(v)});
  };
  const bool lb_default = same_double(lb, 0.0);
  const bool ub_default =
      is_plus_infinity(ub0) ? is_plus_infinity(ub) && !integer : same_double(ub, ub0);
  if (lb_default && ub_default) return;
  if (same_double(lb, ub)) return bound_value("FX", lb);
  // FR, not MI with PL: GLPK 5.0 reads an integer column so bounded wrongly.
  if (is_minus_infinity(lb) && is_plus_infinity(ub)) return bound("FR");
  if (!lb_default) {
    if (is_minus_infinity(lb))
      bound("MI");
    else
      bound_value("LO", lb);
  } else if (!lower_given && (ub < 0 || std::signbit(ub))) {
    bound_value("LO", 0.0);  // readers would otherwise move it to -infinity
  }
  if (!ub_default) {
    if (is_plus_infinity(ub))
      bound("PL");
    else
      bound_value("UP", ub);
  }
}

void MpsWriter::write_bounds() {
  std::string lines;
  // Lines only this library reads (comments to every other reader): the
  // stored bounds of a binary column, beyond the [0, 1] that the solvers
  // and the plain lines give it.
  std::string own_lines;
  for (int j = 0; j < m_.num_cols(); ++j) {
    const std::string& name = names_.cols[size_t(j)];
    const char type = m_.vtype[size_t(j)];
    const ColumnBounds written =
        written_bounds(type, m_.lb[size_t(j)], m_.ub[size_t(j)], integer_tolerance_);
    const double lb = written.lo, ub = written.hi;
    switch (type) {
      case 'S':
      case 'N':
        // The SC value is the upper bound; the classic 1e30 stands for none.
        put_line(lines, {"SC", "BND", name, format_double(is_plus_infinity(ub) ? 1e30 : ub)});
        if (!same_double(lb, 0.0)) {
          if (is_minus_infinity(lb))
            put_line(lines, {"MI", "BND", name});
          else
            put_line(lines, {"LO", "BND", name, format_double(lb)});
        }
        break;
      case 'B': {
        const double stored_lb = m_.lb[size_t(j)], stored_ub = m_.ub[size_t(j)];
        if (same_double(stored_lb, 0.0) && same_double(stored_ub, 1.0)) {
          put_line(lines, {"BV", "BND", name});
          break;
        }
        // Others get the bounds the column takes in a solve, one form
        // only (GLPK refuses BV with a bound of its own).
        if (lb == 0 && ub == 1)
          put_line(lines, {"BV", "BND", name});
        else
          put_bounds(lines, "", name, lb, ub, QVX_INFINITY, false, true);
        own_lines += kOwnLine;
        put_line(own_lines, {"BV", "BND", name});
        put_bounds(own_lines, kOwnLine, name, stored_lb, stored_ub, 1.0, true, false);
        break;
      }
      default:
        put_bounds(lines, "", name, lb, ub, QVX_INFINITY, false, type == 'I');
    }
  }
  if (lines.empty() && own_lines.empty()) return;
  out_ += "BOUNDS\n";
  out_ += lines;
  out_ += own_lines;
}

void MpsWriter::write_quadratic() {
  if (m_.quad.empty()) return;
  // Merge the triplets by unordered pair: the file holds the lower triangle
  // of Q in 0.5 x'Qx, so a diagonal sum v is Q entry 2v and an off-diagonal
  // sum s is Q entry s.
  const std::vector<QuadPair> pairs = quadratic_file_terms(m_.quad);
  out_ += "QUADOBJ\n";
  for (const QuadPair& p : pairs)
    entry(names_.cols[size_t(p.lo)], names_.cols[size_t(p.hi)],
          p.lo == p.hi ? 2 * p.sum : p.sum);
}

}  // namespace

int read_mps(TextLines& text, ModelStore& model, SourceLines& lines, std::string& message) {
  ModelStore store;
  SourceLines free_lines;
  MpsReader free_reader(false, store, free_lines);
  if (free_reader.read(text) && free_reader.build()) {
    model = std::move(store);
    lines = std::move(free_lines);
    message = free_reader.notes;
    return QVX_ERR_OKAY;
  }
  if (text.status()) return text.status();
  // Fixed MPS (names with blanks) fails as free MPS; the attempt that got
  // further tells what went wrong.
  text.restart();
  store = ModelStore();
  SourceLines fixed_lines;
  MpsReader fixed_reader(true, store, fixed_lines);
  if (fixed_reader.read(text) && fixed_reader.build()) {
    model = std::move(store);
    lines = std::move(fixed_lines);
    message = fixed_reader.notes;
    return QVX_ERR_OKAY;
  }
  const MpsReader& best = fixed_reader.reached > free_reader.reached ? fixed_reader : free_reader;
  message = best.message;
  return best.status;
}

int write_mps(const ModelStore& model, double integer_tolerance, std::string& out,
              std::string& message) {
  out.clear();
  MpsWriter writer(model, integer_tolerance, out);
  return writer.write(message);
}

}  // namespace qvx::io
