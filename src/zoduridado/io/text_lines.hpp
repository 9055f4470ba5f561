// A model file's text, given to its reader a line at a time.
//
// The text comes through a window that moves along it as its reader asks
// for lines: a plain file read with pread(), a compressed file decoded as it
// is read, a pipe or a device as it comes (io/file_io.hpp). Reading holds a
// few lines beside the model, never the whole text, whatever the text is: a
// few kilobytes of bzip2 that decode to gigabytes of comment lines take the
// memory of the model they hold, and a line without end (/dev/zero) is
// refused once it passes kLongestLine. A file that another process cuts
// short while it is read ends the read with a status (reading the file
// through a memory map would end it with SIGBUS instead). The readers may
// read a text twice (the LP reader in two passes, the MPS reader as free
// MPS and then as fixed MPS): a file is read again from its start, a pipe
// from what was kept of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "io/file_io.hpp"

namespace qvx::io {

class TextLines {
 public:
  // Longer lines are refused (FORMAT_ERROR): no model file has them, the
  // longest being a few megabytes (all right-hand sides of an SDPA file on
  // one line), and a text without line ends would otherwise fill the memory.
  static constexpr size_t kLongestLine = size_t(128) << 20;

  TextLines() = default;
  // Text in memory: its lines are views of it, nothing is copied.
  explicit TextLines(std::string_view text);
  // The same text read through a window of `window` bytes at first, as a
  // file is read or (as_pipe) as a pipe is, with lines of at most
  // `longest_line` bytes; the window code is then tested on any text.
  TextLines(std::string_view text, size_t window, bool as_pipe = false,
            size_t longest_line = kLongestLine);
  TextLines(const TextLines&) = delete;
  TextLines& operator=(const TextLines&) = delete;
  ~TextLines();

  // 0 or a status as open_source gives. The file is not read yet.
  int open(const std::string& filename);

  // The next line, without its "\n" or "\r\n"; false at the end of the text,
  // and when reading failed (status() says so). The line is readable until
  // the next call, and longer from where hold() says.
  bool next(std::string_view& line);
  // The number of the line next() gave last (1 for the first), 0 before.
  // 64 bits: a few kilobytes of bzip2 hold billions of lines.
  int64_t number() const { return number_; }
  // Numbers the lines as if `count` lines came before the text, also after
  // a restart: tests reach line numbers no test could read its way to.
  void number_after(int64_t count) { numbered_after_ = number_ = count; }
  // The text from `p` on (p in a line given since the last restart, or
  // nullptr for none) stays readable through the calls of next() that
  // follow, until another hold(). The window may move it, though: after a
  // next() that did, moved() is true and relocated() takes a view of held
  // text to where it now stands.
  void hold(const char* p);
  bool moved() const { return moved_by_ != 0; }
  // The bytes held, from the point hold() named to the next line.
  size_t held() const { return held_ == SIZE_MAX ? 0 : next_ - held_; }
  std::string_view relocated(std::string_view held) const {
    const uintptr_t at = reinterpret_cast<uintptr_t>(held.data()) + uintptr_t(moved_by_);
    return std::string_view(reinterpret_cast<const char*>(at), held.size());
  }
  // Starts again at the first line, for another reading of the text. A
  // file changed since it was opened (its size or its modification time)
  // fails instead: a second reading must see what the first one did.
  void restart();
  // Reads on to the end of the text, giving no more lines, where the end
  // proves something: a compressed file's checks come at its end, and a
  // reader that stops at its last section (ENDATA) must not take a damaged
  // file for a whole one. Call it once the reader took the text.
  void read_rest();

  // 0, or once the text could not be read to its end: FILE_READ_ERROR (a
  // file cut short or changed while read, a failed read), IO_ERROR (a
  // damaged compressed file, a failed pipe), NOMEMORY, or FORMAT_ERROR (a
  // line longer than allowed; failure() then names it). failure() says what
  // happened. Sticks across restart(): what the text gave is not the file.
  int status() const { return status_; }
  const char* failure() const { return failure_.c_str(); }
  // The size of the text as stored (a compressed file's packed size, 0 for
  // a pipe): for estimates and limits.
  uint64_t size() const { return size_; }

 private:
  void allocate_window();
  void fail(int status, const std::string& what);
  bool refuse_long_line();  // false
  void fail_as_source() { fail(source_->status(), source_->failure()); }
  // Makes room past the text held from the line start on, and reads more
  // of the text into it: false once there is no more.
  bool refill();

  // Where the bytes come from when read through the window.
  std::unique_ptr<ByteSource> source_;
  uint64_t size_ = 0;
  bool check_to_end_ = false;
  size_t longest_line_ = kLongestLine;

  // The window holds the text read last in data_[0, filled_); data_ points
  // into window_, or at text in memory read directly (no window).
  // Grown with realloc(), which moves a large block by remapping its pages
  // rather than copying it: a long line does not need twice its memory.
  struct Free {
    void operator()(char* p) const { std::free(p); }
  };
  std::unique_ptr<char, Free> window_;
  size_t capacity_ = 0;
  const char* data_ = nullptr;
  size_t filled_ = 0;
  size_t next_ = 0;  // where the next line starts
  size_t held_ = SIZE_MAX;
  bool all_read_ = false;  // data_ holds the text to its end
  ptrdiff_t moved_by_ = 0;
  int64_t number_ = 0;
  int64_t numbered_after_ = 0;

  int status_ = 0;
  std::string failure_;
};

// Calls `line_fn(line_number, line)` for each line of `text` until it
// returns false, as for_each_line does on text in memory; the number is an
// int64_t.
template <class F>
void for_each_line(TextLines& text, F&& line_fn) {
  std::string_view line;
  while (text.next(line))
    if (!line_fn(text.number(), line)) return;
}

}  // namespace qvx::io
