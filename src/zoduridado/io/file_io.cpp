#include "io/file_io.hpp"

#include <bzlib.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>

#include "zoduridado.h"

namespace qvx::io {

namespace {

bool ends_with(const std::string& s, const char* suffix) {
  const size_t n = std::char_traits<char>::length(suffix);
  return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

// libbz2 is loaded on first use, so the library runs where it is missing and
// only .bz2 files fail (with DLL_ERROR).
struct Bzip2 {
  decltype(&BZ2_bzCompressInit) compress_init = nullptr;
  decltype(&BZ2_bzCompress) compress = nullptr;
  decltype(&BZ2_bzCompressEnd) compress_end = nullptr;
  decltype(&BZ2_bzDecompressInit) decompress_init = nullptr;
  decltype(&BZ2_bzDecompress) decompress = nullptr;
  decltype(&BZ2_bzDecompressEnd) decompress_end = nullptr;
  bool loaded = false;

  static const Bzip2& get() {
    static const Bzip2 bz = load();
    return bz;
  }

 private:
  static Bzip2 load() {
    Bzip2 bz;
    void* lib = dlopen("libbz2.so.1.0", RTLD_NOW | RTLD_LOCAL);
    if (!lib) lib = dlopen("libbz2.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!lib) lib = dlopen("libbz2.so", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return bz;
    bz.compress_init = reinterpret_cast<decltype(bz.compress_init)>(dlsym(lib, "BZ2_bzCompressInit"));
    bz.compress = reinterpret_cast<decltype(bz.compress)>(dlsym(lib, "BZ2_bzCompress"));
    bz.compress_end = reinterpret_cast<decltype(bz.compress_end)>(dlsym(lib, "BZ2_bzCompressEnd"));
    bz.decompress_init =
        reinterpret_cast<decltype(bz.decompress_init)>(dlsym(lib, "BZ2_bzDecompressInit"));
    bz.decompress = reinterpret_cast<decltype(bz.decompress)>(dlsym(lib, "BZ2_bzDecompress"));
    bz.decompress_end =
        reinterpret_cast<decltype(bz.decompress_end)>(dlsym(lib, "BZ2_bzDecompressEnd"));
    bz.loaded = bz.compress_init && bz.compress && bz.compress_end && bz.decompress_init &&
                bz.decompress && bz.decompress_end;
    return bz;
  }
};

int read_plain(const std::string& filename, std::string& content) {
  std::FILE* f = std::fopen(filename.c_str(), "rb");
  if (!f) return QVX_ERR_FILE_READ_ERROR;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> guard(f, std::fclose);
  content.clear();
  char buffer[1 << 16];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) content.append(buffer, n);
  return std::ferror(f) ? QVX_ERR_IO_ERROR : QVX_ERR_OKAY;
}

int read_gzip(const std::string& filename, std::string& content) {
  std::FILE* probe = std::fopen(filename.c_str(), "rb");
  if (!probe) return QVX_ERR_FILE_READ_ERROR;
  std::fclose(probe);
  gzFile f = gzopen(filename.c_str(), "rb");
  if (!f) return QVX_ERR_FILE_READ_ERROR;
  content.clear();
  char buffer[1 << 16];
  int n;
  while ((n = gzread(f, buffer, sizeof buffer)) > 0) content.append(buffer, size_t(n));
  int error = 0;
  gzerror(f, &error);
  gzclose(f);
  return (n < 0 || (error != Z_OK && error != Z_STREAM_END)) ? QVX_ERR_IO_ERROR : QVX_ERR_OKAY;
}

int read_bzip2(const std::string& filename, std::string& content) {
  const Bzip2& bz = Bzip2::get();
  if (!bz.loaded) return QVX_ERR_DLL_ERROR;
  std::string raw;
  int status = read_plain(filename, raw);
  if (status) return status;
  content.clear();
  size_t offset = 0;
  // A .bz2 file may hold several concatenated streams.
  while (offset < raw.size()) {
    bz_stream s{};
    if (bz.decompress_init(&s, 0, 0) != BZ_OK) return QVX_ERR_NOMEMORY;
    s.next_in = raw.data() + offset;
    s.avail_in = static_cast<unsigned>(std::min<size_t>(raw.size() - offset, 1u << 30));
    char buffer[1 << 16];
    int rc;
    do {
      s.next_out = buffer;
      s.avail_out = sizeof buffer;
      rc = bz.decompress(&s);
      content.append(buffer, sizeof buffer - s.avail_out);
    } while (rc == BZ_OK && (s.avail_in > 0 || s.avail_out == 0));
    const size_t used = size_t(s.next_in - (raw.data() + offset));
    bz.decompress_end(&s);
    if (rc != BZ_STREAM_END) return QVX_ERR_IO_ERROR;
    offset += used;
  }
  return QVX_ERR_OKAY;
}

int write_plain(const std::string& filename, const std::string& content) {
  std::FILE* f = std::fopen(filename.c_str(), "wb");
  if (!f) return QVX_ERR_FILE_WRITE_ERROR;
  const bool ok = std::fwrite(content.data(), 1, content.size(), f) == content.size();
  return (std::fclose(f) == 0 && ok) ? QVX_ERR_OKAY : QVX_ERR_FILE_WRITE_ERROR;
}

int write_gzip(const std::string& filename, const std::string& content) {
  gzFile f = gzopen(filename.c_str(), "wb");
  if (!f) return QVX_ERR_FILE_WRITE_ERROR;
  size_t done = 0;
  bool ok = true;
  while (done < content.size() && ok) {
    const unsigned chunk = static_cast<unsigned>(std::min<size_t>(content.size() - done, 1u << 30));
    ok = gzwrite(f, content.data() + done, chunk) == int(chunk);
    done += chunk;
  }
  return (gzclose(f) == Z_OK && ok) ? QVX_ERR_OKAY : QVX_ERR_FILE_WRITE_ERROR;
}

int write_bzip2(const std::string& filename, const std::string& content) {
  const Bzip2& bz = Bzip2::get();
  if (!bz.loaded) return QVX_ERR_DLL_ERROR;
  bz_stream s{};
  if (bz.compress_init(&s, 9, 0, 0) != BZ_OK) return QVX_ERR_NOMEMORY;
  std::string packed;
  s.next_in = const_cast<char*>(content.data());
  s.avail_in = static_cast<unsigned>(content.size());
  char buffer[1 << 16];
  int rc;
  do {
    s.next_out = buffer;
    s.avail_out = sizeof buffer;
    rc = bz.compress(&s, BZ_FINISH);
    packed.append(buffer, sizeof buffer - s.avail_out);
  } while (rc == BZ_FINISH_OK);
  bz.compress_end(&s);
  if (rc != BZ_STREAM_END) return QVX_ERR_IO_ERROR;
  return write_plain(filename, packed);
}

}  // namespace

FileKind classify(const std::string& filename) {
  FileKind kind;
  std::string name = lower(filename);
  if (ends_with(name, ".gz")) {
    kind.compression = Compression::kGzip;
    name.resize(name.size() - 3);
  } else if (ends_with(name, ".bz2")) {
    kind.compression = Compression::kBzip2;
    name.resize(name.size() - 4);
  }
  const size_t slash = name.find_last_of('/');
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
    kind.format = name.substr(dot);
  return kind;
}

int check_directory(const std::string& filename) {
  const size_t slash = filename.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return QVX_ERR_OKAY;
  struct stat info;
  const std::string dir = filename.substr(0, slash);
  if (stat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return QVX_ERR_DIRECTORY_ERROR;
  return QVX_ERR_OKAY;
}

int read_file(const std::string& filename, std::string& content) {
  switch (classify(filename).compression) {
    case Compression::kGzip:
      return read_gzip(filename, content);
    case Compression::kBzip2:
      return read_bzip2(filename, content);
    default:
      return read_plain(filename, content);
  }
}

int write_file(const std::string& filename, const std::string& content) {
  if (int status = check_directory(filename)) return status;
  switch (classify(filename).compression) {
    case Compression::kGzip:
      return write_gzip(filename, content);
    case Compression::kBzip2:
      return write_bzip2(filename, content);
    default:
      return write_plain(filename, content);
  }
}

}  // namespace qvx::io
