#include "io/text_lines.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "io/file_io.hpp"
#include "zoduridado.h"

namespace qvx::io {

namespace {

// Tens of thousands of lines: a read costs little beside the parsing of
// what it brings.
constexpr size_t kWindow = size_t(1) << 20;

int read_whole(int fd, std::string& content) {
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got == 0) return QVX_ERR_OKAY;
    if (got > 0) {
      content.append(buffer, size_t(got));
    } else if (errno != EINTR) {
      return QVX_ERR_IO_ERROR;
    }
  }
}

int64_t modified_ns(const struct stat& info) {
  return int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

}  // namespace

TextLines::TextLines(std::string_view text)
    : size_(text.size()), data_(text.data()), filled_(text.size()), all_read_(true) {}

TextLines::TextLines(std::string_view text, size_t window)
    : source_(text), size_(text.size()), capacity_(std::max<size_t>(window, 1)) {
  window_.reset(new char[capacity_]);
  data_ = window_.get();
}

TextLines::~TextLines() {
  if (fd_ >= 0) ::close(fd_);
}

int TextLines::open(const std::string& filename) {
  if (classify(filename).compression != Compression::kNone) {
    if (int status = read_file(filename, decoded_)) return status;
  } else {
    const int fd = ::open(filename.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return QVX_ERR_FILE_READ_ERROR;
    struct stat info;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
      fd_ = fd;
      size_ = uint64_t(info.st_size);
      modified_ns_ = modified_ns(info);
      capacity_ = size_t(std::min<uint64_t>(size_, kWindow));
      window_.reset(new char[capacity_]);
      data_ = window_.get();
      posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
      return QVX_ERR_OKAY;
    }
    // Pipes and empty files (or files that only say so, as in /proc) are
    // read whole, from this opening: a pipe opened again would wait for
    // another writer.
    const int status = read_whole(fd, decoded_);
    ::close(fd);
    if (status) return status;
  }
  size_ = decoded_.size();
  data_ = decoded_.data();
  filled_ = decoded_.size();
  all_read_ = true;
  return QVX_ERR_OKAY;
}

void TextLines::fail(const char* what) {
  if (!status_) {
    status_ = QVX_ERR_FILE_READ_ERROR;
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
    offset_ += keep;
    moved_by_ -= ptrdiff_t(keep);
  }
  const uint64_t at = offset_ + filled_;
  if (at == size_) {
    all_read_ = true;
    return false;
  }
  if (filled_ == capacity_) {  // a line (or the held text) longer than the window
    std::unique_ptr<char[]> wider(new char[capacity_ * 2]);
    std::memcpy(wider.get(), base, filled_);
    moved_by_ +=
        ptrdiff_t(reinterpret_cast<uintptr_t>(wider.get()) - reinterpret_cast<uintptr_t>(base));
    window_ = std::move(wider);
    capacity_ *= 2;
    base = window_.get();
    data_ = base;
  }
  const size_t count = size_t(std::min<uint64_t>(capacity_ - filled_, size_ - at));
  const size_t got = read_at(at, base + filled_, count);
  filled_ += got;
  return got > 0;  // 0: the read failed
}

size_t TextLines::read_at(uint64_t offset, char* into, size_t count) {
  if (fd_ < 0) {
    std::memcpy(into, source_.data() + offset, count);
    return count;
  }
  for (;;) {
    const ssize_t got = ::pread(fd_, into, count, off_t(offset));
    if (got > 0) return size_t(got);
    if (got < 0 && errno == EINTR) continue;
    fail(got == 0 ? "the file shrank while it was read" : "reading the file failed");
    return 0;
  }
}

void TextLines::restart() {
  number_ = 0;
  held_ = SIZE_MAX;
  moved_by_ = 0;
  next_ = 0;
  if (!window_ || status_) {
    // Text read directly is all there; a failed file gives no more lines.
    if (status_) filled_ = 0;
    return;
  }
  offset_ = 0;
  filled_ = 0;
  all_read_ = false;
  struct stat info;
  if (fd_ >= 0 && (fstat(fd_, &info) != 0 || uint64_t(info.st_size) != size_ ||
                   modified_ns(info) != modified_ns_))
    fail("the file changed while it was read");
}

}  // namespace qvx::io
