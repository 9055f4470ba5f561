// Whole-file reading and writing with optional .gz / .bz2 compression.
#pragma once

#include <string>
#include <string_view>

namespace qvx::io {

enum class Compression { kNone, kGzip, kBzip2 };

struct FileKind {
  std::string format;  // lower-case suffix before any compression suffix: ".mps", ".dat-s"
  Compression compression = Compression::kNone;
};

FileKind classify(const std::string& filename);

// Each returns 0 or a QVX_ERR_* status: FILE_READ_ERROR (missing or
// unreadable), IO_ERROR (damaged compressed stream), DIRECTORY_ERROR,
// FILE_WRITE_ERROR, DLL_ERROR (.bz2 without libbz2).
int read_file(const std::string& filename, std::string& content);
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
