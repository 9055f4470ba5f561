// Small pieces shared by the model file formats.
#pragma once

#include <cctype>
#include <cmath>
#include <string>
#include <string_view>

#include "io/text.hpp"
#include "zoduridado.h"

namespace qvx::io {

// Bounds and sides beyond the infinity threshold are stored as the threshold
// itself, whatever the file wrote ("inf", 1e30, ...). A lower value at or
// above +infinity is left alone for the model check to refuse.
inline double stored_lower(double v) { return v <= -QVX_INFINITY ? -QVX_INFINITY : v; }
inline double stored_upper(double v) { return v >= QVX_INFINITY ? QVX_INFINITY : v; }
inline bool is_minus_infinity(double v) { return v <= -QVX_INFINITY; }
inline bool is_plus_infinity(double v) { return v >= QVX_INFINITY; }

// True when a value differs from +0.0 bit for bit (-0.0 included), so that
// writers that skip default zeros still reproduce the stored double.
inline bool differs_from_zero(double v) { return v != 0.0 || std::signbit(v); }
inline bool same_double(double a, double b) { return a == b && std::signbit(a) == std::signbit(b); }

inline bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Model names in header lines ("NAME x", "\\Problem name: x", comments):
// a name is written when it fits on one line, and read with blanks, tabs
// and carriage returns trimmed from its ends, so that every name read comes
// back from a written file as it was.
inline bool fits_header_line(const std::string& name) {
  return !name.empty() && name.find('\n') == std::string::npos;
}
inline std::string header_name(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return std::string();
  return std::string(text.substr(first, text.find_last_not_of(" \t\r") - first + 1));
}

inline std::string at_line(int line) { return "line " + std::to_string(line) + ": "; }

inline void append_double(std::string& out, double v) { out += format_double(v); }

}  // namespace qvx::io
