#include "io/text.hpp"

#include <algorithm>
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

// The length of the UTF-8 character `text` starts with, 0 when it starts
// with no well-formed one (a stray continuation byte, an overlong form, a
// surrogate, a sequence cut short).
size_t utf8_length(std::string_view text) {
  const unsigned char c = static_cast<unsigned char>(text[0]);
  if (c < 0x80) return 1;
  size_t length;
  unsigned char low = 0x80, high = 0xBF;  // the second byte's range
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3;
    if (c == 0xE0) low = 0xA0;
    if (c == 0xED) high = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4;
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (size_t k = 1; k < length; ++k) {
    const unsigned char b = static_cast<unsigned char>(text[k]);
    if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF)) return 0;
  }
  return length;
}

void append_escaped_byte(std::string& out, unsigned char c) {
  static const char kHex[] = "0123456789ABCDEF";
  out += "\\x";
  out += kHex[c >> 4];
  out += kHex[c & 15];
}

}  // namespace

std::string quoted(std::string_view word) {
  std::string out = "'";
  size_t i = 0;
  while (i < word.size()) {
    const size_t length = utf8_length(word.substr(i));
    const size_t step = std::max<size_t>(length, 1);  // a byte that is not UTF-8 goes alone
    // Cut before a character that would pass the limit, not inside it.
    if (i + step > kQuotedBytes) break;
    const unsigned char c = static_cast<unsigned char>(word[i]);
    // C1 controls (U+0080 to U+009F) act on terminals as C0 ones do.
    const bool control = c < 0x20 || c == 0x7F ||
                         (length == 2 && c == 0xC2 && static_cast<unsigned char>(word[i + 1]) < 0xA0);
    if (length == 0 || control)
      for (size_t k = i; k < i + step; ++k) append_escaped_byte(out, static_cast<unsigned char>(word[k]));
    else
      out.append(word.data() + i, length);
    i += step;
  }
  if (i == word.size()) return out + "'";
  return out + "\u2026' (" + std::to_string(word.size()) + " bytes)";
}

void split_words(std::string_view line, std::vector<std::string_view>& words, size_t most) {
  words.clear();
  // Every byte of a model file's data lines passes here: pointers and a
  // count of the words left, nothing that divides or checks bounds again.
  const char* p = line.data();
  const char* const end = p + line.size();
  for (size_t left = most + 1; left > 0; --left) {
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    if (p == end) return;
    const char* const start = p;
    while (p < end && *p != ' ' && *p != '\t') ++p;
    words.emplace_back(start, size_t(p - start));
  }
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
