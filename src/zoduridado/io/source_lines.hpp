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
#include <vector>

namespace qvx::io {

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
  void note(What what, size_t index, int64_t line);
  // 0 when no line was noted.
  int64_t line(What what, size_t index) const;

  // The line of one coefficient of a row (owner kRow) or of an indicator's
  // row (owner kIndicator). A later note for the same coefficient wins.
  void note_entry(What owner, int index, int col, int64_t line);
  int64_t entry_line(What owner, int index, int col) const;

 private:
  std::array<std::vector<int64_t>, kWhatCount> lines_;
  // Looked up only to explain a refusal, so a plain list is enough.
  struct Entry {
    int owner_index;  // rows as >= 0, indicators as -1 - g
    int col;
    int64_t line;
  };
  std::vector<Entry> entries_;
};

}  // namespace qvx::io
