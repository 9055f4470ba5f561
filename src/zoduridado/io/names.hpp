// Names as the file formats write them.
//
// A name keeps its bytes where the format can carry them; each byte it
// cannot carry is written as %XX (two upper-case hex digits), and so is a '%'
// that would otherwise read as the start of such an escape. Reading decodes
// every %XX, so the name comes back exactly, while other programs read the
// escaped name as an ordinary one. A name another reader could take for a
// keyword of the format (or, in MPS and the files about a model, for a
// number) has its first byte escaped. Only names the format cannot write at all
// (empty ones, and a repeat of a name already written) get a generated
// substitute. Every writer and every reader of files that refer to a model by
// name (.mst, .bas, .sol) goes through the same assignment, so a name written
// to a model file is the name the other files use and accept.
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
  kWord,  // blank-separated formats: MPS, .sol, .mst, .bas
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

// Name -> index over the first `count` written names, and over the stored
// names that are written otherwise unless another object is written so:
// files that give a name as it is stored (written by hand, or before a
// keyword or a number-like name was escaped) still find it.
std::unordered_map<std::string_view, int> name_lookup(const std::vector<std::string>& written,
                                                      const NameColumn& stored, size_t count);

}  // namespace qvx::io
