// Names as the file formats write them.
//
// Store names may be empty, repeated or hold characters a format cannot
// carry. Every writer and every reader of files that refer to a model by name
// (.mst, .bas, .sol) goes through the same assignment, so a name generated for
// a written model file is the name the other files use and accept.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace qvx {
class ModelStore;
}

namespace qvx::io {

enum class NameStyle {
  kWord,  // blank-separated formats: MPS, .sol, .mst, .bas
  kLp,    // the LP format, whose names avoid its operators and keywords
};

bool is_representable(std::string_view name, NameStyle style);

// Assigns the names of one namespace, in order. An object keeps its own name
// when the style can carry it and no earlier object kept the same name; every
// other object gets generate(k) (k is its position), made unique with a
// "_<n>" suffix. `taken` holds names of the namespace reserved beforehand and
// receives every name assigned.
template <class Generate>
std::vector<std::string> assign_names(const std::vector<std::string>& names, NameStyle style,
                                      std::unordered_set<std::string>& taken,
                                      Generate&& generate);

// A name that is not in `taken`, based on `base`; it is added to `taken`.
std::string fresh_name(std::string base, std::unordered_set<std::string>& taken);

// The names written for a model's columns and for its rows followed by its
// indicator constraints (they share one namespace in MPS and LP files).
struct FileNames {
  std::vector<std::string> cols;
  std::vector<std::string> rows;        // num_rows() linear rows, then indicators
  std::unordered_set<std::string> row_taken;  // every row-namespace name in use
};
FileNames file_names(const ModelStore& model, NameStyle style);

// Name -> index over written names.
std::unordered_map<std::string_view, int> name_lookup(const std::vector<std::string>& names,
                                                      size_t count);

// ---------------------------------------------------------------------------

template <class Generate>
std::vector<std::string> assign_names(const std::vector<std::string>& names, NameStyle style,
                                      std::unordered_set<std::string>& taken,
                                      Generate&& generate) {
  std::vector<std::string> out(names.size());
  std::vector<char> kept(names.size(), 0);
  // Kept names first, so that a generated name can never take a name that a
  // later object keeps.
  for (size_t k = 0; k < names.size(); ++k)
    if (is_representable(names[k], style) && taken.insert(names[k]).second) {
      out[k] = names[k];
      kept[k] = 1;
    }
  for (size_t k = 0; k < names.size(); ++k)
    if (!kept[k]) out[k] = fresh_name(generate(k), taken);
  return out;
}

}  // namespace qvx::io
