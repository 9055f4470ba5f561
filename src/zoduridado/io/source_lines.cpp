#include "io/source_lines.hpp"

namespace qvx::io {

namespace {

int owner_key(SourceLines::What owner, int index) {
  return owner == SourceLines::kIndicator ? -1 - index : index;
}

}  // namespace

void SourceLines::note(What what, size_t index, int64_t line) {
  std::vector<int64_t>& lines = lines_[what];
  if (lines.size() <= index) lines.resize(index + 1, 0);
  lines[index] = line;
}

int64_t SourceLines::line(What what, size_t index) const {
  const std::vector<int64_t>& lines = lines_[what];
  return index < lines.size() ? lines[index] : 0;
}

void SourceLines::note_entry(What owner, int index, int col, int64_t line) {
  entries_.push_back({owner_key(owner, index), col, line});
}

int64_t SourceLines::entry_line(What owner, int index, int col) const {
  const int key = owner_key(owner, index);
  for (size_t k = entries_.size(); k-- > 0;)
    if (entries_[k].owner_index == key && entries_[k].col == col) return entries_[k].line;
  return 0;
}

}  // namespace qvx::io
