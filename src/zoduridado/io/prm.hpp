// Parameter files: "Name value" lines and '#' comments.
#pragma once

#include <string>

#include "core/params.hpp"
#include "io/text_lines.hpp"

namespace qvx::io {

// Every parameter that differs from its default, in table order.
std::string format_parameters(const Parameters& params);
// Applies a whole file to a copy of `params` and stores it only when every
// line is good. On failure returns FORMAT_ERROR or PARAM_SET_ERROR and
// describes the line in `message`.
int parse_parameters(TextLines& text, Parameters& params, std::string& message);

}  // namespace qvx::io
