/*
 * Reads and writes sparse SDPA model files. SdpaReader::read moves through the header parts in
 * file order (mDIM, nBLOCK, block sizes, right-hand sides) and then takes entries, collecting
 * checked Entry records and name comment lines. find_repeats sorts the entries and rejects
 * positions given twice; build then groups the sorted entries into PSD variables, columns and
 * equality rows of a ModelStore. write_sdpa first checks that the model fits the format, then
 * emits name comments, the header and entries in a form the reader takes back.
 */
#include "io/sdpa.hpp"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include "io/format_common.hpp"
#include "io/text.hpp"
#include "io/text_lines.hpp"

namespace qvx::io {

namespace {

// The first word that marks a comment line as carrying a name; it is written and matched as a
// separate word.
constexpr const char* kNamePrefix = "*@";

// A diagonal block's columns exist whether or not an entry mentions them, so
// a few bytes could declare billions. The blocks may together declare this
// many columns, and more only as the file grows (a byte per column, far
// below what an entry takes), so that reading stays linear in the file.
constexpr int64_t kFreeColumns = int64_t(1) << 20;

// ---------------------------------------------------------------------------
// Names in comment lines
// ---------------------------------------------------------------------------

bool needs_escape(unsigned char c) { return c <= ' ' || c == 0x7f || c == '%'; }

// Each escaped byte becomes '%' and two upper-case hex digits, e.g. a blank (0x20) becomes %20.
// The name stays one word, and '%' itself is escaped so that decoding is unambiguous.
std::string escape_name(const std::string& name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : name) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (needs_escape(c)) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

// Accepts either case, so %2f and %2F decode alike; -1 marks a character that is not hex.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Fails on a '%' without two hex digits after it; `name` is cleared first and may hold a partial
// result on failure.
bool unescape_name(std::string_view word, std::string& name) {
  name.clear();
  for (size_t k = 0; k < word.size(); ++k) {
    if (word[k] != '%') {
      name += word[k];
      continue;
    }
    // Fewer than two characters after the '%' fails, e.g. "ab%4" (size 4) with k = 2 gives 4 >= 4.
    if (k + 2 >= word.size()) return false;
    const int hi = hex_digit(word[k + 1]), lo = hex_digit(word[k + 2]);
    if (hi < 0 || lo < 0) return false;
    name += char(hi * 16 + lo);
    k += 2;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------

struct Entry {
  // lo is the smaller and hi the larger of the file's row and column, so both triangles map to one
  // place and a repeat across triangles is caught.
  int matrix, block, lo, hi;  // 0-based; lo <= hi
  double value;
  // The source line, used in error messages and to name the later of two repeats.
  int64_t line;
  bool same_place(const Entry& o) const {
    return matrix == o.matrix && block == o.block && lo == o.lo && hi == o.hi;
  }
};

// Names given by comment lines, by kind, with their lines.
struct CommentName {
  // The index as written; build ignores it when it is not below the count of that kind.
  int index;
  std::string name;
  int64_t line;
};
struct CommentNames {
  std::string model;
  int64_t model_line = 0;
  std::vector<CommentName> psd, col, row;
};

// Holds the parse state across lines. build may run only after read has succeeded, because it
// indexes sizes_ and sides_ as sized by the header.
class SdpaReader {
 public:
  bool read(TextLines& text);
  void build(ModelStore& model, SourceLines& lines) const;

  int status = 0;
  std::string message;

 private:
  // The order follows the file's header; kMissing in read is indexed by it, so the enumerators
  // must keep this order.
  enum class Part { kRows, kBlocks, kSizes, kSides, kEntries };

  // Always returns false, so a caller can return fail(...) to stop for_each_line.
  bool fail(int code, int64_t line, const std::string& what) {
    status = code;
    message = at_line(line) + what;
    return false;
  }
  bool header_line(int64_t line, const std::vector<std::string_view>& words);
  // The block sizes and the right-hand sides: as many words as the file
  // declared, read from `text` a word at a time.
  bool sizes_line(int64_t line, std::string_view text);
  bool sides_line(int64_t line, std::string_view text);
  bool entry_line(int64_t line, const std::vector<std::string_view>& words);
  bool check_trailing(int64_t line, std::string_view next_word);
  void name_line(int64_t line, const std::vector<std::string_view>& words);
  bool find_repeats();

  Part part_ = Part::kRows;
  // Cap on the columns of all diagonal blocks together, set by read from the file's line count.
  int64_t max_columns_ = 0;
  int m_ = 0, nblocks_ = 0;
  // Signed sizes as given: positive for PSD blocks, negative for diagonal ones.
  std::vector<int> sizes_;
  std::vector<double> sides_;
  std::vector<Entry> entries_;
  CommentNames names_;
};

bool SdpaReader::read(TextLines& text) {
  // For example, a 1000-line file may declare 1048576 + 1000 columns; INT32_MAX keeps column
  // indices within int.
  max_columns_ = std::min<int64_t>(INT32_MAX, kFreeColumns + int64_t(text.size()));
  int64_t last_line = 1;  // an empty file ends early at its first line
  std::vector<std::string_view> words;
  for_each_line(text, [&](int64_t number, std::string_view raw) {
    last_line = number;
    size_t first = raw.find_first_not_of(" \t");
    if (first == std::string_view::npos) return true;
    // Lines starting with '"' or '*' are comments; only those whose first word is "*@" are
    // examined for names.
    if (raw[first] == '"' || raw[first] == '*') {
      split_words(raw, words, 4);
      if (words[0] == kNamePrefix) name_line(number, words);
      return true;
    }
    // Separators, and '=' so that "3=mDIM" reads as "3 =mDIM" does.
    std::string line(raw);
    for (char& c : line)
      if (c == '{' || c == '}' || c == '(' || c == ')' || c == ',' || c == '=') c = ' ';
    size_t at = 0;
    if (next_word(line, at).empty()) return true;  // a line of separators only, as "{}" for no rows
    // Sizes and sides lines get the whole line, since their word count depends on the header;
    // header and entry lines are split here.
    switch (part_) {
      case Part::kSizes: return sizes_line(number, line);
      case Part::kSides: return sides_line(number, line);
      case Part::kEntries:
        split_words(line, words, 5);
        return entry_line(number, words);
      default:
        split_words(line, words, 2);  // a number, and what may follow it
        return header_line(number, words);
    }
  });
  if (status) return false;
  // Ending before the entries is an error, but a file that ends right after its sides with no
  // entries is accepted.
  if (part_ != Part::kEntries) {
    static const char* const kMissing[] = {"the number of constraint matrices (mDIM)",
                                           "the number of blocks (nBLOCK)", "the block sizes",
                                           "the right-hand sides"};
    // part_ indexes kMissing: e.g. ending in kSizes (2) reports that the block sizes are missing.
    return fail(QVX_ERR_FORMAT_ERROR, last_line,
                std::string("the file ends before ") + kMissing[int(part_)]);
  }
  return find_repeats();
}

// Header lines hold their numbers first; words after them that are not
// numbers ("= mDIM") are comments.
bool SdpaReader::check_trailing(int64_t line, std::string_view next_word) {
  double ignored;
  // A word that does not parse as a number, such as "mDIM" left after the '=' became a blank, is
  // accepted.
  if (parse_double(next_word, ignored))
    return fail(QVX_ERR_FORMAT_ERROR, line, "more numbers than expected: " + quoted(next_word));
  return true;
}

namespace {

// The words of `text`, counted up to `most`.
size_t count_words(std::string_view text, size_t most) {
  // Stops at `most`, so a long line is not walked past what the caller needs.
  size_t count = 0, at = 0;
  while (count < most && !next_word(text, at).empty()) ++count;
  return count;
}

}  // namespace

// mDIM or nBLOCK.
bool SdpaReader::header_line(int64_t line, const std::vector<std::string_view>& words) {
  // The header split keeps at most two words, so `after` holds the first word following the
  // number.
  const std::string_view after = words.size() > 1 ? words[1] : std::string_view();
  if (part_ == Part::kRows) {
    // mDIM may be 0, a model without rows.
    if (!parse_int(words[0], m_) || m_ < 0)
      return fail(QVX_ERR_FORMAT_ERROR, line,
                  "expected the number of constraint matrices (mDIM), not " + quoted(words[0]));
    part_ = Part::kBlocks;
    return check_trailing(line, after);
  }
  if (!parse_int(words[0], nblocks_) || nblocks_ < 1)
    return fail(QVX_ERR_FORMAT_ERROR, line,
                "expected the number of blocks (nBLOCK, at least 1), not " + quoted(words[0]));
  part_ = Part::kSizes;
  return check_trailing(line, after);
}

bool SdpaReader::sizes_line(int64_t line, std::string_view text) {
  // All sizes must stand on this line; counting first gives one clear error before any size is
  // stored.
  if (count_words(text, size_t(nblocks_)) < size_t(nblocks_))
    return fail(QVX_ERR_FORMAT_ERROR, line,
                "expected " + std::to_string(nblocks_) + " block sizes on one line");
  int64_t columns = 0;
  size_t at = 0;
  for (int b = 0; b < nblocks_; ++b) {
    const std::string_view word = next_word(text, at);
    int size;
    // Zero is refused; the sign chooses the kind of block.
    if (!parse_int(word, size) || size == 0)
      return fail(QVX_ERR_FORMAT_ERROR, line, "bad block size " + quoted(word));
    if (size > kMaxPsdDim)
      return fail(
          QVX_ERR_MODEL_INPUT_ERROR, line,
          "block " + std::to_string(b + 1) + " is larger than " + std::to_string(kMaxPsdDim));
    // Only diagonal blocks add columns, e.g. sizes "3 -2 -5" give 7 columns.
    if (size < 0) columns -= size;
    // Checked after each block, so one huge size fails at once.
    if (columns > max_columns_)
      return fail(QVX_ERR_MODEL_INPUT_ERROR, line, "the diagonal blocks hold too many columns");
    sizes_.push_back(size);
  }
  // With mDIM 0 there is no sides line, and the reader goes straight to the entries.
  part_ = m_ > 0 ? Part::kSides : Part::kEntries;
  return check_trailing(line, next_word(text, at));
}

bool SdpaReader::sides_line(int64_t line, std::string_view text) {
  if (count_words(text, size_t(m_)) < size_t(m_))
    return fail(QVX_ERR_FORMAT_ERROR, line,
                "expected " + std::to_string(m_) + " right-hand sides on one line");
  size_t at = 0;
  for (int i = 0; i < m_; ++i) {
    const std::string_view word = next_word(text, at);
    double v;
    if (!parse_double(word, v))
      return fail(QVX_ERR_FORMAT_ERROR, line, "bad number " + quoted(word));
    // The negated comparison also rejects NaN.
    if (!(std::fabs(v) < QVX_INFINITY))
      return fail(QVX_ERR_MODEL_INPUT_ERROR, line,
                  "right-hand side " + std::to_string(i + 1) + " is not finite");
    sides_.push_back(v);
  }
  // Whatever follows the m sides on their line is ignored, numbers too, as
  // CSDP ignores it: files written for it may carry more.
  part_ = Part::kEntries;
  return true;
}

bool SdpaReader::entry_line(int64_t line, const std::vector<std::string_view>& words) {
  if (words.size() != 5)
    return fail(QVX_ERR_FORMAT_ERROR, line,
                "an entry has five fields: matrix, block, row, column, value");
  int matrix, block, i, j;
  double value;
  if (!parse_int(words[0], matrix) || !parse_int(words[1], block) || !parse_int(words[2], i) ||
      !parse_int(words[3], j) || !parse_double(words[4], value))
    return fail(QVX_ERR_FORMAT_ERROR, line, "bad number in an entry");
  // Matrix 0 is the objective F0; matrices 1..m are the constraints.
  if (matrix < 0 || matrix > m_)
    return fail(QVX_ERR_FORMAT_ERROR, line,
                "matrix " + std::to_string(matrix) + " is not in 0.." + std::to_string(m_));
  if (block < 1 || block > nblocks_)
    return fail(QVX_ERR_FORMAT_ERROR, line,
                "block " + std::to_string(block) + " is not in 1.." + std::to_string(nblocks_));
  // The magnitude of the size is the dimension for both kinds of block.
  const int size = std::abs(sizes_[size_t(block - 1)]);
  if (i < 1 || i > size || j < 1 || j > size)
    return fail(QVX_ERR_FORMAT_ERROR, line,
                "position (" + std::to_string(i) + ", " + std::to_string(j) +
                    ") is outside block " + std::to_string(block) + " of size " +
                    std::to_string(size));
  // A diagonal block takes only positions with i == j.
  if (sizes_[size_t(block - 1)] < 0 && i != j)
    return fail(QVX_ERR_FORMAT_ERROR, line,
                "off-diagonal entry in diagonal block " + std::to_string(block));
  if (!(std::fabs(value) < QVX_INFINITY))
    return fail(QVX_ERR_MODEL_INPUT_ERROR, line, "the value is not finite");
  // For example, "1 2 3 1 4.5" is stored as matrix 1, block 1, lo 0, hi 2.
  entries_.push_back({matrix, block - 1, std::min(i, j) - 1, std::max(i, j) - 1, value, line});
  return true;
}

// A malformed name line is skipped without error, and the index must not be negative.
void SdpaReader::name_line(int64_t line, const std::vector<std::string_view>& words) {
  // Lines that are not ours stay comments.
  std::string name;
  int index;
  // "*@ model NAME" has three words; the other kinds have four, with an index.
  if (words.size() == 3 && words[1] == "model" && unescape_name(words[2], name)) {
    names_.model = name;
    names_.model_line = line;
  } else if (words.size() == 4 && parse_int(words[2], index) && index >= 0 &&
             unescape_name(words[3], name)) {
    // Kinds other than psd, col and row are ignored.
    if (words[1] == "psd") names_.psd.push_back({index, name, line});
    if (words[1] == "col") names_.col.push_back({index, name, line});
    if (words[1] == "row") names_.row.push_back({index, name, line});
  }
}

bool SdpaReader::find_repeats() {
  // Sorting by matrix, block, lo and hi places repeats next to each other and gives build its
  // grouping.
  std::stable_sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
    if (a.matrix != b.matrix) return a.matrix < b.matrix;
    if (a.block != b.block) return a.block < b.block;
    return a.lo != b.lo ? a.lo < b.lo : a.hi < b.hi;
  });
  for (size_t k = 1; k < entries_.size(); ++k)
    if (entries_[k].same_place(entries_[k - 1])) {
      const Entry& later = entries_[k].line > entries_[k - 1].line ? entries_[k] : entries_[k - 1];
      const Entry& earlier = &later == &entries_[k] ? entries_[k - 1] : entries_[k];
      return fail(QVX_ERR_FORMAT_ERROR, later.line,
                  "the entry repeats the one on line " + std::to_string(earlier.line));
    }
  return true;
}

void SdpaReader::build(ModelStore& s, SourceLines& lines) const {
  // The format maximises, which the store records as sense -1.
  s.sense = -1;
  std::vector<int> psd_of(size_t(nblocks_), -1), first_col(size_t(nblocks_), -1);
  int ncols = 0, npsd = 0;
  // PSD variables are numbered in block order, and each diagonal block's columns follow the
  // earlier ones, e.g. sizes "-2 3 -4" give columns 0-1 and 2-5 and PSD variable 0.
  for (int b = 0; b < nblocks_; ++b) {
    if (sizes_[size_t(b)] > 0) {
      psd_of[size_t(b)] = npsd++;
    } else {
      first_col[size_t(b)] = ncols;
      ncols -= sizes_[size_t(b)];
    }
  }
  // A later line naming the same index wins; indices beyond the model's are
  // comments like any other.
  auto named = [&lines](const std::vector<CommentName>& given, int count, SourceLines::What what) {
    std::vector<std::string> out(static_cast<size_t>(count));
    for (const CommentName& c : given)
      if (c.index < count) {
        out[size_t(c.index)] = c.name;
        lines.note(what, size_t(c.index), c.line);
      }
    return out;
  };
  const std::vector<std::string> col_names = named(names_.col, ncols, SourceLines::kColumn);
  const std::vector<std::string> psd_names = named(names_.psd, npsd, SourceLines::kPsdVariable);
  const std::vector<std::string> row_names = named(names_.row, m_, SourceLines::kRow);
  s.name = names_.model;
  // Noted even when no model name line was read, in which case the line is 0.
  lines.note(SourceLines::kModelName, 0, names_.model_line);

  // Entries come sorted by matrix, block and position; each group below is
  // one matrix's part in one block.
  std::vector<double> cost(size_t(ncols), 0.0);
  s.psd_vars.resize(size_t(npsd));
  for (int b = 0; b < nblocks_; ++b)
    if (psd_of[size_t(b)] >= 0) {
      s.psd_vars[size_t(psd_of[size_t(b)])].dim = sizes_[size_t(b)];
      s.psd_vars[size_t(psd_of[size_t(b)])].name = psd_names[size_t(psd_of[size_t(b)])];
    }
  std::vector<std::vector<int>> row_cols(static_cast<size_t>(m_));
  std::vector<std::vector<double>> row_vals(static_cast<size_t>(m_));
  size_t k = 0;
  // Each pass takes one run of equal matrix and block, which relies on find_repeats having sorted
  // entries_.
  while (k < entries_.size()) {
    const int matrix = entries_[k].matrix, block = entries_[k].block;
    size_t end = k;
    while (end < entries_.size() && entries_[end].matrix == matrix && entries_[end].block == block)
      ++end;
    if (psd_of[size_t(block)] < 0) {
      for (size_t e = k; e < end; ++e) {
        // In a diagonal block, lo is the position on the diagonal, offset by the block's first
        // column.
        const int col = first_col[size_t(block)] + entries_[e].lo;
        if (matrix == 0) {
          cost[size_t(col)] = entries_[e].value;
        } else {
          // Row i takes matrix i; within a block its columns come in sorted order.
          row_cols[size_t(matrix - 1)].push_back(col);
          row_vals[size_t(matrix - 1)].push_back(entries_[e].value);
        }
      }
    } else {
      const int dim = sizes_[size_t(block)];
      std::vector<std::pair<int, double>> cells;
      for (size_t e = k; e < end; ++e) {
        const Entry& x = entries_[e];
        if (x.value == 0) continue;  // PSD coefficients keep no zeros
        // Cells are row-major in a dim x dim matrix, and an off-diagonal entry fills both
        // triangles, e.g. dim 3, lo 0, hi 2 gives cells 2 and 6.
        cells.push_back({x.lo * dim + x.hi, x.value});
        if (x.lo != x.hi) cells.push_back({x.hi * dim + x.lo, x.value});
      }
      // The mirrored cells interleave with the others, so the cells are sorted by position.
      std::sort(cells.begin(), cells.end());
      PsdEntries stored;
      for (const auto& [pos, val] : cells) {
        stored.pos.push_back(pos);
        stored.val.push_back(val);
      }
      const int var = psd_of[size_t(block)];
      // The objective coefficient is always stored, while a constraint term is added only when
      // nonzero cells remain.
      if (matrix == 0)
        s.psd_vars[size_t(var)].obj = std::move(stored);
      else if (!stored.pos.empty())
        s.psd_terms[matrix - 1].push_back({var, std::move(stored)});
    }
    k = end;
  }
  // Columns get bounds [0, +inf) and type continuous with no coefficients; the rows then supply
  // the coefficients.
  for (int j = 0; j < ncols; ++j)
    s.add_column(0, QVX_INFINITY, cost[size_t(j)], 'C', col_names[size_t(j)], 0, nullptr, nullptr);
  // Each row is an equality: both sides are c_i.
  for (int i = 0; i < m_; ++i)
    s.add_row(int(row_cols[size_t(i)].size()), row_cols[size_t(i)].data(),
              row_vals[size_t(i)].data(), sides_[size_t(i)], sides_[size_t(i)],
              row_names[size_t(i)]);
}

// ---------------------------------------------------------------------------
// Writing
// ---------------------------------------------------------------------------

// The entries of one PSD coefficient matrix as SDPA lines: the upper
// triangle of the symmetric matrix they are read as, by position. A file
// holds what a coefficient means, not how it was stored (one triangle, both,
// a position given twice): it reads back as that matrix, which every part
// of the library reads the same way.
void append_psd_entries(std::string& out, int matrix, int block, const PsdEntries& e, int dim) {
  // symmetric_reading gives both triangles; only cells with r <= c are written, with 1-based row
  // and column.
  const PsdEntries s = symmetric_reading(e, dim);
  for (size_t k = 0; k < s.pos.size(); ++k) {
    // Row-major decoding: pos 5 with dim 3 is row 1, column 2.
    const int r = s.pos[k] / dim, c = s.pos[k] % dim;
    if (r > c) continue;
    out += std::to_string(matrix) + ' ' + std::to_string(block) + ' ' + std::to_string(r + 1) +
           ' ' + std::to_string(c + 1) + ' ';
    append_double(out, s.val[k]);
    out += '\n';
  }
}

// Column col of the diagonal block sits at position (col+1, col+1).
void append_diagonal_entry(std::string& out, int matrix, int block, int col, double val) {
  const std::string j = std::to_string(col + 1);
  out += std::to_string(matrix) + ' ' + std::to_string(block) + ' ' + j + ' ' + j + ' ';
  append_double(out, val);
  out += '\n';
}

// Why the model lies outside what the format holds, or "" when it does not.
std::string outside_the_form(const ModelStore& s) {
  if (!s.quad.empty()) return "a quadratic objective";
  if (!s.sos.empty()) return "SOS constraints";
  if (!s.indicators.empty()) return "indicator constraints";
  if (s.sense != -1) return "minimisation: the format holds maximisation only";
  if (s.obj_const != 0) return "an objective constant";
  if (s.psd_vars.empty() && s.num_cols() == 0) return "neither PSD variables nor columns";
  for (int j = 0; j < s.num_cols(); ++j) {
    const size_t k = size_t(j);
    if (s.vtype[k] != 'C') return "column " + std::to_string(j) + " is not continuous";
    if (s.lb[k] != 0 || s.ub[k] < QVX_INFINITY)
      return "column " + std::to_string(j) + " has bounds other than [0, +inf)";
  }
  for (int i = 0; i < s.num_rows(); ++i)
    if (s.lhs[size_t(i)] != s.rhs[size_t(i)] || !(std::fabs(s.rhs[size_t(i)]) < QVX_INFINITY))
      return "row " + std::to_string(i) + " is not an equality";
  return "";
}

}  // namespace

// build runs only after a complete successful read, so on error `model` is left unchanged.
int read_sdpa(TextLines& text, ModelStore& model, SourceLines& lines, std::string& message) {
  SdpaReader reader;
  if (!reader.read(text)) {
    message = reader.message;
    return reader.status;
  }
  reader.build(model, lines);
  return QVX_ERR_OKAY;
}

int write_sdpa(const ModelStore& s, std::string& out, std::string& message) {
  message = outside_the_form(s);
  if (!message.empty()) return QVX_ERR_FORMAT_ERROR;
  // `out` is cleared only once the model passes, so a refused model leaves it as it was.
  out.clear();
  auto name_line = [&out](const std::string& kind, int index, const std::string& name) {
    // An empty name writes no line, and reading then leaves that name empty.
    if (name.empty()) return;
    out += std::string(kNamePrefix) + ' ' + kind + ' ';
    // An index of -1 marks the model line, which carries no index.
    if (index >= 0) out += std::to_string(index) + ' ';
    out += escape_name(name) + '\n';
  };
  name_line("model", -1, s.name);
  for (size_t k = 0; k < s.psd_vars.size(); ++k) name_line("psd", int(k), s.psd_vars[k].name);
  for (int j = 0; j < s.num_cols(); ++j) name_line("col", j, s.col_name[size_t(j)]);
  for (int i = 0; i < s.num_rows(); ++i) name_line("row", i, s.row_name[size_t(i)]);

  // The PSD variables are blocks 1..K, the columns one diagonal block after them.
  const int npsd = int(s.psd_vars.size());
  // The 1-based number of the column block, or 0 without columns: e.g. 2 PSD variables and 5
  // columns give block 3 with size -5.
  const int diagonal = s.num_cols() > 0 ? npsd + 1 : 0;
  out += std::to_string(s.num_rows()) + " = mDIM\n";
  out += std::to_string(npsd + (diagonal ? 1 : 0)) + " = nBLOCK\n";
  for (const PsdVariable& v : s.psd_vars) out += std::to_string(v.dim) + ' ';
  if (diagonal) out += std::to_string(-s.num_cols()) + ' ';
  out += "= bLOCKsTRUCT\n";
  // With no rows the sides line is "{}", which the reader skips as a separators-only line; because
  // mDIM is 0 it is already past the sides.
  if (s.num_rows() == 0) out += "{}";
  for (int i = 0; i < s.num_rows(); ++i) {
    if (i) out += ' ';
    append_double(out, s.rhs[size_t(i)]);
  }
  out += '\n';

  for (int k = 0; k < npsd; ++k)
    append_psd_entries(out, 0, k + 1, s.psd_vars[size_t(k)].obj, s.psd_vars[size_t(k)].dim);
  for (int j = 0; j < s.num_cols(); ++j)
    if (differs_from_zero(s.obj[size_t(j)]))
      append_diagonal_entry(out, 0, diagonal, j, s.obj[size_t(j)]);
  for (int i = 0; i < s.num_rows(); ++i) {
    auto terms = s.psd_terms.find(i);
    if (terms != s.psd_terms.end()) {
      // Terms are sorted by variable so that the blocks appear in order.
      std::vector<const PsdTerm*> by_var;
      for (const PsdTerm& t : terms->second) by_var.push_back(&t);
      std::sort(by_var.begin(), by_var.end(),
                [](const PsdTerm* a, const PsdTerm* b) { return a->var < b->var; });
      for (const PsdTerm* t : by_var)
        append_psd_entries(out, i + 1, t->var + 1, t->entries, s.psd_vars[size_t(t->var)].dim);
    }
    const RowView r = s.matrix().row(i);  // explicit zeros included: the reader keeps them
    for (int k = 0; k < r.size; ++k)
      append_diagonal_entry(out, i + 1, diagonal, r.ind[k], r.val[k]);
  }
  return QVX_ERR_OKAY;
}

}  // namespace qvx::io
