#include "io/text_lines.hpp"

#include <algorithm>
#include <cstring>
#include <new>

#include "zoduridado.h"

namespace qvx::io {

namespace {

// Tens of thousands of lines: a read costs little beside the parsing of
// what it brings.
constexpr size_t kWindow = size_t(1) << 20;

std::string size_text(size_t bytes) {
  constexpr size_t kMiB = size_t(1) << 20;
  if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace

TextLines::TextLines(std::string_view text)
    : size_(text.size()), data_(text.data()), filled_(text.size()), all_read_(true) {}

TextLines::TextLines(std::string_view text, size_t window, bool as_pipe, size_t longest_line)
    : source_(memory_source(text, as_pipe)),
      size_(text.size()),
      longest_line_(longest_line),
      capacity_(std::max<size_t>(window, 1)) {
  allocate_window();
}

TextLines::~TextLines() = default;

int TextLines::open(const std::string& filename) {
  if (int status = open_source(filename, source_)) return status;
  size_ = source_->size();
  // A compressed file's size is not its text's.
  const bool compressed = classify(filename).compression != Compression::kNone;
  check_to_end_ = compressed;
  capacity_ = !compressed && size_ > 0 ? size_t(std::min<uint64_t>(size_, kWindow)) : kWindow;
  allocate_window();
  return QVX_ERR_OKAY;
}

void TextLines::allocate_window() {
  window_.reset(static_cast<char*>(std::malloc(capacity_)));
  if (!window_) throw std::bad_alloc();
  data_ = window_.get();
}

bool TextLines::refuse_long_line() {
  fail(QVX_ERR_FORMAT_ERROR,
       "line " + std::to_string(number_ + 1) + ": a line longer than " + size_text(longest_line_));
  return false;
}

void TextLines::fail(int status, const std::string& what) {
  if (!status_) {
    status_ = status;
    failure_ = what;
  }
  all_read_ = true;
  filled_ = next_;  // nothing of a line cut short is given
}

bool TextLines::next(std::string_view& line) {
  moved_by_ = 0;
  size_t searched = 0;  // bytes of the line known to hold no newline
  const char* end = nullptr;
  for (;;) {
    const size_t from = next_ + searched;
    if (from < filled_)
      end = static_cast<const char*>(std::memchr(data_ + from, '\n', filled_ - from));
    if (end) break;
    searched = filled_ - next_;
    if (all_read_ || !refill()) {
      if (next_ == filled_) return false;
      end = data_ + filled_;  // a last line without a newline
      break;
    }
  }
  line = std::string_view(data_ + next_, size_t(end - (data_ + next_)));
  if (line.size() > longest_line_) return refuse_long_line();
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  next_ = std::min(size_t(end - data_) + 1, filled_);
  ++number_;
  return true;
}

void TextLines::hold(const char* p) {
  held_ = p ? size_t(p - data_) : SIZE_MAX;
}

bool TextLines::refill() {
  // The text before the line being read goes, unless held.
  const size_t keep = std::min(held_, next_);
  char* base = window_.get();
  if (keep > 0) {
    std::memmove(base, base + keep, filled_ - keep);
    filled_ -= keep;
    next_ -= keep;
    if (held_ != SIZE_MAX) held_ -= keep;
    moved_by_ -= ptrdiff_t(keep);
  }
  if (filled_ == capacity_) {  // a line (or the held text) longer than the window
    if (filled_ - next_ > longest_line_) return refuse_long_line();
    // Up to one byte more than the longest line allowed, so that a longer
    // one is found before the window outgrows it.
    const size_t capacity = std::min(capacity_ * 2, next_ + longest_line_ + 1);
    const uintptr_t before = reinterpret_cast<uintptr_t>(base);
    char* wider = static_cast<char*>(std::realloc(base, capacity));
    if (!wider) throw std::bad_alloc();
    (void)window_.release();
    window_.reset(wider);
    moved_by_ += ptrdiff_t(reinterpret_cast<uintptr_t>(wider) - before);
    capacity_ = capacity;
    base = wider;
    data_ = base;
  }
  const size_t got = source_->read(base + filled_, capacity_ - filled_);
  if (got == 0) {
    if (source_->status())
      fail_as_source();
    else
      all_read_ = true;
    return false;
  }
  filled_ += got;
  return true;
}

void TextLines::restart() {
  number_ = numbered_after_;
  held_ = SIZE_MAX;
  moved_by_ = 0;
  next_ = 0;
  if (!window_ || status_) {
    // Text read directly is all there; a failed file gives no more lines.
    if (status_) filled_ = 0;
    return;
  }
  filled_ = 0;
  all_read_ = false;
  source_->rewind();
  if (source_->status()) fail_as_source();
}

void TextLines::read_rest() {
  if (!check_to_end_ || status_) return;
  // The window takes the bytes, which no line is made of any more.
  held_ = SIZE_MAX;
  next_ = filled_ = 0;
  all_read_ = true;
  while (source_->read(window_.get(), capacity_) > 0) {
  }
  if (source_->status()) fail_as_source();
}

}  // namespace qvx::io
