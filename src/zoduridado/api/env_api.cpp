// Environments and parameters.
#include <cstring>

#include "api/files.hpp"
#include "api/objects.hpp"
#include "io/file_io.hpp"
#include "io/prm.hpp"

using namespace qvx;

namespace {

// Sets *out to null first, so every failure after the null check leaves it null. A null or empty
// logfilename means no log file; otherwise the directory is checked and the file is opened for
// appending.
int make_environment(QVXenv* out, const char* logfilename) {
  return guarded([&]() -> int {
    if (!out) return QVX_ERR_INVALID_ARGUMENT;
    *out = nullptr;
    auto env = std::make_shared<Environment>();
    if (logfilename && *logfilename) {
      if (int status = io::check_directory(logfilename)) return status;
      std::FILE* file = std::fopen(logfilename, "a");
      if (!file) return QVX_ERR_FILE_WRITE_ERROR;
      env->log = Logger(std::make_shared<LogFile>(file));
    }
    *out = Registry::instance().add(std::move(env));
    return QVX_ERR_OKAY;
  });
}

// Looks up a parameter by exact name and type for the typed calls.
int typed_parameter(const char* name, bool want_int) {
  // A null name is treated like an unknown one.
  if (!name) return -1;
  const int index = find_parameter(name);
  // A parameter of the other type counts as not found, so asking for an int through the double
  // call fails like an unknown name.
  if (index < 0 || kParameters[index].is_int != want_int) return -1;
  return index;
}

}  // namespace

extern "C" {

QVX_API int QVXloadenv(QVXenv* env, const char* logfilename) {
  return make_environment(env, logfilename);
}

// Same as QVXloadenv without a log file.
QVX_API int QVXemptyenv(QVXenv* env) { return make_environment(env, nullptr); }

QVX_API int QVXstartenv(QVXenv env) {
  // Only confirms that env is a live handle.
  return with_env(env, [](Environment&) -> int { return QVX_ERR_OKAY; });
}

QVX_API int QVXfreeenv(QVXenv env) {
  return with_env(env, [&](Environment& e) -> int {
    // An environment owned by a model is refused here.
    if (e.owned_by_model) return QVX_ERR_INVALID_ARGUMENT;
    Registry::instance().remove(env);
    return QVX_ERR_OKAY;
  });
}

QVX_API int QVXresetparams(QVXenv env) {
  return with_env(env, [](Environment& e) -> int {
    e.params.reset();
    return QVX_ERR_OKAY;
  });
}

QVX_API int QVXreadparams(QVXenv env, const char* filename) {
  return with_env(env, [&](Environment& e) -> int {
    if (!filename) return QVX_ERR_INVALID_ARGUMENT;
    io::TextLines text;
    // A file that cannot be opened returns its status without logging anything.
    if (int status = text.open(filename)) return status;
    std::string message;
    const int status = read_parameters_text(filename, text, e.params, message);
    // A parse failure is logged with the reader's message, and its status is still returned.
    if (status) e.log.line("Error reading parameter file " + message);
    return status;
  });
}

QVX_API int QVXwriteparams(QVXenv env, const char* filename) {
  return with_env(env, [&](Environment& e) -> int {
    if (!filename) return QVX_ERR_INVALID_ARGUMENT;
    return io::write_file(filename, io::format_parameters(e.params));
  });
}

QVX_API int QVXgetintparam(QVXenv env, const char* name, int* value) {
  return with_env(env, [&](Environment& e) -> int {
    if (!name || !value) return QVX_ERR_INVALID_ARGUMENT;
    const int index = typed_parameter(name, true);
    if (index < 0) return QVX_ERR_PARAM_GET_ERROR;
    *value = static_cast<int>(e.params.get(index));
    return QVX_ERR_OKAY;
  });
}

QVX_API int QVXgetdblparam(QVXenv env, const char* name, double* value) {
  return with_env(env, [&](Environment& e) -> int {
    if (!name || !value) return QVX_ERR_INVALID_ARGUMENT;
    const int index = typed_parameter(name, false);
    if (index < 0) return QVX_ERR_PARAM_GET_ERROR;
    *value = e.params.get(index);
    return QVX_ERR_OKAY;
  });
}

QVX_API int QVXgetstrparam(QVXenv env, const char* name, char* value) {
  return with_env(env, [&](Environment&) -> int {
    if (!name || !value) return QVX_ERR_INVALID_ARGUMENT;
    // No string parameters exist, so any non-null name fails after the null checks.
    return QVX_ERR_PARAM_GET_ERROR;  // there is no string parameter
  });
}

QVX_API int QVXsetintparam(QVXenv env, const char* name, int value) {
  return with_env(env, [&](Environment& e) -> int {
    if (!name) return QVX_ERR_INVALID_ARGUMENT;
    const int index = typed_parameter(name, true);
    // An unknown name and a set that returns false both give PARAM_SET_ERROR.
    if (index < 0 || !e.params.set(index, value)) return QVX_ERR_PARAM_SET_ERROR;
    return QVX_ERR_OKAY;
  });
}

QVX_API int QVXsetdblparam(QVXenv env, const char* name, double value) {
  return with_env(env, [&](Environment& e) -> int {
    if (!name) return QVX_ERR_INVALID_ARGUMENT;
    const int index = typed_parameter(name, false);
    if (index < 0 || !e.params.set(index, value)) return QVX_ERR_PARAM_SET_ERROR;
    return QVX_ERR_OKAY;
  });
}

QVX_API int QVXsetstrparam(QVXenv env, const char* name, const char* value) {
  return with_env(env, [&](Environment&) -> int {
    if (!name || !value) return QVX_ERR_INVALID_ARGUMENT;
    return QVX_ERR_PARAM_SET_ERROR;  // there is no string parameter
  });
}

QVX_API int QVXgetintparaminfo(QVXenv env, const char* name, int* cur, int* min, int* max,
                               int* def) {
  return with_env(env, [&](Environment& e) -> int {
    if (!name) return QVX_ERR_INVALID_ARGUMENT;
    const int index = typed_parameter(name, true);
    if (index < 0) return QVX_ERR_PARAM_GET_ERROR;
    const ParameterInfo& info = kParameters[index];
    // Each output is optional; a null pointer is skipped.
    if (cur) *cur = static_cast<int>(e.params.get(index));
    if (min) *min = static_cast<int>(info.min);
    if (max) *max = static_cast<int>(info.max);
    if (def) *def = static_cast<int>(info.def);
    return QVX_ERR_OKAY;
  });
}

QVX_API int QVXgetdblparaminfo(QVXenv env, const char* name, double* cur, double* min,
                               double* max, double* def) {
  return with_env(env, [&](Environment& e) -> int {
    if (!name) return QVX_ERR_INVALID_ARGUMENT;
    const int index = typed_parameter(name, false);
    if (index < 0) return QVX_ERR_PARAM_GET_ERROR;
    const ParameterInfo& info = kParameters[index];
    if (cur) *cur = e.params.get(index);
    if (min) *min = info.min;
    if (max) *max = info.max;
    if (def) *def = info.def;
    return QVX_ERR_OKAY;
  });
}

QVX_API int QVXgetstrparaminfo(QVXenv env, const char* name, char* cur, char* def) {
  return with_env(env, [&](Environment&) -> int {
    // Unlike the numeric info calls, all pointers are required here.
    if (!name || !cur || !def) return QVX_ERR_INVALID_ARGUMENT;
    return QVX_ERR_PARAM_GET_ERROR;
  });
}

QVX_API int QVXmsg(QVXenv env, const char* message) {
  return with_env(env, [&](Environment& e) -> int {
    if (!message) return QVX_ERR_INVALID_ARGUMENT;
    // The message is written to the environment's log as one line.
    e.log.line(message);
    return QVX_ERR_OKAY;
  });
}

}  // extern "C"
