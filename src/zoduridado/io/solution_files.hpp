// Files about a model rather than of it: solution values (.sol), MIP starts
// (.mst) and bases (.bas). They refer to columns and rows by the names the
// model files are written with (see io/names.hpp).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "io/text_lines.hpp"
#include "store/model_store.hpp"

namespace qvx::io {

// A comment header with the objective value, then "name value" per column.
// The model must have a solution.
std::string format_solution(const ModelStore& model);

// "name value" for every column whose Start is defined.
std::string format_mip_start(const ModelStore& model);
// Start values for every column: the model's own, replaced by the file's
// values for the columns it names. Returns 0, FORMAT_ERROR,
// MODEL_INVALID_COL_NAME or MODEL_INPUT_ERROR (NaN or infinite value).
int parse_mip_start(TextLines& text, const ModelStore& model, std::vector<double>& start,
                    std::string& message);

// The MPS basis format. The model must have a basis.
std::string format_basis(const ModelStore& model);
// A complete basis from a basis file. Returns 0, FORMAT_ERROR,
// INVALID_BASIS_STATUS, MODEL_INVALID_COL_NAME or MODEL_INVALID_ROW_NAME.
int parse_basis(TextLines& text, const ModelStore& model, WarmBasis& basis,
                std::string& message);

}  // namespace qvx::io
