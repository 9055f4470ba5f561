// A model file's text, given to its reader a line at a time.
//
// A plain file is read with pread() into a window that moves along the file
// as its reader asks for lines: reading a large file holds a few of its
// lines beside the model, never the whole file, and a file that another
// process cuts short while it is read ends the read with a status (reading
// the file through a memory map would end it with SIGBUS instead).
// Compressed files are decoded into memory whole, and so are files that are
// no regular file (a pipe cannot be read twice, and the readers may read a
// file twice: the LP reader in two passes, the MPS reader as free MPS and
// then as fixed MPS).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qvx::io {

class TextLines {
 public:
  TextLines() = default;
  // Text in memory: its lines are views of it, nothing is copied.
  explicit TextLines(std::string_view text);
  // The same text read through a window of `window` bytes at first, as a
  // file is read; the window code is then tested on any text.
  TextLines(std::string_view text, size_t window);
  TextLines(const TextLines&) = delete;
  TextLines& operator=(const TextLines&) = delete;
  ~TextLines();

  // 0 or a status as read_file gives. The file is not read yet.
  int open(const std::string& filename);

  // The next line, without its "\n" or "\r\n"; false at the end of the text,
  // and when reading failed (status() says so). The line is readable until
  // the next call, and longer from where hold() says.
  bool next(std::string_view& line);
  // The number of the line next() gave last (1 for the first), 0 before.
  int number() const { return number_; }
  // The text from `p` on (p in a line given since the last restart, or
  // nullptr for none) stays readable through the calls of next() that
  // follow, until another hold(). The window may move it, though: after a
  // next() that did, moved() is true and relocated() takes a view of held
  // text to where it now stands.
  void hold(const char* p);
  bool moved() const { return moved_by_ != 0; }
  std::string_view relocated(std::string_view held) const {
    const uintptr_t at = reinterpret_cast<uintptr_t>(held.data()) + uintptr_t(moved_by_);
    return std::string_view(reinterpret_cast<const char*>(at), held.size());
  }
  // Starts again at the first line, for another reading of the text. A
  // file changed since it was opened (its size or its modification time)
  // fails instead: a second reading must see what the first one did.
  void restart();

  // 0, or FILE_READ_ERROR once the file could not be read to the size it
  // had when opened (it shrank, or a read failed); failure() then says what
  // happened. Sticks across restart(): what the text gave is not the file.
  int status() const { return status_; }
  const char* failure() const { return failure_; }
  // The text's size in bytes (the file's when opened), for estimates.
  uint64_t size() const { return size_; }

 private:
  void fail(const char* what);
  // Makes room past the text held from the line start on, and reads more
  // of the text into it: false once there is no more.
  bool refill();
  size_t read_at(uint64_t offset, char* into, size_t count);

  // Where the bytes come from when read through the window: a file, or text
  // in memory (tests).
  int fd_ = -1;
  int64_t modified_ns_ = 0;  // the file's modification time when opened
  std::string_view source_;
  std::string decoded_;  // a compressed (or not regular) file, whole
  uint64_t size_ = 0;

  // The window holds the text from `offset_` on in data_[0, filled_); data_
  // points into window_, or at text in memory read directly (no window).
  std::unique_ptr<char[]> window_;
  size_t capacity_ = 0;
  const char* data_ = nullptr;
  uint64_t offset_ = 0;
  size_t filled_ = 0;
  size_t next_ = 0;  // where the next line starts
  size_t held_ = SIZE_MAX;
  bool all_read_ = false;  // data_ holds the text to its end
  ptrdiff_t moved_by_ = 0;
  int number_ = 0;

  int status_ = 0;
  const char* failure_ = "";
};

// Calls `line_fn(line_number, line)` for each line of `text` until it
// returns false, as for_each_line does on text in memory.
template <class F>
void for_each_line(TextLines& text, F&& line_fn) {
  std::string_view line;
  while (text.next(line))
    if (!line_fn(text.number(), line)) return;
}

}  // namespace qvx::io
