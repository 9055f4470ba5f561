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

int write_plain(const std::string& filename, const std::string& content) {
  std::FILE* f = std::fopen(filename.c_str(), "wb");
  if (!f) return QVX_ERR_FILE_WRITE_ERROR;
  const bool ok = std::fwrite(content.data(), 1, content.size(), f) == content.size();
  return (std::fclose(f) == 0 && ok) ? QVX_ERR_OKAY : QVX_ERR_FILE_WRITE_ERROR;
}

// One codec step, as the drivers below see it.
enum class Step { kProgress, kEnd, kDamaged, kNoMemory };

// The cursors of a zlib or libbz2 stream, which name them alike.
template <class Stream, class Byte>
class Cursors {
 public:
  void input(const char* p, unsigned n) {
    s_.next_in = reinterpret_cast<Byte*>(const_cast<char*>(p));
    s_.avail_in = n;
  }
  unsigned in_left() const { return s_.avail_in; }
  void output(char* p, unsigned n) {
    s_.next_out = reinterpret_cast<Byte*>(p);
    s_.avail_out = n;
  }
  unsigned out_left() const { return s_.avail_out; }

 protected:
  Stream s_{};
};

// The four codecs behind one interface: `ready` after construction, `step`
// runs the codec once, and a decoder's `restart` readies it for the next
// member or stream without touching the cursors.
class GzipDecoder : public Cursors<z_stream, Bytef> {
 public:
  GzipDecoder() { ready_ = inflateInit2(&s_, 15 + 16) == Z_OK; }  // gzip wrapper only
  ~GzipDecoder() {
    if (ready_) inflateEnd(&s_);
  }
  bool ready() const { return ready_; }
  Step step() {
    switch (inflate(&s_, Z_NO_FLUSH)) {
      case Z_OK: return Step::kProgress;
      case Z_STREAM_END: return Step::kEnd;
      case Z_BUF_ERROR: return Step::kProgress;  // no input: the driver decides
      case Z_MEM_ERROR: return Step::kNoMemory;
      default: return Step::kDamaged;  // data error, or a dictionary gzip never asks for
    }
  }
  bool restart() { return inflateReset(&s_) == Z_OK; }

 private:
  bool ready_ = false;
};

class GzipEncoder : public Cursors<z_stream, Bytef> {
 public:
  GzipEncoder() {
    ready_ = deflateInit2(&s_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) == Z_OK;
  }
  ~GzipEncoder() {
    if (ready_) deflateEnd(&s_);
  }
  bool ready() const { return ready_; }
  Step step(bool finish) {
    switch (deflate(&s_, finish ? Z_FINISH : Z_NO_FLUSH)) {
      case Z_OK:
      case Z_BUF_ERROR: return Step::kProgress;
      case Z_STREAM_END: return Step::kEnd;
      default: return Step::kDamaged;
    }
  }

 private:
  bool ready_ = false;
};

class Bzip2Decoder : public Cursors<bz_stream, char> {
 public:
  explicit Bzip2Decoder(const Bzip2& bz) : bz_(bz) { ready_ = bz_.decompress_init(&s_, 0, 0) == BZ_OK; }
  ~Bzip2Decoder() {
    if (ready_) bz_.decompress_end(&s_);
  }
  bool ready() const { return ready_; }
  Step step() {
    switch (bz_.decompress(&s_)) {
      case BZ_OK: return Step::kProgress;
      case BZ_STREAM_END: return Step::kEnd;
      case BZ_MEM_ERROR: return Step::kNoMemory;
      default: return Step::kDamaged;
    }
  }
  // libbz2 has no reset: a fresh state, with the cursors carried over.
  bool restart() {
    const bz_stream cursors = s_;
    bz_.decompress_end(&s_);
    s_ = bz_stream{};
    ready_ = bz_.decompress_init(&s_, 0, 0) == BZ_OK;
    input(cursors.next_in, cursors.avail_in);
    return ready_;
  }

 private:
  const Bzip2& bz_;
  bool ready_ = false;
};

class Bzip2Encoder : public Cursors<bz_stream, char> {
 public:
  // Blocks of 100k to 900k bytes: a text that fits a smaller block packs
  // the same in it, and its reader then needs a ninth of the memory at most.
  Bzip2Encoder(const Bzip2& bz, size_t size) : bz_(bz) {
    const int block = static_cast<int>(std::min<size_t>(9, std::max<size_t>(1, (size + 99999) / 100000)));
    ready_ = bz_.compress_init(&s_, block, 0, 0) == BZ_OK;
  }
  ~Bzip2Encoder() {
    if (ready_) bz_.compress_end(&s_);
  }
  bool ready() const { return ready_; }
  Step step(bool finish) {
    switch (bz_.compress(&s_, finish ? BZ_FINISH : BZ_RUN)) {
      case BZ_RUN_OK:
      case BZ_FINISH_OK: return Step::kProgress;
      case BZ_STREAM_END: return Step::kEnd;
      default: return Step::kDamaged;
    }
  }

 private:
  const Bzip2& bz_;
  bool ready_ = false;
};

// Hands a codec its input in pieces small enough for its 32-bit counters,
// the next one once it has taken the last.
class Pieces {
 public:
  explicit Pieces(std::string_view data) : next_(data.data()), left_(data.size()) {}
  template <class Codec>
  void feed(Codec& c) {
    if (c.in_left() != 0 || left_ == 0) return;
    const unsigned n = static_cast<unsigned>(std::min(left_, size_t(1) << 30));
    c.input(next_, n);
    next_ += n;
    left_ -= n;
  }
  bool all_given() const { return left_ == 0; }

 private:
  const char* next_;
  size_t left_;
};

template <class Decoder>
int decode_all(Decoder& d, std::string_view packed, std::string& content) {
  if (!d.ready()) return QVX_ERR_NOMEMORY;
  content.clear();
  // An empty file holds no member at all, so not even an empty text.
  if (packed.empty()) return QVX_ERR_IO_ERROR;
  Pieces pieces(packed);
  char buffer[1 << 16];
  for (;;) {
    pieces.feed(d);
    d.output(buffer, sizeof buffer);
    const Step step = d.step();
    content.append(buffer, sizeof buffer - d.out_left());
    const bool all_taken = d.in_left() == 0 && pieces.all_given();
    switch (step) {
      case Step::kProgress:
        // Output room left over with all input taken: the codec waits for
        // data that will never come, so the file was cut short.
        if (all_taken && d.out_left() > 0) return QVX_ERR_IO_ERROR;
        continue;
      case Step::kEnd:
        if (all_taken) return QVX_ERR_OKAY;
        // Further members follow (concatenated files); trailing bytes that
        // are no member fail as damaged data in the next round.
        if (!d.restart()) return QVX_ERR_NOMEMORY;
        continue;
      case Step::kNoMemory:
        return QVX_ERR_NOMEMORY;
      case Step::kDamaged:
        return QVX_ERR_IO_ERROR;
    }
  }
}

template <class Encoder>
int encode_all(Encoder& e, std::string_view content, std::string& packed) {
  if (!e.ready()) return QVX_ERR_NOMEMORY;
  packed.clear();
  Pieces pieces(content);
  char buffer[1 << 16];
  for (;;) {
    pieces.feed(e);
    e.output(buffer, sizeof buffer);
    const Step step = e.step(pieces.all_given());
    packed.append(buffer, sizeof buffer - e.out_left());
    if (step == Step::kEnd) return QVX_ERR_OKAY;
    if (step != Step::kProgress) return QVX_ERR_IO_ERROR;
  }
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

int decompress(Compression compression, std::string_view packed, std::string& content) {
  switch (compression) {
    case Compression::kGzip: {
      GzipDecoder d;
      return decode_all(d, packed, content);
    }
    case Compression::kBzip2: {
      const Bzip2& bz = Bzip2::get();
      if (!bz.loaded) return QVX_ERR_DLL_ERROR;
      Bzip2Decoder d(bz);
      return decode_all(d, packed, content);
    }
    default:
      content.assign(packed);
      return QVX_ERR_OKAY;
  }
}

int compress(Compression compression, std::string_view content, std::string& packed) {
  switch (compression) {
    case Compression::kGzip: {
      GzipEncoder e;
      return encode_all(e, content, packed);
    }
    case Compression::kBzip2: {
      const Bzip2& bz = Bzip2::get();
      if (!bz.loaded) return QVX_ERR_DLL_ERROR;
      Bzip2Encoder e(bz, content.size());
      return encode_all(e, content, packed);
    }
    default:
      packed.assign(content);
      return QVX_ERR_OKAY;
  }
}

int read_file(const std::string& filename, std::string& content) {
  const Compression compression = classify(filename).compression;
  if (compression == Compression::kNone) return read_plain(filename, content);
  // libbz2 is looked for before the file, as a .bz2 file cannot be read
  // without it in any case.
  if (compression == Compression::kBzip2 && !Bzip2::get().loaded) return QVX_ERR_DLL_ERROR;
  std::string packed;
  if (int status = read_plain(filename, packed)) return status;
  return decompress(compression, packed, content);
}

int write_file(const std::string& filename, const std::string& content) {
  if (int status = check_directory(filename)) return status;
  const Compression compression = classify(filename).compression;
  if (compression == Compression::kNone) return write_plain(filename, content);
  std::string packed;
  if (int status = compress(compression, content, packed)) return status;
  return write_plain(filename, packed);
}

}  // namespace qvx::io
