// What every fuzz input is checked for.
//
// Model files (.mps free and fixed, .qps, .lp, .dat-s):
//  - a refused file gives a status the contract names for model files,
//    leaves the caller's store untouched, and its message names the file and
//    a line of it, in a short line without control bytes whatever words of
//    the file it quotes;
//  - an accepted file, written by the matching writer and read again, gives
//    the same model, compared as the library's write-then-read tests compare
//    (tests/library/model_snapshot.hpp), names the format cannot write at
//    all (empty, repeated) being replaced as file_names() replaces them and
//    escaped ones coming back as they were (.dat-s carries every name), and
//    the rows' PSD terms, which the C API does not read back, compared in
//    the stores;
//  - the same text read through a window of a few bytes, as a file is read
//    (the window moving, growing for long lines, and moving the text the LP
//    reader holds), gives the same status and message, and the same model;
//  - so does the text read as a pipe gives it (read again from what was kept
//    of it) with lines allowed as long as its longest; with lines allowed a
//    byte shorter it may instead be refused at a line that long, by number;
// Files read into a model (.prm, .mst, .bas): the same for refusals, with
// "untouched" meaning the Start values, the warm-start basis and the
// parameters; an accepted file written again and read into a fresh model
// gives the same values. A basis made from the input's bytes, written and
// read, also comes back the same.
// Solution files (.sol): the library writes them and reads none, so the
// values come from the input through the "name value" line reader they
// share with start files; the written file must read back bit for bit.
// Compression (.gz, .bz2): decoding takes only whole data, so every cut of a
// stream is refused; what decodes encodes and decodes back to itself, also
// as several members. Data is decoded a piece at a time, and what decodes to
// more than 4 MiB (a few hundred bytes of bzip2 can make gigabytes) is
// followed that far in the memory of a piece.
#include "fuzz/targets.hpp"

#include <algorithm>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "api/files.hpp"
#include "api/model_factory.hpp"
#include "io/file_io.hpp"
#include "io/format_common.hpp"
#include "io/names.hpp"
#include "io/text_lines.hpp"
#include "model_snapshot.hpp"
#include "sample_models.hpp"

namespace qvx::fuzz {

namespace {

// A broken property, thrown from deep inside a check to run_target.
struct Finding {
  std::string what;
};

void expect(bool ok, const std::string& what) {
  if (!ok) throw Finding{what};
}

// Lines as the readers number them.
int line_count(std::string_view text) {
  int lines = int(std::count(text.begin(), text.end(), '\n'));
  return (!text.empty() && text.back() != '\n') ? lines + 1 : lines;
}

// "<filename>, line <n>: ..." with n a line of the text (line 1 of an empty one),
// a short line without control bytes, whatever words of the text it quotes.
void expect_file_and_line(const std::string& message, const char* filename, std::string_view text) {
  expect(message.size() < 4096, "a message of " + std::to_string(message.size()) + " bytes");
  expect(std::none_of(message.begin(), message.end(),
                      [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }),
         "a control byte in the message: " + message);
  const std::string prefix = std::string(filename) + ", line ";
  expect(message.compare(0, prefix.size(), prefix) == 0,
         "the message does not name the file and a line: " + message);
  size_t at = prefix.size();
  long line = 0;
  while (at < message.size() && message[at] >= '0' && message[at] <= '9' && line < 1000000000)
    line = line * 10 + (message[at++] - '0');
  expect(at < message.size() && message[at] == ':' && line >= 1 &&
             line <= std::max(1, line_count(text)),
         "the message names no line of the file (" + std::to_string(line_count(text)) +
             " lines): " + message);
}

// The longest line's bytes, a "\r" before its newline counted.
size_t longest_line(std::string_view text) {
  size_t longest = 0;
  for (size_t from = 0; from < text.size();) {
    const size_t end = std::min(text.find('\n', from), text.size());
    longest = std::max(longest, end - from);
    from = end + 1;
  }
  return longest;
}

// The refusal of a line longer than `allowed`: "<filename>, line <n>: ..."
// with line n of the text that long.
bool refuses_a_long_line(const std::string& message, const char* filename, std::string_view text,
                         size_t allowed) {
  const std::string prefix = std::string(filename) + ", line ";
  const std::string suffix = ": a line longer than " + std::to_string(allowed) + " bytes";
  if (message.compare(0, prefix.size(), prefix) != 0 || message.size() < prefix.size() + suffix.size() ||
      message.compare(message.size() - suffix.size(), suffix.size(), suffix) != 0)
    return false;
  const std::string number = message.substr(prefix.size(), message.size() - prefix.size() - suffix.size());
  if (number.empty() || number.size() > 6 || number.find_first_not_of("0123456789") != std::string::npos)
    return false;
  int line = std::stoi(number);
  size_t from = 0;
  while (--line > 0 && from < text.size()) from = std::min(text.find('\n', from), text.size()) + 1;
  if (from >= text.size()) return false;
  return std::min(text.find('\n', from), text.size()) - from > allowed;
}

void expect_status(int status, std::initializer_list<int> allowed, const std::string& message) {
  expect(std::find(allowed.begin(), allowed.end(), status) != allowed.end(),
         "unexpected status " + std::to_string(status) + ": " + message);
}

// The environment every model here copies: one parameter away from its
// default, so that "parameters unchanged" compares against something.
Environment& environment() {
  static Environment* env = [] {
    auto* e = new Environment;
    e->params.set(kMaxTime, 100);
    return e;
  }();
  return *env;
}

// A model with a handle of its own, so that it can be read through the C
// API; freed with the object.
class Published {
 public:
  explicit Published(ModelStore store) {
    std::shared_ptr<Model> m = make_model(environment());
    m->store = std::move(store);
    model_ = m;
    handle_ = publish_model(std::move(m));
  }
  ~Published() { QVXfreemodel(handle_); }
  Published(const Published&) = delete;
  Published& operator=(const Published&) = delete;
  QVXmodel handle() const { return handle_; }
  Model& model() const { return *model_; }

 private:
  std::shared_ptr<Model> model_;
  QVXmodel handle_ = nullptr;
};

bool same_entries(const PsdEntries& a, const PsdEntries& b) {
  return a.pos == b.pos && bits(a.val) == bits(b.val);
}

bool same_psd_terms(const std::map<int, std::vector<PsdTerm>>& a,
                    const std::map<int, std::vector<PsdTerm>>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
    return x.first == y.first &&
           std::equal(x.second.begin(), x.second.end(), y.second.begin(), y.second.end(),
                      [](const PsdTerm& s, const PsdTerm& t) {
                        return s.var == t.var && same_entries(s.entries, t.entries);
                      });
  });
}

int check_model_file(const char* filename, std::string_view input) {
  ModelStore store;
  std::string message;
  const int status = read_model_text(filename, input, store, message);
  ModelStore windowed;
  std::string windowed_message;
  {
    io::TextLines text(input, 1 + input.size() % 61);
    expect(read_model_text(filename, text, windowed, windowed_message) == status &&
               windowed_message == message,
           "through a window: " + windowed_message + "\n--- directly: " + message);
  }
  ModelStore piped;
  bool piped_alike = false;
  {
    const size_t longest = longest_line(input);
    const size_t allowed = input.size() % 2 || longest == 0 ? longest : longest - 1;
    io::TextLines text(input, 1 + input.size() % 53, true, allowed);
    std::string piped_message;
    const int piped_status = read_model_text(filename, text, piped, piped_message);
    piped_alike = piped_status == status && piped_message == message;
    expect(piped_alike || (piped_status == QVX_ERR_FORMAT_ERROR &&
                           refuses_a_long_line(piped_message, filename, input, allowed)),
           "as a pipe, lines up to " + std::to_string(allowed) + " bytes: " + piped_message +
               "\n--- directly: " + message);
  }
  if (status) {
    expect_status(status,
                  {QVX_ERR_FORMAT_ERROR, QVX_ERR_MODEL_INPUT_ERROR, QVX_ERR_MODEL_INVALID_COL_NAME,
                   QVX_ERR_MODEL_INVALID_ROW_NAME},
                  message);
    expect(store.num_cols() == 0 && store.num_rows() == 0 && store.name.empty() &&
               store.quad.empty() && store.sos.empty() && store.indicators.empty() &&
               store.psd_vars.empty() && store.psd_terms.empty(),
           "a refused file left data behind");
    expect_file_and_line(message, filename, input);
    return status;
  }
  Published first(std::move(store));
  std::string text;
  expect(write_text(filename, first.model(), text, message) == QVX_ERR_OKAY,
         "the writer refuses what the reader took: " + message);
  ModelStore again;
  expect(read_model_text(filename, text, again, message) == QVX_ERR_OKAY,
         "the reader refuses what the writer wrote: " + message + "\n--- written:\n" + text);
  Published second(std::move(again));

  Snapshot want = snapshot(first.handle());
  // Names the format cannot carry come back as the writer replaced them.
  const FileFormat format = file_format(filename);
  if (format != FileFormat::kSdpa) {
    const io::NameStyle style =
        format == FileFormat::kLp ? io::NameStyle::kLp : io::NameStyle::kMps;
    const io::FileNames names = io::file_names(first.model().store, style);
    const size_t nrows = want.row_names.size();
    // Escaped names decode to themselves; replaced ones come back replaced.
    for (size_t j = 0; j < want.col_names.size(); ++j) want.col_names[j] = io::unescape_name(names.cols[j]);
    for (size_t i = 0; i < nrows; ++i) want.row_names[i] = io::unescape_name(names.rows[i]);
    for (size_t g = 0; g < want.indicators.size(); ++g)
      want.indicators[g].name = io::unescape_name(names.rows[nrows + g]);
    // Integer columns come back with the bounds a solve gives them; binaries
    // keep their stored bounds in lines only this library reads.
    const double tolerance = first.model().env->params.get(kMipIntegerTolerance);
    for (size_t j = 0; j < want.vtype.size(); ++j)
      if (want.vtype[j] == 'I' || want.vtype[j] == 'N') {
        const ColumnBounds b = io::written_bounds(want.vtype[j], want.lb[j], want.ub[j], tolerance);
        want.lb[j] = b.lo;
        want.ub[j] = b.hi;
      }
  }
  const std::string difference = first_difference(snapshot(second.handle()), want);
  expect(difference.empty(), "round trip: " + difference + "\n--- written:\n" + text);
  const Published through_window(std::move(windowed));
  const std::string window_difference =
      first_difference(snapshot(through_window.handle()), snapshot(first.handle()));
  expect(window_difference.empty() &&
             same_psd_terms(through_window.model().store.psd_terms, first.model().store.psd_terms),
         "through a window: " + window_difference);
  if (piped_alike) {
    const Published through_pipe(std::move(piped));
    const std::string pipe_difference =
        first_difference(snapshot(through_pipe.handle()), snapshot(first.handle()));
    expect(pipe_difference.empty() &&
               same_psd_terms(through_pipe.model().store.psd_terms, first.model().store.psd_terms),
           "as a pipe: " + pipe_difference);
  }
  expect(same_psd_terms(second.model().store.psd_terms, first.model().store.psd_terms),
         "round trip: other PSD terms in the rows\n--- written:\n" + text);
  return status;
}

// The file model's data, made once through the C API.
const ModelStore& file_model() {
  static const ModelStore* store = [] {
    QVXenv env = nullptr;
    QVXmodel m = nullptr;
    expect(QVXemptyenv(&env) == 0 &&
               QVXnewmodel(env, &m, "files", 0, nullptr, nullptr, nullptr, nullptr, nullptr) == 0 &&
               build_file_model(m) == 0,
           "cannot build the file model");
    auto* copy = new ModelStore(Registry::instance().find(m)->store);
    QVXfreemodel(m);
    QVXfreeenv(env);
    return copy;
  }();
  return *store;
}

std::shared_ptr<Model> file_model_copy() {
  std::shared_ptr<Model> m = make_model(environment());
  m->store = file_model();
  return m;
}

bool same_basis(const WarmBasis& a, const WarmBasis& b) {
  return a.valid == b.valid && a.col == b.col && a.row == b.row;
}

// A basis made from the input's bytes, in the form a basis file can hold:
// status 3 (nonbasic free) only on free objects, which sit nowhere else.
WarmBasis basis_from_bytes(const ModelStore& s, std::string_view input) {
  WarmBasis basis{true, std::vector<int>(s.lb.size()), std::vector<int>(s.lhs.size())};
  size_t k = 0;
  auto next = [&]() { return input.empty() ? 1 : static_cast<unsigned char>(input[k++ % input.size()]) % 4; };
  auto status = [](int wanted, double lower, double upper) {
    const bool free = lower <= -QVX_INFINITY && upper >= QVX_INFINITY;
    if (free) return wanted == 1 ? 1 : 3;
    return wanted == 3 ? 0 : wanted;
  };
  for (size_t j = 0; j < basis.col.size(); ++j) basis.col[j] = status(next(), s.lb[j], s.ub[j]);
  for (size_t i = 0; i < basis.row.size(); ++i) basis.row[i] = status(next(), s.lhs[i], s.rhs[i]);
  return basis;
}

int check_into_model(const char* filename, std::string_view input) {
  std::shared_ptr<Model> m = file_model_copy();
  // Values already there, so that "unchanged" compares against something.
  ModelStore& s = m->store;
  s.start[0] = 1.5;
  s.warm = {true, std::vector<int>(s.lb.size(), 1), std::vector<int>(s.lhs.size(), 0)};
  const std::vector<double> start_before = s.start;
  const WarmBasis warm_before = s.warm;
  const Parameters params_before = m->env->params;

  std::string message;
  const int status = read_into_model_text(filename, input, *m, message);
  const FileFormat format = file_format(filename);
  if (status) {
    if (format == FileFormat::kParameters)
      expect_status(status, {QVX_ERR_FORMAT_ERROR, QVX_ERR_PARAM_SET_ERROR}, message);
    else if (format == FileFormat::kMipStart)
      expect_status(status,
                    {QVX_ERR_FORMAT_ERROR, QVX_ERR_MODEL_INVALID_COL_NAME, QVX_ERR_MODEL_INPUT_ERROR},
                    message);
    else
      expect_status(status,
                    {QVX_ERR_FORMAT_ERROR, QVX_ERR_INVALID_BASIS_STATUS, QVX_ERR_MODEL_INVALID_COL_NAME,
                     QVX_ERR_MODEL_INVALID_ROW_NAME},
                    message);
    expect(bits(s.start) == bits(start_before) && same_basis(s.warm, warm_before) &&
               m->env->params == params_before,
           "a refused file changed the model");
    expect_file_and_line(message, filename, input);
    return status;
  }

  if (format == FileFormat::kBasis) {
    s.solution.col_basis = s.warm.col;
    s.solution.row_basis = s.warm.row;
    s.solution.has_basis = true;
  }
  std::string text;
  expect(write_text(filename, *m, text, message) == QVX_ERR_OKAY, "the writer fails: " + message);
  std::shared_ptr<Model> fresh = file_model_copy();
  fresh->env->params.reset();
  if (format == FileFormat::kBasis) {
    // Also from the writer's side, with every status in any number.
    const WarmBasis made = basis_from_bytes(s, input);
    std::shared_ptr<Model> solved = file_model_copy();
    solved->store.solution.has_basis = true;
    solved->store.solution.col_basis = made.col;
    solved->store.solution.row_basis = made.row;
    std::string made_text;
    expect(write_text(filename, *solved, made_text, message) == QVX_ERR_OKAY &&
               read_into_model_text(filename, made_text, *fresh, message) == QVX_ERR_OKAY &&
               same_basis(fresh->store.warm, made),
           "a written basis reads back as another\n--- written:\n" + made_text);
  }
  expect(read_into_model_text(filename, text, *fresh, message) == QVX_ERR_OKAY,
         "the reader refuses what the writer wrote: " + message + "\n--- written:\n" + text);
  if (format == FileFormat::kParameters)
    expect(fresh->env->params == m->env->params, "round trip: other parameters\n--- written:\n" + text);
  else if (format == FileFormat::kMipStart)
    expect(bits(fresh->store.start) == bits(s.start), "round trip: other Start values\n--- written:\n" + text);
  else
    expect(same_basis(fresh->store.warm, s.warm), "round trip: another basis\n--- written:\n" + text);
  return status;
}

int check_solution_file(const char* filename, std::string_view input) {
  const std::string as_start = std::string(filename) + ".mst";
  std::shared_ptr<Model> m = file_model_copy();
  std::string message;
  const int status = read_into_model_text(as_start, input, *m, message);
  if (status) return status;  // refusals: the .mst target
  Solution& solution = m->store.solution;
  solution.has_solution = true;
  solution.x = m->store.start;
  solution.objval = solution.x.empty() ? 0 : solution.x[0];
  std::string text;
  expect(write_text(filename, *m, text, message) == QVX_ERR_OKAY, "the writer fails: " + message);
  std::shared_ptr<Model> fresh = file_model_copy();
  expect(read_into_model_text(as_start, text, *fresh, message) == QVX_ERR_OKAY,
         "the written solution does not read back: " + message + "\n--- written:\n" + text);
  expect(bits(fresh->store.start) == bits(solution.x),
         "round trip: other solution values\n--- written:\n" + text);
  return status;
}

constexpr size_t kFollowed = size_t(4) << 20;

// Input: a mode byte, then for mode 0 compressed data; for modes 1 and 2
// a size (two bytes), three cut choices and a pattern repeated to that
// size, compressed as one member (mode 1) or two (mode 2).
int check_compression(const char* filename, std::string_view input) {
  const io::Compression codec = io::classify(filename).compression;
  if (input.empty()) return QVX_ERR_OKAY;
  const int mode = static_cast<unsigned char>(input[0]) % 3;
  input.remove_prefix(1);
  std::string content, packed, again;
  if (mode == 0) {
    std::unique_ptr<io::ByteSource> text = io::decoded(codec, io::memory_source(input, false));
    char piece[1 << 16];
    while (const size_t got = text->read(piece, sizeof piece)) {
      if (content.size() + got > kFollowed) return QVX_ERR_OKAY;
      content.append(piece, got);
    }
    const int status = text->status();
    expect_status(status, {QVX_ERR_OKAY, QVX_ERR_IO_ERROR}, "decoding");
    if (status) return status;
    expect(io::compress(codec, content, packed) == 0 && io::decompress(codec, packed, again) == 0 &&
               again == content,
           "what decoded does not encode and decode back to itself");
    return status;
  }
  if (input.size() < 5) return QVX_ERR_OKAY;
  auto byte = [&input](size_t k) { return size_t(static_cast<unsigned char>(input[k])); };
  // Mostly small texts (large ones make a slow target); a few sizes lie
  // around the end of the decoder's first and second 64 KiB chunk.
  const size_t size =
      byte(0) >= 254 ? (byte(0) - 253) * 65536 - 128 + byte(1) : byte(0) * 16 + byte(1);
  const std::string_view pattern = input.substr(5);
  while (!pattern.empty() && content.size() < size)
    content.append(pattern.substr(0, size - content.size()));
  if (mode == 2) {
    const size_t split = content.size() * byte(2) / 256;
    std::string second;
    expect(io::compress(codec, std::string_view(content).substr(0, split), packed) == 0 &&
               io::compress(codec, std::string_view(content).substr(split), second) == 0,
           "encoding fails");
    packed += second;
    expect(io::decompress(codec, packed, again) == 0 && again == content,
           "two members do not decode to their texts one after the other");
    return QVX_ERR_OKAY;
  }
  expect(io::compress(codec, content, packed) == 0 && io::decompress(codec, packed, again) == 0 &&
             again == content,
         "a text does not encode and decode back to itself");
  const size_t n = packed.size();
  for (size_t cut : {n - 1, n - 1 - std::min(n - 1, byte(2) % 16), n * byte(3) / 256, n * byte(4) / 256})
    expect(io::decompress(codec, std::string_view(packed).substr(0, cut), again) == QVX_ERR_IO_ERROR,
           "a stream cut at byte " + std::to_string(cut) + " of " + std::to_string(n) +
               " is taken for whole data");
  return QVX_ERR_OKAY;
}

// One entry per reader. A new format joins with one line here, its name in
// fuzz/CMakeLists.txt, a seed directory fuzz/corpus/<name> and a
// dictionary fuzz/dict/<name>.dict.
const Target kTargets[] = {
    {"mps_free", "fuzz.mps", check_model_file},
    {"mps_fixed", "fuzz.mps", check_model_file},
    {"qps", "fuzz.qps", check_model_file},
    {"lp", "fuzz.lp", check_model_file},
    {"sdpa", "fuzz.dat-s", check_model_file},
    {"sol", "fuzz.sol", check_solution_file},
    {"bas", "fuzz.bas", check_into_model},
    {"mst", "fuzz.mst", check_into_model},
    {"prm", "fuzz.prm", check_into_model},
    {"gz", "fuzz.gz", check_compression},
    {"bz2", "fuzz.bz2", check_compression},
};

}  // namespace

const Target* find_target(std::string_view name) {
  for (const Target& t : kTargets)
    if (name == t.name) return &t;
  return nullptr;
}

Outcome run_target(const Target& target, std::string_view input) {
  Outcome outcome;
  try {
    outcome.status = target.check(target.filename, input);
  } catch (const Finding& f) {
    outcome.finding = f.what;
  }
  return outcome;
}

}  // namespace qvx::fuzz
