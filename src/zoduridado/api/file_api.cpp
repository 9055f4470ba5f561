// Files: reading a model, reading into a model, and writing.
#include <cmath>

#include "api/model_factory.hpp"
#include "api/objects.hpp"
#include "io/file_io.hpp"
#include "io/lp.hpp"
#include "io/mps.hpp"
#include "io/prm.hpp"
#include "io/sdpa.hpp"
#include "io/solution_files.hpp"

using namespace qvx;

namespace {

enum class Format { kUnknown, kMps, kLp, kSdpa, kSolution, kBasis, kParameters, kMipStart };

Format format_of(const std::string& filename) {
  const std::string suffix = io::classify(filename).format;
  if (suffix == ".mps" || suffix == ".qps") return Format::kMps;
  if (suffix == ".lp") return Format::kLp;
  if (suffix == ".dat-s") return Format::kSdpa;
  if (suffix == ".sol") return Format::kSolution;
  if (suffix == ".bas") return Format::kBasis;
  if (suffix == ".prm") return Format::kParameters;
  if (suffix == ".mst") return Format::kMipStart;
  return Format::kUnknown;
}

// A model read from a file passes the checks the C API applies to the same
// data given call by call.
bool is_valid_stored_name(const std::string& name) {
  return name.find('\0') == std::string::npos && is_valid_name(name.c_str());
}

int check_model_data(const ModelStore& s, std::string& message) {
  auto bad = [&message](int code, const std::string& what) {
    message = what;
    return code;
  };
  for (int j = 0; j < s.num_cols(); ++j) {
    const size_t k = size_t(j);
    if (!is_valid_stored_name(s.col_name[k]))
      return bad(QVX_ERR_MODEL_INVALID_COL_NAME, "invalid column name '" + s.col_name[k] + "'");
    if (!is_finite_value(s.obj[k]))
      return bad(QVX_ERR_MODEL_INPUT_ERROR, "column '" + s.col_name[k] + "' has an invalid cost");
    if (!is_valid_lower(s.lb[k]) || !is_valid_upper(s.ub[k]))
      return bad(QVX_ERR_MODEL_INPUT_ERROR, "column '" + s.col_name[k] + "' has an invalid bound");
  }
  const RowMatrix& a = s.matrix();
  for (int i = 0; i < s.num_rows(); ++i) {
    const size_t k = size_t(i);
    if (!is_valid_stored_name(s.row_name[k]))
      return bad(QVX_ERR_MODEL_INVALID_ROW_NAME, "invalid row name '" + s.row_name[k] + "'");
    if (!is_valid_lower(s.lhs[k]) || !is_valid_upper(s.rhs[k]))
      return bad(QVX_ERR_MODEL_INPUT_ERROR, "row '" + s.row_name[k] + "' has an invalid side");
    const RowView r = a.row(i);
    if (check_finite(r.size, r.val))
      return bad(QVX_ERR_MODEL_INPUT_ERROR, "row '" + s.row_name[k] + "' has an invalid coefficient");
  }
  if (!is_finite_value(s.obj_const)) return bad(QVX_ERR_MODEL_INPUT_ERROR, "invalid objective constant");
  for (const QuadTerm& t : s.quad)
    if (!is_finite_value(t.val)) return bad(QVX_ERR_MODEL_INPUT_ERROR, "invalid quadratic coefficient");
  std::vector<size_t> seen_in(size_t(s.num_cols()), 0);  // 1 + the last set holding the column
  for (size_t k = 0; k < s.sos.size(); ++k) {
    const SosSet& set = s.sos[k];
    if (check_finite(static_cast<int>(set.weights.size()), set.weights.data()))
      return bad(QVX_ERR_MODEL_INPUT_ERROR, "invalid SOS weight");
    for (int c : set.members) {
      if (seen_in[size_t(c)] == k + 1)
        return bad(QVX_ERR_MODEL_INPUT_ERROR, "column '" + s.col_name[size_t(c)] + "' repeated in one SOS");
      seen_in[size_t(c)] = k + 1;
    }
  }
  for (const Indicator& g : s.indicators) {
    if (!is_valid_stored_name(g.name))
      return bad(QVX_ERR_MODEL_INVALID_ROW_NAME, "invalid indicator name '" + g.name + "'");
    const size_t b = size_t(g.binvar);
    const char t = s.vtype[b];
    const bool binary = t == 'B' || ((t == 'I' || t == 'N') && s.lb[b] >= 0 && s.ub[b] <= 1);
    if (!binary)
      return bad(QVX_ERR_MODEL_INPUT_ERROR,
                 "indicator '" + g.name + "' needs a binary column, not '" + s.col_name[b] + "'");
    if (!is_finite_value(g.rhs) ||
        check_finite(static_cast<int>(g.val.size()), g.val.data()))
      return bad(QVX_ERR_MODEL_INPUT_ERROR, "indicator '" + g.name + "' has an invalid value");
  }
  for (const PsdVariable& v : s.psd_vars)
    if (!is_valid_stored_name(v.name))
      return bad(QVX_ERR_MODEL_INVALID_COL_NAME, "invalid PSD variable name '" + v.name + "'");
  if (!is_valid_stored_name(s.name)) return bad(QVX_ERR_MODEL_INPUT_ERROR, "invalid model name");
  return QVX_ERR_OKAY;
}

int parse_model(Format format, const std::string& text, ModelStore& store, std::string& message) {
  switch (format) {
    case Format::kMps: return io::read_mps(text, store, message);
    case Format::kSdpa: return io::read_sdpa(text, store, message);
    default: return io::read_lp(text, store, message);
  }
}

int format_model(Format format, const ModelStore& store, std::string& text, std::string& message) {
  switch (format) {
    case Format::kMps: return io::write_mps(store, text, message);
    case Format::kSdpa: return io::write_sdpa(store, text, message);
    default: return io::write_lp(store, text, message);
  }
}

}  // namespace

extern "C" {

QVX_API int QVXreadmodel(QVXenv env, const char* filename, QVXmodel* model) {
  return guarded([&]() -> int {
    if (!model) return QVX_ERR_INVALID_ARGUMENT;
    *model = nullptr;
    std::shared_ptr<Environment> e = Registry::instance().find(env);
    if (!e || !filename) return QVX_ERR_INVALID_ARGUMENT;
    const Format format = format_of(filename);
    if (format != Format::kMps && format != Format::kLp && format != Format::kSdpa) {
      e->log.line(std::string("Cannot read ") + filename + ": unknown model file type");
      return QVX_ERR_FORMAT_ERROR;
    }
    std::string text;
    if (int status = io::read_file(filename, text)) return status;
    // Everything is read and checked before the model exists, so a failure
    // leaves nothing behind.
    ModelStore store;
    std::string message;
    int status = parse_model(format, text, store, message);
    if (status == QVX_ERR_OKAY) status = check_model_data(store, message);
    if (status) {
      e->log.line(std::string("Error reading ") + filename + ", " + message);
      return status;
    }
    std::shared_ptr<Model> m = make_model(*e);
    m->store = std::move(store);
    *model = publish_model(std::move(m));
    return QVX_ERR_OKAY;
  });
}

QVX_API int QVXread(QVXmodel model, const char* filename) {
  const Format format = filename ? format_of(filename) : Format::kUnknown;
  // Parameters are not the model: reading them is allowed during a solve,
  // which copied its own.
  const Access access = format == Format::kParameters ? Access::kRead : Access::kChange;
  return with_model(model, access, [&](Model& m) -> int {
    if (!filename) return QVX_ERR_INVALID_ARGUMENT;
    if (format != Format::kParameters && format != Format::kMipStart && format != Format::kBasis) {
      m.env->log.line(std::string("Cannot read ") + filename +
                      " into a model: only .prm, .mst and .bas files are read into a model");
      return QVX_ERR_FORMAT_ERROR;
    }
    std::string text;
    if (int status = io::read_file(filename, text)) return status;
    std::string message;
    int status = QVX_ERR_OKAY;
    // Start values and the warm-start basis are hints: reading them keeps
    // the solution.
    if (format == Format::kParameters) {
      std::lock_guard<std::mutex> lock(m.env->mutex);
      status = io::parse_parameters(text, m.env->params, message);
    } else if (format == Format::kMipStart) {
      std::vector<double> start;
      status = io::parse_mip_start(text, m.store, start, message);
      if (status == QVX_ERR_OKAY) m.store.start = std::move(start);
    } else {
      WarmBasis basis;
      status = io::parse_basis(text, m.store, basis, message);
      if (status == QVX_ERR_OKAY) m.store.warm = std::move(basis);
    }
    if (status) m.env->log.line(std::string("Error reading ") + filename + ", " + message);
    return status;
  });
}

QVX_API int QVXwrite(QVXmodel model, const char* filename) {
  return with_model(model, Access::kRead, [&](Model& m) -> int {
    if (!filename) return QVX_ERR_INVALID_ARGUMENT;
    const ModelStore& s = m.store;
    std::string text, message;
    int status = QVX_ERR_OKAY;
    switch (format_of(filename)) {
      case Format::kMps:
      case Format::kLp:
      case Format::kSdpa:
        status = format_model(format_of(filename), s, text, message);
        break;
      case Format::kSolution:
        if (!s.solution.has_solution) return QVX_ERR_NO_SOLN;
        text = io::format_solution(s);
        break;
      case Format::kBasis:
        if (!s.solution.has_basis) return QVX_ERR_DATA_NOT_AVAILABLE;
        text = io::format_basis(s);
        break;
      case Format::kParameters: {
        std::lock_guard<std::mutex> lock(m.env->mutex);
        text = io::format_parameters(m.env->params);
        break;
      }
      case Format::kMipStart:
        text = io::format_mip_start(s);
        break;
      default:
        message = "unknown file type";
        status = QVX_ERR_FORMAT_ERROR;
    }
    if (status) {
      m.env->log.line(std::string("Cannot write ") + filename + ": " + message);
      return status;
    }
    return io::write_file(filename, text);
  });
}

}  // extern "C"
