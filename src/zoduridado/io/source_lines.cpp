/*
 * Keeps the line where each piece of a model was read, for messages that point at bad values.
 * LineNumbers stores 32-bit numbers until one does not fit, then copies them all into 64-bit
 * storage for good. Coefficient notes sit in one flat list keyed by owner and column.
 */
#include "io/source_lines.hpp"

namespace qvx::io {

namespace {

int owner_key(SourceLines::What owner, int index) {
  // Indicators take negative keys so that they never collide with rows: indicator 0 becomes -1 and
  // indicator 3 becomes -4, while row 3 stays 3.
  return owner == SourceLines::kIndicator ? -1 - index : index;
}

}  // namespace

void LineNumbers::reserve(size_t count) {
  if (wide_in_use_)
    wide_.reserve(count);
  else
    narrow_.reserve(count);
}

void LineNumbers::resize(size_t count) {
  if (wide_in_use_)
    wide_.resize(count, 0);
  else
    narrow_.resize(count, 0);
}

void LineNumbers::push_back_wide(int64_t line) {
  if (!wide_in_use_) {
    narrow_.push_back(0);
    return widen(narrow_.size() - 1, line);
  }
  wide_.push_back(line);
}

void LineNumbers::widen(size_t index, int64_t line) {
  wide_.reserve(narrow_.capacity());
  wide_.assign(narrow_.begin(), narrow_.end());
  narrow_ = {};
  wide_in_use_ = true;
  wide_[index] = line;
}

void SourceLines::note_entry(What owner, int index, int col, int64_t line) {
  entries_.push_back({owner_key(owner, index), col, line});
}

int64_t SourceLines::entry_line(What owner, int index, int col) const {
  const int key = owner_key(owner, index);
  // The search runs from the newest note back, so a coefficient noted twice reports its later
  // line.
  for (size_t k = entries_.size(); k-- > 0;)
    if (entries_[k].owner_index == key && entries_[k].col == col) return entries_[k].line;
  return 0;
}

}  // namespace qvx::io
