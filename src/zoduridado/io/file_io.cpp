#include "io/file_io.hpp"

#include <bzlib.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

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
// runs the codec once, and `restart` readies it for the next member or
// stream (or the first again) without touching the cursors.
class GzipDecoder : public Cursors<z_stream, Bytef> {
 public:
  GzipDecoder() { ready_ = inflateInit2(&s_, 15 + 16) == Z_OK; }  // gzip wrapper only
  ~GzipDecoder() {
    if (ready_) inflateEnd(&s_);
  }
  GzipDecoder(const GzipDecoder&) = delete;
  GzipDecoder& operator=(const GzipDecoder&) = delete;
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
  explicit GzipEncoder(int level = Z_DEFAULT_COMPRESSION) {
    ready_ = deflateInit2(&s_, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) == Z_OK;
  }
  ~GzipEncoder() {
    if (ready_) deflateEnd(&s_);
  }
  GzipEncoder(const GzipEncoder&) = delete;
  GzipEncoder& operator=(const GzipEncoder&) = delete;
  bool ready() const { return ready_; }
  Step step(bool finish) {
    switch (deflate(&s_, finish ? Z_FINISH : Z_NO_FLUSH)) {
      case Z_OK:
      case Z_BUF_ERROR: return Step::kProgress;
      case Z_STREAM_END: return Step::kEnd;
      default: return Step::kDamaged;
    }
  }
  bool restart() { return deflateReset(&s_) == Z_OK; }

 private:
  bool ready_ = false;
};

class Bzip2Decoder : public Cursors<bz_stream, char> {
 public:
  Bzip2Decoder() : bz_(Bzip2::get()) { ready_ = bz_.loaded && bz_.decompress_init(&s_, 0, 0) == BZ_OK; }
  ~Bzip2Decoder() {
    if (ready_) bz_.decompress_end(&s_);
  }
  Bzip2Decoder(const Bzip2Decoder&) = delete;
  Bzip2Decoder& operator=(const Bzip2Decoder&) = delete;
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
    if (ready_) bz_.decompress_end(&s_);
    s_ = bz_stream{};
    ready_ = bz_.decompress_init(&s_, 0, 0) == BZ_OK;
    input(cursors.next_in, cursors.avail_in);
    output(cursors.next_out, cursors.avail_out);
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
  explicit Bzip2Encoder(size_t size) : bz_(Bzip2::get()) {
    const int block = static_cast<int>(std::min<size_t>(9, std::max<size_t>(1, (size + 99999) / 100000)));
    ready_ = bz_.compress_init(&s_, block, 0, 0) == BZ_OK;
  }
  ~Bzip2Encoder() {
    if (ready_) bz_.compress_end(&s_);
  }
  Bzip2Encoder(const Bzip2Encoder&) = delete;
  Bzip2Encoder& operator=(const Bzip2Encoder&) = delete;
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

// The codecs' counters are 32-bit: larger pieces go in parts.
constexpr size_t kLargestStep = size_t(1) << 30;

// Encodes `content` (pieces of it, each to be finished with `finish`) and
// appends what comes out to `packed`: an encoder keeps what it has not yet
// written, so it is fed until it has taken everything, and, finishing,
// until it says the member ended.
template <class Encoder>
int encode_into(Encoder& e, std::string_view content, bool finish, std::string& packed) {
  char buffer[1 << 16];
  for (;;) {
    if (e.in_left() == 0 && !content.empty()) {
      const size_t n = std::min(content.size(), kLargestStep);
      e.input(content.data(), unsigned(n));
      content.remove_prefix(n);
    }
    e.output(buffer, sizeof buffer);
    const Step step = e.step(finish && content.empty());
    packed.append(buffer, sizeof buffer - e.out_left());
    if (step == Step::kEnd) return QVX_ERR_OKAY;
    if (step != Step::kProgress) return QVX_ERR_IO_ERROR;
    // Room left over with all input taken: all of it went out.
    if (!finish && content.empty() && e.in_left() == 0 && e.out_left() > 0) return QVX_ERR_OKAY;
  }
}

// A file's bytes through pread() from where the reading stands: the size the
// file had when opened is its end, so that a file growing meanwhile is read
// as it was and one shrinking fails.
class FileSource : public ByteSource {
 public:
  FileSource(int fd, const struct stat& info)
      : fd_(fd), size_(uint64_t(info.st_size)), modified_ns_(modified_ns(info)) {
    posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
  }
  ~FileSource() override { ::close(fd_); }
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  size_t read(char* into, size_t count) override {
    if (status() || at_ == size_) return 0;
    count = size_t(std::min<uint64_t>(count, size_ - at_));
    for (;;) {
      const ssize_t got = ::pread(fd_, into, count, off_t(at_));
      if (got > 0) {
        at_ += uint64_t(got);
        return size_t(got);
      }
      if (got < 0 && errno == EINTR) continue;
      fail(QVX_ERR_FILE_READ_ERROR,
           got == 0 ? "the file shrank while it was read" : "reading the file failed");
      return 0;
    }
  }
  // A second reading must see what the first one did.
  void rewind() override {
    at_ = 0;
    struct stat info;
    if (fstat(fd_, &info) != 0 || uint64_t(info.st_size) != size_ || modified_ns(info) != modified_ns_)
      fail(QVX_ERR_FILE_READ_ERROR, "the file changed while it was read");
  }
  uint64_t size() const override { return size_; }

 private:
  static int64_t modified_ns(const struct stat& info) {
    return int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  }

  int fd_;
  uint64_t size_;
  int64_t modified_ns_;
  uint64_t at_ = 0;
};

// A pipe or a device, read as it comes, once.
class StreamSource : public ByteSource {
 public:
  explicit StreamSource(int fd) : fd_(fd) {}
  ~StreamSource() override { ::close(fd_); }
  StreamSource(const StreamSource&) = delete;
  StreamSource& operator=(const StreamSource&) = delete;

  size_t read(char* into, size_t count) override {
    if (status()) return 0;
    for (;;) {
      const ssize_t got = ::read(fd_, into, count);
      if (got >= 0) return size_t(got);
      if (errno == EINTR) continue;
      fail(QVX_ERR_IO_ERROR, "reading the stream failed");
      return 0;
    }
  }
  void rewind() override { fail(QVX_ERR_FILE_READ_ERROR, "a stream cannot be read twice"); }
  uint64_t size() const override { return 0; }

 private:
  int fd_;
};

class MemorySource : public ByteSource {
 public:
  explicit MemorySource(std::string_view text) : text_(text) {}
  size_t read(char* into, size_t count) override {
    count = std::min(count, text_.size() - at_);
    if (count == 0) return 0;  // an empty view may have no data at all
    std::memcpy(into, text_.data() + at_, count);
    at_ += count;
    return count;
  }
  void rewind() override { at_ = 0; }
  uint64_t size() const override { return text_.size(); }

 private:
  std::string_view text_;
  size_t at_ = 0;
};

// Decodes as decoded() says, so that no shorter text is ever taken for a
// file's.
template <class Decoder>
class DecodedSource : public ByteSource {
 public:
  explicit DecodedSource(std::unique_ptr<ByteSource> packed) : packed_(std::move(packed)) {
    if (!decoder_.ready()) fail(QVX_ERR_NOMEMORY, "out of memory for decoding");
  }
  // libbz2 is missing.
  explicit DecodedSource(int status) { fail(status, "libbz2 cannot be loaded"); }

  size_t read(char* into, size_t count) override {
    if (status() || ended_) return 0;
    count = std::min(count, kLargestStep);
    decoder_.output(into, unsigned(count));
    for (;;) {
      if (decoder_.in_left() == 0 && !all_taken_ && !take_input()) return 0;
      if (member_ended_) {
        // Further members follow (concatenated files); bytes that are no
        // member fail as damaged data in the next step.
        if (decoder_.in_left() == 0) {
          ended_ = true;
          return count - decoder_.out_left();
        }
        if (!decoder_.restart()) return failed(QVX_ERR_NOMEMORY, "out of memory for decoding");
        member_ended_ = false;
      }
      const Step step = decoder_.step();
      switch (step) {
        case Step::kEnd:
          member_ended_ = true;
          if (decoder_.out_left() == 0) return count;
          continue;
        case Step::kProgress:
          if (decoder_.out_left() == 0) return count;
          // Output room left over with all input taken: the codec waits for
          // data that will never come, so the data was cut short.
          if (decoder_.in_left() == 0 && all_taken_) return failed(QVX_ERR_IO_ERROR, kDamaged);
          continue;
        case Step::kNoMemory:
          return failed(QVX_ERR_NOMEMORY, "out of memory for decoding");
        case Step::kDamaged:
          return failed(QVX_ERR_IO_ERROR, kDamaged);
      }
    }
  }
  void rewind() override {
    if (status()) return;
    packed_->rewind();
    if (packed_->status()) fail_as(*packed_);
    decoder_.input(input_.get(), 0);
    if (!decoder_.restart()) fail(QVX_ERR_NOMEMORY, "out of memory for decoding");
    all_taken_ = member_ended_ = ended_ = false;
  }
  uint64_t size() const override { return packed_ ? packed_->size() : 0; }

 private:
  static constexpr const char* kDamaged = "the compressed data is damaged or cut short";
  static constexpr size_t kInput = size_t(1) << 16;

  size_t failed(int status, const char* what) {
    fail(status, what);
    return 0;
  }
  bool take_input() {
    const size_t got = packed_->read(input_.get(), kInput);
    if (got == 0 && packed_->status()) {
      fail_as(*packed_);
      return false;
    }
    all_taken_ = got == 0;
    decoder_.input(input_.get(), unsigned(got));
    return true;
  }

  std::unique_ptr<ByteSource> packed_;
  std::unique_ptr<char[]> input_{new char[kInput]};
  Decoder decoder_;
  bool all_taken_ = false;     // the packed bytes are all given to the decoder
  bool member_ended_ = false;  // the decoder ended a member and takes no more
  bool ended_ = false;
};

// A source read once (a pipe), which can be read again all the same: what
// it gave is kept, gzip-compressed, and given again before what follows.
// The fastest level packs model text to a fifth and a stream of repeated
// lines to a thousandth, so that a pipe that goes on and on without a
// refusal (comments) grows the memory slowly while it is read.
class SpooledSource : public ByteSource {
 public:
  explicit SpooledSource(std::unique_ptr<ByteSource> once) : once_(std::move(once)), encoder_(1) {
    if (!encoder_.ready()) fail(QVX_ERR_NOMEMORY, "out of memory for keeping the stream");
  }

  size_t read(char* into, size_t count) override {
    if (status()) return 0;
    if (replay_) {
      const size_t got = replay_->read(into, count);
      if (got > 0) return got;
      if (replay_->status()) {
        fail_as(*replay_);
        return 0;
      }
      replay_.reset();  // all kept bytes given again: on with the stream
    }
    const size_t got = once_->read(into, count);
    if (got == 0) {
      if (once_->status()) fail_as(*once_);
      return 0;
    }
    unfinished_ = true;
    if (encode_into(encoder_, std::string_view(into, got), false, kept_))
      fail(QVX_ERR_NOMEMORY, "out of memory for keeping the stream");
    return got;
  }
  void rewind() override {
    replay_.reset();
    if (status()) return;
    // The kept bytes become whole gzip members, given again before the
    // stream goes on.
    if (unfinished_) {
      if (encode_into(encoder_, {}, true, kept_) || !encoder_.restart())
        return fail(QVX_ERR_NOMEMORY, "out of memory for keeping the stream");
      unfinished_ = false;
    }
    if (!kept_.empty()) replay_ = decoded(Compression::kGzip, std::make_unique<MemorySource>(kept_));
  }
  uint64_t size() const override { return once_->size(); }

 private:
  std::unique_ptr<ByteSource> once_;
  GzipEncoder encoder_;
  std::string kept_;         // whole members, and the open one's bytes so far
  bool unfinished_ = false;  // bytes given since the last member ended
  std::unique_ptr<ByteSource> replay_;
};

// Another name in `dir` for writing `base` to, unused when made.
int create_temporary(const std::string& dir, const std::string& base, std::string& name) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = dir + "." + base + "." + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".tmp";
    // 0666 as for any new file: the process's umask (and a default ACL)
    // then apply as they would to the file itself.
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), std::min(bytes.size(), kLargestStep));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes.remove_prefix(size_t(put));
  }
  return true;
}

int write_in_place(const std::string& filename, std::string_view bytes) {
  const int fd = ::open(filename.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return QVX_ERR_FILE_WRITE_ERROR;
  const bool ok = write_all(fd, bytes);
  return (::close(fd) == 0 && ok) ? QVX_ERR_OKAY : QVX_ERR_FILE_WRITE_ERROR;
}

// An open file, closed when the object goes.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  void reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  // Closes it, telling whether the close went well (a delayed write error).
  bool close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

// The names of a file's extended attributes, each ended by a 0 byte; empty
// where the file system keeps none. False where they cannot be listed.
bool attribute_names(int fd, std::vector<char>& names) {
  for (;;) {
    const ssize_t size = ::flistxattr(fd, nullptr, 0);
    if (size < 0) {
      names.clear();
      return errno == ENOTSUP;
    }
    names.resize(size_t(size));
    const ssize_t got = size == 0 ? 0 : ::flistxattr(fd, names.data(), names.size());
    if (got >= 0) {
      names.resize(size_t(got));
      return true;
    }
    if (errno != ERANGE) return false;  // ERANGE: one was added meanwhile
  }
}

bool has_attribute(const std::vector<char>& names, const char* name) {
  for (size_t at = 0; at < names.size(); at += std::strlen(&names[at]) + 1)
    if (std::strcmp(&names[at], name) == 0) return true;
  return false;
}

// Gives `to` the extended attributes of `from` (notes of their own, ACLs,
// security labels) and no other: a new file may come with some of its
// folder's (a default ACL). False where one cannot be read, set or removed.
bool copy_attributes(int from, int to) {
  std::vector<char> names, own, value;
  if (!attribute_names(from, names) || !attribute_names(to, own)) return false;
  for (size_t at = 0; at < own.size(); at += std::strlen(&own[at]) + 1)
    if (!has_attribute(names, &own[at]) && ::fremovexattr(to, &own[at]) != 0) return false;
  for (size_t at = 0; at < names.size(); at += std::strlen(&names[at]) + 1) {
    const char* name = &names[at];
    ssize_t got;
    for (;;) {
      const ssize_t size = ::fgetxattr(from, name, nullptr, 0);
      if (size < 0) return false;
      value.resize(size_t(size) + 1);  // never empty: data() is then a valid pointer
      got = ::fgetxattr(from, name, value.data(), size_t(size));
      if (got >= 0) break;
      if (errno != ERANGE) return false;  // ERANGE: it grew meanwhile
    }
    if (::fsetxattr(to, name, value.data(), size_t(got), 0) != 0) return false;
  }
  return true;
}

// Writes the bytes to a new file beside the old one and puts it in the old
// one's place only once whole, so that a failed write (a full disk, a file
// size limit) leaves the old file as it was. A file the process may not open
// for writing is refused, as writing to it would be: its owner made it
// read-only, and a new file in its place would undo that. What cannot be
// replaced so is written to as before: pipes and devices, files with other
// hard links (which would keep the old text), files of another owner that
// cannot be given to it, files whose extended attributes cannot all be given
// to it, and files in a folder where no other file can be made.
int replace_file(const std::string& filename, std::string_view bytes) {
  struct stat old;
  const bool exists = ::stat(filename.c_str(), &old) == 0;
  if (exists && (!S_ISREG(old.st_mode) || old.st_nlink > 1)) return write_in_place(filename, bytes);
  // Through symbolic links to the file they name, which is replaced in its
  // own folder; the links stay.
  std::string target = filename;
  Descriptor old_file;
  if (exists) {
    if (char* real = ::realpath(filename.c_str(), nullptr)) {
      target = real;
      std::free(real);
    }
    old_file.reset(::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (old_file.get() < 0) return QVX_ERR_FILE_WRITE_ERROR;
  } else {
    struct stat link;
    if (::lstat(filename.c_str(), &link) == 0) return write_in_place(filename, bytes);  // dangling
  }
  const size_t slash = target.find_last_of('/');
  const std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  std::string temporary;
  // A short enough name for any file system (255 bytes).
  Descriptor fd(create_temporary(dir, target.substr(dir.size(), 200), temporary));
  if (fd.get() < 0) return write_in_place(filename, bytes);
  if (exists) {
    // The old file's owner, group, permissions and extended attributes. A
    // file of another owner or group that the process may write but not
    // give away is written in place, as the new one would take the
    // process's owner and group.
    const bool owner_kept = (old.st_uid == ::geteuid() && old.st_gid == ::getegid()) ||
                            ::fchown(fd.get(), old.st_uid, old.st_gid) == 0;
    if (!owner_kept || ::fchmod(fd.get(), old.st_mode & 07777) != 0 ||
        !copy_attributes(old_file.get(), fd.get())) {
      fd.close();
      ::unlink(temporary.c_str());
      old_file.close();
      return write_in_place(filename, bytes);
    }
    old_file.close();
  }
  bool ok = write_all(fd.get(), bytes);
  ok = fd.close() && ok;
  if (ok && ::rename(temporary.c_str(), target.c_str()) == 0) return QVX_ERR_OKAY;
  ::unlink(temporary.c_str());
  return QVX_ERR_FILE_WRITE_ERROR;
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

int open_source(const std::string& filename, std::unique_ptr<ByteSource>& source) {
  const Compression compression = classify(filename).compression;
  // libbz2 is looked for before the file, as a .bz2 file cannot be read
  // without it in any case.
  if (compression == Compression::kBzip2 && !Bzip2::get().loaded) return QVX_ERR_DLL_ERROR;
  const int fd = ::open(filename.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return QVX_ERR_FILE_READ_ERROR;
  struct stat info;
  std::unique_ptr<ByteSource> bytes;
  // Empty files are read as streams too, as files that only say so (in
  // /proc) are not; a pipe is read from this opening: opened again, it
  // would wait for another writer.
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
    bytes = std::make_unique<FileSource>(fd, info);
  else
    bytes = std::make_unique<SpooledSource>(std::make_unique<StreamSource>(fd));
  source = decoded(compression, std::move(bytes));
  return source->status() == QVX_ERR_NOMEMORY ? QVX_ERR_NOMEMORY : QVX_ERR_OKAY;
}

std::unique_ptr<ByteSource> decoded(Compression compression, std::unique_ptr<ByteSource> packed) {
  switch (compression) {
    case Compression::kGzip: return std::make_unique<DecodedSource<GzipDecoder>>(std::move(packed));
    case Compression::kBzip2:
      if (!Bzip2::get().loaded) return std::make_unique<DecodedSource<Bzip2Decoder>>(QVX_ERR_DLL_ERROR);
      return std::make_unique<DecodedSource<Bzip2Decoder>>(std::move(packed));
    default: return packed;
  }
}

std::unique_ptr<ByteSource> memory_source(std::string_view text, bool as_pipe) {
  auto memory = std::make_unique<MemorySource>(text);
  if (!as_pipe) return memory;
  return std::make_unique<SpooledSource>(std::move(memory));
}

int decompress(Compression compression, std::string_view packed, std::string& content) {
  content.clear();
  std::unique_ptr<ByteSource> text = decoded(compression, std::make_unique<MemorySource>(packed));
  char buffer[1 << 16];
  while (size_t got = text->read(buffer, sizeof buffer)) content.append(buffer, got);
  return text->status();
}

int compress(Compression compression, std::string_view content, std::string& packed) {
  packed.clear();
  switch (compression) {
    case Compression::kGzip: {
      GzipEncoder e;
      if (!e.ready()) return QVX_ERR_NOMEMORY;
      return encode_into(e, content, true, packed);
    }
    case Compression::kBzip2: {
      if (!Bzip2::get().loaded) return QVX_ERR_DLL_ERROR;
      Bzip2Encoder e(content.size());
      if (!e.ready()) return QVX_ERR_NOMEMORY;
      return encode_into(e, content, true, packed);
    }
    default:
      packed.assign(content);
      return QVX_ERR_OKAY;
  }
}

int write_file(const std::string& filename, const std::string& content) {
  if (int status = check_directory(filename)) return status;
  const Compression compression = classify(filename).compression;
  if (compression == Compression::kNone) return replace_file(filename, content);
  std::string packed;
  if (int status = compress(compression, content, packed)) return status;
  return replace_file(filename, packed);
}

}  // namespace qvx::io
