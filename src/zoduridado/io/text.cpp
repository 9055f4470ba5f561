#include "io/text.hpp"

#include <charconv>
#include <climits>
#include <cmath>

namespace qvx::io {

namespace {

// The value strtod gives where std::from_chars reports a decimal text out of
// a double's range: infinity when the magnitude is above the largest double,
// zero when it is below the smallest.
double out_of_range_value(std::string_view text, bool negative) {
  const size_t e = text.find_first_of("eE");
  long long exponent = 0;
  if (e != std::string_view::npos) {
    std::string_view digits = text.substr(e + 1);
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    if (std::from_chars(digits.data(), digits.data() + digits.size(), exponent).ec != std::errc())
      exponent = !digits.empty() && digits.front() == '-' ? LLONG_MIN / 2 : LLONG_MAX / 2;
  }
  // The decimal order of the first significant digit of the mantissa.
  const std::string_view mantissa = text.substr(0, e);
  const size_t point = std::min(mantissa.find('.'), mantissa.size());
  const size_t first = std::min(mantissa.find_first_not_of("0."), mantissa.size());
  const long long order = first < point ? static_cast<long long>(point - first)
                                        : -static_cast<long long>(first - point);
  const double magnitude = exponent + order > 0 ? HUGE_VAL : 0.0;
  return negative ? -magnitude : magnitude;
}

}  // namespace

std::vector<std::string_view> split_words(std::string_view line) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
    if (j > i) words.push_back(line.substr(i, j - i));
    i = j;
  }
  return words;
}

bool parse_double(std::string_view word, double& value) {
  // from_chars takes a leading '-' but not a '+'.
  const bool plus = !word.empty() && word.front() == '+';
  const std::string_view text = plus ? word.substr(1) : word;
  if (text.empty() || (plus && text.front() == '-')) return false;
  const char* last = text.data() + text.size();
  const auto [end, error] = std::from_chars(text.data(), last, value);
  if (end != last) return false;
  if (error == std::errc::result_out_of_range) {
    const bool negative = text.front() == '-';
    value = out_of_range_value(text.substr(negative ? 1 : 0), negative);
    return true;
  }
  return error == std::errc();
}

bool parse_int(std::string_view word, int& value) {
  if (!word.empty() && word.front() == '+') word.remove_prefix(1);
  auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  return !word.empty() && error == std::errc() && end == word.data() + word.size();
}

std::string format_double(double value) {
  // The shortest digits that read back as the same double, laid out as %g
  // lays out 15 digits: fixed for decimal exponents -4 to 14, else
  // scientific ("100000", "0.0001", "1e+20", "5e-324").
  char buffer[64];
  const auto scientific = std::to_chars(buffer, buffer + sizeof buffer, value,
                                        std::chars_format::scientific);
  const std::string_view text(buffer, size_t(scientific.ptr - buffer));
  const size_t e = text.find('e');
  int exponent = 0;
  if (e != std::string_view::npos) {
    const char* digits = buffer + e + 1 + (text[e + 1] == '+');
    std::from_chars(digits, scientific.ptr, exponent);
  }
  if (e == std::string_view::npos || exponent < -4 || exponent >= 15) return std::string(text);
  const auto fixed = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  return std::string(buffer, fixed.ptr);
}

}  // namespace qvx::io
