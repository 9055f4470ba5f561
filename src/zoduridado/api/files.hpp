// The files behind QVXreadmodel, QVXread, QVXreadparams and QVXwrite, on a
// file's text or text in memory: every check and message of those functions
// except the opening of the file and the log. The fuzz targets (fuzz/) feed
// these directly.
#pragma once

#include <string>
#include <string_view>

#include "api/objects.hpp"
#include "io/text_lines.hpp"

namespace qvx {

enum class FileFormat { kUnknown, kMps, kLp, kSdpa, kSolution, kBasis, kParameters, kMipStart };

// By the suffix before any .gz/.bz2; .mps and .qps are both MPS.
FileFormat file_format(const std::string& filename);

// A model from the text of a model file (.mps, .qps, .lp, .dat-s), read and
// checked as QVXreadmodel does. On failure `store` is left as it was and
// `message` says where: "<filename>, line <n>: <what>", or, when the text
// could not be read to its end (text.status()), "<filename>, <what>". On
// success `message` holds what QVXreadmodel logs about the file ("" when
// nothing): what it reads in one of the meanings readers differ on, with
// the lines.
int read_model_text(const std::string& filename, io::TextLines& text, ModelStore& store,
                    std::string& message);
int read_model_text(const std::string& filename, std::string_view text, ModelStore& store,
                    std::string& message);

// Applies the text of a .prm, .mst or .bas file to the model's parameters,
// Start values or warm-start basis, as QVXread does: all or nothing, with
// messages as above.
int read_into_model_text(const std::string& filename, io::TextLines& text, Model& model,
                         std::string& message);
int read_into_model_text(const std::string& filename, std::string_view text, Model& model,
                         std::string& message);
// The same for a parameter file read into an environment's parameters.
int read_parameters_text(const std::string& filename, io::TextLines& text, Parameters& params,
                         std::string& message);

// The text QVXwrite writes for the file's format, before any compression.
// A failure's `message` may be empty (no solution or basis to write); on
// success it tells which names a model file holds differently from the
// model, or is empty.
int write_text(const std::string& filename, Model& model, std::string& text, std::string& message);

}  // namespace qvx
