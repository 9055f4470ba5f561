#include "io/text.hpp"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>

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

// Plain decimals of up to 15 digits ("-9.486", "120"), the bulk of model
// files, without from_chars: the digits make an exact integer below 2^53
// and the power of ten is exact, so the one division is correctly rounded,
// the same double from_chars gives (Clinger's fast path). Anything else is
// left to from_chars.
bool parse_plain_decimal(std::string_view word, double& value) {
  static const double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  size_t i = 0;
  const bool negative = !word.empty() && word[0] == '-';
  if (!word.empty() && (word[0] == '-' || word[0] == '+')) ++i;
  uint64_t digits = 0;
  int count = 0, fraction = -1;
  for (; i < word.size(); ++i) {
    const char c = word[i];
    if (c >= '0' && c <= '9') {
      digits = digits * 10 + uint64_t(c - '0');
      if (++count > 15) return false;
      if (fraction >= 0) ++fraction;
    } else if (c == '.' && fraction < 0) {
      fraction = 0;
    } else {
      return false;
    }
  }
  if (count == 0) return false;
  const double magnitude = double(digits) / kPowers[fraction > 0 ? fraction : 0];
  value = negative ? -magnitude : magnitude;
  return true;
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
  if (parse_plain_decimal(word, value)) return true;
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
