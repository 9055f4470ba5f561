// Where an environment logs: standard output and, optionally, a log file
// shared with the environments of the models made from it.
#pragma once

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace qvx {

class LogFile {
 public:
  explicit LogFile(std::FILE* file) : file_(file) {}
  ~LogFile() { std::fclose(file_); }
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;
  void write_line(std::string_view line);

 private:
  std::mutex mutex_;
  std::FILE* file_;
};

class Logger {
 public:
  Logger() = default;
  explicit Logger(std::shared_ptr<LogFile> file) : file_(std::move(file)) {}
  // One line to standard output and the log file.
  void line(std::string_view text) const;
  // printf-style convenience for the solve log. printf writes floating-point
  // numbers in the process locale's style: pass them as number_text().
  void linef(const char* format, ...) const __attribute__((format(printf, 2, 3)));
  const std::shared_ptr<LogFile>& file() const { return file_; }

 private:
  std::shared_ptr<LogFile> file_;
};

// A number as printf's "%.<precision>g" (fixed: "%.<precision>f") writes it
// in the C locale, so that the log reads the same under any process locale.
std::string number_text(double value, int precision, bool fixed = false);

}  // namespace qvx
