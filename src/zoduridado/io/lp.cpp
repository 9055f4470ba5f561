#include "io/lp.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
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
// Tokens
// ---------------------------------------------------------------------------

enum class Tok : uint8_t {
  kName,
  kNumber,
  kSign,     // + or -
  kSense,    // op: '<', '>' or '='
  kColon,
  kDoubleColon,
  kArrow,    // ->
  kLBracket,
  kRBracket,
  kSlash,
  kStar,
  kCaret,
  kOwnMark,  // starts a bound only this library reads (a comment to others)
  kEnd
};

// 40 bytes: its text's length in 32 bits (a line is far shorter) keeps
// room for a 64-bit line number.
struct Token {
  Token(Tok k, char o, int64_t l, double v, std::string_view t)
      : data(t.data()), size(uint32_t(t.size())), kind(k), op(o), line(l), value(v) {}
  std::string_view text() const { return {data, size}; }
  void set_text(std::string_view t) {
    data = t.data();
    size = uint32_t(t.size());
  }
  const char* data;
  uint32_t size;
  Tok kind;
  char op;  // sign or sense
  int64_t line;
  double value;  // a number's; for a sign, how many signs it stands for
  uint64_t hash = 0;  // a name's, once the reader has made it (0: not made)
};
static_assert(TextLines::kLongestLine <= UINT32_MAX, "a token's length fits 32 bits");

enum class Section { kObjective, kConstraints, kBounds, kGenerals, kBinaries, kSemis, kSos, kEnd };

// The bytes that end a name, and the brackets, which a name may hold in
// pairs: a table, as names are most of a file's bytes.
struct NameBytes {
  enum : uint8_t { kPlain = 0, kStop = 1, kOpen = 2, kClose = 3 };
  uint8_t kind[256] = {};
  NameBytes() {
    for (unsigned char c : std::string_view(" \t+-*^<>=:\\")) kind[c] = kStop;
    kind[uint8_t('[')] = kOpen;
    kind[uint8_t(']')] = kClose;
  }
};
const NameBytes kNameBytes;

// Splits comment-free text into tokens, appending to `out` the tokens that
// start in [i, stop); the last one may end past `stop`. Returns where it
// stopped (s.size() at the end), or SIZE_MAX with the offending character in
// `bad` on a character no token starts with.
size_t tokenize(std::string_view s, size_t i, size_t stop, int64_t line, std::vector<Token>& out,
                char& bad) {
  const size_t n = s.size();
  // Built in place: a Token copied in from a temporary costs a
  // store-forwarding stall per token.
  auto push = [&](Tok kind, size_t from, size_t to, char op = 0, double value = 0)
                  __attribute__((always_inline)) {
    out.emplace_back(kind, op, line, value, std::string_view(s.data() + from, to - from));
  };
  // A sign right after a sign joins it, as their product: a run of signs,
  // over lines too, is one token, not one per sign held until the run ends.
  // The parser never looks at the last token while more can come (it stays
  // kLookahead tokens short of the end), so none it has seen changes.
  auto push_sign = [&](size_t at, char op) {
    if (!out.empty() && out.back().kind == Tok::kSign) {
      Token& run = out.back();
      if (op == '-') run.op = run.op == '-' ? '+' : '-';
      run.value += 1;
    } else {
      push(Tok::kSign, at, at + 1, op, 1);
    }
  };
  while (i < stop) {
    const char c = s[i];
    if (c == ' ' || c == '\t') {
      ++i;
      continue;
    }
    const size_t from = i;
    if (std::isdigit(static_cast<unsigned char>(c)) ||
        (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
      // The digits are gathered on the way: a plain decimal of up to 15
      // digits needs no second reading (see parse_double's fast path).
      uint64_t digits = 0;
      int count = 0, fraction = 0;
      while (i < n && std::isdigit(static_cast<unsigned char>(s[i]))) {
        digits = digits * 10 + uint64_t(s[i++] - '0');
        ++count;
      }
      if (i < n && s[i] == '.') {
        ++i;
        while (i < n && std::isdigit(static_cast<unsigned char>(s[i]))) {
          digits = digits * 10 + uint64_t(s[i++] - '0');
          ++count;
          ++fraction;
        }
      }
      bool plain = count <= 15;
      if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        size_t j = i + 1;
        if (j < n && (s[j] == '+' || s[j] == '-')) ++j;
        if (j < n && std::isdigit(static_cast<unsigned char>(s[j]))) {
          i = j;
          while (i < n && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
          plain = false;
        }
      }
      static const double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
      double v = 0;
      if (plain) {
        v = double(digits) / kPowers[fraction];
      } else if (!parse_double(s.substr(from, i - from), v)) {
        bad = c;
        return SIZE_MAX;
      }
      push(Tok::kNumber, from, i, 0, v);
      continue;
    }
    switch (c) {
      case '+':
        push_sign(i, '+');
        ++i;
        continue;
      case '-':
        if (i + 1 < n && s[i + 1] == '>') {
          push(Tok::kArrow, i, i + 2);
          i += 2;
        } else {
          push_sign(i, '-');
          ++i;
        }
        continue;
      case '<':
      case '>': {
        const size_t len = (i + 1 < n && s[i + 1] == '=') ? 2 : 1;
        push(Tok::kSense, i, i + len, c);
        i += len;
        continue;
      }
      case '=': {
        char op = '=';
        size_t len = 1;
        if (i + 1 < n && (s[i + 1] == '<' || s[i + 1] == '>')) {
          op = s[i + 1];
          len = 2;
        } else if (i + 1 < n && s[i + 1] == '=') {
          len = 2;
        }
        push(Tok::kSense, i, i + len, op);
        i += len;
        continue;
      }
      case ':':
        if (i + 1 < n && s[i + 1] == ':') {
          push(Tok::kDoubleColon, i, i + 2);
          i += 2;
        } else {
          push(Tok::kColon, i, i + 1);
          ++i;
        }
        continue;
      case '[': push(Tok::kLBracket, i, i + 1); ++i; continue;
      case ']': push(Tok::kRBracket, i, i + 1); ++i; continue;
      case '/': push(Tok::kSlash, i, i + 1); ++i; continue;
      case '*': push(Tok::kStar, i, i + 1); ++i; continue;
      case '^': push(Tok::kCaret, i, i + 1); ++i; continue;
      default: break;
    }
    // A name: brackets inside it pair up, so "x[1]" is one name and the
    // "]" after "x[1] " closes a quadratic block.
    int depth = 0;
    for (; i < n; ++i) {
      const uint8_t kind = kNameBytes.kind[static_cast<unsigned char>(s[i])];
      if (kind == NameBytes::kPlain) continue;
      if (kind == NameBytes::kStop) break;
      if (kind == NameBytes::kOpen) {
        ++depth;
      } else {
        if (depth == 0) break;
        --depth;
      }
    }
    const std::string_view word(s.data() + from, i - from);
    if ((word.size() == 3 || word.size() == 8) &&
        (equals_ignoring_case(word, "inf") || equals_ignoring_case(word, "infinity")))
      push(Tok::kNumber, from, i, 0, HUGE_VAL);
    else
      push(Tok::kName, from, i);
  }
  return i;
}

// The first two blank-separated words of a line (empty views where missing).
void first_words(std::string_view line, std::string_view& a, std::string_view& b) {
  std::string_view* out[2] = {&a, &b};
  a = b = std::string_view();
  size_t i = 0;
  for (std::string_view* w : out) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i == start) return;
    *w = line.substr(start, i - start);
  }
}

// Section keywords count only at the start of a line. Returns the number of
// characters the keyword takes, 0 when the line does not start with one.
size_t section_keyword(std::string_view line, Section& section, int& sense) {
  std::string_view w0, w1;
  first_words(line, w0, w1);
  if (w0.empty()) return 0;
  auto is = [&](std::string_view word, std::initializer_list<const char*> options) {
    for (const char* o : options)
      if (equals_ignoring_case(word, o)) return true;
    return false;
  };
  auto end_of = [&](std::string_view word) { return size_t(word.data() + word.size() - line.data()); };
  // Every keyword starts with one of these letters: most lines are no
  // keyword, and are told so at once.
  switch (std::tolower(static_cast<unsigned char>(w0[0]))) {
    case 'm': case 's': case 'b': case 'g': case 'i': case 'e':
      break;
    default:
      return 0;
  }
  if (is(w0, {"minimize", "minimise", "minimum", "min"})) {
    section = Section::kObjective;
    sense = 1;
    return end_of(w0);
  }
  if (is(w0, {"maximize", "maximise", "maximum", "max"})) {
    section = Section::kObjective;
    sense = -1;
    return end_of(w0);
  }
  if (!w1.empty() && ((is(w0, {"subject"}) && is(w1, {"to"})) || (is(w0, {"such"}) && is(w1, {"that"})))) {
    section = Section::kConstraints;
    return end_of(w1);
  }
  static const struct {
    const char* words[6];
    Section section;
  } kSections[] = {
      {{"st", "s.t.", "st."}, Section::kConstraints},
      {{"bounds", "bound"}, Section::kBounds},
      {{"generals", "general", "gen", "integers", "integer"}, Section::kGenerals},
      {{"binaries", "binary", "bin"}, Section::kBinaries},
      {{"semi-continuous", "semicontinuous", "semis", "semi"}, Section::kSemis},
      {{"sos"}, Section::kSos},
      {{"end"}, Section::kEnd}};
  for (const auto& k : kSections)
    for (const char* word : k.words)
      if (word && equals_ignoring_case(w0, word)) {
        section = k.section;
        return end_of(w0);
      }
  return 0;
}

// A line without its comments ("\ ..." to the end of the line, "\* ... *\"
// anywhere, over lines too): the parts outside comments, in the original
// text, and the same as one string, where a block comment that closes on the
// line stands as a blank. `in_block` carries a block comment from line to
// line.
struct CleanLine {
  std::vector<std::string_view> parts;  // a blank between two parts
  std::vector<size_t> starts;            // where each part starts in text
  std::string text;
  std::string_view line_comment;  // after the '\', when the line has one

  // `text` as a view: the line itself when it has no comment.
  std::string_view view;

  void clean(std::string_view line, bool& in_block) {
    parts.clear();
    starts.clear();
    line_comment = std::string_view();
    if (!in_block && line.find('\\') == std::string_view::npos) {
      // Most lines: no comment, one part, nothing copied.
      if (!line.empty()) {
        parts.push_back(line);
        starts.push_back(0);
      }
      view = line;
      return;
    }
    text.clear();
    clean_parts(line, in_block);
    view = text;
  }

 private:
  void clean_parts(std::string_view line, bool& in_block) {
    size_t i = 0;
    while (i < line.size()) {
      if (in_block) {
        const size_t close = line.find("*\\", i);
        if (close == std::string_view::npos) return;
        in_block = false;
        i = close + 2;
        text += ' ';
        continue;
      }
      const size_t slash = line.find('\\', i);
      const std::string_view part = line.substr(i, slash == std::string_view::npos ? line.size() - i : slash - i);
      if (!part.empty()) {
        // Parts always meet at a blank: at a block comment's end, or at its start.
        parts.push_back(part);
        starts.push_back(text.size());
        text.append(part.data(), part.size());
      }
      if (slash == std::string_view::npos) return;
      if (slash + 1 < line.size() && line[slash + 1] == '*') {
        in_block = true;
        i = slash + 2;
        continue;
      }
      line_comment = line.substr(slash + 1);
      return;
    }
  }

 public:
  // Drops the first `n` characters of `text` from the parts.
  void skip(size_t n) {
    size_t kept = 0;
    for (size_t k = 0; k < parts.size(); ++k) {
      const size_t begin = starts[k], end = begin + parts[k].size();
      if (end <= n) continue;
      parts[kept++] = begin >= n ? parts[k] : parts[k].substr(n - begin);
    }
    parts.resize(kept);
  }
};

// ---------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------

struct Expression {
  std::vector<int> cols;
  std::vector<double> vals;
  LineNumbers lines;  // where each column's last term stands
  double constant = 0;
  bool has_constant = false;
  int64_t constant_line = 0;
  bool has_quadratic = false;
  int range = 0;  // the range column named in it (a range index), or 0
  double range_coef = 0;
  bool two_ranges = false;

  // Empty again, keeping the arrays' room.
  void clear() {
    cols.clear();
    vals.clear();
    lines.clear();
    constant = 0;
    has_constant = false;
    constant_line = 0;
    has_quadratic = false;
    range = 0;
    range_coef = 0;
    two_ranges = false;
  }
};

// Names this library's LP writer gives columns that stand for something
// else, which other readers take as ordinary columns: a column fixed at 1
// whose coefficients are constants (the objective's, and the 0 that makes
// an empty row a term other readers accept), and per ranged row a column
// bounded by the row's sides ("expr - %~range.ROW = 0", "lo <= %~range.ROW
// <= up"), which neither HiGHS nor GLPK read "lo <= expr <= up" in rows.
// They start with kReservedPrefix, which no escaped name does.
constexpr std::string_view kConstantColumn = "%~const";
constexpr std::string_view kRangePrefix = "%~range.";
constexpr int kConstantIndex = -2;
// Range column k has index kFirstRangeIndex - k.
constexpr int kFirstRangeIndex = -3;
bool is_range_index(int col) { return col <= kFirstRangeIndex; }

struct RangeColumn {
  int row = -1;  // the row it belongs to, once read
  double lo = 0, up = HUGE_VAL;
  int64_t bound_line = 0;
};

struct Part {
  bool is_number = false;
  double number = 0;
  Expression expr;
};

// What the reader keeps of a column beyond the store's own data.
enum ColumnFlag : uint8_t {
  kCostGiven = 1,
  kLowerGiven = 2,
  kUpperGiven = 4,
  kGeneral = 8,
  kBinary = 16,
  kSemi = 32,
  kOwnBounds = 64  // bounds from lines only this library reads
};

// A section of the file: its keyword line (the keyword's characters left
// out) and the lines up to the next keyword line.
struct Segment {
  Section section;
  int64_t first_line;  // the keyword line's number
  size_t skip;         // the characters of its cleaned text the keyword takes
  bool in_block;       // whether a block comment was open where it starts
};

// Reads LP text into an empty store in two passes: the first finds the
// sections and what is wrong with the file as a whole, the second parses
// each section's statements from tokens made a line at a time and dropped
// once parsed. Columns go to the store as they are named, rows to one array
// pair that the store takes over. The text is held from the oldest token
// kept on, nothing else of a line once the next one is read.
class LpReader {
 public:
  LpReader(ModelStore& model, SourceLines& lines, TextLines& text)
      : model_(model), lines_(lines), text_(text) {}
  bool read();
  void build();

  int status = 0;
  std::string message;
  std::string notes;  // for the log, once the file is read

 private:
  // The first refusal stands: a line that could not be made into tokens
  // ends the section's tokens, which the parser then refuses in turn.
  bool fail(int64_t line, const std::string& what) {
    if (status) return false;
    status = QVX_ERR_FORMAT_ERROR;
    message = at_line(line) + what;
    return false;
  }
  bool fail_here(const std::string& what) {
    const Token& t = tok();
    if (t.kind == Tok::kEnd) return fail(t.line, what + " (found the end of the section)");
    return fail(t.line, what + " (found " + quoted(t.text()) + ")");
  }

  bool scan();
  void count_for_room(Section section, std::string_view text);
  void make_room();
  bool parse_segment(const Segment& seg, int64_t end_line);
  void start_line(int64_t number);
  bool tokenize_more();
  bool parse_objective();
  bool parse_constraint();
  bool parse_bound();
  bool parse_sos_item();

  // Tokens: tokens_[k - base_] is token k of the section; they are made a
  // batch at a time as the parser looks ahead, and dropped once parsed, so
  // that a line of millions of terms is held a batch at a time: the tokens
  // that start in the next kBatchBytes of its text, at most one a byte.
  // Tokens are made this far ahead of the parser, so that the slots their
  // names are looked up in have been fetched by the time it gets there.
  static constexpr size_t kLookahead = 96;
  static constexpr size_t kBatchBytes = 4096;
  // Text held for the tokens beyond this is copied out: a statement's
  // tokens seldom span as much, comment lines between them can.
  static constexpr size_t kHeldText = size_t(256) << 10;
  bool more_tokens();
  bool has(size_t at) {
    while (at + kLookahead >= base_ + tokens_.size())
      if (!more_tokens()) break;
    return at < base_ + tokens_.size();
  }
  // Called several times per term: the common case inline, the rest not.
  __attribute__((always_inline)) const Token& tok(size_t ahead = 0) {
    const size_t at = pos_ + ahead;
    if (__builtin_expect(at - base_ + kLookahead < tokens_.size(), 1)) return tokens_[at - base_];
    return tok_beyond(at);
  }
  __attribute__((noinline)) const Token& tok_beyond(size_t at) {
    return has(at) ? tokens_[at - base_] : end_token_;
  }
  // Hashes the names among the tokens from `from` on and has their table
  // slots fetched: by the time the parser gets to them, a line later, the
  // lookups no longer wait for memory.
  void hash_names(size_t from) {
    for (size_t k = from; k < tokens_.size(); ++k) {
      Token& t = tokens_[k];
      // Names holding '%' may be escaped or the writer's own: column() sees
      // to them.
      if (t.kind != Tok::kName || (escaped_ && t.text().find('%') != std::string_view::npos))
        continue;
      t.hash = NameTable::hash(t.text());
      col_table_.prefetch(t.hash);
    }
  }
  // Forgets the tokens before `at`, which the parser will not look at again.
  // Those after it move to the front only when they are no more than those
  // dropped: each token then moves a bounded number of times, however long
  // its line or statement.
  void drop_before(size_t at) {
    const size_t dropped = at - base_;
    if (dropped < 4096 || dropped < tokens_.size() - dropped) return;
    tokens_.erase(tokens_.begin(), tokens_.begin() + long(at - base_));
    in_text_ -= std::min(in_text_, at - base_);
    if (in_text_ == 0) copied_.clear();
    base_ = at;
  }
  // Copies the texts of the tokens that point into the text, which then
  // holds nothing for them: comment lines between two tokens would
  // otherwise keep any amount of text held.
  void copy_token_texts() {
    for (size_t k = in_text_; k < tokens_.size(); ++k) {
      copied_.emplace_back(tokens_[k].text());
      tokens_[k].set_text(copied_.back());
    }
    in_text_ = tokens_.size();
  }
  void forget_tokens() {
    tokens_.clear();
    copied_.clear();
    in_text_ = 0;
  }
  __attribute__((always_inline)) bool at(Tok kind, size_t ahead = 0) { return tok(ahead).kind == kind; }
  bool is_name_label(size_t ahead = 0) { return at(Tok::kName, ahead) && at(Tok::kColon, ahead + 1); }
  // SIGN* NUMBER starting at `ahead`; returns the tokens it takes (0 if none).
  size_t number_length(size_t ahead = 0) {
    size_t k = ahead;
    while (at(Tok::kSign, k)) ++k;
    return at(Tok::kNumber, k) ? k - ahead + 1 : 0;
  }
  bool signed_number(double& v, const char* what) {
    double sign = 1;
    while (at(Tok::kSign)) {
      if (tok().op == '-') sign = -sign;
      ++pos_;
    }
    if (!at(Tok::kNumber)) return fail_here(std::string("expected ") + what);
    v = sign * tok().value;
    ++pos_;
    return true;
  }
  bool parse_expression(Expression& e, bool allow_quadratic);
  bool parse_quadratic(double sign);
  bool parse_part(Part& p, bool number_if_alone);
  bool parse_body(int64_t line, Expression& e, char& sense, double& lo, double& up);

  // The column the name token names, made where it is first named; or one
  // of the writer's own columns (kConstantIndex, a range index).
  int column(const Token& name);
  int new_column(std::string_view name, uint64_t h, int64_t line);
  // column() where only a model column may stand.
  bool model_column(const Token& name, int& col) {
    col = column(name);
    if (col >= 0) return true;
    return fail(name.line, quoted(name.text()) + " cannot stand here");
  }
  void add_term(Expression& e, int col, double v, int64_t line);
  std::string stored_name(std::string_view word) const {
    return escaped_ ? unescape_name(word) : std::string(word);
  }
  // Notes the lines of the terms whose coefficients the model check refuses.
  template <class Note>
  void note_refused(const Expression& e, Note&& note) {
    for (size_t k = 0; k < e.cols.size(); ++k)
      if (!(std::fabs(e.vals[k]) < QVX_INFINITY)) note(e.cols[k], e.lines[k]);
  }

  ModelStore& model_;
  SourceLines& lines_;
  TextLines& text_;

  std::vector<Segment> segments_;
  // What the first pass counts outside comments, to make room ahead: the
  // constraints' bytes, and the objective's terms by its runs of signs (a
  // run is one token, however long).
  uint64_t constraint_bytes_ = 0;
  uint64_t objective_terms_ = 1;
  bool after_sign_ = false;
  // The section being parsed: the line that starts the next section, the
  // block comment state, and whether its comments may hold bounds only this
  // library reads.
  int64_t end_line_ = 0;
  bool in_block_ = false;
  bool own_bounds_ = false;
  CleanLine clean_;
  // What is left to make tokens of in the line being read: piece piece_
  // from piece_at_ on, then the pieces after it. They are the line's parts
  // outside comments (clean_.parts, kept until the next line is cleaned)
  // and, in the Bounds section of this library's files, a line comment
  // starting with '@' (own_comment_, the last piece), which gives a kOwnMark
  // and then the tokens after its '@'.
  int64_t line_number_ = 0;
  std::string_view own_comment_;
  size_t piece_ = 0, piece_at_ = 0;
  std::vector<Token> tokens_;
  size_t base_ = 0, pos_ = 0;
  // tokens_[k] for k >= in_text_ point into the text, the others into
  // copied_ (whose strings stay where they are as it grows).
  size_t in_text_ = 0;
  std::deque<std::string> copied_;
  Token end_token_{Tok::kEnd, 0, 0, 0, {}};

  std::string name_;
  int64_t name_line_ = 0;
  bool escaped_ = false;  // the file's names hold %XX escapes and the writer's own columns
  std::vector<RangeColumn> ranges_;
  std::unordered_map<std::string, int> range_index_;
  int sense_ = 1;
  bool has_objective_ = false;
  double obj_const_ = 0;
  bool obj_const_given_ = false;
  int64_t obj_const_line_ = 0;

  // Columns live in model_; these hold the rest.
  NameTable col_table_;
  std::vector<uint8_t> col_flags_;
  std::vector<int> slot_;        // column -> position in the expression being read
  std::vector<int> slot_owner_;  // which expression the slot belongs to
  int expression_id_ = 0;

  std::vector<std::string> row_names_;
  std::vector<double> row_lo_, row_up_;
  LineNumbers row_line_;
  std::vector<int64_t> row_start_{0};
  std::vector<int> row_cols_;
  std::vector<double> row_vals_;
  std::vector<std::pair<int, std::pair<int, int64_t>>> refused_;  // row, (column, line)
  Expression row_expr_;
  Part first_, second_;
  std::vector<Indicator> indicators_;
  std::vector<int64_t> indicator_line_;
  std::vector<std::vector<int64_t>> indicator_entry_lines_;
  std::vector<QuadTerm> quad_;
  std::vector<int64_t> quad_lines_;
  std::vector<SosSet> sos_;
  std::vector<int64_t> sos_member_lines_;  // members are only ever added to the last set
};

int LpReader::column(const Token& name) {
  if (name.hash) {  // hashed ahead: a plain name (no escape, no reserved one)
    const int found = col_table_.find(name.text(), name.hash);
    return found >= 0 ? found : new_column(name.text(), name.hash, name.line);
  }
  if (escaped_ && name.text().substr(0, kReservedPrefix.size()) == kReservedPrefix) {
    if (name.text() == kConstantColumn) return kConstantIndex;
    if (name.text().substr(0, kRangePrefix.size()) == kRangePrefix) {
      auto [it, inserted] =
          range_index_.emplace(std::string(name.text()), static_cast<int>(ranges_.size()));
      if (inserted) ranges_.emplace_back();
      return kFirstRangeIndex - it->second;
    }
  }
  const std::string key = stored_name(name.text());
  const uint64_t h = NameTable::hash(key);
  const int found = col_table_.find(key, h);
  return found >= 0 ? found : new_column(key, h, name.line);
}

int LpReader::new_column(std::string_view name, uint64_t h, int64_t line) {
  const int j = model_.num_cols();
  model_.add_column(0, QVX_INFINITY, 0, 'C', std::string(name), 0, nullptr, nullptr);
  col_table_.insert(name, h, j);
  lines_.note(SourceLines::kColumn, size_t(j), line);
  col_flags_.push_back(0);
  slot_.push_back(0);
  slot_owner_.push_back(-1);
  return j;
}

// A column named twice in one expression gets the sum of its coefficients.
void LpReader::add_term(Expression& e, int col, double v, int64_t line) {
  if (col == kConstantIndex) {
    e.constant = e.has_constant ? e.constant + v : v;
    e.has_constant = true;
    e.constant_line = line;
    return;
  }
  if (is_range_index(col)) {
    if (e.range != 0 && e.range != col) e.two_ranges = true;
    e.range_coef = e.range == col ? e.range_coef + v : v;
    e.range = col;
    return;
  }
  // A short expression is searched; a long one keeps each column's position
  // by column, filled in once it grows long.
  constexpr size_t kShort = 64;
  const size_t n = e.cols.size();
  int at = -1;
  if (n < kShort) {
    for (size_t k = 0; k < n; ++k)
      if (e.cols[k] == col) at = int(k);
  } else {
    if (n == kShort)
      for (size_t k = 0; k < n; ++k) {
        slot_owner_[size_t(e.cols[k])] = expression_id_;
        slot_[size_t(e.cols[k])] = int(k);
      }
    if (slot_owner_[size_t(col)] == expression_id_) at = slot_[size_t(col)];
  }
  if (at >= 0) {
    e.vals[size_t(at)] += v;
    e.lines.set(size_t(at), line);
    return;
  }
  if (n >= kShort) {
    slot_owner_[size_t(col)] = expression_id_;
    slot_[size_t(col)] = static_cast<int>(n);
  }
  e.cols.push_back(col);
  e.vals.push_back(v);
  e.lines.push_back(line);
}

// The first pass: comments, the problem name, the section keywords and the
// order of the sections, without keeping any line. After End only comments
// may follow: other readers refuse anything else, and sections there would
// otherwise be left out without a word.
bool LpReader::scan() {
  bool in_block = false, started = false, ended = false;
  int64_t last_line = 1;  // an empty file ends early at its first line
  auto blank = [](std::string_view text) {
    return text.find_first_not_of(" \t") == std::string_view::npos;
  };
  for_each_line(text_, [&](int64_t number, std::string_view line) {
    last_line = number;
    if (number == 1 && !line.empty() && line[0] == '\\' && line.substr(1) == kEscapedNamesNote)
      escaped_ = true;
    const bool block_at_start = in_block;
    clean_.clean(line, in_block);
    if (ended) return blank(clean_.view) || fail(number, "text after End");
    // A line comment; the one naming the problem is read before any section.
    std::string_view comment = clean_.line_comment;
    if (comment.data()) {
      while (!comment.empty() && (comment.front() == ' ' || comment.front() == '\t')) comment.remove_prefix(1);
      constexpr std::string_view kProblem = "Problem name:";
      if (!started && comment.size() >= kProblem.size() &&
          equals_ignoring_case(comment.substr(0, kProblem.size()), kProblem)) {
        name_ = header_name(comment.substr(kProblem.size()));
        name_line_ = number;
      }
    }
    Section section = Section::kObjective;
    int sense = 1;
    size_t taken = section_keyword(clean_.view, section, sense);
    if (taken) {
      if (section == Section::kEnd) {
        ended = true;
        segments_.push_back({Section::kEnd, number, 0, false});
        return blank(clean_.view.substr(taken)) || fail(number, "text after End");
      }
      started = true;
      if (section == Section::kObjective) {
        if (has_objective_) return fail(number, "a second objective section");
        has_objective_ = true;
        sense_ = sense;
      } else if (!has_objective_) {
        return fail(number, "the file must start with Minimize or Maximize");
      }
      segments_.push_back({section, number, taken, block_at_start});
    }
    if (segments_.empty() && !blank(clean_.view))
      return fail(number, "the file must start with Minimize or Maximize");
    if (!segments_.empty()) count_for_room(segments_.back().section, clean_.view);
    return true;
  });
  if (status) return false;
  if (!ended) return fail(last_line, "no End line: the file ends early");
  if (!has_objective_) return fail(last_line, "no Minimize or Maximize section before End");
  return true;
}

// More tokens of the section: the next batch of the line being read, or of
// the next line that has any; false at the section's end.
bool LpReader::more_tokens() {
  std::string_view line;
  for (;;) {
    const size_t before = tokens_.size();
    if (!tokenize_more()) return false;
    if (tokens_.size() > before) {
      hash_names(before);
      end_token_.line = line_number_;
      return true;
    }
    if (text_.number() + 1 >= end_line_) return false;
    // The tokens not yet dropped point into the text, unless it grew long.
    if (text_.held() > kHeldText) copy_token_texts();
    text_.hold(in_text_ < tokens_.size() ? tokens_[in_text_].data : nullptr);
    if (!text_.next(line)) return false;
    if (text_.moved())
      for (size_t k = in_text_; k < tokens_.size(); ++k)
        tokens_[k].set_text(text_.relocated(tokens_[k].text()));
    clean_.clean(line, in_block_);
    start_line(text_.number());
  }
}

// Makes the cleaned line the one tokens are made of next.
void LpReader::start_line(int64_t number) {
  line_number_ = number;
  const std::string_view comment = clean_.line_comment;
  const bool own = own_bounds_ && !comment.empty() && comment.front() == '@';
  own_comment_ = own ? comment : std::string_view();
  piece_ = piece_at_ = 0;
}

// Tokens of the next stretch of the line that has any (a stretch of blanks,
// or of signs that join the last token, has none); none once the line has
// no more. False on a character no token starts with.
bool LpReader::tokenize_more() {
  const size_t parts = clean_.parts.size(), pieces = parts + !own_comment_.empty();
  const size_t before = tokens_.size();
  char bad = 0;
  while (piece_ < pieces && tokens_.size() == before) {
    const std::string_view piece = piece_ < parts ? clean_.parts[piece_] : own_comment_;
    if (piece_ == parts && piece_at_ == 0) {
      // tokenize() takes text without comments: it makes no token of a backslash.
      if (piece.find('\\') != std::string_view::npos)
        return fail(line_number_, "unexpected character '\\'");
      tokens_.emplace_back(Tok::kOwnMark, 0, line_number_, 0, piece.substr(0, 1));
      piece_at_ = 1;
    }
    const size_t stop = std::min(piece.size(), piece_at_ + kBatchBytes);
    piece_at_ = tokenize(piece, piece_at_, stop, line_number_, tokens_, bad);
    if (piece_at_ == SIZE_MAX)
      return fail(line_number_, "unexpected character " + quoted(std::string_view(&bad, 1)));
    if (piece_at_ >= piece.size()) {
      ++piece_;
      piece_at_ = 0;
    }
  }
  return true;
}

bool LpReader::parse_segment(const Segment& seg, int64_t end_line) {
  in_block_ = seg.in_block;
  forget_tokens();
  base_ = pos_ = 0;
  end_token_.line = 0;
  // The keyword line, without the keyword; the lines before the first one
  // hold comments only.
  std::string_view line;
  text_.hold(nullptr);
  do {
    // Only a file changed since the first pass ends before a section.
    if (!text_.next(line))
      return fail(std::max<int64_t>(text_.number(), 1), "the text ends before a section");
  } while (text_.number() < seg.first_line);
  clean_.clean(line, in_block_);
  clean_.skip(seg.skip);
  own_bounds_ = escaped_ && seg.section == Section::kBounds;
  start_line(seg.first_line);
  end_line_ = end_line;
  while (has(pos_)) {
    drop_before(pos_);
    bool ok = true;
    switch (seg.section) {
      case Section::kObjective: ok = parse_objective(); break;
      case Section::kConstraints: ok = parse_constraint(); break;
      case Section::kBounds: ok = parse_bound(); break;
      case Section::kSos: ok = parse_sos_item(); break;
      default: {
        if (!at(Tok::kName)) return fail_here("expected a column name");
        int col;
        if (!model_column(tok(), col)) return false;
        col_flags_[size_t(col)] |= seg.section == Section::kGenerals   ? kGeneral
                                   : seg.section == Section::kBinaries ? kBinary
                                                                       : kSemi;
        ++pos_;
      }
    }
    if (!ok) return false;
  }
  if (status) return false;
  if (text_.number() + 1 < end_line_) return fail(text_.number(), "the text ends before a section");
  return true;
}

void LpReader::count_for_room(Section section, std::string_view text) {
  if (section == Section::kConstraints) {
    constraint_bytes_ += text.size();
  } else if (section == Section::kObjective) {
    // From sign to sign (memchr finds them), each sign after something other
    // than blanks and signs starting a run.
    auto blank = [](std::string_view gap) {
      return gap.find_first_not_of(" \t") == std::string_view::npos;
    };
    size_t plus = text.find('+'), minus = text.find('-'), from = 0;
    for (;;) {
      const size_t sign = std::min(plus, minus);
      if (sign == std::string_view::npos) break;
      if (!blank(text.substr(from, sign - from))) after_sign_ = false;
      objective_terms_ += !after_sign_;
      after_sign_ = true;
      from = sign + 1;
      (sign == plus ? plus : minus) = text.find(text[sign], from);
    }
    if (!blank(text.substr(from))) after_sign_ = false;
  }
}

// Arrays that grow by copying hold both copies for a moment: room made
// ahead spares that, and only what is used of it is ever touched. Most files
// name nearly every column in the objective (a quarter more leaves room for
// those it leaves out), and take 16 bytes or more a row entry. The room is
// a guess, never a limit, and never more than a sixteenth of the file's
// stored bytes allows: a compressed text of gigabytes makes no more than
// its packed bytes would, a pipe none.
void LpReader::make_room() {
  const uint64_t most = text_.size() / 16;
  const size_t entries = size_t(std::min(most, constraint_bytes_ / 16));
  row_cols_.reserve(entries);
  row_vals_.reserve(entries);
  const size_t columns = size_t(std::min(most, objective_terms_ + objective_terms_ / 4));
  model_.reserve_columns(columns);
  col_table_.reserve(columns);
  col_flags_.reserve(columns);
  slot_.reserve(columns);
  slot_owner_.reserve(columns);
  for (SourceLines::What what :
       {SourceLines::kColumn, SourceLines::kCost, SourceLines::kLower, SourceLines::kUpper})
    lines_.reserve(what, columns);
}

bool LpReader::read() {
  if (!scan()) return false;
  make_room();
  text_.restart();
  for (size_t s = 0; s + 1 < segments_.size(); ++s)
    if (!parse_segment(segments_[s], segments_[s + 1].first_line)) return false;
  forget_tokens();
  tokens_.shrink_to_fit();
  return true;
}

bool LpReader::parse_quadratic(double sign) {
  ++pos_;  // [
  std::vector<QuadTerm> terms;
  bool first = true;
  while (!at(Tok::kRBracket)) {
    drop_before(pos_);
    double s = 1;
    bool had_sign = false;
    while (at(Tok::kSign)) {
      if (tok().op == '-') s = -s;
      had_sign = true;
      ++pos_;
    }
    if (!first && !had_sign) return fail_here("expected + or - between quadratic terms");
    double coef = 1;
    if (at(Tok::kNumber)) {
      coef = tok().value;
      ++pos_;
    }
    if (!at(Tok::kName)) return fail_here("expected a column in a quadratic term");
    const int64_t term_line = tok().line;
    int a;
    if (!model_column(tok(), a)) return false;
    ++pos_;
    int b;
    if (at(Tok::kCaret)) {
      ++pos_;
      if (!at(Tok::kNumber) || tok().value != 2) return fail_here("expected ^ 2");
      ++pos_;
      b = a;
    } else if (at(Tok::kStar)) {
      ++pos_;
      if (!at(Tok::kName)) return fail_here("expected a column after *");
      if (!model_column(tok(), b)) return false;
      ++pos_;
    } else {
      return fail_here("expected ^ 2 or * in a quadratic term");
    }
    terms.push_back({a, b, s * coef});
    quad_lines_.push_back(term_line);
    first = false;
  }
  ++pos_;  // ]
  double divisor = 1;
  if (at(Tok::kSlash)) {
    ++pos_;
    if (!at(Tok::kNumber) || tok().value == 0) return fail_here("expected a divisor after /");
    divisor = tok().value;
    ++pos_;
  }
  for (QuadTerm& t : terms) {
    t.val = sign * t.val / divisor;
    quad_.push_back(t);
  }
  return true;
}

// Terms joined by + and -: "3 x", "x", a constant, or (where allowed) a
// quadratic block. A name followed by ':' is the next statement's label.
bool LpReader::parse_expression(Expression& e, bool allow_quadratic) {
  ++expression_id_;
  bool first = true;
  for (;;) {
    const size_t save = pos_;
    drop_before(save);  // a long objective need not be held whole
    double sign = 1;
    bool had_sign = false;
    while (at(Tok::kSign)) {
      if (tok().op == '-') sign = -sign;
      had_sign = true;
      ++pos_;
    }
    if (!first && !had_sign) {
      pos_ = save;
      return true;
    }
    if (at(Tok::kLBracket)) {
      if (!allow_quadratic) return fail_here("quadratic terms are only supported in the objective");
      e.has_quadratic = true;
      if (!parse_quadratic(sign)) return false;
    } else if (at(Tok::kNumber)) {
      const double v = sign * tok().value;
      const int64_t line = tok().line;
      ++pos_;
      if (at(Tok::kName) && !is_name_label()) {
        add_term(e, column(tok()), v, line);
        ++pos_;
      } else {
        e.constant = e.has_constant ? e.constant + v : v;
        e.has_constant = true;
        e.constant_line = line;
      }
    } else if (at(Tok::kName) && !is_name_label()) {
      add_term(e, column(tok()), sign, tok().line);
      ++pos_;
    } else if (had_sign) {
      return fail_here("expected a term after the sign");
    } else {
      return true;  // an empty expression
    }
    first = false;
  }
}

bool LpReader::parse_objective() {
  if (is_name_label()) pos_ += 2;  // the objective's name is not kept
  Expression& e = row_expr_;
  e.clear();
  if (!parse_expression(e, true)) return false;
  if (has(pos_)) return fail_here("unexpected text in the objective");
  if (e.range) return fail(tok().line, "a range column in the objective");
  for (size_t k = 0; k < e.cols.size(); ++k) {
    const size_t c = size_t(e.cols[k]);
    double& cost = model_.obj[c];
    cost = (col_flags_[c] & kCostGiven) ? cost + e.vals[k] : e.vals[k];
    col_flags_[c] |= kCostGiven;
    lines_.note(SourceLines::kCost, c, e.lines[k]);
  }
  if (e.has_constant) {
    obj_const_ = obj_const_given_ ? obj_const_ + e.constant : e.constant;
    obj_const_given_ = true;
    obj_const_line_ = e.constant_line;
  }
  e = Expression();  // as long as the objective: not kept for the rows
  return true;
}

// One side of a relation: a lone (signed) number, or an expression.
bool LpReader::parse_part(Part& p, bool number_if_alone) {
  p.is_number = false;
  p.number = 0;
  p.expr.clear();
  const size_t len = number_length();
  if (len && (!number_if_alone || at(Tok::kSense, len))) {
    p.is_number = true;
    return signed_number(p.number, "a number");
  }
  return parse_expression(p.expr, false);
}

char reversed(char sense) { return sense == '<' ? '>' : sense == '>' ? '<' : '='; }

// "expr sense rhs", "rhs sense expr" or "lo sense expr sense up"; the
// expression's constant moves to the other side. `e` comes empty.
bool LpReader::parse_body(int64_t line, Expression& e, char& sense, double& lo, double& up) {
  Part& first = first_;
  if (!parse_part(first, true)) return false;
  if (!at(Tok::kSense)) return fail_here("expected <=, >= or =");
  char s0 = tok().op;
  ++pos_;
  double rhs = 0;
  if (first.is_number) {
    Part& second = second_;
    second.expr.clear();
    if (!parse_expression(second.expr, false)) return false;
    if (at(Tok::kSense)) {
      const char s1 = tok().op;
      ++pos_;
      double last;
      if (!signed_number(last, "a number after the second relation")) return false;
      if (s0 != s1 || s0 == '=') return fail(line, "a ranged constraint needs two <= or two >=");
      if (at(Tok::kSense)) return fail_here("a constraint has at most two relations");
      std::swap(e, second.expr);
      const double c = e.has_constant ? e.constant : 0.0;
      lo = s0 == '<' ? first.number : last;
      up = s0 == '<' ? last : first.number;
      if (c != 0) {
        lo -= c;
        up -= c;
      }
      sense = 'R';
      return true;
    }
    if (second.expr.cols.empty()) {
      if (!second.expr.has_constant) return fail_here("expected a right-hand side");
      // Both sides are constants: the first is the (empty) row.
      e.constant = first.number;
      e.has_constant = true;
      rhs = second.expr.constant;
    } else {
      std::swap(e, second.expr);
      s0 = reversed(s0);
      rhs = first.number;
    }
  } else {
    std::swap(e, first.expr);
    if (!signed_number(rhs, "a right-hand side")) return false;
    // "x <= 10 >= 5" would otherwise end the row at 10 and start an
    // unnamed empty one at ">= 5".
    if (at(Tok::kSense)) return fail_here("a second relation after the right-hand side");
  }
  if (e.has_constant && e.constant != 0) rhs -= e.constant;
  sense = s0;
  lo = s0 == '<' ? -QVX_INFINITY : rhs;
  up = s0 == '>' ? QVX_INFINITY : rhs;
  return true;
}

bool LpReader::parse_constraint() {
  const int64_t line = tok().line;
  std::string name;
  if (is_name_label()) {
    name = stored_name(tok().text());
    pos_ += 2;
  } else if (at(Tok::kSign) && tok().value == 1 && is_name_label(1)) {
    name = stored_name(tok(1).text());  // "-R1: ..." labels a row R1 (one sign only)
    pos_ += 3;
  }
  Expression& e = row_expr_;
  e.clear();
  // An indicator: "z = 1 -> body".
  const size_t value_len = number_length(2);
  if (at(Tok::kName) && at(Tok::kSense, 1) && tok(1).op == '=' && value_len &&
      at(Tok::kArrow, 2 + value_len)) {
    Indicator g;
    g.name = std::move(name);
    if (!model_column(tok(), g.binvar)) return false;
    pos_ += 2;
    double value;
    if (!signed_number(value, "0 or 1")) return false;
    if (value != 0 && value != 1) return fail(line, "an indicator value must be 0 or 1");
    g.binval = static_cast<int>(value);
    ++pos_;  // ->
    char sense;
    double lo, up;
    if (!parse_body(line, e, sense, lo, up)) return false;
    if (sense == 'R' || e.range) return fail(line, "an indicator constraint cannot be ranged");
    g.sense = sense;
    g.rhs = sense == '>' ? lo : up;
    std::vector<size_t> order(e.cols.size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return e.cols[a] < e.cols[b]; });
    std::vector<int64_t> entry_lines;
    for (size_t k : order) {
      g.ind.push_back(e.cols[k]);
      g.val.push_back(e.vals[k]);
      entry_lines.push_back(e.lines[k]);
    }
    indicators_.push_back(std::move(g));
    indicator_line_.push_back(line);
    indicator_entry_lines_.push_back(std::move(entry_lines));
    return true;
  }
  char sense;
  double lo, up;
  if (!parse_body(line, e, sense, lo, up)) return false;
  const int row = static_cast<int>(row_names_.size());
  if (e.range) {
    // The writer's form only: its sides come from the column's bounds.
    RangeColumn& r = ranges_[size_t(kFirstRangeIndex - e.range)];
    if (e.two_ranges || r.row >= 0 || sense != '=' || !same_double(lo, 0.0) || e.range_coef != -1)
      return fail(line, "a range column stands once, as '- column = 0' in its row");
    r.row = row;
  }
  row_names_.push_back(std::move(name));
  row_lo_.push_back(stored_lower(lo));
  row_up_.push_back(stored_upper(up));
  row_line_.push_back(line);
  row_cols_.insert(row_cols_.end(), e.cols.begin(), e.cols.end());
  row_vals_.insert(row_vals_.end(), e.vals.begin(), e.vals.end());
  row_start_.push_back(int64_t(row_cols_.size()));
  note_refused(e, [&](int col, int64_t at) { refused_.push_back({row, {col, at}}); });
  return true;
}

// "x free", "x >= v", "x <= v", "x = v", "v <= x", "v <= x <= w" (and the
// same with >=); after a kOwnMark, the stored bounds of a binary column.
bool LpReader::parse_bound() {
  const int64_t line = tok().line;
  const bool own = at(Tok::kOwnMark);
  if (own) ++pos_;
  auto apply = [this, line, own](int col, char sense, double v) {
    if (col == kConstantIndex) return;  // fixed at 1 for other readers
    if (is_range_index(col)) {
      RangeColumn& r = ranges_[size_t(kFirstRangeIndex - col)];
      if (sense != '<') r.lo = v;
      if (sense != '>') r.up = v;
      r.bound_line = line;
      return;
    }
    const size_t j = size_t(col);
    if (own) col_flags_[j] |= kOwnBounds;
    if (sense != '<') {
      lines_.note(SourceLines::kLower, j, line);
      model_.lb[j] = v;
      col_flags_[j] |= kLowerGiven;
    }
    if (sense != '>') {
      lines_.note(SourceLines::kUpper, j, line);
      model_.ub[j] = v;
      col_flags_[j] |= kUpperGiven;
    }
  };
  if (at(Tok::kName)) {
    const int col = column(tok());
    ++pos_;
    if (at(Tok::kName) && equals_ignoring_case(tok().text(), "free")) {
      ++pos_;
      apply(col, '>', -QVX_INFINITY);
      apply(col, '<', QVX_INFINITY);
      return true;
    }
    if (!at(Tok::kSense)) return fail_here("expected a relation or 'free' after the column");
    const char sense = tok().op;
    ++pos_;
    double v;
    if (!signed_number(v, "a bound value")) return false;
    apply(col, sense, v);
    return true;
  }
  double first;
  if (!signed_number(first, "a column or a bound value")) return false;
  if (!at(Tok::kSense)) return fail_here("expected a relation after the bound value");
  const char s0 = tok().op;
  ++pos_;
  if (!at(Tok::kName)) return fail_here("expected a column");
  const int col = column(tok());
  ++pos_;
  apply(col, reversed(s0), first);
  if (at(Tok::kSense)) {
    const char s1 = tok().op;
    ++pos_;
    double second;
    if (!signed_number(second, "a bound value")) return false;
    apply(col, s1, second);
  }
  return true;
}

// "name: S1:: x:1 y:2" (the name is optional).
bool LpReader::parse_sos_item() {
  auto is_type = [this](size_t ahead) {
    return at(Tok::kName, ahead) &&
           (equals_ignoring_case(tok(ahead).text(), "S1") ||
            equals_ignoring_case(tok(ahead).text(), "S2")) &&
           at(Tok::kDoubleColon, ahead + 1);
  };
  size_t type_at = 0;
  if (is_name_label() && is_type(2)) type_at = 2;
  if (type_at || is_type(0)) {
    SosSet set;
    set.type = tok(type_at).text()[1] - '0';
    sos_.push_back(set);
    pos_ += type_at + 2;
    return true;
  }
  if (!is_name_label()) return fail_here("expected an SOS header or column:weight");
  if (sos_.empty()) return fail_here("SOS member before any set header");
  const int64_t line = tok().line;
  int col;
  if (!model_column(tok(), col)) return false;
  pos_ += 2;
  double weight;
  if (!signed_number(weight, "an SOS weight")) return false;
  sos_.back().members.push_back(col);
  sos_.back().weights.push_back(weight);
  sos_member_lines_.push_back(line);
  return true;
}

void LpReader::build() {
  model_.name = name_;
  model_.sense = sense_;
  model_.obj_const = obj_const_;
  lines_.note(SourceLines::kModelName, 0, name_line_);
  lines_.note(SourceLines::kObjConst, 0, obj_const_line_);
  ReadNote wide_binaries(
      "binary columns with bounds beyond [0, 1] are read as integer columns with those bounds");
  for (size_t j = 0; j < col_flags_.size(); ++j) {
    const uint8_t flags = col_flags_[j];
    double& lb = model_.lb[j];
    double& ub = model_.ub[j];
    char type = 'C';
    // A negative upper bound keeps the default lower bound 0 (the column is
    // then infeasible), as the common LP readers do; "-inf <= x <= -1" or
    // "x >= -inf" states a lower bound explicitly.
    if (flags & kBinary) {
      type = (flags & kSemi) ? 'N' : 'B';
      if (!(flags & kLowerGiven)) lb = 0;
      if (!(flags & kUpperGiven)) ub = 1;
      // Other readers take "x <= 5" with "Binary x" for an integer in
      // [0, 5], where a binary column here is solved in [0, 1]; only the
      // lines this library writes keep a binary's bounds beyond [0, 1].
      if (type == 'B' && !(flags & kOwnBounds) && !(lb >= 0 && ub <= 1)) {
        type = 'I';
        const bool upper_beyond = !(ub <= 1);
        const std::string bounds =
            "[" + format_double(stored_lower(lb)) + ", " + format_double(stored_upper(ub)) + "]";
        wide_binaries.add(lines_.line(upper_beyond ? SourceLines::kUpper : SourceLines::kLower, j),
                          quoted(model_.col_name[j]) + " " + bounds);
      }
    } else if (flags & kGeneral) {
      type = (flags & kSemi) ? 'N' : 'I';
    } else if (flags & kSemi) {
      type = 'S';
    }
    model_.vtype[j] = type;
    lb = stored_lower(lb);
    ub = stored_upper(ub);
  }
  notes = join_notes({&wide_binaries});
  col_table_ = NameTable();
  col_flags_ = {};
  slot_ = {};
  slot_owner_ = {};
  LineNumbers sides_line = row_line_;
  for (const RangeColumn& r : ranges_) {
    if (r.row < 0) continue;  // named only in Bounds: it bounds nothing
    const size_t i = size_t(r.row);
    row_lo_[i] = stored_lower(r.lo);
    row_up_[i] = stored_upper(r.up);
    sides_line.set(i, std::max(sides_line[i], r.bound_line));
  }
  lines_.adopt(SourceLines::kRow, std::move(row_line_));
  lines_.adopt(SourceLines::kSides, std::move(sides_line));
  for (const auto& [row, entry] : refused_) lines_.note_entry(SourceLines::kRow, row, entry.first, entry.second);
  model_.adopt_rows(row_start_, std::move(row_cols_), std::move(row_vals_), std::move(row_lo_),
                    std::move(row_up_), std::move(row_names_));
  for (size_t g = 0; g < indicators_.size(); ++g) {
    lines_.note(SourceLines::kIndicator, g, indicator_line_[g]);
    lines_.note(SourceLines::kIndicatorRhs, g, indicator_line_[g]);
    for (size_t k = 0; k < indicators_[g].ind.size(); ++k)
      if (!(std::fabs(indicators_[g].val[k]) < QVX_INFINITY))
        lines_.note_entry(SourceLines::kIndicator, int(g), indicators_[g].ind[k],
                          indicator_entry_lines_[g][k]);
  }
  for (size_t k = 0; k < quad_lines_.size(); ++k) lines_.note(SourceLines::kQuadTerm, k, quad_lines_[k]);
  for (size_t k = 0; k < sos_member_lines_.size(); ++k)
    lines_.note(SourceLines::kSosMember, k, sos_member_lines_[k]);
  model_.indicators = std::move(indicators_);
  model_.quad = std::move(quad_);
  model_.sos = std::move(sos_);
}

// ---------------------------------------------------------------------------
// Writing
// ---------------------------------------------------------------------------

constexpr size_t kLineLength = 255;

class LpWriter {
 public:
  LpWriter(const ModelStore& m, double integer_tolerance, std::string& out)
      : m_(m),
        integer_tolerance_(integer_tolerance),
        out_(out),
        names_(file_names(m, NameStyle::kLp)) {}
  // Returns the names the file holds differently from the model, as
  // describe_name_changes tells them.
  std::string write();

 private:
  void new_line() {
    out_ += '\n';
    line_start_ = out_.size();
  }
  void wrap() {
    if (out_.size() - line_start_ > kLineLength) {
      out_ += '\n';
      line_start_ = out_.size();
      out_ += ' ';
    }
  }
  // " + 3 x" / " - x"; the first term of an expression goes without "+".
  void term(double coef, std::string_view name, bool first) {
    if (!first) wrap();
    const bool negative = std::signbit(coef);
    if (negative)
      out_ += first ? "-" : " - ";
    else if (!first)
      out_ += " + ";
    const double magnitude = std::fabs(coef);
    if (magnitude != 1) {
      append_double(out_, magnitude);
      out_ += ' ';
    }
    out_ += name;
  }
  void value(double v) { value_to(out_, v); }
  static void value_to(std::string& out, double v) {
    if (is_plus_infinity(v))
      out += "+inf";
    else if (is_minus_infinity(v))
      out += "-inf";
    else
      append_double(out, v);
  }
  // The expression of a row; an empty one is written as the constant 0,
  // a term of the constant column (GLPK refuses a bare number). Explicit
  // zeros are written as "0 x" and read back as entries.
  void expression(const int* ind, const double* val, size_t n) {
    if (n == 0) constant(0.0, true);
    for (size_t k = 0; k < n; ++k) term(val[k], names_.cols[size_t(ind[k])], k == 0);
  }
  void constant(double v, bool first) {
    term(v, kConstantColumn, first);
    constant_used_ = true;
  }
  void relation(char sense, double v) {
    out_ += sense == '<' ? " <= " : sense == '>' ? " >= " : " = ";
    value(v);
  }
  // Numbered, not named after the row: a long row name would take the
  // column past the 255 bytes other readers allow a name.
  std::string range_column(int row) const {
    return std::string(kRangePrefix) + std::to_string(row);
  }
  void objective();
  void rows();
  void bounds();
  void name_list(const char* header, bool (*wanted)(char));

  const ModelStore& m_;
  double integer_tolerance_;
  std::string& out_;
  FileNames names_;
  size_t line_start_ = 0;
  bool constant_used_ = false;
  std::vector<int> ranged_rows_;
};

void LpWriter::objective() {
  out_ += m_.sense == -1 ? "Maximize" : "Minimize";
  new_line();
  out_ += ' ';
  out_ += fresh_name("obj", names_.row_taken);
  out_ += ": ";
  // Every column appears, with 0 where it has no cost, so that a reader
  // numbers the columns in their stored order.
  const int ncols = m_.num_cols();
  for (int j = 0; j < ncols; ++j) term(m_.obj[size_t(j)], names_.cols[size_t(j)], j == 0);
  bool first = ncols == 0;
  if (!m_.quad.empty()) {
    // Merged by unordered pair and doubled for the "/ 2": a diagonal sum v
    // becomes 2v x ^ 2 and an off-diagonal sum s becomes 2s x * y, both
    // halved back exactly by the reader.
    const std::vector<QuadPair> pairs = quadratic_file_terms(m_.quad);
    out_ += first ? "[ " : " + [ ";
    for (size_t k = 0; k < pairs.size(); ++k) {
      const QuadPair& p = pairs[k];
      const std::string& a = names_.cols[size_t(p.lo)];
      term(2 * p.sum, p.lo == p.hi ? a + " ^ 2" : a + " * " + names_.cols[size_t(p.hi)], k == 0);
    }
    out_ += " ] / 2";
    first = false;
  }
  if (differs_from_zero(m_.obj_const) || first) constant(m_.obj_const, first);
  new_line();
}

void LpWriter::rows() {
  out_ += "Subject To";
  new_line();
  const RowMatrix& a = m_.matrix();
  for (int i = 0; i < m_.num_rows(); ++i) {
    const double lo = m_.lhs[size_t(i)], up = m_.rhs[size_t(i)];
    const RowView r = a.row(i);
    out_ += ' ';
    out_ += names_.rows[size_t(i)];
    out_ += ": ";
    const bool no_lower = is_minus_infinity(lo), no_upper = is_plus_infinity(up);
    expression(r.ind, r.val, size_t(r.size));
    // A ranged row's sides go to the bounds of its range column; so do a
    // free row's, as no side is free to every reader (GLPK refuses an
    // infinite one and takes -1e30 for a finite one, which can change what
    // it finds in a MIP).
    if (no_lower == no_upper && !same_double(lo, up)) {
      term(-1, range_column(i), false);
      out_ += " = 0";
      ranged_rows_.push_back(i);
    } else if (no_upper) {
      relation('>', lo);
    } else if (no_lower) {
      relation('<', up);
    } else {
      relation('=', lo);
    }
    new_line();
  }
  for (size_t g = 0; g < m_.indicators.size(); ++g) {
    const Indicator& ind = m_.indicators[g];
    out_ += ' ';
    out_ += names_.rows[size_t(m_.num_rows()) + g];
    out_ += ": ";
    out_ += names_.cols[size_t(ind.binvar)];
    out_ += ind.binval ? " = 1 -> " : " = 0 -> ";
    expression(ind.ind.data(), ind.val.data(), ind.ind.size());
    relation(ind.sense, ind.rhs);
    new_line();
  }
}

void LpWriter::bounds() {
  out_ += "Bounds";
  new_line();
  if (constant_used_) {
    out_ += ' ';
    out_ += kConstantColumn;
    out_ += " = 1";
    new_line();
  }
  for (int i : ranged_rows_) {
    out_ += ' ';
    if (is_minus_infinity(m_.lhs[size_t(i)])) {
      out_ += range_column(i);
      out_ += " free";
    } else {
      value(m_.lhs[size_t(i)]);
      out_ += " <= ";
      out_ += range_column(i);
      out_ += " <= ";
      value(m_.rhs[size_t(i)]);
    }
    new_line();
  }
  // Lines only this library reads (comments to every other reader): the
  // stored bounds of a binary column, beyond the [0, 1] that the solvers
  // and the plain lines give it.
  std::string own_lines;
  auto both_bounds = [](std::string& out, double lb, const std::string& name, double ub) {
    value_to(out, lb);
    out += " <= " + name + " <= ";
    value_to(out, ub);
  };
  for (int j = 0; j < m_.num_cols(); ++j) {
    const std::string& name = names_.cols[size_t(j)];
    const char type = m_.vtype[size_t(j)];
    const double stored_lb = m_.lb[size_t(j)], stored_ub = m_.ub[size_t(j)];
    const ColumnBounds written = written_bounds(type, stored_lb, stored_ub, integer_tolerance_);
    if (type == 'B') {
      // The plain line gives the bounds it is solved in, which lie in [0, 1].
      const bool plain = !(written.lo == 0 && written.hi == 1);
      if (plain) {
        out_ += ' ';
        both_bounds(out_, written.lo, name, written.hi);
        new_line();
      }
      if (!same_double(stored_lb, plain ? written.lo : 0.0) ||
          !same_double(stored_ub, plain ? written.hi : 1.0)) {
        own_lines += "\\@ ";
        both_bounds(own_lines, stored_lb, name, stored_ub);
        own_lines += '\n';
      }
      continue;
    }
    const double lb = written.lo, ub = written.hi;
    const bool lb_default = same_double(lb, 0.0);
    const bool ub_default = is_plus_infinity(ub);
    if (lb_default && ub_default) continue;
    out_ += ' ';
    if (same_double(lb, ub)) {
      out_ += name + " = ";
      value(lb);
    } else if (is_minus_infinity(lb) && is_plus_infinity(ub)) {
      out_ += name + " free";
    } else if (ub_default) {
      out_ += name + " >= ";
      value(lb);
    } else if (lb_default && !(ub < 0 || std::signbit(ub))) {
      out_ += name + " <= ";
      value(ub);
    } else {
      // Both, also for lower 0 with a negative upper bound, which some
      // readers would otherwise take as a lower bound of -infinity.
      both_bounds(out_, lb, name, ub);
    }
    new_line();
  }
  out_ += own_lines;
  line_start_ = out_.size();
}

void LpWriter::name_list(const char* header, bool (*wanted)(char)) {
  bool any = false;
  for (int j = 0; j < m_.num_cols(); ++j) {
    if (!wanted(m_.vtype[size_t(j)])) continue;
    if (!any) {
      out_ += header;
      new_line();
      out_ += ' ';
      any = true;
    } else {
      wrap();
      out_ += ' ';
    }
    out_ += names_.cols[size_t(j)];
  }
  if (any) new_line();
}

std::string LpWriter::write() {
  out_.reserve(size_t(24) * (size_t(m_.num_entries()) + size_t(m_.num_cols()) * 3 +
                             size_t(m_.num_rows())) + 256);
  out_ += '\\';
  out_ += kEscapedNamesNote;
  new_line();
  if (fits_header_line(m_.name)) {
    out_ += "\\Problem name: ";
    out_ += m_.name;
    new_line();
  }
  objective();
  rows();
  bounds();
  name_list("Generals", [](char t) { return t == 'I' || t == 'N'; });
  name_list("Binaries", [](char t) { return t == 'B'; });
  name_list("Semi-continuous", [](char t) { return t == 'S' || t == 'N'; });
  if (!m_.sos.empty()) {
    out_ += "SOS";
    new_line();
    for (size_t k = 0; k < m_.sos.size(); ++k) {
      const SosSet& s = m_.sos[k];
      out_ += ' ';
      out_ += fresh_name("sos" + std::to_string(k), names_.row_taken);
      out_ += s.type == 1 ? ": S1::" : ": S2::";
      for (size_t t = 0; t < s.members.size(); ++t) {
        wrap();
        out_ += ' ';
        out_ += names_.cols[size_t(s.members[t])];
        out_ += ':';
        append_double(out_, s.weights[t]);
      }
      new_line();
    }
  }
  out_ += "End";
  new_line();
  return describe_name_changes(names_);
}

}  // namespace

int read_lp(TextLines& text, ModelStore& model, SourceLines& lines, std::string& message) {
  ModelStore store;
  SourceLines store_lines;
  LpReader reader(store, store_lines, text);
  if (!reader.read()) {
    message = reader.message;
    return reader.status;
  }
  reader.build();
  model = std::move(store);
  lines = std::move(store_lines);
  message = std::move(reader.notes);
  return QVX_ERR_OKAY;
}

int write_lp(const ModelStore& model, double integer_tolerance, std::string& out,
             std::string& message) {
  out.clear();
  if (model.is_psd_model()) {
    message = "LP files cannot hold PSD variables or PSD constraints";
    return QVX_ERR_FORMAT_ERROR;
  }
  LpWriter writer(model, integer_tolerance, out);
  message = writer.write();
  return QVX_ERR_OKAY;
}

}  // namespace qvx::io
