/*
 * Reads and writes parameter files of "Name value" lines. format_parameters walks the kParameters
 * table and emits only the values that differ from their defaults. parse_parameters applies each
 * line to a copy of the caller's Parameters, so a failing line leaves the original untouched.
 */
#include "io/prm.hpp"

#include "io/text.hpp"
#include "zoduridado.h"

namespace qvx::io {

std::string format_parameters(const Parameters& params) {
  std::string out = "# Parameter file written by zoduridado\n";
  for (int i = 0; i < kNumParameters; ++i) {
    const ParameterInfo& info = kParameters[i];
    const double v = params.get(i);
    // The comparison is exact, so a parameter set back to its default is left out; reading such a
    // file onto non-default values does not reset them.
    if (v == info.def) continue;
    out += info.name;
    out += ' ';
    // Integer parameters print through an int cast, so they carry no fractional part.
    out += info.is_int ? std::to_string(static_cast<int>(v)) : format_double(v);
    out += '\n';
  }
  return out;
}

int parse_parameters(TextLines& text, Parameters& params, std::string& message) {
  Parameters next = params;
  int status = QVX_ERR_OKAY;
  std::vector<std::string_view> words;
  for_each_line(text, [&](int64_t number, std::string_view line) {
    const size_t hash = line.find('#');
    // Everything from the first '#' on is a comment, so a value can never contain '#'.
    if (hash != std::string_view::npos) line = line.substr(0, hash);
    split_words(line, words, 2);
    if (words.empty()) return true;
    const std::string where = "line " + std::to_string(number) + ": ";
    if (words.size() != 2) {
      status = QVX_ERR_FORMAT_ERROR;
      message = where + "expected 'Name value'";
      return false;
    }
    const int index = find_parameter_loose(words[0]);
    if (index < 0) {
      status = QVX_ERR_PARAM_SET_ERROR;
      message = where + "unknown parameter " + quoted(words[0]);
      return false;
    }
    double value = 0;
    int as_int = 0;
    const bool parsed = kParameters[index].is_int ? parse_int(words[1], as_int)
                                                  : parse_double(words[1], value);
    // Integer parameters go through parse_int and are then widened to the double that set takes.
    if (kParameters[index].is_int) value = as_int;
    if (!parsed || !next.set(index, value)) {
      status = QVX_ERR_PARAM_SET_ERROR;
      message = where + "invalid value " + quoted(words[1]) + " for " +
                kParameters[index].name;
      return false;
    }
    return true;
  });
  if (status == QVX_ERR_OKAY) params = next;
  return status;
}

}  // namespace qvx::io
