// Files: reading a model, reading into a model, and writing.
#include "api/files.hpp"

#include <cmath>

#include "api/checks.hpp"
#include "api/model_factory.hpp"
#include "io/file_io.hpp"
#include "io/format_common.hpp"
#include "io/lp.hpp"
#include "io/mps.hpp"
#include "io/prm.hpp"
#include "io/sdpa.hpp"
#include "io/solution_files.hpp"
#include "io/source_lines.hpp"

namespace qvx {

namespace {

// A model read from a file passes the checks the C API applies to the same
// data given call by call.
bool is_valid_stored_name(const std::string& name) {
  // A std::string can carry an embedded NUL that c_str() would cut off, so is_valid_name would
  // judge only the part before it; the find refuses such a name before that happens.
  return name.find('\0') == std::string::npos && is_valid_name(name.c_str());
}

// Checks a model read from a file; a failure's message names the line that
// gave the bad value.
int check_model_data(const ModelStore& s, const io::SourceLines& lines, std::string& message) {
  using L = io::SourceLines;
  // Puts the source line in front of the text and hands back the code, so each check below is a
  // single return and the first failed check ends the whole scan.
  auto bad = [&message](int code, int64_t line, const std::string& what) {
    message = io::at_line(line) + what;
    return code;
  };
  // The object's words are made only for a refusal: a large file's
  // millions of objects pass without a string each.
  for (int j = 0; j < s.num_cols(); ++j) {
    // Within one column the name is checked first, then the cost, then the lower and upper bounds,
    // so a column with several faults reports its name.
    const size_t k = size_t(j);
    auto column = [&] { return "column " + io::quoted(s.col_name[k]); };
    if (!is_valid_stored_name(s.col_name[k]))
      return bad(QVX_ERR_MODEL_INVALID_COL_NAME, lines.line(L::kColumn, k), "invalid " + column() + " name");
    if (!is_finite_value(s.obj[k]))
      return bad(QVX_ERR_MODEL_INPUT_ERROR, lines.line(L::kCost, k), column() + " has an invalid cost");
    if (!is_valid_lower(s.lb[k]))
      return bad(QVX_ERR_MODEL_INPUT_ERROR, lines.line(L::kLower, k), column() + " has an invalid lower bound");
    if (!is_valid_upper(s.ub[k]))
      return bad(QVX_ERR_MODEL_INPUT_ERROR, lines.line(L::kUpper, k), column() + " has an invalid upper bound");
  }
  // The row matrix is fetched once, outside the loop, and every row's coefficients are read
  // through it.
  const RowMatrix& a = s.matrix();
  for (int i = 0; i < s.num_rows(); ++i) {
    const size_t k = size_t(i);
    auto row = [&] { return "row " + io::quoted(s.row_name[k]); };
    if (!is_valid_stored_name(s.row_name[k]))
      return bad(QVX_ERR_MODEL_INVALID_ROW_NAME, lines.line(L::kRow, k), "invalid " + row() + " name");
    // A row's sides follow the same rules as column bounds: lhs is checked as a lower value and
    // rhs as an upper one.
    if (!is_valid_lower(s.lhs[k]) || !is_valid_upper(s.rhs[k]))
      return bad(QVX_ERR_MODEL_INPUT_ERROR, lines.line(L::kSides, k), row() + " has an invalid side");
    // entry_line takes the row and the column index of a coefficient, so the message can point at
    // the line that wrote that one entry.
    const RowView r = a.row(i);
    for (int e = 0; e < r.size; ++e)
      if (!is_finite_value(r.val[e]))
        return bad(QVX_ERR_MODEL_INPUT_ERROR, lines.entry_line(L::kRow, i, r.ind[e]),
                   row() + " has an invalid coefficient");
  }
  // The objective constant is checked only after every column and row has passed, so a bad column
  // or row is reported ahead of it.
  if (!is_finite_value(s.obj_const))
    return bad(QVX_ERR_MODEL_INPUT_ERROR, lines.line(L::kObjConst, 0), "invalid objective constant");
  // Only the values of the quadratic terms are checked here; line k is the k-th term in the order
  // it was read.
  for (size_t k = 0; k < s.quad.size(); ++k)
    if (!is_finite_value(s.quad[k].val))
      return bad(QVX_ERR_MODEL_INPUT_ERROR, lines.line(L::kQuadTerm, k), "invalid quadratic coefficient");
  // Stamping with k+1 lets 0 mean "in no set" and means nothing has to be cleared between sets. If
  // set 0 is {2, 5, 2}, the first 2 sets seen_in[2] = 1 and the second 2 finds 1 == k+1 and is
  // refused; in set 1, seen_in[2] is 1, not 2, so the column is accepted.
  std::vector<size_t> seen_in(size_t(s.num_cols()), 0);  // 1 + the last set holding the column
  // The SOS member lines are numbered across all sets together: with sets of 3 and 2 members, the
  // first member of the second set is member 3.
  size_t member = 0;                                     // counted over the sets
  for (size_t k = 0; k < s.sos.size(); ++k) {
    const SosSet& set = s.sos[k];
    for (size_t t = 0; t < set.members.size(); ++t, ++member) {
      const int c = set.members[t];
      if (!is_finite_value(set.weights[t]))
        return bad(QVX_ERR_MODEL_INPUT_ERROR, lines.line(L::kSosMember, member), "invalid SOS weight");
      // Only a repeat inside one set is refused; the same column may belong to several sets.
      if (seen_in[size_t(c)] == k + 1)
        return bad(QVX_ERR_MODEL_INPUT_ERROR, lines.line(L::kSosMember, member),
                   "column " + io::quoted(s.col_name[size_t(c)]) + " repeated in one SOS");
      seen_in[size_t(c)] = k + 1;
    }
  }
  for (size_t g = 0; g < s.indicators.size(); ++g) {
    const Indicator& ind = s.indicators[g];
    // The indicator's description is built for every indicator, not only on refusal as for columns
    // and rows.
    const std::string indicator = "indicator " + io::quoted(ind.name);
    const int64_t line = lines.line(L::kIndicator, g);
    if (!is_valid_stored_name(ind.name))
      return bad(QVX_ERR_MODEL_INVALID_ROW_NAME, line, "invalid " + indicator + " name");
    const size_t b = size_t(ind.binvar);
    const char t = s.vtype[b];
    // Type 'B' always counts as binary; 'I' or 'N' counts only with bounds inside [0, 1]. An
    // integer column with bounds 0 and 1 passes, one with bounds 0 and 2 does not.
    // QVXaddgenconstrIndicator uses the same test.
    const bool binary = t == 'B' || ((t == 'I' || t == 'N') && s.lb[b] >= 0 && s.ub[b] <= 1);
    if (!binary)
      return bad(QVX_ERR_MODEL_INPUT_ERROR, line,
                 indicator + " needs a binary column, not " + io::quoted(s.col_name[b]));
    if (!is_finite_value(ind.rhs))
      return bad(QVX_ERR_MODEL_INPUT_ERROR, lines.line(L::kIndicatorRhs, g),
                 indicator + " has an invalid right-hand side");
    // As with rows, the column index of each coefficient picks the line that gave it.
    for (size_t e = 0; e < ind.val.size(); ++e)
      if (!is_finite_value(ind.val[e]))
        return bad(QVX_ERR_MODEL_INPUT_ERROR, lines.entry_line(L::kIndicator, int(g), ind.ind[e]),
                   indicator + " has an invalid coefficient");
  }
  for (size_t k = 0; k < s.psd_vars.size(); ++k)
    if (!is_valid_stored_name(s.psd_vars[k].name))
      return bad(QVX_ERR_MODEL_INVALID_COL_NAME, lines.line(L::kPsdVariable, k),
                 "invalid PSD variable " + io::quoted(s.psd_vars[k].name) + " name");
  // The model's name is checked last, once every object has passed.
  if (!is_valid_stored_name(s.name))
    return bad(QVX_ERR_MODEL_INPUT_ERROR, lines.line(L::kModelName, 0), "invalid model name");
  return QVX_ERR_OKAY;
}

// A reader's status on a text it must have read whole: what it made of text
// that is not the whole file is not the file's, whatever it was.
int whole_text_status(io::TextLines& text, int status, std::string& message) {
  // The rest of the text is read only after a successful parse, so a read failure past the point
  // where the parser stopped still refuses the file.
  if (status == QVX_ERR_OKAY) text.read_rest();
  // If the text read cleanly, the parser's status and message stand, whether success or failure.
  if (!text.status()) return status;
  // A failure of the text itself replaces the parser's status and message, even when the parser
  // had also failed.
  message = text.failure();
  return text.status();
}

// Only the three model formats parse; solution, basis, parameter, start and unknown files all
// reach the default refusal.
int parse_model(FileFormat format, io::TextLines& text, ModelStore& store, io::SourceLines& lines,
                std::string& message) {
  switch (format) {
    case FileFormat::kMps:
      return io::read_mps(text, store, lines, message);
    case FileFormat::kLp:
      return io::read_lp(text, store, lines, message);
    case FileFormat::kSdpa:
      return io::read_sdpa(text, store, lines, message);
    default:
      message = "not a model file";
      return QVX_ERR_FORMAT_ERROR;
  }
}

}  // namespace

// Each suffix is compared by exact string equality, and any suffix not listed here maps to
// kUnknown.
FileFormat file_format(const std::string& filename) {
  const std::string suffix = io::classify(filename).format;
  if (suffix == ".mps" || suffix == ".qps") return FileFormat::kMps;
  if (suffix == ".lp") return FileFormat::kLp;
  if (suffix == ".dat-s") return FileFormat::kSdpa;
  if (suffix == ".sol") return FileFormat::kSolution;
  if (suffix == ".bas") return FileFormat::kBasis;
  if (suffix == ".prm") return FileFormat::kParameters;
  if (suffix == ".mst") return FileFormat::kMipStart;
  return FileFormat::kUnknown;
}

int read_model_text(const std::string& filename, io::TextLines& text, ModelStore& store,
                    std::string& message) {
  // Everything is read and checked before the caller's store changes, so a
  // failure leaves nothing behind.
  ModelStore read;
  io::SourceLines lines;
  // The format comes from the file name again, so a name of any other type fails in parse_model
  // with "not a model file".
  int status = parse_model(file_format(filename), text, read, lines, message);
  status = whole_text_status(text, status, message);
  // The data is checked only when the text parsed and was read whole, so every line that
  // check_model_data looks up belongs to a complete parse.
  if (status == QVX_ERR_OKAY) status = check_model_data(read, lines, message);
  // The file name goes in front of every failure message, whichever of the three steps produced
  // it.
  if (status) {
    message = filename + ", " + message;
    return status;
  }
  // On success the parser's message is left as it is, for the caller to log.
  store = std::move(read);
  return QVX_ERR_OKAY;
}

// Wraps text held in memory in a TextLines so that it follows exactly the same path as a file's
// text.
int read_model_text(const std::string& filename, std::string_view text, ModelStore& store,
                    std::string& message) {
  io::TextLines lines(text);
  return read_model_text(filename, lines, store, message);
}

// Parsing works on a copy of the parameters, and the copy is written back only if the parser and
// the whole-text read both succeed, so a failure leaves params unchanged.
int read_parameters_text(const std::string& filename, io::TextLines& text, Parameters& params,
                         std::string& message) {
  Parameters read = params;
  const int status = whole_text_status(text, io::parse_parameters(text, read, message), message);
  if (status) {
    message = filename + ", " + message;
    return status;
  }
  params = read;
  return QVX_ERR_OKAY;
}

// Every case parses into a local value and stores it in the model only on success, so a failed
// read changes nothing.
int read_into_model_text(const std::string& filename, io::TextLines& text, Model& m,
                         std::string& message) {
  int status = QVX_ERR_OKAY;
  // Start values and the warm-start basis are hints: reading them keeps the
  // solution.
  switch (file_format(filename)) {
    case FileFormat::kParameters: {
      // The environment's parameters are read and written under the environment's mutex, which
      // write_text also takes; the lock is held for the whole parse.
      std::lock_guard<std::mutex> lock(m.env->mutex);
      // Returns here, skipping the prefix step further down, because read_parameters_text already
      // puts the file name in front of its own failure messages.
      return read_parameters_text(filename, text, m.env->params, message);
    }
    case FileFormat::kMipStart: {
      std::vector<double> start;
      // The start values are parsed against the model's store into a local vector, which replaces
      // the stored start only if the parse and the whole-text read both succeed.
      status = whole_text_status(text, io::parse_mip_start(text, m.store, start, message), message);
      if (status == QVX_ERR_OKAY) m.store.start = std::move(start);
      break;
    }
    case FileFormat::kBasis: {
      WarmBasis basis;
      // The basis follows the same pattern: it is parsed into a local WarmBasis and moved into the
      // store only on success.
      status = whole_text_status(text, io::parse_basis(text, m.store, basis, message), message);
      if (status == QVX_ERR_OKAY) m.store.warm = std::move(basis);
      break;
    }
    default:
      message = "only .prm, .mst and .bas files are read into a model";
      status = QVX_ERR_FORMAT_ERROR;
  }
  // This is the single place where the file name is added to a failure message, for every case
  // that reaches it, the default refusal included.
  if (status) message = filename + ", " + message;
  return status;
}

int read_into_model_text(const std::string& filename, std::string_view text, Model& m,
                         std::string& message) {
  io::TextLines lines(text);
  return read_into_model_text(filename, lines, m, message);
}

// The message is cleared first because the model writers can leave a note even when they succeed.
int write_text(const std::string& filename, Model& m, std::string& text, std::string& message) {
  message.clear();
  const ModelStore& s = m.store;
  // The integer tolerance is read under the environment's mutex, and only for the MPS and LP
  // writers, the two that take it.
  auto integer_tolerance = [&m] {
    std::lock_guard<std::mutex> lock(m.env->mutex);
    return m.env->params.get(kMipIntegerTolerance);
  };
  switch (file_format(filename)) {
    case FileFormat::kMps:
      return io::write_mps(s, integer_tolerance(), text, message);
    case FileFormat::kLp:
      return io::write_lp(s, integer_tolerance(), text, message);
    case FileFormat::kSdpa:
      return io::write_sdpa(s, text, message);
    case FileFormat::kSolution:
      // Returns with an empty message, so QVXwrite passes the status back without logging or
      // refusing.
      if (!s.solution.has_solution) return QVX_ERR_NO_SOLN;
      text = io::format_solution(s);
      return QVX_ERR_OKAY;
    case FileFormat::kBasis:
      // A missing basis is also returned with an empty message.
      if (!s.solution.has_basis) return QVX_ERR_DATA_NOT_AVAILABLE;
      text = io::format_basis(s);
      return QVX_ERR_OKAY;
    case FileFormat::kParameters: {
      std::lock_guard<std::mutex> lock(m.env->mutex);
      text = io::format_parameters(m.env->params);
      return QVX_ERR_OKAY;
    }
    // The start values are formatted with no check for whether the store has any.
    case FileFormat::kMipStart:
      text = io::format_mip_start(s);
      return QVX_ERR_OKAY;
    default:
      message = "unknown file type";
      return QVX_ERR_FORMAT_ERROR;
  }
}

}  // namespace qvx

using namespace qvx;

extern "C" {

// *model is cleared before anything else, so the caller sees null on every failure after the
// pointer check.
QVX_API int QVXreadmodel(QVXenv env, const char* filename, QVXmodel* model) {
  return guarded([&]() -> int {
    if (!model) return QVX_ERR_INVALID_ARGUMENT;
    *model = nullptr;
    std::shared_ptr<Environment> e = Registry::instance().find(env);
    if (!e || !filename) return QVX_ERR_INVALID_ARGUMENT;
    const FileFormat format = file_format(filename);
    // The file type is checked before the file is opened, so a name of the wrong type is logged
    // and refused without being read.
    if (format != FileFormat::kMps && format != FileFormat::kLp && format != FileFormat::kSdpa) {
      e->log.line(std::string("Cannot read ") + filename + ": unknown model file type");
      return QVX_ERR_FORMAT_ERROR;
    }
    io::TextLines text;
    // A failure to open the file is returned as its bare status, with nothing logged.
    if (int status = text.open(filename)) return status;
    ModelStore store;
    std::string message;
    if (int status = read_model_text(filename, text, store, message)) {
      // A failure with no message is returned as its bare status.
      if (message.empty()) return status;
      // Why, for the caller's exception as much as for the log.
      const std::string why = "Error reading " + message;
      e->log.line(why);
      return refuse(status, why);
    }
    // What the file holds in one of the meanings readers differ on.
    if (!message.empty()) e->log.line("Read " + std::string(filename) + ": " + message);
    // The model is created only after the file has been read and checked in full, so a failed read
    // never creates a model.
    std::shared_ptr<Model> m = make_model(*e);
    m->store = std::move(store);
    *model = publish_model(std::move(m));
    return QVX_ERR_OKAY;
  });
}

QVX_API int QVXread(QVXmodel model, const char* filename) {
  // The format is decided outside with_model because it chooses the access mode. A null name gives
  // kUnknown and so kChange, and it is then refused inside with QVX_ERR_INVALID_ARGUMENT.
  const FileFormat format = filename ? file_format(filename) : FileFormat::kUnknown;
  // Parameters are not the model: reading them is allowed during a solve,
  // which copied its own.
  const Access access = format == FileFormat::kParameters ? Access::kRead : Access::kChange;
  return with_model(model, access, [&](Model& m) -> int {
    if (!filename) return QVX_ERR_INVALID_ARGUMENT;
    // Only three formats can be read into an existing model; for any other the call logs and
    // returns before the file is opened.
    if (format != FileFormat::kParameters && format != FileFormat::kMipStart &&
        format != FileFormat::kBasis) {
      m.env->log.line(std::string("Cannot read ") + filename +
                      " into a model: only .prm, .mst and .bas files are read into a model");
      return QVX_ERR_FORMAT_ERROR;
    }
    io::TextLines text;
    if (int status = text.open(filename)) return status;
    std::string message;
    const int status = read_into_model_text(filename, text, m, message);
    // Both success and a failure with no message return their status here without logging.
    if (!status || message.empty()) return status;
    const std::string why = "Error reading " + message;
    m.env->log.line(why);
    return refuse(status, why);
  });
}

// The whole text is built in memory before io::write_file is called, so a refused write never
// reaches write_file.
QVX_API int QVXwrite(QVXmodel model, const char* filename) {
  return with_model(model, Access::kRead, [&](Model& m) -> int {
    if (!filename) return QVX_ERR_INVALID_ARGUMENT;
    std::string text, message;
    if (int status = write_text(filename, m, text, message)) {
      if (message.empty()) return status;
      // Why, for the caller's exception as much as for the log.
      const std::string why = std::string("Cannot write ") + filename + ": " + message;
      m.env->log.line(why);
      return refuse(status, why);
    }
    // A failure to write the file is returned as its bare status, with nothing logged.
    if (int status = io::write_file(filename, text)) return status;
    // Names the file holds differently from the model, so that a reader of
    // the file learns why another program sees other names.
    if (!message.empty()) m.env->log.line(std::string("Wrote ") + filename + ": " + message);
    return QVX_ERR_OKAY;
  });
}

}  // extern "C"
