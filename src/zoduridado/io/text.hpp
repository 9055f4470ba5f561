// Small text helpers shared by the file formats.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qvx::io {

// The words of a line, split on blanks and tabs, into `words` (cleared
// first): at most `most` + 1 of them. A line of its kind holds at most
// `most`, so one more refuses it, and a line of millions of words costs no
// more than a short one.
void split_words(std::string_view line, std::vector<std::string_view>& words, size_t most);
// The word of `line` that starts at or after `at`, moving `at` past it: ""
// at the line's end. Lines whose words are data (any number of them) are
// read a word at a time.
inline std::string_view next_word(std::string_view line, size_t& at) {
  while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
  const size_t start = at;
  while (at < line.size() && line[at] != ' ' && line[at] != '\t') ++at;
  return line.substr(start, at - start);
}
// Parses the whole word as a double, whatever the process locale: decimal
// or scientific, an optional sign, "inf"/"infinity"/"nan" in any case. Text
// beyond a double's range gives an infinity or zero, as strtod does.
bool parse_double(std::string_view word, double& value);
// Parses the whole word as a 32-bit int.
bool parse_int(std::string_view word, int& value);
// Shortest text that reads back as the same double, whatever the locale.
std::string format_double(double value);
// A word of a file as a message quotes it: between single quotes, with
// control bytes and bytes that are not UTF-8 shown as \xHH, and a word longer
// than kQuotedBytes cut there, followed by "…" and its length. A message
// about a file stays a short printable line whatever the file holds (a word
// of 50 MB, terminal control sequences).
constexpr size_t kQuotedBytes = 64;
std::string quoted(std::string_view word);
// Calls `line_fn(line_number, line)` for each line (without "\r\n").
template <class F>
void for_each_line(std::string_view text, F&& line_fn) {
  size_t pos = 0;
  int64_t number = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    ++number;
    if (!line_fn(number, line)) return;
    pos = end + 1;
  }
}

}  // namespace qvx::io
