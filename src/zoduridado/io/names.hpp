// Names as the file formats write them.
//
// A name keeps its bytes where the format can carry them; each byte it
// cannot carry is written as %XX (two upper-case hex digits), and so is a '%'
// that would otherwise read as the start of such an escape. Reading decodes
// every %XX, so the name comes back exactly, while other programs read the
// escaped name as an ordinary one. A name another reader takes for a keyword
// of a model format where a name stands has its first byte escaped; the files
// about a model (.sol, .mst, .bas) have no keywords there and escape only
// what would break their words. Only names the format cannot write at all
// (empty ones, a repeat of a name already written, and in model files one
// whose escapes pass 255 bytes) get a generated substitute. An empty or
// repeated name gets the same one in every format, so that a start or basis
// file names such an object as the model file does.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace qvx {
class ModelStore;
class NameColumn;
}

namespace qvx::io {

enum class NameStyle {
  kMps,   // MPS model files: also escapes a first '$' and the keywords MPS readers misread
  kWord,  // .sol, .mst, .bas: blanks, control bytes, a first comment mark, escape-like '%'
  kLp,    // the LP format, whose names avoid its operators, keywords and non-ASCII bytes
};

// The name as the style writes it; empty when the name is empty.
std::string escape_name(std::string_view name, NameStyle style);
// The name a written word stands for: each %XX decoded, any other byte kept.
std::string unescape_name(std::string_view written);

// Names LP writers reserve for themselves: they start with "%~", which no
// escaped name does.
constexpr std::string_view kReservedPrefix = "%~";

// The first line of a model file whose names are escaped (after the
// format's comment mark); readers decode names only in files that start so,
// so that names of other writers' files that happen to hold "%XX" stay as
// they are.
constexpr std::string_view kEscapedNamesNote = "Names: %XX escapes";

// A name written differently from the stored one: escaped, or replaced.
struct NameChange {
  const char* kind;  // "column", "row", "indicator"
  size_t index;
  std::string stored, written;
};

// The names written for a model's columns and for its rows followed by its
// indicator constraints (they share one namespace in MPS and LP files).
struct FileNames {
  std::vector<std::string> cols;
  std::vector<std::string> rows;              // num_rows() linear rows, then indicators
  std::unordered_set<std::string> row_taken;  // every row-namespace name in use
  std::vector<NameChange> escaped, replaced;
};
FileNames file_names(const ModelStore& model, NameStyle style);

// A name that is not in `taken`, based on `base`; it is added to `taken`.
std::string fresh_name(std::string base, std::unordered_set<std::string>& taken);

// The log line that tells which names a written file holds differently
// from the model ("" when none): the count and the first few of each kind.
std::string describe_name_changes(const FileNames& names);

// Name -> index for reading the files that name a model's objects (.mst,
// .bas), over the first `count` objects: a word is found as these files
// write the name; else as model files write it, or as files written before
// escaped it (the first byte of a keyword or a number-like name); else as the
// name is stored (a file written by hand), unless another object is written
// so.
class NameLookup {
 public:
  NameLookup(const std::vector<std::string>& written, const NameColumn& stored, size_t count);
  // The index of the object `word` names, or -1.
  int find(std::string_view word) const;

 private:
  const NameColumn& stored_;
  std::unordered_map<std::string_view, int> written_, as_stored_;
};

}  // namespace qvx::io
