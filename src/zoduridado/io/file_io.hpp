// Reading and writing files, with optional .gz / .bz2 compression.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qvx::io {

enum class Compression { kNone, kGzip, kBzip2 };

struct FileKind {
  std::string format;  // lower-case suffix before any compression suffix: ".mps", ".dat-s"
  Compression compression = Compression::kNone;
};

FileKind classify(const std::string& filename);

// Bytes read in order, a piece at a time: a file's, a pipe's, or text in
// memory, decoded as they are read where compressed. Nothing holds more
// than a piece, so reading takes the memory of what the reader keeps.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Up to `count` (> 0) bytes into `into`; 0 at the end, and once reading
  // failed, which status() then says (the first failure sticks).
  virtual size_t read(char* into, size_t count) = 0;
  // From the first byte again, as it was the first time; a file changed
  // since it was opened fails instead.
  virtual void rewind() = 0;
  // The size of the bytes as stored (a compressed file's packed size), 0
  // when unknown (a pipe): for estimates and limits, never for the end.
  virtual uint64_t size() const = 0;

  // 0, FILE_READ_ERROR (a file cut short or changed, a failed read),
  // IO_ERROR (a damaged compressed stream, a failed pipe), NOMEMORY.
  int status() const { return status_; }
  const std::string& failure() const { return failure_; }

 protected:
  void fail(int status, const std::string& what) {
    if (status_) return;
    status_ = status;
    failure_ = what;
  }
  void fail_as(const ByteSource& inner) { fail(inner.status(), inner.failure()); }

 private:
  int status_ = 0;
  std::string failure_;
};

// Opens a file's text, decoded as read when the name ends in .gz or .bz2. A
// file that is no regular file (a pipe, a device) is read as it comes, once;
// what it gave is kept compressed in memory for a second reading. 0,
// FILE_READ_ERROR (missing or unreadable), DLL_ERROR (.bz2 without libbz2)
// or NOMEMORY.
int open_source(const std::string& filename, std::unique_ptr<ByteSource>& source);
// Text in memory through the same pieces: as a file, or as a pipe that
// gives it once (tests and fuzzing reach the file and pipe paths so).
std::unique_ptr<ByteSource> memory_source(std::string_view text, bool as_pipe);
// The text of packed bytes, decoded as it is read: whole gzip members (bzip2
// streams), one after another, each decoded to its proper end and checked,
// with nothing after the last; anything else, data cut short at any byte
// included, fails with IO_ERROR. kNone gives the bytes as they are.
std::unique_ptr<ByteSource> decoded(Compression compression, std::unique_ptr<ByteSource> packed);

// Writes the whole content, compressed when the name ends in .gz or .bz2.
// The old file is replaced only once the new one is whole: a failed write
// leaves it as it was. Returns 0, DIRECTORY_ERROR, FILE_WRITE_ERROR, or
// DLL_ERROR (.bz2 without libbz2).
int write_file(const std::string& filename, const std::string& content);

// The compression layer on bytes in memory. `decompress` takes only whole
// data: one or more complete gzip members (or bzip2 streams), each decoded
// to its proper end and checked, with nothing after the last. Anything else,
// a file cut short at any byte included, is IO_ERROR. kNone copies.
int decompress(Compression compression, std::string_view packed, std::string& content);
int compress(Compression compression, std::string_view content, std::string& packed);

// 0 when the directory part of the name exists (or there is none), else
// DIRECTORY_ERROR.
int check_directory(const std::string& filename);

}  // namespace qvx::io
