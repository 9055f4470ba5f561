// Model files (.mps, .qps, .lp), and the files about a model (.sol, .mst,
// .bas), through QVXwrite, QVXreadmodel and QVXread.
#include <bzlib.h>
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fixture.hpp"
#include "model_snapshot.hpp"
#include "sample_models.hpp"

namespace {

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_text(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// LC_NUMERIC switched to a decimal-comma locale while the object lives. A
// system without one gets it generated into a private directory (glibc reads
// LOCPATH at each setlocale), which needs no root and is removed after.
class CommaLocale {
 public:
  CommaLocale() {
    if (!std::setlocale(LC_NUMERIC, kName)) {
      private_dir_ = ::testing::TempDir() + "zdd_locale_" + std::to_string(::getpid());
      const std::string make = "mkdir -p '" + private_dir_ + "' && localedef -i de_DE -f UTF-8 '" +
                               private_dir_ + "/" + kName + "' >/dev/null 2>&1";
      (void)std::system(make.c_str());  // status 1 means warnings only: setlocale decides
      ::setenv("LOCPATH", private_dir_.c_str(), 1);
      std::setlocale(LC_NUMERIC, kName);
    }
    active_ = std::strcmp(std::localeconv()->decimal_point, ",") == 0;
  }
  ~CommaLocale() {
    std::setlocale(LC_NUMERIC, "C");
    if (!private_dir_.empty()) (void)std::system(("rm -rf '" + private_dir_ + "'").c_str());
  }
  bool active() const { return active_; }

 private:
  static constexpr const char* kName = "de_DE.UTF-8";
  std::string private_dir_;
  bool active_ = false;
};

class Files : public ModelTest {
 protected:
  void TearDown() override {
    for (QVXmodel m : read_) QVXfreemodel(m);
    for (const std::string& p : paths_) std::remove(p.c_str());
    ModelTest::TearDown();
    QVXfreeenv(logged_);
  }
  // Replaces the model by an empty one whose environment logs to a file, and
  // returns the file's name.
  std::string log_to_file() {
    QVXfreemodel(model);
    model = nullptr;
    const std::string log = path(".log");
    EXPECT_EQ(QVXloadenv(&logged_, log.c_str()), 0);
    EXPECT_EQ(QVXnewmodel(logged_, &model, "m", 0, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    return log;
  }
  // A fresh file name in the test directory, removed after the test.
  std::string path(const std::string& suffix) {
    static int counter = 0;
    paths_.push_back(::testing::TempDir() + "zdd_files_" + std::to_string(::getpid()) + "_" +
                     std::to_string(++counter) + suffix);
    return paths_.back();
  }
  std::string file_with(const std::string& suffix, const std::string& text) {
    const std::string p = path(suffix);
    write_text(p, text);
    return p;
  }
  void var(char type, const char* name, double obj, double lb, double ub) {
    ASSERT_EQ(QVXaddvar(model, 0, nullptr, nullptr, type, name, obj, lb, ub), 0);
  }
  int col(QVXmodel m, const char* name) {
    int index = -2;
    EXPECT_EQ(QVXgetvarbyname(m, name, &index), 0);
    return index;
  }
  int row(QVXmodel m, const char* name) {
    int index = -2;
    EXPECT_EQ(QVXgetconstrbyname(m, name, &index), 0);
    return index;
  }
  double dbl(QVXmodel m, const char* attr, int index) {
    double v = NAN;
    EXPECT_EQ(QVXgetdblattrlist(m, attr, 1, &index, &v), 0) << attr;
    return v;
  }
  char type(QVXmodel m, int index) {
    char t = '?';
    EXPECT_EQ(QVXgetcharattrlist(m, "VType", 1, &index, &t), 0);
    return t;
  }
  // Reads a model file; the test owns the model it returns.
  QVXmodel read_model(const std::string& file) {
    QVXmodel m = nullptr;
    EXPECT_EQ(QVXreadmodel(env, file.c_str(), &m), 0) << read_text(file);
    read_.push_back(m);
    return m;
  }

  std::vector<QVXmodel> read_;
  std::vector<std::string> paths_;
  QVXenv logged_ = nullptr;
};

TEST_F(Files, NumbersIgnoreTheProcessLocale) {
  ASSERT_EQ(build_rich_model(model), 0);
  Snapshot want = snapshot(model);
  want.row_names[4] = "R4";
  QVXenv logged = nullptr;
  const std::string log = path(".log");
  ASSERT_EQ(QVXloadenv(&logged, log.c_str()), 0);
  QVXmodel lp = nullptr;
  ASSERT_EQ(QVXnewmodel(logged, &lp, "lp", 0, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(QVXaddvar(lp, 0, nullptr, nullptr, 'C', "x", 2.25, 1, 10), 0);
  ASSERT_EQ(QVXsetdblparam(QVXgetenv(model), "MaxTime", 1.5), 0);

  CommaLocale comma;
  if (!comma.active()) {
    QVXfreemodel(lp);
    QVXfreeenv(logged);
    GTEST_SKIP() << "no decimal-comma locale: de_DE.UTF-8 is missing and localedef could not "
                    "generate it (install the `locales` package)";
  }
  for (const char* suffix : {".mps", ".lp"}) {
    SCOPED_TRACE(suffix);
    const std::string file = path(suffix);
    ASSERT_EQ(QVXwrite(model, file.c_str()), 0);
    EXPECT_EQ(read_text(file).find("12,75"), std::string::npos);
    EXPECT_EQ(first_difference(snapshot(read_model(file)), want), "");
  }
  const std::string prm = path(".prm");
  ASSERT_EQ(QVXwrite(model, prm.c_str()), 0);
  EXPECT_NE(read_text(prm).find("MaxTime 1.5\n"), std::string::npos) << read_text(prm);
  ASSERT_EQ(QVXread(model, file_with(".prm", "MaxTime 2.5\n").c_str()), 0);
  double t = 0;
  ASSERT_EQ(QVXgetdblparam(QVXgetenv(model), "MaxTime", &t), 0);
  EXPECT_EQ(t, 2.5);
  ASSERT_EQ(QVXoptimize(lp), 0);
  EXPECT_NE(read_text(log).find("objective 2.25"), std::string::npos) << read_text(log);
  QVXfreemodel(lp);
  QVXfreeenv(logged);
}

class ModelRoundTrip : public Files, public ::testing::WithParamInterface<const char*> {};

TEST_P(ModelRoundTrip, ReadingWhatWeWriteGivesTheSameModel) {
  ASSERT_EQ(build_rich_model(model), 0);
  const std::string first = path(GetParam());
  ASSERT_EQ(QVXwrite(model, first.c_str()), 0);
  QVXmodel back = read_model(first);
  ASSERT_NE(back, nullptr);
  Snapshot want = snapshot(model);
  want.row_names[4] = "R4";  // unnamed rows get a generated name
  EXPECT_EQ(first_difference(snapshot(back), want), "");

  // Writing the read model again gives the same file.
  const std::string second = path(GetParam());
  ASSERT_EQ(QVXwrite(back, second.c_str()), 0);
  if (std::string(GetParam()).find('.', 1) == std::string::npos) {
    EXPECT_EQ(read_text(second), read_text(first));
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, ModelRoundTrip,
                         ::testing::Values(".mps", ".lp", ".qps", ".mps.gz", ".lp.bz2"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string n = info.param + 1;
                           for (char& c : n)
                             if (c == '.') c = '_';
                           return n;
                         });

TEST_F(Files, NamesAreKeptAndOnlyEmptyOrRepeatedOnesAreReplacedWithANoteInTheLog) {
  const std::string log = log_to_file();
  ASSERT_EQ(build_odd_names_model(model), 0);
  const std::vector<std::string> cols = {"a b", "C0", "dup", "C3", "C4", "st", "2x"};
  const std::vector<std::string> rows = {"R1", "R1_1"};
  for (const char* suffix : {".mps", ".lp"}) {
    SCOPED_TRACE(suffix);
    const std::string file = path(suffix);
    ASSERT_EQ(QVXwrite(model, file.c_str()), 0);
    QVXmodel back = read_model(file);
    ASSERT_NE(back, nullptr);
    const Snapshot s = snapshot(back);
    EXPECT_EQ(s.col_names, cols);
    EXPECT_EQ(s.row_names, rows);
    EXPECT_EQ(s.beg, snapshot(model).beg);
    EXPECT_EQ(col(back, "a b"), 0);
    // The log names what was replaced: the repeat, the empty names.
    const std::string text = read_text(log);
    EXPECT_NE(text.find("Wrote " + file + ": 3 names replaced by generated ones: column 3 'dup' as "
                        "'C3', column 4 '' as 'C4', row 1 '' as 'R1_1'"),
              std::string::npos)
        << text;
  }
  QVXfreemodel(model);
  ASSERT_EQ(QVXnewmodel(env, &model, "m", 0, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(build_odd_names_model(model), 0);
  // Start files use the same names, so they read back into the model.
  const std::vector<double> starts = {1, 2, 3, 4, 5, 6, 7};
  const std::vector<int> all = iota(7);
  ASSERT_EQ(QVXsetdblattrlist(model, "Start", 7, all.data(), starts.data()), 0);
  const std::string mst = path(".mst");
  ASSERT_EQ(QVXwrite(model, mst.c_str()), 0);
  const std::vector<double> undefined(7, QVX_UNDEFINED);
  ASSERT_EQ(QVXsetdblattrlist(model, "Start", 7, all.data(), undefined.data()), 0);
  ASSERT_EQ(QVXread(model, mst.c_str()), 0);
  std::vector<double> got(7);
  ASSERT_EQ(QVXgetdblattrlist(model, "Start", 7, all.data(), got.data()), 0);
  EXPECT_EQ(got, starts);
}

// Names a format cannot hold travel as %XX escapes that the readers decode;
// a name that only looks like an escape or like the LP writer's own column
// names comes back as it was too. A name other readers take for a keyword of
// the format where a name stands has its first byte escaped: in MPS the
// section names, BND, the quoted markers and a first '$' (a comment mark to
// GLPK); bound types, senses and numbers are read as names there.
TEST_F(Files, NamesTheFormatsCannotHoldComeBackExactly) {
  const struct {
    const char* name;
    const char* mps;  // as written
    const char* lp;
  } cases[] = {
      {"x[0,1]", "x[0,1]", "x%5B0,1%5D"},
      {"x y", "x%20y", "x%20y"},
      {"inf", "inf", "%69nf"},
      {"st", "st", "%73t"},
      {"2x", "2x", "%32x"},
      {".5", ".5", "%2E5"},
      {"RHS", "%52HS", "RHS"},
      {"NAME", "%4EAME", "NAME"},
      {"bnd", "%62nd", "bnd"},
      {"UP", "UP", "UP"},
      {"OBJSENSE", "%4FBJSENSE", "OBJSENSE"},
      {"objsense", "%6Fbjsense", "objsense"},
      {"Marker", "Marker", "Marker"},
      {"-3", "-3", "%2D3"},
      {"+inf", "+inf", "%2Binf"},
      {"nan", "nan", "nan"},
      {"3", "3", "%33"},
      {"-.5e3x", "-.5e3x", "%2D.5e3x"},
      {"a-b+c", "a-b+c", "a%2Db%2Bc"},
      {"a:b", "a:b", "a%3Ab"},
      {"\xc3\xbc", "\xc3\xbc", "%C3%BC"},
      {"tab\there", "tab%09here", "tab%09here"},
      {"*star", "%2Astar", "%2Astar"},
      {"'MARKER'", "%27MARKER'", "'MARKER'"},
      {"'intend'", "%27intend'", "'intend'"},
      {"$x", "%24x", "$x"},
      {"a$", "a$", "a$"},
      {"a%41", "a%2541", "a%2541"},
      {"100%", "100%", "%3100%"},
      {"%~const", "%~const", "%25~const"},
      {"%~range.r0", "%~range.r0", "%25~range.r0"},
      {"plain_(1).x", "plain_(1).x", "plain_(1).x"},
      {"info", "info", "info"},
      {"x-3", "x-3", "x%2D3"},
  };
  std::vector<std::string> names;
  for (const auto& c : cases) {
    names.push_back(c.name);
    var('I', c.name, 1, -2, 3);
  }
  const int n = int(names.size());
  for (int i = 0; i < n; ++i) add_row({i}, {1}, -1, 1, names[size_t(i)].c_str());
  ASSERT_EQ(QVXsetdblattr(model, "ObjConst", 2.5), 0);
  for (const char* suffix : {".mps", ".lp"}) {
    SCOPED_TRACE(suffix);
    const std::string file = path(suffix);
    ASSERT_EQ(QVXwrite(model, file.c_str()), 0);
    const std::string text = read_text(file);
    for (const auto& c : cases) {
      const std::string written = std::string(suffix) == ".mps" ? c.mps : c.lp;
      EXPECT_NE(text.find(" " + written + " "), std::string::npos) << c.name << " in\n" << text;
    }
    QVXmodel back = read_model(file);
    ASSERT_NE(back, nullptr);
    const Snapshot s = snapshot(back);
    EXPECT_EQ(s.col_names, names);
    EXPECT_EQ(s.row_names, names);
    EXPECT_EQ(first_difference(s, snapshot(model)), "");
  }
  // Start files escape only what breaks their words, and still find a column
  // given by its stored name (by hand) unless another column is written so.
  const std::vector<int> all = iota(n);
  std::vector<double> starts(static_cast<size_t>(n));
  for (int j = 0; j < n; ++j) starts[size_t(j)] = j;
  ASSERT_EQ(QVXsetdblattrlist(model, "Start", n, all.data(), starts.data()), 0);
  const std::string mst = path(".mst");
  ASSERT_EQ(QVXwrite(model, mst.c_str()), 0);
  EXPECT_NE(read_text(mst).find("\n3 "), std::string::npos) << read_text(mst);
  EXPECT_NE(read_text(mst).find("\n%2Astar "), std::string::npos) << read_text(mst);
  const std::vector<double> undefined(size_t(n), QVX_UNDEFINED);
  ASSERT_EQ(QVXsetdblattrlist(model, "Start", n, all.data(), undefined.data()), 0);
  ASSERT_EQ(QVXread(model, mst.c_str()), 0);
  std::vector<double> got(static_cast<size_t>(n));
  ASSERT_EQ(QVXgetdblattrlist(model, "Start", n, all.data(), got.data()), 0);
  EXPECT_EQ(got, starts);
  ASSERT_EQ(QVXread(model, file_with(".mst", "3 -1\nRHS -2\n").c_str()), 0);
  const int by_name[] = {col(model, "3"), col(model, "RHS")};
  ASSERT_EQ(QVXgetdblattrlist(model, "Start", 2, by_name, got.data()), 0);
  EXPECT_EQ(got[0], -1);
  EXPECT_EQ(got[1], -2);

  // Files of other writers are not decoded: their names stay as written.
  const struct {
    const char* suffix;
    const char* text;
  } foreign[] = {
      {".lp", "Minimize\n obj: a%41 + %~const\nSubject To\n r%20: a%41 >= 1\nEnd\n"},
      {".mps", "ROWS\n N obj\n G r%20\nCOLUMNS\n a%41 r%20 1\n %~const obj 1\nENDATA\n"},
  };
  for (const auto& f : foreign) {
    SCOPED_TRACE(f.text);
    const Snapshot s = snapshot(read_model(file_with(f.suffix, f.text)));
    EXPECT_EQ(s.col_names, std::vector<std::string>({"a%41", "%~const"}));
    EXPECT_EQ(s.row_names, std::vector<std::string>({"r%20"}));
  }
}

// Other readers take an integer MPS column without bounds for a binary one
// (GLPK also one with only a lower bound), GLPK refuses a BV column with a
// bound of its own and an integer column with a fractional bound, and both
// read an LP binary with bounds of its own as an integer column with those
// bounds: every integer column states its upper bound in MPS and is written
// with the bounds it is solved in (a binary's within [0, 1], every integer
// bound rounded inward), and a binary's stored bounds beyond them go to
// lines only this library reads ("*@" in MPS, "\@" in LP: comments to
// others). An integer column's bounds come back as written.
TEST_F(Files, IntegerAndBinaryBoundsReadTheSameEverywhere) {
  const struct {
    char type;
    double lb, ub;
    std::vector<std::string> mps, lp;  // the lines that bound column x
    double lb_back = NAN, ub_back = NAN;  // where they differ from lb, ub
  } cases[] = {
      {'I', 0, 1e20, {" PL BND x"}, {}},
      {'I', -3, 1e20, {" LO BND x -3", " PL BND x"}, {" x >= -3"}},
      {'I', -1e20, 1e20, {" FR BND x"}, {" x free"}},
      {'I', -1e20, 4, {" MI BND x", " UP BND x 4"}, {" -inf <= x <= 4"}},
      {'I', 0, 1, {" UP BND x 1"}, {" x <= 1"}},
      {'I', 2, 2, {" FX BND x 2"}, {" x = 2"}},
      {'B', 0, 1, {" BV BND x"}, {}},
      {'B', 0, 20, {" BV BND x", "*@ BV BND x", "*@ UP BND x 20"}, {"\\@ 0 <= x <= 20"}},
      {'B', -5, 1e20, {" BV BND x", "*@ BV BND x", "*@ LO BND x -5", "*@ PL BND x"}, {"\\@ -5 <= x <= +inf"}},
      {'B', 0.5, 7, {" FX BND x 1", "*@ BV BND x", "*@ LO BND x 0.5", "*@ UP BND x 7"},
       {" 1 <= x <= 1", "\\@ 0.5 <= x <= 7"}},
      {'B', 0, 0.5, {" FX BND x 0", "*@ BV BND x", "*@ UP BND x 0.5"}, {" 0 <= x <= 0", "\\@ 0 <= x <= 0.5"}},
      {'B', -0.0, 1, {" BV BND x", "*@ BV BND x", "*@ LO BND x -0"}, {"\\@ -0 <= x <= 1"}},
      {'I', 0.5, 2.5, {" LO BND x 1", " UP BND x 2"}, {" 1 <= x <= 2"}, 1, 2},
      {'I', -2.5, 1e20, {" LO BND x -2", " PL BND x"}, {" x >= -2"}, -2, 1e20},
      {'I', -0.5, 0.5, {" FX BND x 0"}, {" x = 0"}, 0, 0},
      {'I', 1e-7, 3 - 1e-7, {" UP BND x 3"}, {" x <= 3"}, 0, 3},
      {'N', 0.5, 4.5, {" SC BND x 4", " LO BND x 1"}, {" 1 <= x <= 4"}, 1, 4},
      {'C', 0, 1e20, {}, {}},
      {'C', -3, 1e20, {" LO BND x -3"}, {" x >= -3"}},
      {'C', 0.5, 2.5, {" LO BND x 0.5", " UP BND x 2.5"}, {" 0.5 <= x <= 2.5"}},
  };
  for (const auto& c : cases) {
    QVXfreemodel(model);
    ASSERT_EQ(QVXnewmodel(env, &model, "m", 0, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    var(c.type, "x", 1, c.lb, c.ub);
    var('C', "y", 0, 0, 1e20);
    add_row({0, 1}, {1, 1}, -1e20, 10, "c");
    for (const char* suffix : {".mps", ".lp"}) {
      SCOPED_TRACE(std::string(1, c.type) + " [" + std::to_string(c.lb) + ", " + std::to_string(c.ub) +
                   "] " + suffix);
      const bool mps = std::string(suffix) == ".mps";
      const std::string file = path(suffix);
      ASSERT_EQ(QVXwrite(model, file.c_str()), 0);
      const std::string text = read_text(file);
      std::vector<std::string> lines;
      std::istringstream in(text);
      const std::string bounds_section = mps ? "BOUNDS" : "Bounds";
      bool in_bounds = false;
      for (std::string line; std::getline(in, line);) {
        if (line[0] != ' ' && line[0] != '*' && line[0] != '\\') in_bounds = line == bounds_section;
        if (in_bounds && line != bounds_section && line.find(" x") != std::string::npos)
          lines.push_back(line);
      }
      EXPECT_EQ(lines, mps ? c.mps : c.lp) << text;
      Snapshot want = snapshot(model);
      if (!std::isnan(c.lb_back)) {
        want.lb[0] = c.lb_back;
        want.ub[0] = c.ub_back;
      }
      EXPECT_EQ(first_difference(snapshot(read_model(file)), want), "");
    }
  }
  // The bounds follow the model's integer tolerance, as its solves do.
  QVXfreemodel(model);
  ASSERT_EQ(QVXnewmodel(env, &model, "m", 0, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  var('I', "x", 1, 1.05, 3.95);
  ASSERT_EQ(QVXsetdblparam(QVXgetenv(model), "MIP/IntegerTolerance", 0.1), 0);
  const std::string file = path(".lp");
  ASSERT_EQ(QVXwrite(model, file.c_str()), 0);
  EXPECT_NE(read_text(file).find("\n 1 <= x <= 4\n"), std::string::npos) << read_text(file);
}

// HiGHS and GLPK read no "lo <= expr <= up" row, no bare constant in the
// objective (GLPK) and no infinite side (GLPK), and GLPK takes a side of
// -1e30 for a finite one: ranged and free rows get a column bounded by their
// sides (free), constants a column fixed at 1.
// The range columns are numbered: named after a long row, they would pass
// the 255 bytes GLPK allows a name.
TEST_F(Files, LpRowsAndConstantsInFormsOtherReadersTake) {
  add_columns(2);
  const std::string long_name(QVX_MAX_NAMELEN, 'r');
  add_row({0, 1}, {1, 2}, -7.5, 1.25, "ranged");
  add_row({0}, {1}, -1e20, 1e20, "open");
  add_row({}, {}, 1, 1e20, "empty");
  add_row({1}, {3}, -0.0, 0.0, "zeros");
  add_row({0}, {1}, 2, 3, long_name.c_str());
  ASSERT_EQ(QVXsetdblattr(model, "ObjConst", -12.75), 0);
  const std::string file = path(".lp");
  ASSERT_EQ(QVXwrite(model, file.c_str()), 0);
  const std::string text = read_text(file);
  for (const char* wanted :
       {"\\Names: %XX escapes\n", " obj: 0 x0 + 0 x1 - 12.75 %~const\n",
        " ranged: x0 + 2 x1 - %~range.0 = 0\n", " open: x0 - %~range.1 = 0\n", " empty: 0 %~const >= 1\n",
        " zeros: 3 x1 - %~range.3 = 0\n", " %~const = 1\n", " -7.5 <= %~range.0 <= 1.25\n",
        " -0 <= %~range.3 <= 0\n", " - %~range.4 = 0\n", " 2 <= %~range.4 <= 3\n",
        " %~range.1 free\n"})
    EXPECT_NE(text.find(wanted), std::string::npos) << wanted << " in\n" << text;
  EXPECT_EQ(text.find("inf"), std::string::npos) << text;
  EXPECT_EQ(first_difference(snapshot(read_model(file)), snapshot(model)), "");
  // Files written before, with range columns named after their rows and free
  // rows as ">= -1e30", read the same.
  std::string named = text;
  for (const auto& [now, before] : {std::pair<std::string, std::string>{" x0 - %~range.1 = 0", " x0 >= -1e30"},
                                    {" %~range.1 free\n", ""}})
    named.replace(named.find(now), now.size(), before);
  for (const auto& [number, row] : {std::pair<std::string, std::string>{"%~range.0 ", "%~range.ranged "},
                                    {"%~range.3 ", "%~range.zeros "}})
    for (size_t at; (at = named.find(number)) != std::string::npos;) named.replace(at, number.size(), row);
  EXPECT_NE(named.find(" -0 <= %~range.zeros <= 0\n"), std::string::npos) << named;
  EXPECT_EQ(first_difference(snapshot(read_model(file_with(".lp", named))), snapshot(model)), "");
}

// The write's note on escaped names shows a stored name as a refusal shows a
// word of a file: a name read from a file reaches the terminal neither raw
// nor whole.
TEST_F(Files, TheNoteOnEscapedNamesIsShortAndPrintable) {
  const std::string log = log_to_file();
  const std::string name = "a\x1b]0;title\x07" + std::string(200, 'b');
  var('C', name.c_str(), 1, 0, 5);
  const std::string file = path(".lp");
  ASSERT_EQ(QVXwrite(model, file.c_str()), 0);
  const std::string text = read_text(log);
  EXPECT_NE(text.find("column 0 'a\\x1B]0;title\\x07bbb"), std::string::npos) << text;
  EXPECT_EQ(text.find('\x1b'), std::string::npos);
  EXPECT_EQ(text.find('\x07'), std::string::npos);
  EXPECT_EQ(text.find(std::string(100, 'b')), std::string::npos);
}

// Other readers refuse a name longer than 255 bytes ("token too long"): a
// name whose escapes pass that in a model file is replaced there, and said
// so; the files about a model, which only this library reads, keep it.
TEST_F(Files, NamesLongerThanOtherReadersTakeAreReplacedInModelFiles) {
  const std::string log = log_to_file();
  std::string accents;
  for (int k = 0; k < 90; ++k) accents += "\xc3\xa9";  // 180 bytes, 540 as LP escapes
  const std::string longest(QVX_MAX_NAMELEN, 'a'), spaced = "b b" + std::string(QVX_MAX_NAMELEN - 3, 'b');
  const std::vector<std::string> names = {accents, longest, spaced, "x"};
  for (const std::string& n : names) var('I', n.c_str(), 1, 0, 5);
  add_row({0, 1, 2, 3}, {1, 1, 1, 1}, 2, 1e20, accents.c_str());
  const struct {
    const char* suffix;
    std::vector<std::string> cols;
    std::string row;
    const char* note;
  } cases[] = {
      {".lp", {"C0", longest, "C2", "x"}, "R0",
       "3 names replaced by generated ones: column 0 '" },
      {".mps", {accents, longest, "C2", "x"}, accents,
       "1 name replaced by generated ones: column 2 'b b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.suffix);
    const std::string file = path(c.suffix);
    ASSERT_EQ(QVXwrite(model, file.c_str()), 0);
    std::istringstream words(read_text(file));
    for (std::string w; words >> w;) EXPECT_LE(w.size(), size_t(QVX_MAX_NAMELEN)) << w;
    const Snapshot s = snapshot(read_model(file));
    EXPECT_EQ(s.col_names, c.cols);
    EXPECT_EQ(s.row_names, std::vector<std::string>({c.row}));
    EXPECT_NE(read_text(log).find("Wrote " + file + ": " + c.note), std::string::npos) << read_text(log);
  }
  // A start file names every column as stored, and reads back.
  const std::vector<int> all = iota(4);
  const std::vector<double> starts = {1, 2, 3, 4};
  ASSERT_EQ(QVXsetdblattrlist(model, "Start", 4, all.data(), starts.data()), 0);
  const std::string mst = path(".mst");
  ASSERT_EQ(QVXwrite(model, mst.c_str()), 0);
  EXPECT_NE(read_text(mst).find("\n" + accents + " 1\n"), std::string::npos) << read_text(mst);
  const std::vector<double> undefined(4, QVX_UNDEFINED);
  ASSERT_EQ(QVXsetdblattrlist(model, "Start", 4, all.data(), undefined.data()), 0);
  ASSERT_EQ(QVXread(model, mst.c_str()), 0);
  std::vector<double> got(4);
  ASSERT_EQ(QVXgetdblattrlist(model, "Start", 4, all.data(), got.data()), 0);
  EXPECT_EQ(got, starts);
}

// The text with each blank-separated word found in `spelling` replaced.
std::string respelled(const std::string& text, const std::map<std::string, std::string>& spelling) {
  std::string out, word;
  auto flush = [&] {
    auto it = spelling.find(word);
    out += it == spelling.end() ? word : it->second;
    word.clear();
  };
  for (char c : text) {
    if (c == ' ' || c == '\n') {
      flush();
      out += c;
    } else {
      word += c;
    }
  }
  flush();
  return out;
}

// Solution, start and basis files have no keywords where a name stands: they
// write names as stored but for what would break their words, so that a
// script finds a column by its name. Reading start and basis files still
// takes names as files written before spelled them (the first byte of a
// keyword or number-like name escaped) and as .mps files spell them.
TEST_F(Files, FilesAboutAModelWriteNamesAsStored) {
  const char* const cols[] = {"fx", "up", "2x", "#c", "a b", "$d", "%41"};
  for (const char* n : cols) var('C', n, 1, 0, 10);
  add_row({0, 1}, {1, 1}, -1e20, 4, "rhs");
  add_row({1, 2}, {1, 2}, -1e20, 6, "max");
  add_row({2, 3, 4, 5, 6}, {1, 1, 1, 1, 1}, -1e20, 9, "name");
  ASSERT_EQ(QVXsetintattr(model, "ModelSense", -1), 0);
  optimize();
  const std::vector<int> all = iota(7);
  const std::vector<double> starts = {1, 2, 3, 4, 5, 6, 7};
  ASSERT_EQ(QVXsetdblattrlist(model, "Start", 7, all.data(), starts.data()), 0);
  const std::string sol = path(".sol"), mst = path(".mst"), bas = path(".bas");
  for (const std::string& f : {sol, mst, bas}) ASSERT_EQ(QVXwrite(model, f.c_str()), 0);
  const std::vector<std::string> written = {"fx", "up", "2x", "%23c", "a%20b", "$d", "%2541"};
  for (const std::string& f : {sol, mst}) {
    std::istringstream in(read_text(f));
    std::vector<std::string> first_words;
    for (std::string line; std::getline(in, line);)
      if (line[0] != '#') first_words.push_back(line.substr(0, line.find(' ')));
    EXPECT_EQ(first_words, written) << read_text(f);
  }
  const std::string basis = read_text(bas);
  for (const char* pair : {" XU fx rhs\n", " XU $d name\n"})
    EXPECT_NE(basis.find(pair), std::string::npos) << pair << " in\n" << basis;

  // As written, as written before, and as .mps files write the names.
  const std::map<std::string, std::string> before = {
      {"fx", "%66x"}, {"up", "%75p"}, {"2x", "%32x"}, {"rhs", "%72hs"}, {"max", "%6Dax"}, {"name", "%6Eame"}};
  const std::map<std::string, std::string> as_mps = {{"$d", "%24d"}, {"rhs", "%72hs"}, {"name", "%6Eame"}};
  const std::map<std::string, std::string> as_written;
  for (const auto* spelling : {&as_written, &before, &as_mps}) {
    const std::vector<double> undefined(7, QVX_UNDEFINED);
    ASSERT_EQ(QVXsetdblattrlist(model, "Start", 7, all.data(), undefined.data()), 0);
    for (const std::string& f : {mst, bas}) {
      SCOPED_TRACE(f);
      const std::string file = file_with(f.substr(f.size() - 4), respelled(read_text(f), *spelling));
      ASSERT_EQ(QVXread(model, file.c_str()), 0) << read_text(file);
    }
    std::vector<double> got(7);
    ASSERT_EQ(QVXgetdblattrlist(model, "Start", 7, all.data(), got.data()), 0);
    EXPECT_EQ(got, starts);
  }
}

// One fixed-MPS data line: the fields start at columns 2, 5, 15, 25, 40, 50.
std::string fixed_line(std::initializer_list<const char*> fields) {
  static const size_t kStart[] = {1, 4, 14, 24, 39, 49};
  std::string line;
  size_t f = 0;
  for (const char* field : fields) {
    line.resize(kStart[f++], ' ');
    line += field;
  }
  return line + "\n";
}

TEST_F(Files, ReadsFixedMpsAsOtherToolsWriteIt) {
  std::string text =
      "NAME          FIXEDMPS\n"
      "* names with blanks need fixed columns\n"
      "OBJSENSE\n"
      "    MAX\n"
      "ROWS\n" +
      fixed_line({"N", "COST"}) + fixed_line({"E", "BAL ONE"}) + fixed_line({"E", "BAL TWO"}) +
      fixed_line({"L", "CAP"}) + fixed_line({"G", "DEM"}) + "COLUMNS\n" +
      fixed_line({"", "X ONE", "COST", "1", "BAL ONE", "2"}) +
      fixed_line({"", "X ONE", "CAP", "1"}) +
      "    MARKER                 'MARKER'                 'INTORG'\n" +
      fixed_line({"", "Y", "COST", "2", "BAL TWO", "1"}) +
      "    MARKER                 'MARKER'                 'INTEND'\n" +
      fixed_line({"", "A", "CAP", "1", "DEM", "1"}) + fixed_line({"", "B", "CAP", "1"}) +
      fixed_line({"", "C", "CAP", "1"}) + fixed_line({"", "D", "CAP", "1"}) +
      fixed_line({"", "F", "DEM", "-1"}) + "RHS\n" +
      fixed_line({"", "RHS1", "COST", "-10", "BAL ONE", "4"}) +
      fixed_line({"", "RHS1", "BAL TWO", "6", "CAP", "8"}) + "RANGES\n" +
      fixed_line({"", "RNG", "BAL ONE", "3", "BAL TWO", "-2"}) + "BOUNDS\n" +
      fixed_line({"UP", "BND1", "X ONE", "5"}) + fixed_line({"MI", "BND1", "A"}) +
      fixed_line({"PL", "BND1", "B"}) + fixed_line({"BV", "BND1", "C"}) +
      fixed_line({"LI", "BND1", "D", "2"}) + fixed_line({"UI", "BND1", "D", "9"}) +
      fixed_line({"FR", "BND1", "F"}) + "ENDATA\n";
  QVXmodel m = read_model(file_with(".mps", text));
  ASSERT_NE(m, nullptr);
  const Snapshot s = snapshot(m);
  EXPECT_EQ(s.name, "FIXEDMPS");
  EXPECT_EQ(s.sense, -1);
  EXPECT_EQ(s.obj_const, 10);  // minus the objective row's RHS
  EXPECT_EQ(s.col_names, std::vector<std::string>({"X ONE", "Y", "A", "B", "C", "D", "F"}));
  EXPECT_EQ(s.row_names, std::vector<std::string>({"BAL ONE", "BAL TWO", "CAP", "DEM"}));
  EXPECT_EQ(s.vtype, "CICCBIC");
  EXPECT_EQ(s.obj, std::vector<double>({1, 2, 0, 0, 0, 0, 0}));
  // Y is integer without bounds: [0, +inf).
  EXPECT_EQ(s.lb, std::vector<double>({0, 0, -1e20, 0, 0, 2, -1e20}));
  EXPECT_EQ(s.ub, std::vector<double>({5, 1e20, 1e20, 1e20, 1, 9, 1e20}));
  // E rows: a positive range extends up, a negative one down.
  EXPECT_EQ(s.lhs, std::vector<double>({4, 4, -1e20, 0}));
  EXPECT_EQ(s.rhs, std::vector<double>({7, 6, 8, 1e20}));
  EXPECT_EQ(s.beg, std::vector<int>({0, 1, 2, 7, 9}));
  EXPECT_EQ(s.ind, std::vector<int>({0, 1, 0, 2, 3, 4, 5, 2, 6}));
}

TEST_F(Files, ReadsFreeMpsVariants) {
  const std::string text =
      "* free MPS from another writer\n"
      "NAME free model\n"
      "OBJSENSE MAXIMIZE\n"
      "ROWS\n"
      " N obj\n"
      " L lim\n"
      " G low\n"
      " N spare\n"
      " E fix\n"
      "COLUMNS\n"
      " x obj 1 lim 1\n"
      " x low 1\n"
      " y obj 1 lim 1\n"
      " y spare 4\n"
      " z fix 1 obj 0.5\n"
      " s lim 1\n"
      "RHS\n"
      " lim 10 obj -2.5\n"
      " low 1\n"
      "RANGES\n"
      " RNG lim 4 low -3\n"
      "BOUNDS\n"
      " UP BND x -1\n"
      " LO BND y -4\n"
      " UP BND y -1\n"
      " SC BND s 6\n"
      "QMATRIX\n"
      " x x 2\n"
      " x y 3\n"
      " y x 3\n"
      "SOS\n"
      " S1 SOS first 1\n"
      " first x:1 y:2  z:3\n"
      " S2 second\n"
      " s 1.5\n"
      " second x 2.5\n"
      " first s:4\n"
      "ENDATA\n";
  QVXmodel m = read_model(file_with(".qps", text));
  ASSERT_NE(m, nullptr);
  const Snapshot s = snapshot(m);
  EXPECT_EQ(s.name, "free model");
  EXPECT_EQ(s.sense, -1);
  EXPECT_EQ(s.obj_const, 2.5);
  // A second N row stays as a free row.
  EXPECT_EQ(s.row_names, std::vector<std::string>({"lim", "low", "spare", "fix"}));
  EXPECT_EQ(s.lhs, std::vector<double>({6, 1, -1e20, 0}));
  EXPECT_EQ(s.rhs, std::vector<double>({10, 4, 1e20, 0}));
  // A negative UP without a lower bound moves the lower bound to -inf.
  EXPECT_EQ(s.lb, std::vector<double>({-1e20, -4, 0, 0}));
  EXPECT_EQ(s.ub, std::vector<double>({-1, -1, 1e20, 6}));
  EXPECT_EQ(s.vtype, "CCCS");
  // QMATRIX lists both triangles of Q in 0.5 x'Qx: x^2 + 3xy.
  const std::map<std::pair<int, int>, double> quad = {{{0, 0}, 1}, {{0, 1}, 3}};
  EXPECT_EQ(s.quad, quad);
  // Members a line at a time or listed, in the set the line names.
  EXPECT_EQ(s.sos_types, std::vector<int>({1, 2}));
  EXPECT_EQ(s.sos_members, std::vector<std::vector<int>>({{0, 1, 2, 3}, {3, 0}}));
  EXPECT_EQ(s.sos_weights, std::vector<std::vector<double>>({{1, 2, 3, 4}, {1.5, 2.5}}));
}

// A line that starts in the first column with a keyword but holds more
// words than that keyword's line is data of the section it stands in: some
// writers start free-MPS data lines in the first column, the RHS vector is
// commonly named RHS, and a column may be named like a keyword. The value of
// OBJSENSE or OBJNAME may stand on the next line, in the first column too.
TEST_F(Files, MpsLinesStartingWithAKeywordReadAsWhatTheyHold) {
  const std::string head = "NAME t\nROWS\n N obj\n L c1\nCOLUMNS\n";
  const struct {
    const char* what;
    std::string text;
    int sense;
    std::vector<std::string> col_names;
    std::vector<double> obj, lhs, rhs;
    std::vector<int> ind;
    std::map<std::pair<int, int>, double> quad;
    std::vector<std::vector<int>> sos_members;
  } cases[] = {
      {"the RHS vector named RHS", head + " x obj -1 c1 1\nRHS\nRHS c1 4\nENDATA\n", 1, {"x"}, {-1},
       {-1e20}, {4}, {0}, {}, {}},
      {"the RANGES vector named RANGES",
       "NAME t\nROWS\n N obj\n E c1\nCOLUMNS\n x obj -1 c1 1\nRHS\n RHS c1 4\nRANGES\nRANGES c1 2\nENDATA\n",
       1, {"x"}, {-1}, {4}, {6}, {0}, {}, {}},
      {"columns named like keywords",
       head + "NAME obj -1 c1 1\nRANGES obj -2 c1 1\nBOUNDS obj 1\nENDATA obj 1 c1 1\nRHS\n RHS c1 4\nENDATA\n",
       1, {"NAME", "RANGES", "BOUNDS", "ENDATA"}, {-1, -2, 1, 1}, {-1e20}, {4}, {0, 1, 3}, {}, {}},
      {"their quadratic terms and SOS members",
       head + " RHS obj 1 c1 1\n RANGES obj 1\nQUADOBJ\nRHS RHS 2\nRHS RANGES 1\nSOS\n S1 SOS s1 1\n"
              "RANGES 1\nRHS 2\nENDATA\n",
       1, {"RHS", "RANGES"}, {1, 1}, {-1e20}, {0}, {0}, {{{0, 0}, 1}, {{0, 1}, 1}}, {{1, 0}}},
      {"the sense after OBJSENSE in the first column",
       "NAME t\nOBJSENSE\nMAX\nROWS\n N obj\n L c1\nCOLUMNS\n x obj 1 c1 1\nRHS\n RHS c1 4\nENDATA\n", -1,
       {"x"}, {1}, {-1e20}, {4}, {0}, {}, {}},
      {"the row after OBJNAME in the first column",
       "OBJNAME\ncost\nROWS\n N obj\n N cost\n L c1\nCOLUMNS\n x obj 5 cost -1\n x c1 1\nRHS\n RHS c1 4\nENDATA\n",
       1, {"x"}, {-1}, {-1e20, -1e20}, {1e20, 4}, {0, 0}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Snapshot s = snapshot(read_model(file_with(".mps", c.text)));
    EXPECT_EQ(s.sense, c.sense);
    EXPECT_EQ(s.col_names, c.col_names);
    EXPECT_EQ(s.obj, c.obj);
    EXPECT_EQ(s.lhs, c.lhs);
    EXPECT_EQ(s.rhs, c.rhs);
    EXPECT_EQ(s.ind, c.ind);
    EXPECT_EQ(s.quad, c.quad);
    EXPECT_EQ(s.sos_members, c.sos_members);
  }
}

TEST_F(Files, ReadsLpVariantsAndSpellings) {
  const struct {
    const char *max, *st, *gen, *bin, *semi;
  } spellings[] = {
      {"Maximize", "Subject To", "Generals", "Binaries", "Semi-continuous"},
      {"max", "st", "gen", "bin", "semis"},
      {"MAXIMUM", "such that", "Integers", "Binary", "Semi"},
      {"maximise", "s.t.", "General", "BIN", "semi-continuous"},
  };
  for (const auto& sp : spellings) {
    SCOPED_TRACE(sp.max);
    const std::string text = std::string("\\Problem name: variants\n") + sp.max +
                             "\n"
                             " \\* a block comment\n"
                             "   over two lines *\\ obj: 2 x[1] + 3 y(2).b - z\n"
                             "   + 1.5 + [ 2 x[1] ^ 2 + 3 x[1] * y(2).b ] / 2\n" +
                             sp.st +
                             "\n"
                             " c1: x[1] + y(2).b\n"
                             "     + z <= 10  \\ continued over lines\n"
                             " -R2: 2 <= x[1] - z <= 5\n"
                             " 3 >= y(2).b\n"
                             " c4: x[1] + x[1] + 0 z = 4\n"
                             " ic: b = 1 -> x[1] + z <= 3\n"
                             "Bounds\n"
                             " x[1] <= 40\n"
                             " -inf <= z <= +infinity\n"
                             " y(2).b >= -5\n"
                             " -5 <= w <= 3\n"
                             " v = 2\n"
                             " u free\n"
                             " t <= -1\n"
                             " b <= 1\n" +
                             sp.gen + "\n g1 g2\n" + sp.bin + "\n b\n" + sp.semi +
                             "\n sc g2\n"
                             "SOS\n"
                             " s1: S1:: x[1]:1 z:2\n"
                             " S2:: w:1.5 v:2.5 u:3.5\n"
                             "End\n";
    QVXmodel m = read_model(file_with(".lp", text));
    ASSERT_NE(m, nullptr);
    const Snapshot s = snapshot(m);
    EXPECT_EQ(s.name, "variants");
    EXPECT_EQ(s.sense, -1);
    EXPECT_EQ(s.obj_const, 1.5);
    // Columns in order of first appearance, wherever that is.
    EXPECT_EQ(s.col_names, std::vector<std::string>({"x[1]", "y(2).b", "z", "b", "w", "v", "u",
                                                     "t", "g1", "g2", "sc"}));
    EXPECT_EQ(s.vtype, "CCCBCCCCINS");
    EXPECT_EQ(s.obj, std::vector<double>({2, 3, -1, 0, 0, 0, 0, 0, 0, 0, 0}));
    // A negative upper bound keeps the default lower bound 0.
    EXPECT_EQ(s.lb, std::vector<double>({0, -5, -1e20, 0, -5, 2, -1e20, 0, 0, 0, 0}));
    EXPECT_EQ(s.ub, std::vector<double>({40, 1e20, 1e20, 1, 3, 2, 1e20, -1, 1e20, 1e20, 1e20}));
    EXPECT_EQ(s.row_names, std::vector<std::string>({"c1", "R2", "", "c4"}));
    EXPECT_EQ(s.lhs, std::vector<double>({-1e20, 2, -1e20, 4}));
    EXPECT_EQ(s.rhs, std::vector<double>({10, 5, 3, 4}));
    // Repeated terms add up; an explicit zero stays an entry.
    EXPECT_EQ(s.ind, std::vector<int>({0, 1, 2, 0, 2, 1, 0, 2}));
    EXPECT_EQ(s.val, std::vector<double>({1, 1, 1, 1, -1, 1, 2, 0}));
    const std::map<std::pair<int, int>, double> quad = {{{0, 0}, 1}, {{0, 1}, 1.5}};
    EXPECT_EQ(s.quad, quad);
    EXPECT_EQ(s.sos_types, std::vector<int>({1, 2}));
    EXPECT_EQ(s.sos_members, std::vector<std::vector<int>>({{0, 2}, {4, 5, 6}}));
    EXPECT_EQ(s.sos_weights, std::vector<std::vector<double>>({{1, 2}, {1.5, 2.5, 3.5}}));
    ASSERT_EQ(s.indicators.size(), 1u);
    EXPECT_EQ(s.indicators[0].name, "ic");
    EXPECT_EQ(s.indicators[0].binvar, 3);
    EXPECT_EQ(s.indicators[0].ind, std::vector<int>({0, 2}));
    EXPECT_EQ(s.indicators[0].sense, '<');
    EXPECT_EQ(s.indicators[0].rhs, 3);
  }
}

// A run of signs stands for their product wherever a sign may stand, across
// comments and lines too; only a single sign may come before a row's label.
TEST_F(Files, RunsOfLpSignsReadAsTheirProduct) {
  const std::string text =
      "Minimize\n"
      " obj: - - x + - y \\* a comment *\\ -\n"
      " - z + [ - - 2 x ^ 2 ] / 2\n"
      "Subject To\n"
      " c1: - + - x - - - y >= - - 2\n"
      " -R2: x - +\n"
      "   + z <= - + 5\n"
      "Bounds\n"
      " - - 1 <= x <= - - 3\n"
      "End\n";
  const Snapshot s = snapshot(read_model(file_with(".lp", text)));
  EXPECT_EQ(s.col_names, std::vector<std::string>({"x", "y", "z"}));
  EXPECT_EQ(s.obj, std::vector<double>({1, -1, 1}));
  EXPECT_EQ(s.quad, (std::map<std::pair<int, int>, double>{{{0, 0}, 1}}));
  EXPECT_EQ(s.row_names, std::vector<std::string>({"c1", "R2"}));
  EXPECT_EQ(s.ind, std::vector<int>({0, 1, 0, 2}));
  EXPECT_EQ(s.val, std::vector<double>({1, -1, 1, -1}));
  EXPECT_EQ(s.lhs, std::vector<double>({2, -1e20}));
  EXPECT_EQ(s.rhs, std::vector<double>({1e20, -5}));
  EXPECT_EQ(s.lb, std::vector<double>({1, 0, 0}));
  EXPECT_EQ(s.ub, std::vector<double>({3, 1e20, 1e20}));
  for (const char* label : {" - - R1: x >= 1\n", " +-R1: x >= 1\n", " -\n -R1: x >= 1\n"}) {
    SCOPED_TRACE(label);
    QVXmodel m = nullptr;
    const std::string file =
        file_with(".lp", std::string("Minimize\n obj: x\nSubject To\n") + label + "End\n");
    EXPECT_EQ(QVXreadmodel(env, file.c_str(), &m), QVX_ERR_FORMAT_ERROR);
    EXPECT_EQ(m, nullptr);
  }
}

// The LP reader makes tokens a stretch of a line at a time: a line of any
// length reads as the same terms a line each, whichever token, run of signs
// or run of blanks (longer than a stretch) straddles a stretch's end, in the
// objective and in a row.
TEST_F(Files, LongLpLinesReadAsTheSameTermsALineEach) {
  const std::vector<std::string> terms = {"+ 2 x", "- - 3 y[1]", "+ 1e-3 z", "- + - 4.5 w", "+ x",
                                          "- 0.25 y[1]", "+ - z", "+ 6 v2"};
  const std::string rows = "Subject To\n c1: x + y[1] + z + w + v2 <= 10\nEnd\n";
  for (size_t shift : {0, 1, 2, 3, 5, 7, 11}) {
    SCOPED_TRACE(shift);
    std::string line(shift, ' '), a_line_each;
    for (size_t k = 0; k < 3000; ++k) {
      const std::string& term = terms[k % terms.size()];
      line += ' ' + term + (k == 1500 ? std::string(5000, ' ') : "");
      a_line_each += ' ' + term + '\n';
    }
    const Snapshot want = snapshot(read_model(file_with(".lp", "Minimize\n obj:\n" + a_line_each + rows)));
    EXPECT_EQ(first_difference(snapshot(read_model(file_with(".lp", "Minimize\n obj:" + line + "\n" + rows))),
                               want),
              "");
    // The same terms as a row: its coefficients are the objective's.
    const Snapshot row =
        snapshot(read_model(file_with(".lp", "Minimize\n obj: x\nSubject To\n c1:" + line + " <= 10\nEnd\n")));
    EXPECT_EQ(row.col_names, want.col_names);
    EXPECT_EQ(row.val, want.obj);
  }
}

// Files whose meaning readers differ on, where this library keeps one
// reading: read, with a log line naming the columns and their lines. A
// negative MPS upper bound without a lower bound keeps the classic
// convention (lower bound -infinity, where HiGHS and GLPK keep 0 and find
// the column infeasible); an LP binary with bounds of its own is read as
// HiGHS and GLPK read it, an integer column with those bounds.
TEST_F(Files, ReadingsOtherReadersMayNotShareAreLogged) {
  const std::string mps_head = "ROWS\n N obj\n L c\nCOLUMNS\n x obj -1 c 1\n y obj -1 c 1\n";
  const std::string lp_head = "Maximize\n obj: x\nSubject To\n c: x + y <= 100\n";
  const char* const lower_moved =
      "columns with a negative upper bound and no lower bound get the lower bound -infinity "
      "(readers that keep 0 find them infeasible): ";
  const char* const wide_binary =
      "binary columns with bounds beyond [0, 1] are read as integer columns with those bounds: ";
  const char* const unbounded_integer =
      "integer columns between MARKER lines with no bound line get the bounds [0, +infinity) "
      "(other readers take them for binary, [0, 1]): ";
  const std::string integer_block = "ROWS\n N obj\n L c\nCOLUMNS\n M 'MARKER' 'INTORG'\n x obj -1 c 1\n";
  const struct {
    const char* what;
    const char* suffix;
    std::string text;
    char type;  // of column x
    double lb, ub;
    std::string note;  // the log line's text after "Read <file>: "; "" for no line
  } cases[] = {
      {"negative UP", ".mps", mps_head + "BOUNDS\n UP BND x -2\nENDATA\n", 'C', -1e20, -2,
       lower_moved + std::string("line 8 'x'")},
      {"negative UI in an integer block", ".mps",
       "ROWS\n N obj\nCOLUMNS\n M 'MARKER' 'INTORG'\n x obj 1\n M 'MARKER' 'INTEND'\nBOUNDS\n"
       " UI BND x -3\nENDATA\n",
       'I', -1e20, -3, lower_moved + std::string("line 8 'x'")},
      {"negative UP on four columns", ".mps",
       "ROWS\n N obj\nCOLUMNS\n x obj 1\n y obj 1\n z obj 1\n w obj 1\nBOUNDS\n UP BND x -1\n"
       " UP BND y -1\n UP BND z -1\n UP BND w -1\nENDATA\n",
       'C', -1e20, -1, lower_moved + std::string("line 9 'x', line 10 'y', line 11 'z', ... (4 in all)")},
      {"negative UP, then LO", ".mps", mps_head + "BOUNDS\n UP BND x -2\n LO BND x -5\nENDATA\n", 'C',
       -5, -2, ""},
      // Other readers solve min -x s.t. x <= 7.5 to -1, this library to -7.
      {"integer column without a bound line", ".mps",
       integer_block + " M 'MARKER' 'INTEND'\nRHS\n RHS c 7.5\nENDATA\n", 'I', 0, 1e20,
       unbounded_integer + std::string("line 6 'x'")},
      {"four integer columns without a bound line", ".mps",
       integer_block + " y obj -1 c 1\n z obj 1\n w obj 1\n M 'MARKER' 'INTEND'\n v obj 1\nENDATA\n", 'I',
       0, 1e20, unbounded_integer + std::string("line 6 'x', line 7 'y', line 8 'z', ... (4 in all)")},
      {"integer columns with bound lines", ".mps",
       integer_block + " y obj 1\n z obj 1\n w obj 1\n M 'MARKER' 'INTEND'\nBOUNDS\n PL BND x\n"
       " LO BND y 1\n UI BND z 4\n BV BND w\nENDATA\n",
       'I', 0, 1e20, ""},
      {"LO 0, then negative UP", ".mps", mps_head + "BOUNDS\n LO BND x 0\n UP BND x -2\nENDATA\n", 'C',
       0, -2, ""},
      {"binary with an upper bound", ".lp", lp_head + "Bounds\n x <= 5\nBinaries\n x\nEnd\n", 'I', 0, 5,
       wide_binary + std::string("line 6 'x' [0, 5]")},
      {"binary with a lower bound", ".lp", lp_head + "Bounds\n x >= -2\nBinary\n x\nEnd\n", 'I', -2, 1,
       wide_binary + std::string("line 6 'x' [-2, 1]")},
      {"free binary", ".lp", lp_head + "Bounds\n x free\nBinary\n x\nEnd\n", 'I', -1e20, 1e20,
       wide_binary + std::string("line 6 'x' [-1e+20, 1e+20]")},
      {"binary with bounds in [0, 1]", ".lp", lp_head + "Bounds\n 0.5 <= x <= 1\nBinary\n x\nEnd\n", 'B', 0.5, 1,
       ""},
      {"comments after End", ".lp", lp_head + "End\n\\ a comment\n\n\\* a block\n comment *\\\n", 'C',
       0, 1e20, ""},
  };
  const std::string log = path(".log");
  QVXenv logged = nullptr;
  ASSERT_EQ(QVXloadenv(&logged, log.c_str()), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = file_with(c.suffix, c.text);
    QVXmodel m = nullptr;
    ASSERT_EQ(QVXreadmodel(logged, file.c_str(), &m), 0);
    const int x = col(m, "x");
    EXPECT_EQ(type(m, x), c.type);
    EXPECT_EQ(dbl(m, "LB", x), c.lb);
    EXPECT_EQ(dbl(m, "UB", x), c.ub);
    QVXfreemodel(m);
    const std::string text = read_text(log);
    if (c.note.empty())
      EXPECT_EQ(text.find("Read " + file), std::string::npos) << text;
    else
      EXPECT_NE(text.find("Read " + file + ": " + c.note + "\n"), std::string::npos) << text;
  }
  QVXfreeenv(logged);
}

// Each refused with its status; where `says` is given, the log's line says
// it after "Error reading <file>, ".
TEST_F(Files, MalformedModelFilesCreateNoModel) {
  const std::string long_name(300, 'n');
  const std::string rows = "ROWS\n N obj\n L c1\nCOLUMNS\n x obj -1 c1 1\n";
  const struct {
    const char* what;
    const char* suffix;
    std::string text;
    int status;
    std::string says = "";
  } cases[] = {
      {"truncated MPS", ".mps", "NAME t\nROWS\n N obj\n L c\nCOLUMNS\n x c 1\n", QVX_ERR_FORMAT_ERROR},
      {"unknown section", ".mps", "NAME t\nROWS\n N obj\nCOLUMNZ\nENDATA\n", QVX_ERR_FORMAT_ERROR},
      {"bad number", ".mps", "ROWS\n N obj\n L c\nCOLUMNS\n x c 1.2.3\nENDATA\n",
       QVX_ERR_FORMAT_ERROR},
      {"undeclared row", ".mps", "ROWS\n N obj\nCOLUMNS\n x c 1\nENDATA\n", QVX_ERR_FORMAT_ERROR},
      {"unknown bound type", ".mps",
       "ROWS\n N obj\n L c\nCOLUMNS\n x c 1\nBOUNDS\n XX BND x 1\nENDATA\n", QVX_ERR_FORMAT_ERROR},
      {"unknown row type", ".mps", "ROWS\n Q c\nENDATA\n", QVX_ERR_FORMAT_ERROR},
      {"NaN coefficient", ".mps", "ROWS\n N obj\n L c\nCOLUMNS\n x c nan\nENDATA\n",
       QVX_ERR_MODEL_INPUT_ERROR},
      {"infinite lower bound", ".mps",
       "ROWS\n N obj\n L c\nCOLUMNS\n x c 1\nBOUNDS\n LO BND x 1e30\nENDATA\n",
       QVX_ERR_MODEL_INPUT_ERROR},
      {"entry given twice", ".mps", "ROWS\n N obj\n L c\nCOLUMNS\n x c 1\n x c 2\nENDATA\n",
       QVX_ERR_MODEL_INPUT_ERROR},
      // Other readers merge the two runs, refuse the file or make a second x.
      {"column named again after another", ".mps",
       "ROWS\n N obj\n L c1\n L c2\nCOLUMNS\n x obj 1 c1 1\n y obj 1 c1 1\n x c2 1\nENDATA\n",
       QVX_ERR_MODEL_INPUT_ERROR,
       "line 8: column 'x' is named again after other columns (the first on line 6)"},
      {"column named again after an integer marker", ".mps",
       "ROWS\n N obj\n L c1\nCOLUMNS\n x obj 1\n y c1 1\n M 'MARKER' 'INTORG'\n x c1 1\n"
       " M 'MARKER' 'INTEND'\nENDATA\n",
       QVX_ERR_MODEL_INPUT_ERROR,
       "line 8: column 'x' is named again after other columns (the first on line 5)"},
      // An OBJNAME that names no N row would leave every N row a free row.
      {"OBJNAME naming no row", ".mps", "NAME t\nOBJNAME cost\n" + rows + "ENDATA\n",
       QVX_ERR_FORMAT_ERROR, "line 2: OBJNAME names 'cost', which ROWS does not declare"},
      {"OBJNAME on the next line naming no row", ".mps", "OBJNAME\n    cost\n" + rows + "ENDATA\n",
       QVX_ERR_FORMAT_ERROR, "line 2: OBJNAME names 'cost', which ROWS does not declare"},
      {"OBJNAME naming an L row", ".mps", "OBJNAME c1\n" + rows + "ENDATA\n", QVX_ERR_FORMAT_ERROR,
       "line 1: OBJNAME names 'c1', a row of type L: the objective must be an N row"},
      {"OBJNAME after ROWS naming a second N row", ".mps",
       "ROWS\n N obj\n N cost\n L c1\nOBJNAME cost\nCOLUMNS\n x cost 1 c1 1\nENDATA\n",
       QVX_ERR_FORMAT_ERROR, "line 5: OBJNAME names 'cost' after ROWS took 'obj' for the objective"},
      // A first-column line starting with a keyword: a keyword line, data,
      // or refused where it could be either; never a line with words left
      // unread.
      {"NAME line that reads as data of RHS too", ".mps",
       "ROWS\n N obj\n L NAME\nCOLUMNS\n x obj 1 NAME 1\nRHS\nNAME 5\nENDATA\n",
       QVX_ERR_FORMAT_ERROR,
       "line 7: 'NAME' '5' reads both as a keyword line and as a data line of the section"},
      {"a word after ROWS", ".mps", "NAME t\nROWS obj\n N obj\nENDATA\n", QVX_ERR_FORMAT_ERROR,
       "line 2: 'ROWS' takes no word after it"},
      {"a word after ENDATA", ".mps", "NAME t\nROWS\n N obj\nCOLUMNS\n x obj 1\nENDATA now\n",
       QVX_ERR_FORMAT_ERROR, "line 6: expected a column name and one or two (row, value) pairs"},
      {"two words after OBJSENSE", ".mps", "OBJSENSE MAX now\n" + rows + "ENDATA\n",
       QVX_ERR_FORMAT_ERROR, "line 1: 'OBJSENSE' takes one word after it"},
      {"two words on the line after OBJSENSE", ".mps", "OBJSENSE\n    MAX now\n" + rows + "ENDATA\n",
       QVX_ERR_FORMAT_ERROR, "line 2: expected one word, the objective sense, after OBJSENSE"},
      {"two words in the first column after OBJNAME", ".mps", "OBJNAME\nobj now\n" + rows + "ENDATA\n",
       QVX_ERR_FORMAT_ERROR, "line 2: expected one word, the objective row's name, after OBJNAME"},
      {"OBJSENSE without a sense", ".mps", "OBJSENSE\n" + rows + "ENDATA\n", QVX_ERR_FORMAT_ERROR,
       "line 2: OBJSENSE is followed by the keyword 'ROWS', not by its value"},
      // Values given twice, which other readers take as the first value or refuse.
      {"OBJSENSE given twice", ".mps", "OBJSENSE MAX\nOBJSENSE\n    MIN\n" + rows + "ENDATA\n",
       QVX_ERR_MODEL_INPUT_ERROR, "line 3: OBJSENSE is given again (the first on line 1)"},
      {"OBJNAME given twice", ".mps", "OBJNAME obj\nOBJNAME c1\n" + rows + "ENDATA\n",
       QVX_ERR_MODEL_INPUT_ERROR, "line 2: OBJNAME is given again (the first on line 1)"},
      {"RHS given twice", ".mps", "ROWS\n N obj\n L c\nCOLUMNS\n x c 1\nRHS\n RHS c 5\n RHS c 3\nENDATA\n",
       QVX_ERR_MODEL_INPUT_ERROR},
      {"RHS given twice on one line", ".mps",
       "ROWS\n N obj\n L c\nCOLUMNS\n x c 1\nRHS\n RHS c 5 c 3\nENDATA\n", QVX_ERR_MODEL_INPUT_ERROR},
      {"objective RHS given twice", ".mps",
       "ROWS\n N obj\n L c\nCOLUMNS\n x c 1\nRHS\n RHS obj 5\n RHS obj 3\nENDATA\n", QVX_ERR_MODEL_INPUT_ERROR},
      {"range given twice", ".mps",
       "ROWS\n N obj\n L c\nCOLUMNS\n x c 1\nRANGES\n RNG c 2\n RNG c 4\nENDATA\n", QVX_ERR_MODEL_INPUT_ERROR},
      {"upper bound given twice", ".mps",
       "ROWS\n N obj\n L c\nCOLUMNS\n x c 1\nBOUNDS\n UP BND x 5\n UP BND x 3\nENDATA\n",
       QVX_ERR_MODEL_INPUT_ERROR},
      {"upper bound after BV", ".mps",
       "ROWS\n N obj\n L c\nCOLUMNS\n x c 1\nBOUNDS\n BV BND x\n UP BND x 5\nENDATA\n",
       QVX_ERR_MODEL_INPUT_ERROR},
      {"lower bound after FX", ".mps",
       "ROWS\n N obj\n L c\nCOLUMNS\n x c 1\nBOUNDS\n FX BND x 2\n LO BND x 1\nENDATA\n",
       QVX_ERR_MODEL_INPUT_ERROR},
      {"FR after MI", ".mps", "ROWS\n N obj\n L c\nCOLUMNS\n x c 1\nBOUNDS\n MI BND x\n FR BND x\nENDATA\n",
       QVX_ERR_MODEL_INPUT_ERROR},
      {"upper bound after SC", ".mps",
       "ROWS\n N obj\n L c\nCOLUMNS\n x c 1\nBOUNDS\n SC BND x 5\n UP BND x 4\nENDATA\n",
       QVX_ERR_MODEL_INPUT_ERROR},
      {"own bound lines given twice", ".mps",
       "*Names: %XX escapes\nROWS\n N obj\n L c\nCOLUMNS\n x c 1\nBOUNDS\n BV BND x\n*@ BV BND x\n"
       "*@ UP BND x 5\n*@ UP BND x 6\nENDATA\n",
       QVX_ERR_MODEL_INPUT_ERROR},
      {"second RHS vector", ".mps",
       "ROWS\n N obj\n L c\n G d\nCOLUMNS\n x c 1 d 1\nRHS\n RHS1 c 5\n RHS2 d 3\nENDATA\n",
       QVX_ERR_FORMAT_ERROR},
      {"second RANGES vector", ".mps",
       "ROWS\n N obj\n L c\n G d\nCOLUMNS\n x c 1 d 1\nRANGES\n R1 c 5\n R2 d 3\nENDATA\n",
       QVX_ERR_FORMAT_ERROR},
      {"second BOUNDS vector", ".mps",
       "ROWS\n N obj\n L c\nCOLUMNS\n x c 1\n y c 1\nBOUNDS\n UP B1 x 5\n UP B2 y 3\nENDATA\n",
       QVX_ERR_FORMAT_ERROR},
      {"second BOUNDS vector, bound without value", ".mps",
       "ROWS\n N obj\n L c\nCOLUMNS\n x c 1\n y c 1\nBOUNDS\n UP B1 x 5\n FR B2 y\nENDATA\n",
       QVX_ERR_FORMAT_ERROR},
      {"name too long", ".mps", "ROWS\n N obj\n L c\nCOLUMNS\n " + long_name + " c 1\nENDATA\n",
       QVX_ERR_MODEL_INVALID_COL_NAME},
      {"indicator on a continuous column", ".mps",
       "ROWS\n N obj\n L c\nCOLUMNS\n x c 1\nINDICATORS\n IF c x 1\nENDATA\n",
       QVX_ERR_MODEL_INPUT_ERROR},
      {"truncated LP", ".lp", "Minimize\n obj: x\nSubject To\n c: x + y <=", QVX_ERR_FORMAT_ERROR},
      {"LP without End", ".lp", "Minimize\n obj: x\nSubject To\n c: x <= 1\n",
       QVX_ERR_FORMAT_ERROR},
      {"LP without objective", ".lp", "Subject To\n c: x <= 1\nEnd\n", QVX_ERR_FORMAT_ERROR},
      {"LP bad number", ".lp", "Minimize\n obj: x\nSubject To\n c: 2.5.5 x <= 1\nEnd\n",
       QVX_ERR_FORMAT_ERROR},
      {"LP quadratic row", ".lp", "Minimize\n obj: x\nSubject To\n c: [ x ^ 2 ] <= 1\nEnd\n",
       QVX_ERR_FORMAT_ERROR},
      {"LP missing relation", ".lp", "Minimize\n obj: x\nSubject To\n c: x + y\nEnd\n",
       QVX_ERR_FORMAT_ERROR},
      {"LP mixed range", ".lp", "Minimize\n obj: x\nSubject To\n c: 1 <= x >= 0\nEnd\n",
       QVX_ERR_FORMAT_ERROR},
      {"LP second relation", ".lp", "Minimize\n obj: x\nSubject To\n c1: x <= 10 >= 5\nEnd\n",
       QVX_ERR_FORMAT_ERROR},
      {"LP second relation on the next line", ".lp",
       "Minimize\n obj: x\nSubject To\n c1: x <= 10\n >= 5\n c2: x >= 1\nEnd\n", QVX_ERR_FORMAT_ERROR},
      {"LP third relation", ".lp", "Minimize\n obj: x\nSubject To\n c1: 1 <= x <= 10 <= 12\nEnd\n",
       QVX_ERR_FORMAT_ERROR},
      {"LP second relation in an indicator", ".lp",
       "Minimize\n obj: x\nSubject To\n c1: b = 1 -> x <= 10 >= 5\nBinaries\n b\nEnd\n", QVX_ERR_FORMAT_ERROR},
      {"LP section after End", ".lp", "Minimize\n obj: x\nSubject To\n c: x >= 1\nEnd\nBounds\n x <= 0\n",
       QVX_ERR_FORMAT_ERROR},
      {"LP text on the End line", ".lp", "Minimize\n obj: x\nSubject To\n c: x >= 1\nEnd x <= 0\n",
       QVX_ERR_FORMAT_ERROR},
      {"LP text after End and a comment", ".lp",
       "Minimize\n obj: x\nEnd\n\\ a comment\n\\* a block *\\ c: x >= 1\n", QVX_ERR_FORMAT_ERROR},
      {"LP lower bound +inf", ".lp", "Minimize\n obj: x\nBounds\n x >= inf\nEnd\n",
       QVX_ERR_MODEL_INPUT_ERROR},
      {"LP range column in two rows", ".lp",
       "\\Names: %XX escapes\nMinimize\n obj: x\nSubject To\n a: x - %~range.a = 0\n"
       " b: x - %~range.a = 0\nEnd\n",
       QVX_ERR_FORMAT_ERROR},
      {"LP range column in a <= row", ".lp",
       "\\Names: %XX escapes\nMinimize\n obj: x\nSubject To\n a: x - %~range.a <= 0\nEnd\n",
       QVX_ERR_FORMAT_ERROR},
      {"LP constant column as an integer", ".lp",
       "\\Names: %XX escapes\nMinimize\n obj: x + %~const\nGenerals\n %~const\nEnd\n",
       QVX_ERR_FORMAT_ERROR},
  };
  const std::string log = path(".log");
  QVXenv logged = nullptr;
  ASSERT_EQ(QVXloadenv(&logged, log.c_str()), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QVXmodel m = reinterpret_cast<QVXmodel>(uintptr_t(0x1234));
    const std::string file = file_with(c.suffix, c.text);
    EXPECT_EQ(QVXreadmodel(logged, file.c_str(), &m), c.status);
    EXPECT_EQ(m, nullptr);
    if (!c.says.empty()) {
      EXPECT_NE(read_text(log).find("Error reading " + file + ", " + c.says + "\n"), std::string::npos)
          << read_text(log);
    }
  }
  QVXfreeenv(logged);
}

// gzip or bzip2 data of `text`, made here rather than by the library.
std::string packed(const std::string& suffix, const std::string& text) {
  std::string out(text.size() + text.size() / 50 + 1024, '\0');
  if (suffix == ".bz2") {
    unsigned size = unsigned(out.size());
    EXPECT_EQ(BZ2_bzBuffToBuffCompress(&out[0], &size, const_cast<char*>(text.data()),
                                       unsigned(text.size()), 9, 0, 0),
              BZ_OK);
    out.resize(size);
    return out;
  }
  z_stream s{};
  EXPECT_EQ(deflateInit2(&s, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  s.avail_in = uInt(text.size());
  s.next_out = reinterpret_cast<Bytef*>(&out[0]);
  s.avail_out = uInt(out.size());
  EXPECT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

// A pipe, which cannot be read twice, is read from the one opening (opened
// again, it could miss its writer), more than its buffer holds, also where
// the reader reads the text twice: the LP reader's two passes, fixed MPS
// read after free MPS failed on a name with a blank, compressed or not.
TEST_F(Files, ReadsAModelFromAPipe) {
  std::string comments;
  while (comments.size() < (size_t(1) << 18))
    comments += "\\ a comment line to fill the pipe's buffer many times over\n";
  const std::string lp = "Minimize\n obj: x + 2 y\nSubject To\n" + comments + " c: x + y >= 1\nEnd\n";
  std::string mps = "NAME\nROWS\n" + fixed_line({"N", "obj"}) + fixed_line({"G", "c"}) + "COLUMNS\n";
  for (char& ch : comments) ch = ch == '\\' ? '*' : ch;
  mps += comments + fixed_line({"", "x", "obj", "1", "c", "1"}) +
         fixed_line({"", "y one", "obj", "2", "c", "1"}) + "RHS\n" + fixed_line({"", "RHS", "c", "1"}) +
         "ENDATA\n";
  const struct {
    const char* suffix;
    std::string text;
    const char* y;
  } cases[] = {
      {".lp", lp, "y"}, {".mps", mps, "y one"}, {".mps.gz", packed(".gz", mps), "y one"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.suffix);
    const std::string pipe = path(c.suffix);
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::thread writer([&pipe, &c] { std::ofstream(pipe, std::ios::binary) << c.text; });
    QVXmodel m = read_model(pipe);
    writer.join();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(dbl(m, "Obj", col(m, c.y)), 2);
    EXPECT_EQ(dbl(m, "LHS", row(m, "c")), 1);
  }
}

TEST_F(Files, ReadModelErrorsForFilesAndSuffixes) {
  QVXmodel m = reinterpret_cast<QVXmodel>(uintptr_t(0x1234));
  EXPECT_EQ(QVXreadmodel(env, "/no/such/model.mps", &m), QVX_ERR_FILE_READ_ERROR);
  EXPECT_EQ(m, nullptr);
  const std::string text = "Minimize\n obj: x\nEnd\n";
  EXPECT_EQ(QVXreadmodel(env, file_with(".xyz", text).c_str(), &m), QVX_ERR_FORMAT_ERROR);
  EXPECT_EQ(QVXreadmodel(env, file_with(".dat-s", "1\n1\n1\n").c_str(), &m),
            QVX_ERR_FORMAT_ERROR);
  EXPECT_EQ(m, nullptr);
  EXPECT_EQ(QVXreadmodel(env, nullptr, &m), QVX_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(QVXreadmodel(nullptr, file_with(".lp", text).c_str(), &m), QVX_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(QVXreadmodel(env, file_with(".lp", text).c_str(), nullptr), QVX_ERR_INVALID_ARGUMENT);

  // The log names the file and the line, for bad syntax and for values
  // refused once the whole model is read.
  const std::string log = path(".log");
  QVXenv logged = nullptr;
  ASSERT_EQ(QVXloadenv(&logged, log.c_str()), 0);
  const struct {
    const char* suffix;
    const char* text;
    int status;
    const char* where;
  } refused[] = {
      {".mps", "ROWS\n N obj\nCOLUMNS\n x nowhere 1\nENDATA\n", QVX_ERR_FORMAT_ERROR, ", line 4: "},
      {".mps", "ROWS\n N obj\nCOLUMNS\n x obj 1\nBOUNDS\n LO B x 1e30\n UP B x 5\nENDATA\n",
       QVX_ERR_MODEL_INPUT_ERROR, ", line 6: column 'x' has an invalid lower bound"},
      {".mps", "ROWS\n N obj\n G c\nCOLUMNS\n x c 1\nRHS\n R c 1e30\nENDATA\n",
       QVX_ERR_MODEL_INPUT_ERROR, ", line 7: row 'c' has an invalid side"},
      {".lp", "Minimize\n obj: x\nSubject To\n c: 6e19 x\n + 6e19 x <= 1\nEnd\n",
       QVX_ERR_MODEL_INPUT_ERROR, ", line 5: row 'c' has an invalid coefficient"},
      {".lp", "Minimize\n obj: x\nSubject To\n c: b = 1 -> x <= 1\nEnd\n",
       QVX_ERR_MODEL_INPUT_ERROR, ", line 4: indicator 'c' needs a binary column"},
      {".mps", "ROWS\n N obj\n G c\nCOLUMNS\n x c 1\nRHS\n R c 1\n\n R c 2\nENDATA\n",
       QVX_ERR_MODEL_INPUT_ERROR, ", line 9: row 'c' has a second right-hand side (the first on line 7)"},
      {".mps", "ROWS\n N obj\nCOLUMNS\n x obj 1\nBOUNDS\n MI B x\n UP B x 5\n LO B x 1\nENDATA\n",
       QVX_ERR_MODEL_INPUT_ERROR, ", line 8: column 'x' has a second lower bound (the first on line 6)"},
      {".mps", "ROWS\n N obj\nCOLUMNS\n x obj 1\nBOUNDS\n MI B x\n UP C x 5\nENDATA\n",
       QVX_ERR_FORMAT_ERROR, ", line 7: a second BOUNDS vector 'C' (the first is 'B')"},
      {".lp", "Minimize\n obj: x\nSubject To\n c: x <= 10\n   >= 5\nEnd\n", QVX_ERR_FORMAT_ERROR,
       ", line 5: a second relation after the right-hand side (found '>=')"},
      {".lp", "Minimize\n obj: x\nEnd\n\\ a comment\n\nBounds\n", QVX_ERR_FORMAT_ERROR,
       ", line 6: text after End"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.text);
    const std::string bad = file_with(c.suffix, c.text);
    EXPECT_EQ(QVXreadmodel(logged, bad.c_str(), &m), c.status);
    const std::string logged_text = read_text(log);
    EXPECT_NE(logged_text.find(bad + c.where), std::string::npos) << logged_text;
  }
  QVXfreeenv(logged);
}

// A compressed file cut short is damaged wherever the cut falls, also where
// the text decoded so far fills the reader's 64 KiB chunks exactly; it is
// never read as a shorter file. Whole members may follow one another.
TEST_F(Files, CompressedFilesCutShortAreRefusedAtEveryByte) {
  ASSERT_EQ(build_rich_model(model), 0);
  // A parameter file of two 64 KiB chunks whose one setting is its last line.
  const std::string setting = "MaxTime 5\n";
  const size_t size = 2 << 16;
  std::string prm;
  while (prm.size() + 64 + setting.size() <= size) prm += "#" + std::string(62, '.') + "\n";
  prm += "#" + std::string(size - setting.size() - prm.size() - 2, '.') + "\n" + setting;
  ASSERT_EQ(prm.size(), size);
  double max_time = 0;

  for (const std::string suffix : {".gz", ".bz2"}) {
    SCOPED_TRACE(suffix);
    const std::string whole_prm = packed(suffix, prm);
    const std::string cut_prm = path(".prm" + suffix);
    for (size_t cut = 0; cut < whole_prm.size(); ++cut) {
      write_text(cut_prm, whole_prm.substr(0, cut));
      ASSERT_EQ(QVXread(model, cut_prm.c_str()), QVX_ERR_IO_ERROR) << "cut at byte " << cut;
    }
    ASSERT_EQ(QVXgetdblparam(QVXgetenv(model), "MaxTime", &max_time), 0);
    EXPECT_EQ(max_time, 1e20);

    const std::string model_file = path(".mps" + suffix);
    ASSERT_EQ(QVXwrite(model, model_file.c_str()), 0);
    const std::string whole_model = read_text(model_file);
    for (size_t cut = 0; cut < whole_model.size(); ++cut) {
      write_text(model_file, whole_model.substr(0, cut));
      QVXmodel m = reinterpret_cast<QVXmodel>(uintptr_t(0x1234));
      ASSERT_EQ(QVXreadmodel(env, model_file.c_str(), &m), QVX_ERR_IO_ERROR) << "cut at byte " << cut;
      EXPECT_EQ(m, nullptr);
    }

    const struct {
      const char* what;
      std::string bytes;
      int status;
    } whole[] = {
        {"one member", whole_prm, 0},
        {"two members", packed(suffix, prm.substr(0, 1000)) + packed(suffix, prm.substr(1000)), 0},
        {"a member and a stray byte", whole_prm + '\n', QVX_ERR_IO_ERROR},
        {"a member and a cut one", whole_prm + whole_prm.substr(0, 20), QVX_ERR_IO_ERROR},
    };
    for (const auto& c : whole) {
      SCOPED_TRACE(c.what);
      ASSERT_EQ(QVXresetparams(QVXgetenv(model)), 0);
      write_text(cut_prm, c.bytes);
      EXPECT_EQ(QVXread(model, cut_prm.c_str()), c.status);
      ASSERT_EQ(QVXgetdblparam(QVXgetenv(model), "MaxTime", &max_time), 0);
      EXPECT_EQ(max_time, c.status ? 1e20 : 5);
    }
  }
}

TEST_F(Files, WriteRefusesWhatAFormatCannotHold) {
  add_columns(2);
  add_row({0, 1}, {1, 1}, 5, 3, "crossed");  // lower side above the upper one
  const std::string lp = path(".lp"), mps = path(".mps");
  // The caller learns why, as the log does.
  auto explained = [](const std::string& file, const std::string& why) {
    EXPECT_EQ(std::string(QVXexplainlasterror(QVX_ERR_FORMAT_ERROR)), "Cannot write " + file + ": " + why);
  };
  EXPECT_EQ(QVXwrite(model, mps.c_str()), QVX_ERR_FORMAT_ERROR);
  explained(mps, "row 'crossed' has its lower side above its upper side, which MPS cannot express");
  ASSERT_EQ(QVXwrite(model, lp.c_str()), 0);  // LP writes both sides as given
  QVXmodel back = read_model(lp);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(snapshot(back).lhs, std::vector<double>({5}));
  EXPECT_EQ(snapshot(back).rhs, std::vector<double>({3}));

  const int pos[] = {0};
  const double one[] = {1};
  ASSERT_EQ(QVXaddpsdvar(model, 2, 1, pos, one, "X"), 0);
  const struct {
    const char* suffix;
    const char* why;
  } refusals[] = {{".lp", "LP files cannot hold PSD variables or PSD constraints"},
                  {".mps", "MPS files cannot hold PSD variables or PSD constraints"},
                  {".qps", "MPS files cannot hold PSD variables or PSD constraints"},
                  {".dat-s", "minimisation: the format holds maximisation only"},
                  {".unknown", "unknown file type"}};
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.suffix);
    const std::string file = path(r.suffix);
    EXPECT_EQ(QVXwrite(model, file.c_str()), QVX_ERR_FORMAT_ERROR);
    explained(file, r.why);
  }
  EXPECT_EQ(QVXwrite(model, "/no/such/dir/m.prm"), QVX_ERR_DIRECTORY_ERROR);
  EXPECT_EQ(QVXwrite(model, nullptr), QVX_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(QVXwrite(nullptr, lp.c_str()), QVX_ERR_INVALID_ARGUMENT);
}

// A folder of its own under the test directory, removed with what it holds.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = ::testing::TempDir() + "zdd_folder_XXXXXX";
    if (::mkdtemp(pattern.data())) path_ = pattern;
  }
  ~ScratchFolder() {
    if (!path_.empty()) std::filesystem::remove_all(path_);
  }
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Runs `job` in a child process, as an unprivileged user when the tests run
// as root (whose writes no permission stops), with `folder` and the files
// named given to that user. Returns the child's exit status: `job`'s value,
// or 99 when the child could not become that user.
int run_unprivileged(const ScratchFolder& folder, const std::vector<std::string>& files,
                     const std::function<int()>& job) {
  const uid_t nobody = 65534;
  const bool root = ::geteuid() == 0;
  if (root) {
    for (const std::string& f : files) EXPECT_EQ(::chown(folder.file(f).c_str(), nobody, nobody), 0);
    EXPECT_EQ(::chown(folder.path().c_str(), nobody, nobody), 0);
  }
  const pid_t child = ::fork();
  if (child == 0) {
    if (root && (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)) _exit(99);
    _exit(job());
  }
  int status = -1;
  EXPECT_EQ(::waitpid(child, &status, 0), child);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + status;
}

std::vector<std::string> folder_listing(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The new text goes to a new file that takes the old one's place; a file its
// owner made read-only is refused as writing to it would be, and left as it
// was. Root may write any file, so it still replaces one, keeping the mode.
TEST_F(Files, AFileTheProcessMayNotWriteIsRefusedAndKept) {
  add_columns(1);
  ScratchFolder folder;
  ASSERT_FALSE(folder.path().empty());
  const std::string locked = folder.file("locked.lp"), open = folder.file("open.lp");
  write_text(locked, "old\n");
  write_text(open, "old\n");
  ASSERT_EQ(::chmod(locked.c_str(), 0444), 0);
  ASSERT_EQ(::chmod(open.c_str(), 0644), 0);
  const int status = run_unprivileged(folder, {"locked.lp", "open.lp"}, [&] {
    return (QVXwrite(model, locked.c_str()) == QVX_ERR_FILE_WRITE_ERROR ? 0 : 1) |
           (QVXwrite(model, open.c_str()) == 0 ? 0 : 2);
  });
  ASSERT_NE(status, 99) << "cannot switch to an unprivileged user";
  EXPECT_EQ(status, 0) << "1: the read-only file was written, 2: the writable one was not";
  EXPECT_EQ(read_text(locked), "old\n");
  struct stat info;
  ASSERT_EQ(::stat(locked.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0444u);
  EXPECT_NE(read_text(open).find("Minimize"), std::string::npos);
  EXPECT_EQ(folder_listing(folder.path()), std::vector<std::string>({"locked.lp", "open.lp"}));
  if (::geteuid() == 0) {
    ASSERT_EQ(QVXwrite(model, locked.c_str()), 0);
    EXPECT_EQ(read_text(locked), read_text(open));
    ASSERT_EQ(::stat(locked.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0444u);
  }
}

// An access ACL granting user 1234 read access (the kernel's binary form):
// the owner rw, the group and the mask r, others nothing.
std::string read_acl_for_1234() {
  std::string acl;
  auto put = [&acl](uint32_t v, size_t bytes) {
    for (size_t k = 0; k < bytes; ++k) acl += char((v >> (8 * k)) & 0xff);
  };
  put(2, 4);  // version
  const uint32_t kNoId = 0xffffffff;
  const struct {
    uint16_t tag, perm;
    uint32_t id;
  } entries[] = {{0x01, 6, kNoId}, {0x02, 4, 1234}, {0x04, 4, kNoId}, {0x10, 4, kNoId}, {0x20, 0, kNoId}};
  for (const auto& e : entries) {
    put(e.tag, 2);
    put(e.perm, 2);
    put(e.id, 4);
  }
  return acl;
}

std::string attribute(const std::string& file, const char* name) {
  char value[256];
  const ssize_t got = ::getxattr(file.c_str(), name, value, sizeof value);
  return got < 0 ? "(none)" : std::string(value, size_t(got));
}

// A file written over keeps its extended attributes: notes of its own, an
// ACL, and no ACL that its folder would give a new file. Where they cannot
// all be copied (a write-only file's cannot be read), it is written in place.
TEST_F(Files, WritingOverAFileKeepsItsExtendedAttributes) {
  add_columns(1);
  ScratchFolder folder;
  ASSERT_FALSE(folder.path().empty());
  const std::string noted = folder.file("noted.mps"), plain = folder.file("plain.mps"),
                    write_only = folder.file("write_only.mps");
  for (const std::string& f : {noted, plain, write_only}) write_text(f, "old\n");
  if (::setxattr(noted.c_str(), "user.note", "kept", 4, 0) != 0)
    GTEST_SKIP() << "the file system of " << folder.path() << " keeps no user attributes: "
                 << std::strerror(errno);
  ASSERT_EQ(::setxattr(write_only.c_str(), "user.note", "kept too", 8, 0), 0);
  const std::string acl = read_acl_for_1234();
  const bool acls = ::setxattr(noted.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
  // A default ACL of the folder, which the files there now were made without.
  if (acls) {
    ASSERT_EQ(::setxattr(folder.path().c_str(), "system.posix_acl_default", acl.data(), acl.size(), 0), 0);
  }
  ASSERT_EQ(QVXwrite(model, noted.c_str()), 0);
  ASSERT_EQ(QVXwrite(model, plain.c_str()), 0);
  const std::string text = read_text(plain);
  EXPECT_NE(text.find("ROWS"), std::string::npos);
  EXPECT_EQ(read_text(noted), text);
  EXPECT_EQ(attribute(noted, "user.note"), "kept");
  EXPECT_TRUE(acls) << "no ACLs in " << folder.path();
  if (acls) {
    EXPECT_EQ(attribute(noted, "system.posix_acl_access"), acl);
    EXPECT_EQ(attribute(plain, "system.posix_acl_access"), "(none)");
  }
  ASSERT_EQ(::chmod(write_only.c_str(), 0222), 0);
  const int status = run_unprivileged(folder, {"noted.mps", "plain.mps", "write_only.mps"},
                                      [&] { return QVXwrite(model, write_only.c_str()) == 0 ? 0 : 1; });
  ASSERT_NE(status, 99) << "cannot switch to an unprivileged user";
  EXPECT_EQ(status, 0);
  ASSERT_EQ(::chmod(write_only.c_str(), 0644), 0);
  EXPECT_EQ(read_text(write_only), text);
  EXPECT_EQ(attribute(write_only, "user.note"), "kept too");
  EXPECT_EQ(folder_listing(folder.path()),
            std::vector<std::string>({"noted.mps", "plain.mps", "write_only.mps"}));
}

using SdpaFiles = Files;

TEST_F(SdpaFiles, ReadingWhatWeWriteGivesTheSameModel) {
  ASSERT_EQ(build_semidefinite_model(model), 0);
  const std::string first = path(".dat-s");
  ASSERT_EQ(QVXwrite(model, first.c_str()), 0);
  const std::string text = read_text(first);
  for (const char* suffix : {".dat-s", ".dat-s.gz", ".dat-s.bz2"}) {
    SCOPED_TRACE(suffix);
    const std::string file = path(suffix);
    ASSERT_EQ(QVXwrite(model, file.c_str()), 0);
    QVXmodel back = read_model(file);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(first_difference(snapshot(back), snapshot(model)), "");
    // The rows' PSD terms have no reader in the C API: writing again shows them.
    const std::string again = path(".dat-s");
    ASSERT_EQ(QVXwrite(back, again.c_str()), 0);
    EXPECT_EQ(read_text(again), text);
  }
}

TEST_F(SdpaFiles, ReadingTakesTheUsualVariants) {
  // Each text is the model of the first one.
  const std::string plain =
      "3 = mDIM\n2 = nBLOCK\n2 -2 = bLOCKsTRUCT\n48 -8 20\n"
      "0 1 1 1 -11\n0 1 2 2 23\n0 2 2 2 0.5\n1 1 1 1 10\n1 1 1 2 4\n1 2 1 1 1\n"
      "2 1 2 2 -8\n3 1 1 2 -8\n3 1 2 2 -2\n";
  const std::string variants[] = {
      plain,
      "\"Example: mDim = 3, nBLOCK = 2, {2, -2}\"\n* a comment\n3=mDIM\n2=nBOLCK\n"
      "{2, -2}\n{48, -8, 20}\n"
      "0 1 1 1 -11\n0 1 2 2 23\n0 2 2 2 0.5\n1 1 1 1 10\n1 1 1 2 4\n1 2 1 1 1\n"
      "2 1 2 2 -8\n3 1 1 2 -8\n3 1 2 2 -2\n",
      // CSDP reads m sides from their line and ignores the rest.
      "  3\n\n  2\n(2,-2)\n(48,-8,20) 7 -1e30 = c\r\n"
      "3 1 2 1 -8\r\n3 1 2 2 -2\n2 1 2 2 -8\n1 2 1 1 1\n1 1 2 1 4\n1 1 1 1 10\n"
      "0 2 2 2 0.5\n\n0 1 2 2 23\n0 1 1 1 -11\n",
  };
  const std::string canonical = path(".dat-s");
  ASSERT_EQ(QVXwrite(read_model(file_with(".dat-s", plain)), canonical.c_str()), 0);
  for (const std::string& text : variants) {
    SCOPED_TRACE(text);
    QVXmodel m = read_model(file_with(".dat-s", text));
    ASSERT_NE(m, nullptr);
    const std::string out = path(".dat-s");
    ASSERT_EQ(QVXwrite(m, out.c_str()), 0);
    EXPECT_EQ(read_text(out), read_text(canonical));
  }
  const std::string text = read_text(canonical);
  EXPECT_NE(text.find("1 2 1 1 1\n"), std::string::npos) << text;  // the diagonal block's column
}

// Each refusal says why, in the log and to the caller (QVXexplainlasterror).
TEST_F(SdpaFiles, WritingRefusesWhatTheFormatCannotHold) {
  const int first = 0, zero = 0, beg = 0;
  const double one = 1, two = 2;
  struct Case {
    const char* what;
    std::function<void()> change;
    const char* reason;
  };
  const Case cases[] = {
      {"minimisation", [&] { ASSERT_EQ(QVXsetintattr(model, "ModelSense", 1), 0); },
       "minimisation: the format holds maximisation only"},
      {"a constant", [&] { ASSERT_EQ(QVXsetdblattr(model, "ObjConst", 1), 0); }, "an objective constant"},
      {"an upper bound", [&] { ASSERT_EQ(QVXsetdblattrlist(model, "UB", 1, &first, &two), 0); },
       "column 0 has bounds other than [0, +inf)"},
      {"a lower bound", [&] { ASSERT_EQ(QVXsetdblattrlist(model, "LB", 1, &first, &one), 0); },
       "column 0 has bounds other than [0, +inf)"},
      {"an integer column", [&] { var('I', "i", 0, 0, 1e20); }, "column 3 is not continuous"},
      {"an inequality", [&] { add_row({0}, {1}, -1e20, 1); }, "row 3 is not an equality"},
      {"a quadratic term", [&] { ASSERT_EQ(QVXaddqpterms(model, 1, &zero, &zero, &one), 0); },
       "a quadratic objective"},
      {"an SOS constraint",
       [&] {
         const int type = 1, members[] = {0, 1};
         ASSERT_EQ(QVXaddsos(model, 1, 2, &type, &beg, members, nullptr), 0);
       },
       "SOS constraints"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QVXfreemodel(model);
    ASSERT_EQ(QVXnewmodel(env, &model, "m", 0, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(build_semidefinite_model(model), 0);
    ASSERT_EQ(QVXwrite(model, path(".dat-s").c_str()), 0);
    c.change();
    const std::string file = path(".dat-s");
    EXPECT_EQ(QVXwrite(model, file.c_str()), QVX_ERR_FORMAT_ERROR);
    EXPECT_EQ(std::string(QVXexplainlasterror(QVX_ERR_FORMAT_ERROR)), "Cannot write " + file + ": " + c.reason);
    EXPECT_FALSE(std::ifstream(file).good());
  }
  QVXfreemodel(model);
  ASSERT_EQ(QVXnewmodel(env, &model, "empty", 0, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(QVXsetintattr(model, "ModelSense", -1), 0);
  EXPECT_EQ(QVXwrite(model, path(".dat-s").c_str()), QVX_ERR_FORMAT_ERROR);  // no block to write
}

// An SDPA file holds what a PSD coefficient means, the symmetric matrix its
// entries are read as, however they were stored: the file is that of the
// full matrix, reads back as it, and solves to the same optimum. The model:
// max <C, X> s.t. trace(X) = 1 and <A, X> = 0.2, X PSD 3 x 3, with C the
// tridiagonal (2, -1) matrix and A ones at (0, 1) and (1, 0).
TEST_F(SdpaFiles, APsdCoefficientIsWrittenAsTheMatrixItMeans) {
  const std::vector<int> full_c = {0, 1, 3, 4, 5, 7, 8}, full_a = {1, 3};
  const std::vector<double> c_values = {2, -1, -1, 2, -1, -1, 2}, a_values = {1, 1};
  const struct {
    const char* what;
    std::vector<int> c_pos;
    std::vector<double> c_val;
    std::vector<int> a_pos;
    std::vector<double> a_val;
  } cases[] = {
      {"C as its upper triangle", {0, 1, 4, 5, 8}, {2, -1, 2, -1, 2}, full_a, a_values},
      {"C as its lower triangle", {0, 3, 4, 7, 8}, {2, -1, 2, -1, 2}, full_a, a_values},
      {"C with two values at mirrored positions, the later counting", {0, 1, 3, 4, 5, 7, 8},
       {2, -7, -1, 2, 9, -1, 2}, full_a, a_values},
      {"C with a position given twice", {0, 1, 3, 4, 4, 5, 7, 8}, {2, -1, -1, 5, 2, -1, -1, 2}, full_a,
       a_values},
      {"A as one entry", full_c, c_values, {1}, {1}},
  };
  auto build = [this](const std::vector<int>& c_pos, const std::vector<double>& c_val,
                      const std::vector<int>& a_pos, const std::vector<double>& a_val) {
    QVXmodel m = nullptr;
    EXPECT_EQ(QVXnewmodel(env, &m, "", 0, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    read_.push_back(m);
    EXPECT_EQ(QVXaddpsdvar(m, 3, int(c_pos.size()), c_pos.data(), c_val.data(), nullptr), 0);
    const int var = 0, beg = 0, diagonal[] = {0, 4, 8};
    const double ones[] = {1, 1, 1};
    EXPECT_EQ(QVXaddrangepsdconstr(m, 0, 1, 3, nullptr, nullptr, &var, &beg, diagonal, ones, nullptr, 1, 1), 0);
    EXPECT_EQ(QVXaddrangepsdconstr(m, 0, 1, int(a_pos.size()), nullptr, nullptr, &var, &beg, a_pos.data(),
                                   a_val.data(), nullptr, 0.2, 0.2),
              0);
    EXPECT_EQ(QVXsetintattr(m, "ModelSense", -1), 0);
    return m;
  };
  auto optimum = [](QVXmodel m) {
    EXPECT_EQ(QVXoptimize(m), 0);
    int status = 0;
    double value = NAN;
    EXPECT_EQ(QVXgetintattr(m, "Status", &status), 0);
    EXPECT_EQ(QVXgetdblattr(m, "ObjVal", &value), 0);
    EXPECT_EQ(status, QVX_STATUS_OPTIMAL);
    return value;
  };
  const std::string full = path(".dat-s");
  QVXmodel reference = build(full_c, c_values, full_a, a_values);
  ASSERT_EQ(QVXwrite(reference, full.c_str()), 0);
  const double best = optimum(reference);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QVXmodel m = build(c.c_pos, c.c_val, c.a_pos, c.a_val);
    const std::string file = path(".dat-s");
    ASSERT_EQ(QVXwrite(m, file.c_str()), 0);
    EXPECT_EQ(read_text(file), read_text(full));
    QVXmodel back = read_model(file);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(snapshot(back).psd_vars.at(0).obj_pos, full_c);
    EXPECT_EQ(snapshot(back).psd_vars.at(0).obj_val, c_values);
    EXPECT_NEAR(optimum(m), best, 1e-6);
    EXPECT_NEAR(optimum(back), best, 1e-6);
  }
}

TEST_F(SdpaFiles, MalformedFilesNameTheirLineAndCreateNoModel) {
  const struct {
    const char* what;
    const char* text;
    int status, line;
  } cases[] = {
      {"empty", "", QVX_ERR_FORMAT_ERROR, 1},
      {"no number of rows", "* only a comment\nrows\n", QVX_ERR_FORMAT_ERROR, 2},
      {"negative number of rows", "-1\n1\n2\n", QVX_ERR_FORMAT_ERROR, 1},
      {"no blocks", "1\n0\n", QVX_ERR_FORMAT_ERROR, 2},
      {"block of size 0", "1\n1\n0\n1\n", QVX_ERR_FORMAT_ERROR, 3},
      {"block too large", "1\n1\n46341\n1\n", QVX_ERR_MODEL_INPUT_ERROR, 3},
      {"columns beyond what the file could describe", "0\n2\n-2000000 1\n", QVX_ERR_MODEL_INPUT_ERROR,
       3},
      {"ends before the sides", "1\n1\n2\n", QVX_ERR_FORMAT_ERROR, 3},
      {"too few sides", "2\n1\n2\n1\n0 1 1 1 1\n", QVX_ERR_FORMAT_ERROR, 4},
      {"too many block sizes", "1\n1\n2 2\n1\n", QVX_ERR_FORMAT_ERROR, 3},
      {"side not finite", "1\n1\n2\n1e30\n", QVX_ERR_MODEL_INPUT_ERROR, 4},
      {"four fields", "1\n1\n2\n1\n0 1 1 1\n", QVX_ERR_FORMAT_ERROR, 5},
      {"no such matrix", "1\n1\n2\n1\n2 1 1 1 1\n", QVX_ERR_FORMAT_ERROR, 5},
      {"no such block", "1\n1\n2\n1\n1 2 1 1 1\n", QVX_ERR_FORMAT_ERROR, 5},
      {"outside the block", "1\n1\n2\n1\n1 1 3 1 1\n", QVX_ERR_FORMAT_ERROR, 5},
      {"off the diagonal of a diagonal block", "1\n1\n-2\n1\n1 1 1 2 1\n", QVX_ERR_FORMAT_ERROR, 5},
      {"bad number", "1\n1\n2\n1\n1 1 1 x 1\n", QVX_ERR_FORMAT_ERROR, 5},
      {"NaN value", "1\n1\n2\n1\n1 1 1 1 nan\n", QVX_ERR_MODEL_INPUT_ERROR, 5},
      {"an entry repeated in the other triangle", "1\n1\n2\n1\n1 1 1 2 1\n1 1 2 1 3\n",
       QVX_ERR_FORMAT_ERROR, 6},
      {"a name too long",
       "*@ col 0 "
       "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn"
       "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn"
       "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn"
       "nnnn\n0\n1\n-1\n",
       QVX_ERR_MODEL_INVALID_COL_NAME, 1},
  };
  const std::string log = path(".log");
  QVXenv logged = nullptr;
  ASSERT_EQ(QVXloadenv(&logged, log.c_str()), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QVXmodel m = reinterpret_cast<QVXmodel>(uintptr_t(0x1234));
    EXPECT_EQ(QVXreadmodel(logged, file_with(".dat-s", c.text).c_str(), &m), c.status);
    EXPECT_EQ(m, nullptr);
    const std::string text = read_text(log);
    const std::string last = text.substr(text.rfind('\n', text.size() - 2) + 1);
    if (c.line) {
      EXPECT_NE(last.find("line " + std::to_string(c.line) + ":"), std::string::npos) << last;
    }
  }
  QVXfreeenv(logged);
}

TEST_F(Files, SolutionAndBasisNeedASolve) {
  add_columns(2);
  add_row({0, 1}, {1, 1}, -1e20, 4, "cap");
  EXPECT_EQ(QVXwrite(model, path(".sol").c_str()), QVX_ERR_NO_SOLN);
  EXPECT_EQ(QVXwrite(model, path(".bas").c_str()), QVX_ERR_DATA_NOT_AVAILABLE);
}

// The production model, solved.
class SolvedFiles : public Files {
 protected:
  void SetUp() override {
    Files::SetUp();
    ASSERT_EQ(build_production_model(model), 0);
    ASSERT_EQ(QVXoptimize(model), 0);
  }
  std::vector<int> basis(const char* attr, int n) {
    std::vector<int> out(static_cast<size_t>(n));
    const std::vector<int> idx = iota(n);
    EXPECT_EQ(QVXgetintattrlist(model, attr, n, idx.data(), out.data()), 0);
    return out;
  }
};

TEST_F(SolvedFiles, SolutionFileListsEveryValueExactly) {
  const std::string sol = path(".sol");
  ASSERT_EQ(QVXwrite(model, sol.c_str()), 0);
  std::istringstream in(read_text(sol));
  std::string line;
  std::map<std::string, double> values;
  bool objective_seen = false;
  while (std::getline(in, line)) {
    if (line[0] == '#') {
      objective_seen |= line.find("Objective value = 36") != std::string::npos;
      continue;
    }
    std::istringstream words(line);
    std::string name;
    double v;
    words >> name >> v;
    values[name] = v;
  }
  EXPECT_TRUE(objective_seen) << read_text(sol);
  const std::vector<int> idx = iota(3);
  double x[3];
  ASSERT_EQ(QVXgetdblattrlist(model, "X", 3, idx.data(), x), 0);
  EXPECT_EQ(values, (std::map<std::string, double>{{"x", x[0]}, {"y", x[1]}, {"f", x[2]}}));
}

TEST_F(SolvedFiles, BasisFilePairsBasicColumnsWithNonbasicRows) {
  const std::vector<int> cols = basis("ColBasis", 3), rows = basis("RowBasis", 3);
  const std::string bas = path(".bas");
  ASSERT_EQ(QVXwrite(model, bas.c_str()), 0);
  const std::string text = read_text(bas);
  // Rebuild the statuses from the file by the format's rules.
  std::vector<int> file_cols(3, 0), file_rows(3, 1);
  std::istringstream in(text);
  std::string word, a, b;
  while (in >> word && word != "ENDATA") {
    if (word == "NAME") {
      std::getline(in, a);
      continue;
    }
    in >> a;
    const int c = a == "x" ? 0 : a == "y" ? 1 : 2;
    if (word == "XU" || word == "XL") {
      in >> b;
      file_cols[size_t(c)] = 1;
      file_rows[size_t(b.back() - '1')] = word == "XU" ? 2 : 0;
    } else if (word == "UL") {
      file_cols[size_t(c)] = 2;
    } else {
      ADD_FAILURE() << "unexpected line " << word << " in\n" << text;
    }
  }
  EXPECT_EQ(cols[2], 3) << "the free column is nonbasic free";
  file_cols[2] = 3;  // written as the default, read back as 3 for a free column
  EXPECT_EQ(file_cols, cols) << text;
  EXPECT_EQ(file_rows, rows) << text;

  // Reading a basis keeps the solution.
  ASSERT_EQ(QVXread(model, bas.c_str()), 0);
  EXPECT_EQ(int_attr("Status"), QVX_STATUS_OPTIMAL);
  EXPECT_EQ(basis("ColBasis", 3), cols);
}

TEST_F(SolvedFiles, BasisFileErrorsChangeNothing) {
  const struct {
    const char* text;
    int status;
  } cases[] = {
      {"NAME m\n XU x plant1\nENDATA\n", 0},
      {"NAME m\n XU x plant1\n ZZ y\nENDATA\n", QVX_ERR_INVALID_BASIS_STATUS},
      {"NAME m\n XU nosuch plant1\nENDATA\n", QVX_ERR_MODEL_INVALID_COL_NAME},
      {"NAME m\n XL x nosuch\nENDATA\n", QVX_ERR_MODEL_INVALID_ROW_NAME},
      {"NAME m\n UL nosuch\nENDATA\n", QVX_ERR_MODEL_INVALID_COL_NAME},
      {"NAME m\n XU x\nENDATA\n", QVX_ERR_FORMAT_ERROR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(QVXread(model, file_with(".bas", c.text).c_str()), c.status);
    EXPECT_EQ(int_attr("Status"), QVX_STATUS_OPTIMAL);
  }
  EXPECT_EQ(QVXread(model, "/no/such/file.bas"), QVX_ERR_FILE_READ_ERROR);
}

TEST_F(Files, StartFilesRoundTripAllOrNothing) {
  var('I', "a", 0, 0, 10);
  var('C', "b[1]", 0, -5, 5);
  var('C', "c", 0, 0, 1);
  const std::vector<int> idx = iota(3);
  const double starts[] = {3, 0.1 + 0.2, QVX_UNDEFINED};
  ASSERT_EQ(QVXsetdblattrlist(model, "Start", 3, idx.data(), starts), 0);
  const std::string mst = path(".mst.gz");
  ASSERT_EQ(QVXwrite(model, mst.c_str()), 0);

  QVXmodel other = QVXcopymodel(model);
  ASSERT_NE(other, nullptr);
  read_.push_back(other);
  const double none[] = {QVX_UNDEFINED, QVX_UNDEFINED, 7};
  ASSERT_EQ(QVXsetdblattrlist(other, "Start", 3, idx.data(), none), 0);
  ASSERT_EQ(QVXread(other, mst.c_str()), 0);
  double got[3];
  ASSERT_EQ(QVXgetdblattrlist(other, "Start", 3, idx.data(), got), 0);
  // Columns the file does not name keep their value.
  EXPECT_EQ(std::vector<double>(got, got + 3), std::vector<double>({3, 0.1 + 0.2, 7}));

  const struct {
    const char* suffix;
    const char* text;
    int status;
  } cases[] = {
      {".mst", "# start\na 1\nnosuch 2\n", QVX_ERR_MODEL_INVALID_COL_NAME},
      {".mst", "a 1\nc\n", QVX_ERR_FORMAT_ERROR},
      {".mst", "a 1\nc abc\n", QVX_ERR_FORMAT_ERROR},
      {".mst", "a 1\nc nan\n", QVX_ERR_MODEL_INPUT_ERROR},
      {".xyz", "a 1\n", QVX_ERR_FORMAT_ERROR},
      {".lp", "Minimize\n obj: a\nEnd\n", QVX_ERR_FORMAT_ERROR},
      {".sol", "a 1\n", QVX_ERR_FORMAT_ERROR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(QVXread(model, file_with(c.suffix, c.text).c_str()), c.status);
    double now[3];
    ASSERT_EQ(QVXgetdblattrlist(model, "Start", 3, idx.data(), now), 0);
    EXPECT_EQ(bits(std::vector<double>(now, now + 3)),
              bits(std::vector<double>(starts, starts + 3)));
  }
  EXPECT_EQ(QVXread(model, "/no/such/file.mst"), QVX_ERR_FILE_READ_ERROR);
  EXPECT_EQ(QVXread(model, nullptr), QVX_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(QVXread(nullptr, mst.c_str()), QVX_ERR_INVALID_ARGUMENT);
}

// Every reader takes numbers through one parser; a start file shows what it
// accepts, and whether a refusal is a syntax error or an infinite value.
TEST_F(Files, NumberSpellings) {
  var('C', "a", 0, 0, 1);
  const struct {
    const char* text;
    int status;
    double value;
  } cases[] = {
      {"2.5", 0, 2.5},
      {"+2.5", 0, 2.5},
      {"-.5", 0, -0.5},
      {"7.", 0, 7},
      {"1E+2", 0, 100},
      {"-0", 0, -0.0},
      {"4.9e-324", 0, 5e-324},
      {"1e-400", 0, 0.0},  // below the smallest double: zero, as strtod gives
      {"-1e-400", 0, -0.0},
      {"0.0000000000000000000000000000000000000000000000000000001e-300", 0, 0.0},
      {"1e400", QVX_ERR_MODEL_INPUT_ERROR, 0},  // above the largest: infinite
      {"-1e99999999999999999999", QVX_ERR_MODEL_INPUT_ERROR, 0},
      {"INF", QVX_ERR_MODEL_INPUT_ERROR, 0},
      {"1,5", QVX_ERR_FORMAT_ERROR, 0},
      {"++1", QVX_ERR_FORMAT_ERROR, 0},
      {"+-1", QVX_ERR_FORMAT_ERROR, 0},
      {"1e", QVX_ERR_FORMAT_ERROR, 0},
      {".", QVX_ERR_FORMAT_ERROR, 0},
      {"0x10", QVX_ERR_FORMAT_ERROR, 0},
  };
  const int first = 0;
  const double unset = QVX_UNDEFINED;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_EQ(QVXsetdblattrlist(model, "Start", 1, &first, &unset), 0);
    EXPECT_EQ(QVXread(model, file_with(".mst", std::string("a ") + c.text + "\n").c_str()),
              c.status);
    if (c.status == 0) {
      EXPECT_EQ(bits(dbl(model, "Start", 0)), bits(c.value));
    }
  }
}

TEST_F(Files, ParameterFilesGoToTheModelsOwnEnvironment) {
  const std::string prm = file_with(".prm", "MaxTime 12\n");
  ASSERT_EQ(QVXread(model, prm.c_str()), 0);
  double t = 0;
  ASSERT_EQ(QVXgetdblparam(QVXgetenv(model), "MaxTime", &t), 0);
  EXPECT_EQ(t, 12);
  ASSERT_EQ(QVXgetdblparam(env, "MaxTime", &t), 0);
  EXPECT_EQ(t, 1e20);
  const std::string out = path(".prm");
  ASSERT_EQ(QVXwrite(model, out.c_str()), 0);
  EXPECT_NE(read_text(out).find("MaxTime 12"), std::string::npos);
  EXPECT_EQ(QVXread(model, file_with(".prm", "MaxTime -1\n").c_str()), QVX_ERR_PARAM_SET_ERROR);
  ASSERT_EQ(QVXgetdblparam(QVXgetenv(model), "MaxTime", &t), 0);
  EXPECT_EQ(t, 12);
}

}  // namespace
