// Where in a file each piece of a model read from it was given.
//
// Readers note the line that last set each value. The checks that run on
// the finished model (they belong to the C boundary, which applies the same
// rules to data given call by call) look the line up, so that every refusal
// of a file says where the bad value stands.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace qvx::io {

// Line numbers by index, 0 where none was set. Each takes 32 bits while
// every number set fits them, and all take 64 bits from the first that does
// not: a model file's values number in the millions, its lines seldom pass
// 2^32, though a few kilobytes of bzip2 can hold more.
class LineNumbers {
 public:
  // Sets number `index`, growing the list with zeros up to it. Readers
  // mostly note objects in order, each one past the last.
  void set(size_t index, int64_t line) {
    if (index == size()) return push_back(line);
    if (index > size()) resize(index + 1);
    if (wide_in_use_)
      wide_[index] = line;
    else if (fits(line))
      narrow_[index] = uint32_t(line);
    else
      widen(index, line);
  }
  void push_back(int64_t line) {
    if (!wide_in_use_ && fits(line))
      narrow_.push_back(uint32_t(line));
    else
      push_back_wide(line);
  }
  // 0 beyond the end.
  int64_t operator[](size_t index) const {
    if (index >= size()) return 0;
    return wide_in_use_ ? wide_[index] : int64_t(narrow_[index]);
  }
  size_t size() const { return wide_in_use_ ? wide_.size() : narrow_.size(); }
  void reserve(size_t count);
  // Keeps the room made, and the width.
  void clear() {
    narrow_.clear();
    wide_.clear();
  }

 private:
  static bool fits(int64_t line) { return uint64_t(line) <= UINT32_MAX; }  // negatives do not
  void push_back_wide(int64_t line);
  void resize(size_t count);
  void widen(size_t index, int64_t line);

  bool wide_in_use_ = false;
  std::vector<uint32_t> narrow_;
  std::vector<int64_t> wide_;  // all the numbers, once one needs it
};

class SourceLines {
 public:
  // What a line is noted for; each is numbered as the store numbers it.
  enum What {
    kModelName,     // index 0
    kObjConst,      // index 0
    kColumn,        // where the column was first named
    kCost,          // by column
    kLower,         // by column: the line that set its lower bound
    kUpper,         // by column: the line that set its upper bound
    kRow,           // where the row was declared
    kSides,         // by row: the last line that set a side, a right-hand side or a range
    kQuadTerm,      // by stored quadratic term
    kSosMember,     // by member, counted over the sets in order
    kIndicator,     // where the indicator was declared
    kIndicatorRhs,  // by indicator
    kPsdVariable,   // where the PSD variable was named
    kWhatCount
  };
  void note(What what, size_t index, int64_t line) { lines_[what].set(index, line); }
  // 0 when no line was noted.
  int64_t line(What what, size_t index) const { return lines_[what][index]; }
  // Room for `count` notes of a kind, where a reader knows how many come.
  void reserve(What what, size_t count) { lines_[what].reserve(count); }
  // Takes all the notes of a kind at once, index by index.
  void adopt(What what, LineNumbers&& lines) { lines_[what] = std::move(lines); }

  // The line of one coefficient of a row (owner kRow) or of an indicator's
  // row (owner kIndicator). A later note for the same coefficient wins.
  void note_entry(What owner, int index, int col, int64_t line);
  int64_t entry_line(What owner, int index, int col) const;

 private:
  std::array<LineNumbers, kWhatCount> lines_;
  // Looked up only to explain a refusal, so a plain list is enough.
  struct Entry {
    int owner_index;  // rows as >= 0, indicators as -1 - g
    int col;
    int64_t line;
  };
  std::vector<Entry> entries_;
};

}  // namespace qvx::io
