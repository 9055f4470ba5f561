/*
 * Writes each log line to standard output and, when the logger holds one, to its shared log file,
 * flushing both at once. One process-wide mutex orders standard-output writes, and each file has
 * its own mutex, so lines written through these loggers never mix mid-line. linef formats on the
 * stack and allocates only for long text. number_text formats with to_chars, which ignores the
 * process locale.
 */
#include "core/log.hpp"

#include <charconv>
#include <cstdarg>
#include <vector>

namespace qvx {

namespace {
std::mutex stdout_mutex;
}

void LogFile::write_line(std::string_view line) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::fwrite(line.data(), 1, line.size(), file_);
  std::fputc('\n', file_);
  std::fflush(file_);
}

void Logger::line(std::string_view text) const {
  {
    std::lock_guard<std::mutex> lock(stdout_mutex);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }
  if (file_) file_->write_line(text);
}

void Logger::linef(const char* format, ...) const {
  char small[512];
  va_list args;
  va_start(args, format);
  // vsnprintf consumes `args`, so a copy is kept for a second pass when the text needs 512 or more
  // characters. For n = 600, `big` gets 601 chars including the terminator.
  va_list again;
  va_copy(again, args);
  int n = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (n < 0) {
    va_end(again);
    return;
  }
  if (static_cast<size_t>(n) < sizeof small) {
    va_end(again);
    line(std::string_view(small, size_t(n)));
    return;
  }
  std::vector<char> big(size_t(n) + 1);
  std::vsnprintf(big.data(), big.size(), format, again);
  va_end(again);
  line(std::string_view(big.data(), size_t(n)));
}

std::string number_text(double value, int precision, bool fixed) {
  char buffer[400];  // a fixed double can have 309 integer digits
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value,
                                 fixed ? std::chars_format::fixed : std::chars_format::general,
                                 precision);
  return end.ec == std::errc() ? std::string(buffer, end.ptr) : std::string("?");
}

}  // namespace qvx
