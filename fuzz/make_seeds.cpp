// Writes the generated seed files of the fuzz targets: the library's sample
// test models as its own writers write them. Usage: make_seeds fuzz/corpus
// (the hand-written seeds there, hand_*, are left alone).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "api/files.hpp"
#include "fuzz/targets.hpp"
#include "io/file_io.hpp"
#include "sample_models.hpp"

namespace {

std::string directory;

void check(bool ok, const std::string& what) {
  if (ok) return;
  std::fprintf(stderr, "make_seeds: %s\n", what.c_str());
  std::exit(1);
}

std::string path(const std::string& target, const std::string& file) {
  return directory + "/" + target + "/" + file;
}

// Plain files: the seed names have no compression suffix.
void write_bytes(const std::string& file, const std::string& bytes) {
  check(qvx::io::write_file(file, bytes) == 0, "cannot write " + file);
}

void write(QVXmodel m, const std::string& target, const std::string& file) {
  check(QVXwrite(m, path(target, file).c_str()) == 0, "QVXwrite " + path(target, file));
}

// Internal data the C API cannot set (a solution or a basis without a solve).
qvx::Model& internal(QVXmodel m) { return *qvx::Registry::instance().find(m); }

std::string text_of(QVXmodel m, const std::string& file) {
  std::string text, message;
  check(qvx::write_text(file, internal(m), text, message) == 0, "write_text " + file + ": " + message);
  return text;
}

void write_text_of(QVXmodel m, const std::string& target, const std::string& file) {
  write_bytes(path(target, file), text_of(m, file));
}

}  // namespace

int main(int argc, char** argv) {
  check(argc == 2, "usage: make_seeds <corpus directory>");
  directory = argv[1];
  QVXenv env = nullptr;
  check(QVXemptyenv(&env) == 0, "QVXemptyenv");
  const struct {
    const char* name;
    int (*build)(QVXmodel);
  } models[] = {{"rich", build_rich_model},
                {"odd_names", build_odd_names_model},
                {"production", build_production_model},
                {"files", build_file_model}};
  std::vector<QVXmodel> built;
  for (const auto& spec : models) {
    QVXmodel m = nullptr;
    check(QVXnewmodel(env, &m, "", 0, nullptr, nullptr, nullptr, nullptr, nullptr) == 0 &&
              spec.build(m) == 0,
          std::string("building ") + spec.name);
    const std::string base = std::string("gen_") + spec.name;
    write(m, "mps_free", base + ".mps");
    write(m, "qps", base + ".qps");
    write(m, "lp", base + ".lp");
    built.push_back(m);
  }
  QVXmodel production = built[2], files = built[3];

  // Semidefinite models, in the one format that holds them.
  const struct {
    const char* name;
    int (*build)(QVXmodel);
  } semidefinite[] = {{"semidefinite", build_semidefinite_model},
                      {"eigenvalue", build_eigenvalue_model}};
  for (const auto& spec : semidefinite) {
    QVXmodel m = nullptr;
    check(QVXnewmodel(env, &m, "", 0, nullptr, nullptr, nullptr, nullptr, nullptr) == 0 &&
              spec.build(m) == 0,
          std::string("building ") + spec.name);
    write(m, "sdpa", std::string("gen_") + spec.name + ".dat-s");
    QVXfreemodel(m);
  }

  // A solved model's own solution and basis files.
  check(QVXoptimize(production) == 0, "solving the production model");
  write(production, "sol", "gen_production.sol");
  write(production, "bas", "gen_production.bas");

  // Files about the file model, the one the targets read them into.
  int ncols = 0, nrows = 0;
  check(QVXgetintattr(files, "NumVars", &ncols) == 0 && QVXgetintattr(files, "NumConstrs", &nrows) == 0,
        "counts");
  const int picked[] = {0, 1, 2, 5, 7, 12, 15, ncols - 1};
  const double starts[] = {1, 0.1 + 0.2, -0.0, 5e-324, -1e19, 1e-300, QVX_UNDEFINED, 7};
  check(QVXsetdblattrlist(files, "Start", 8, picked, starts) == 0, "Start");
  write(files, "mst", "gen_files.mst");

  qvx::ModelStore& store = internal(files).store;
  store.solution.has_solution = true;
  store.solution.objval = -12.5;
  store.solution.x.assign(size_t(ncols), 0);
  for (int j = 0; j < ncols; ++j) store.solution.x[size_t(j)] = j % 3 ? 1.0 / (j + 1) : -j * 1e10;
  write_text_of(files, "sol", "gen_files.sol");

  // Bases with as many basic columns as nonbasic rows, more, and fewer,
  // over every status.
  store.solution.has_basis = true;
  for (int pattern = 0; pattern < 3; ++pattern) {
    std::vector<int>& cols = store.solution.col_basis;
    std::vector<int>& rows = store.solution.row_basis;
    cols.assign(size_t(ncols), 0);
    rows.assign(size_t(nrows), 1);
    for (int j = 0; j < ncols; ++j) cols[size_t(j)] = (j + pattern) % 4;
    for (int i = 0; i < nrows; ++i) rows[size_t(i)] = (i * (pattern + 1)) % 4;
    write_text_of(files, "bas", "gen_files_" + std::to_string(pattern) + ".bas");
  }

  QVXenv params = QVXgetenv(files);
  check(QVXsetdblparam(params, "MaxTime", 12.5) == 0 && QVXsetintparam(params, "Method", 2) == 0 &&
            QVXsetdblparam(params, "MIP/GapRel", 0.01) == 0 &&
            QVXsetintparam(params, "MIP/MaxNodes", 1000) == 0 &&
            QVXsetdblparam(params, "MIP/Cutoff", -1e19) == 0,
        "parameters");
  write(files, "prm", "gen_files.prm");

  // Compressed seeds: whole files (mode 0) and texts to encode (modes 1 and
  // 2: size bytes, cut choices, pattern), one crossing the 64 KiB chunks.
  for (const char* codec : {"gz", "bz2"}) {
    const qvx::io::Compression compression = qvx::io::classify(std::string("f.") + codec).compression;
    const struct {
      QVXmodel model;
      const char *file, *seed;
    } whole[] = {{built[0], "rich.lp", "gen_rich_lp"}, {files, "files.prm", "gen_files_prm"}};
    for (const auto& w : whole) {
      std::string packed;
      check(qvx::io::compress(compression, text_of(w.model, w.file), packed) == 0, "compressing");
      write_bytes(path(codec, w.seed), std::string(1, '\0') + packed);
    }
    const std::string header[] = {{"\x01\x10\x07\x03\x80\x40", 6},
                                  {"\x01\xfe\x80\x05\x10\xf0", 6},
                                  {"\x02\x20\x00\x80\x00\x00", 6}};
    write_bytes(path(codec, "gen_text_small"), header[0] + "MaxTime 5\n");
    write_bytes(path(codec, "gen_text_chunks"), header[1] + "# a comment line\n");
    write_bytes(path(codec, "gen_text_members"), header[2] + "x 1\ny 2\n");
    // Whole data that decodes to far more text than it takes (comment
    // lines of blanks): members of 1 MiB in a few kilobytes of gzip, 64 MiB
    // in one bzip2 stream of a few hundred bytes.
    std::string comments;
    while (comments.size() < (size_t(1) << 20)) comments += "#" + std::string(254, ' ') + "\n";
    std::string bomb(1, '\0'), member;
    if (compression == qvx::io::Compression::kGzip) {
      check(qvx::io::compress(compression, comments, member) == 0, "compressing");
      while (bomb.size() + member.size() <= 8192) bomb += member;
    } else {
      std::string text;
      for (int k = 0; k < 64; ++k) text += comments;
      check(qvx::io::compress(compression, text, member) == 0, "compressing");
      bomb += member;
    }
    write_bytes(path(codec, "gen_bomb"), bomb);
  }
  for (QVXmodel m : built) QVXfreemodel(m);
  QVXfreeenv(env);
  return 0;
}
