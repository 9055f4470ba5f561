// Error texts, environments and parameters.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "fixture.hpp"
#include "zoduridado.h"

namespace {

// Builds a file name in the gtest temporary directory, with the process id in it so that test
// processes running at once do not share files; the caller removes the file.
std::string temp_path(const std::string& leaf) {
  return ::testing::TempDir() + "zdd_" + std::to_string(::getpid()) + "_" + leaf;
}

// Returns the whole file as a string; a file that cannot be opened gives an empty string, which
// then fails any comparison with expected text.
std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

// Every code in QVX_ERROR_TABLE must map to exactly its own text, and any other code, including
// the extremes of int, to the one generic text.
TEST(Errors, EveryCodeHasItsTextAndUnknownCodesAGenericOne) {
  struct Row {
    int code;
    const char* text;
  };
  // The X-macro turns each ROW(name, value, text) entry of the table into a {value, text} pair;
  // the name is not used here.
  const Row table[] = {
#define ROW(name, value, text) {value, text},
      QVX_ERROR_TABLE(ROW)
#undef ROW
  };
  // Pins the table at 57 codes, so adding or removing a code fails here until this count is
  // updated along with the test's expectations.
  EXPECT_EQ(sizeof table / sizeof table[0], 57u);
  for (const Row& r : table) EXPECT_STREQ(QVXexplainerror(r.code), r.text);
  for (int code : {1, -4, -2009, 12345, INT_MIN, INT_MAX})
    EXPECT_STREQ(QVXexplainerror(code), "Unknown error code.");
}

// Minor and technical start at -1 and major at 0, so a value left unwritten would show. The last
// call passes only null pointers and must simply return.
TEST(Errors, VersionSkipsNullPointers) {
  int major = 0, minor = -1, technical = -1;
  QVXversion(&major, &minor, &technical);
  EXPECT_EQ(major, 1);
  EXPECT_EQ(minor, 0);
  EXPECT_EQ(technical, 0);
  QVXversion(nullptr, nullptr, nullptr);
}

// A refused argument is named, with its value, by QVXexplainlasterror for the
// status the call returned; the status is the contract's.
class Refusals : public ModelTest {
 protected:
  // Reads an int attribute of the fixture's model, or returns -1 if the call fails.
  int count(const char* name) {
    int value = -1;
    EXPECT_EQ(QVXgetintattr(model, name, &value), 0);
    return value;
  }
};

// Each row pairs a refused call with its status and the exact text QVXexplainlasterror must give.
// The model has four columns, three from add_columns plus the binary, which is why valid indices
// run from 0 to 3.
TEST_F(Refusals, NameTheArgumentAndItsValue) {
  add_columns(3);
  var('B', 0, 0, 1);
  const std::string long_name(300, 'n');
  int first = 0, seven = 7, five = 5;
  int types[] = {3}, sos_beg[] = {0}, sos_members[] = {0, 1};
  int ind[] = {0, 1}, beg[] = {0, 2, 1}, two_rows[] = {0, 1}, bad_second_row[] = {0, 9};
  int psd_var = 0, psd_positions[] = {0, 3};
  // A 2 x 2 PSD variable is made first so that the PSD constraint row below has variable 0 to
  // refer to; it is not counted in NumVars, which stays 4 at the end.
  ASSERT_EQ(QVXaddpsdvar(model, 2, 0, nullptr, nullptr, nullptr), 0);
  // The NaN sits at index 1 so that the text must name entry 1; -1e30 is below the -1e20 limit for
  // an upper bound.
  double nan_second[] = {1.0, NAN}, ones[] = {1.0, 1.0}, minus_huge = -1e30;
  struct Row {
    std::function<int()> call;
    int status;
    const char* text;
  };
  // Runs in order on one model, so every row relies on the earlier rows having changed nothing.
  const Row rows[] = {
      {[&] { return QVXaddvar(model, 0, nullptr, nullptr, 'b', nullptr, 0, 0, 1); }, -3,
       "Invalid variable type 'b' (expected one of C, B, I, S, N)."},
      {[&] { return QVXaddvar(model, 0, nullptr, nullptr, '\x01', nullptr, 0, 0, 1); }, -3,
       "Invalid variable type byte 0x01 (expected one of C, B, I, S, N)."},
      {[&] { return QVXsetcharattrlist(model, "VType", 1, &first, "X"); }, -3,
       "Invalid variable type 'X' (expected one of C, B, I, S, N)."},
      {[&] { return QVXaddsos(model, 1, 2, types, sos_beg, sos_members, nullptr); }, -2020,
       "Invalid SOS type 3 (expected one of 1, 2)."},
      {[&] { return QVXaddgenconstrIndicator(model, nullptr, 3, 1, 1, ind, ones, '!', 1.0); }, -3,
       "Invalid sense '!' (expected one of <, >, =)."},
      {[&] { return QVXaddgenconstrIndicator(model, nullptr, 3, 2, 1, ind, ones, '<', 1.0); }, -3,
       "Invalid indicator value 2 (expected one of 0, 1)."},
      {[&] { return QVXreset(model, 2); }, -3, "Invalid clearall value 2 (expected one of 0, 1)."},
      {[&] { return QVXsetintattr(model, "ModelSense", 0); }, -3,
       "Invalid ModelSense 0 (expected one of 1, -1)."},
      {[&] { return QVXaddrangeconstr(model, 1, &seven, ones, nullptr, 0, 1); }, -2003,
       "Invalid variable index 7 at entry 0 (expected 0 to 3)."},
      {[&] { return QVXdelconstrs(model, 1, &five); }, -2002,
       "Invalid constraint index 5 at entry 0 (there are none)."},
      {[&] { return QVXaddrangeconstr(model, 2, ind, nan_second, nullptr, 0, 1); }, -2000,
       "Invalid value NaN at entry 1 (expected a finite number, of magnitude below 1e20)."},
      {[&] { return QVXaddrangeconstr(model, 0, nullptr, nullptr, long_name.c_str(), 0, 1); },
       -2004, "Invalid constraint name: 300 bytes (at most 255)."},
      {[&] { return QVXaddvar(model, 0, nullptr, nullptr, 'C', "ok\xff", 0, 0, 1); }, -2005,
       "Invalid variable name: not UTF-8 at byte 2."},
      {[&] { return QVXaddrangeconstrs(model, 3, 2, beg, ind, ones, nullptr, nullptr, nullptr); },
       -3, "Invalid start beg[2] = 1, below beg[1] = 2."},
      // In a call of several rows an entry is named by its place in the whole arrays.
      {[&] { return QVXaddrangeconstrs(model, 2, 2, two_rows, ind, nan_second, nullptr, nullptr,
                                       nullptr); },
       -2000, "Invalid value NaN at entry 1 (expected a finite number, of magnitude below 1e20)."},
      {[&] { return QVXaddrangeconstrs(model, 2, 2, two_rows, bad_second_row, ones, nullptr,
                                       nullptr, nullptr); },
       -2003, "Invalid variable index 9 at entry 1 (expected 0 to 3)."},
      // A call that takes values in two arrays names the one.
      {[&] { return QVXaddrangepsdconstr(model, 0, 1, 2, nullptr, nullptr, &psd_var, &first,
                                         psd_positions, nan_second, nullptr, 0, 1); },
       -2000,
       "Invalid value NaN at entry 1 of psdval (expected a finite number, of magnitude below "
       "1e20)."},
      {[&] { return QVXaddvar(model, 0, nullptr, nullptr, 'C', nullptr, 0, 1e20, 1e20); }, -2000,
       "Invalid lower bound 1e+20 (expected a number below 1e20)."},
      {[&] { return QVXsetdblattrlist(model, "UB", 1, &first, &minus_huge); }, -2000,
       "Invalid UB value -1e+30 (expected a number above -1e20)."},
      {[&] { return QVXgetintattr(reinterpret_cast<QVXmodel>(12345), "NumVars", &first); }, -3,
       "Invalid model: NULL, freed or not a model."},
  };
  // The text is checked only after the status has matched, because the explanation belongs to the
  // status the call returned.
  for (const Row& r : rows) {
    ASSERT_EQ(r.call(), r.status) << r.text;
    EXPECT_STREQ(QVXexplainlasterror(r.status), r.text);
    // Reading the explanation a second time must give the same text: reading does not clear the
    // record.
    EXPECT_STREQ(QVXexplainlasterror(r.status), r.text) << "reading changes nothing";
  }
  // After every refusal the counts are unchanged, so no refused call added a column, a constraint
  // or an SOS set.
  EXPECT_EQ(count("NumVars"), 4);
  EXPECT_EQ(count("NumConstrs"), 0);
  EXPECT_EQ(count("NumSOS"), 0);
}

TEST_F(Refusals, BelongToTheLastCallOfTheThreadAndItsCode) {
  add_columns(1);
  // Leaves a refusal that names its argument, with status -3, as this thread's last call.
  ASSERT_EQ(QVXaddvar(model, 0, nullptr, nullptr, 'b', nullptr, 0, 0, 1), -3);
  // Another code, or a failure that names no argument, gives the code's own text.
  EXPECT_STREQ(QVXexplainlasterror(-2000), QVXexplainerror(-2000));
  // Asking with a status other than the one recorded gives that code's generic text, even for 0.
  EXPECT_STREQ(QVXexplainlasterror(0), QVXexplainerror(0));
  // Another thread has its own record.
  std::string elsewhere;
  // A new thread has made no call, so it gets only the generic text for -3.
  std::thread([&] { elsewhere = QVXexplainlasterror(-3); }).join();
  EXPECT_EQ(elsewhere, QVXexplainerror(-3));
  // The other thread's read did not clear this thread's record: the named text is still there.
  EXPECT_STRNE(QVXexplainlasterror(-3), QVXexplainerror(-3));
  // Any later call starts afresh: a success, or a refusal that names nothing.
  int n = 0;
  // A successful call clears the record, so the generic text comes back.
  ASSERT_EQ(QVXgetintattr(model, "NumVars", &n), 0);
  EXPECT_STREQ(QVXexplainlasterror(-3), QVXexplainerror(-3));
  ASSERT_EQ(QVXaddvar(model, 0, nullptr, nullptr, 'b', nullptr, 0, 0, 1), -3);
  // A count of -1 is refused without naming an argument, and that refusal also replaces the named
  // one just made.
  ASSERT_EQ(QVXaddvar(model, -1, nullptr, nullptr, 'C', nullptr, 0, 0, 1), -3);
  EXPECT_STREQ(QVXexplainlasterror(-3), QVXexplainerror(-3));
}

TEST(Environment, LogFileErrorsAndMessages) {
  // Starts as a nonnull value so that the failed load below shows it sets the handle to nullptr.
  QVXenv env = reinterpret_cast<QVXenv>(3);
  EXPECT_EQ(QVXloadenv(nullptr, "x.log"), QVX_ERR_INVALID_ARGUMENT);
  // A log in a directory that does not exist is a directory error; a directory given as the log
  // file is a write error.
  EXPECT_EQ(QVXloadenv(&env, "/no/such/dir/x.log"), QVX_ERR_DIRECTORY_ERROR);
  EXPECT_EQ(env, nullptr);
  EXPECT_EQ(QVXloadenv(&env, ::testing::TempDir().c_str()), QVX_ERR_FILE_WRITE_ERROR);

  const std::string log = temp_path("env.log");
  // Removes a file left by an earlier run so that the final comparison sees only this run's lines.
  std::remove(log.c_str());
  ASSERT_EQ(QVXloadenv(&env, log.c_str()), 0);
  EXPECT_EQ(QVXstartenv(env), 0);
  EXPECT_EQ(QVXmsg(env, "hello log"), 0);
  // A null message is refused and writes nothing to the log.
  EXPECT_EQ(QVXmsg(env, nullptr), QVX_ERR_INVALID_ARGUMENT);
  // A model's environment shares the log file.
  QVXmodel model = nullptr;
  ASSERT_EQ(QVXnewmodel(env, &model, "", 0, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(QVXmsg(QVXgetenv(model), "from the model"), 0);
  EXPECT_EQ(QVXfreeenv(env), 0);
  // The model's own environment keeps the log open after the environment it came from is freed.
  EXPECT_EQ(QVXmsg(QVXgetenv(model), "after the env"), 0);
  QVXfreemodel(model);
  // Each message becomes one line ending in a newline, in the order the calls were made.
  EXPECT_EQ(slurp(log), "hello log\nfrom the model\nafter the env\n");
}

TEST(Environment, StaleForeignAndModelHandlesAreRefused) {
  QVXenv env = nullptr;
  ASSERT_EQ(QVXemptyenv(&env), 0);
  EXPECT_EQ(QVXstartenv(env), 0);
  QVXmodel model = nullptr;
  ASSERT_EQ(QVXnewmodel(env, &model, "", 0, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  // The model's environment is a separate handle, owned by the model, and can be started on its
  // own.
  QVXenv own = QVXgetenv(model);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(QVXstartenv(own), 0);
  // Only the model may free its environment; freeing it directly is refused and the handle stays
  // valid.
  EXPECT_EQ(QVXfreeenv(own), QVX_ERR_INVALID_ARGUMENT);  // owned by the model
  EXPECT_EQ(QVXfreeenv(env), 0);
  // A second free of the same handle, and any use after it, is refused rather than touching freed
  // memory.
  EXPECT_EQ(QVXfreeenv(env), QVX_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(QVXstartenv(env), QVX_ERR_INVALID_ARGUMENT);
  // A model handle is not an environment handle, and a pointer we never made
  // is neither.
  EXPECT_EQ(QVXstartenv(reinterpret_cast<QVXenv>(model)), QVX_ERR_INVALID_ARGUMENT);
  int local = 0;
  // An address the library never handed out, here a stack variable, is refused like a stale one.
  EXPECT_EQ(QVXstartenv(reinterpret_cast<QVXenv>(&local)), QVX_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(QVXstartenv(nullptr), QVX_ERR_INVALID_ARGUMENT);
  // Freed handles never come back, however many objects are made later.
  for (int k = 0; k < 100; ++k) {
    // A hundred new environments never reuse the freed handle's value, so the stale handle stays
    // distinguishable.
    QVXenv e = nullptr;
    ASSERT_EQ(QVXemptyenv(&e), 0);
    EXPECT_NE(e, env);
    QVXfreeenv(e);
  }
  QVXfreemodel(model);
  // Freeing the model also ends its environment; the model handle then gives no environment at
  // all.
  EXPECT_EQ(QVXstartenv(own), QVX_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(QVXgetenv(model), nullptr);
}

// Each parameter of QVX_PARAMETER_TABLE must report its table default, minimum and maximum, take
// both ends, refuse one step beyond them, and refuse access through the other type's calls.
TEST(Parameters, EveryParameterHasItsLimitsAndDefault) {
  struct Row {
    const char* name;
    bool is_int;
    double def, min, max;
  };
  // A parameter counts as an int when its stringized type is exactly INT; every other type goes
  // through the double calls.
  const Row table[] = {
#define ROW(name, type, def, min, max, desc) {name, std::strcmp(#type, "INT") == 0, def, min, max},
      QVX_PARAMETER_TABLE(ROW)
#undef ROW
  };
  // Pins the table at 33 parameters, so adding or removing one fails here until the count is
  // updated.
  ASSERT_EQ(sizeof table / sizeof table[0], 33u);
  QVXenv env = nullptr;
  ASSERT_EQ(QVXemptyenv(&env), 0);
  for (const Row& p : table) {
    SCOPED_TRACE(p.name);
    if (p.is_int) {
      int cur, min, max, def;
      ASSERT_EQ(QVXgetintparaminfo(env, p.name, &cur, &min, &max, &def), 0);
      EXPECT_EQ(cur, int(p.def));
      EXPECT_EQ(def, int(p.def));
      EXPECT_EQ(min, int(p.min));
      EXPECT_EQ(max, int(p.max));
      EXPECT_EQ(QVXsetintparam(env, p.name, min), 0);
      EXPECT_EQ(QVXsetintparam(env, p.name, max), 0);
      // Skips the step below when min is INT_MIN, where min - 1 would overflow; the same holds for
      // max + 1 at INT_MAX.
      if (min > INT_MIN) {
        EXPECT_EQ(QVXsetintparam(env, p.name, min - 1), QVX_ERR_PARAM_SET_ERROR);
      }
      if (max < INT_MAX) {
        EXPECT_EQ(QVXsetintparam(env, p.name, max + 1), QVX_ERR_PARAM_SET_ERROR);
      }
      EXPECT_EQ(QVXgetintparam(env, p.name, &cur), 0);
      // The last accepted value is max, set before the refusals, so the refused values changed
      // nothing.
      EXPECT_EQ(cur, max);  // a refused value leaves the old one
      double d;
      // An int parameter is neither read nor set through the double calls; the else branch checks
      // the converse.
      EXPECT_EQ(QVXgetdblparam(env, p.name, &d), QVX_ERR_PARAM_GET_ERROR);
      EXPECT_EQ(QVXsetdblparam(env, p.name, 1.0), QVX_ERR_PARAM_SET_ERROR);
    } else {
      double cur, min, max, def;
      ASSERT_EQ(QVXgetdblparaminfo(env, p.name, &cur, &min, &max, &def), 0);
      EXPECT_EQ(cur, p.def);
      EXPECT_EQ(def, p.def);
      EXPECT_EQ(min, p.min);
      EXPECT_EQ(max, p.max);
      EXPECT_EQ(QVXsetdblparam(env, p.name, max), 0);
      // std::nextafter gives the nearest double beyond each limit, the smallest step that must be
      // refused.
      EXPECT_EQ(QVXsetdblparam(env, p.name, std::nextafter(max, 1e300)), QVX_ERR_PARAM_SET_ERROR);
      EXPECT_EQ(QVXsetdblparam(env, p.name, std::nextafter(min, -1e300)), QVX_ERR_PARAM_SET_ERROR);
      EXPECT_EQ(QVXsetdblparam(env, p.name, NAN), QVX_ERR_PARAM_SET_ERROR);
      EXPECT_EQ(QVXgetdblparam(env, p.name, &cur), 0);
      // The refusals of the step beyond, the step below and NaN leave max, the last accepted
      // value.
      EXPECT_EQ(cur, max);
      int i;
      EXPECT_EQ(QVXgetintparam(env, p.name, &i), QVX_ERR_PARAM_GET_ERROR);
    }
  }
  // Every value changed above goes back with one reset.
  EXPECT_EQ(QVXresetparams(env), 0);
  double t;
  // MaxTime was set to its maximum in the loop; after the reset it is back at its default 1e20.
  ASSERT_EQ(QVXgetdblparam(env, "MaxTime", &t), 0);
  EXPECT_EQ(t, 1e20);
  QVXfreeenv(env);
}

// Names must match exactly: method, a case variant of Method, and MIP_GapRel, with an underscore
// for the slash, are not found. String parameter calls fail whatever the name.
TEST(Parameters, NamesAreExactAndStringCallsAlwaysFail) {
  QVXenv env = nullptr;
  ASSERT_EQ(QVXemptyenv(&env), 0);
  int v;
  double d;
  char buffer[512], other[512];
  EXPECT_EQ(QVXgetintparam(env, "method", &v), QVX_ERR_PARAM_GET_ERROR);
  EXPECT_EQ(QVXgetdblparam(env, "MIP_GapRel", &d), QVX_ERR_PARAM_GET_ERROR);
  EXPECT_EQ(QVXsetintparam(env, "NoSuchParam", 1), QVX_ERR_PARAM_SET_ERROR);
  EXPECT_EQ(QVXgetintparam(env, nullptr, &v), QVX_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(QVXgetintparam(env, "Method", nullptr), QVX_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(QVXgetstrparam(env, "Method", buffer), QVX_ERR_PARAM_GET_ERROR);
  EXPECT_EQ(QVXgetstrparam(env, "Method", nullptr), QVX_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(QVXsetstrparam(env, "Method", "1"), QVX_ERR_PARAM_SET_ERROR);
  EXPECT_EQ(QVXgetstrparaminfo(env, "Method", buffer, other), QVX_ERR_PARAM_GET_ERROR);
  // Every output pointer of the info call is optional: with all of them null it still succeeds.
  EXPECT_EQ(QVXgetintparaminfo(env, "Method", nullptr, nullptr, nullptr, nullptr), 0);
  QVXfreeenv(env);
  // The env variable now holds a freed handle, which any call refuses.
  EXPECT_EQ(QVXgetintparam(env, "Method", &v), QVX_ERR_INVALID_ARGUMENT);
}

TEST(Parameters, ModelsKeepTheirOwnCopy) {
  QVXenv env = nullptr;
  ASSERT_EQ(QVXemptyenv(&env), 0);
  ASSERT_EQ(QVXsetdblparam(env, "MaxTime", 5), 0);
  QVXmodel model = nullptr;
  ASSERT_EQ(QVXnewmodel(env, &model, "", 0, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  // The model copied the environment's parameters when it was made, so later changes to the
  // environment do not reach it and it keeps 5.
  ASSERT_EQ(QVXsetdblparam(env, "MaxTime", 7), 0);
  double t = 0;
  ASSERT_EQ(QVXgetdblparam(QVXgetenv(model), "MaxTime", &t), 0);
  EXPECT_EQ(t, 5);
  // The model's environment outlives the one it came from, and a copy of the model takes its
  // current parameters, here 9.
  QVXfreeenv(env);
  ASSERT_EQ(QVXsetdblparam(QVXgetenv(model), "MaxTime", 9), 0);
  QVXmodel copy = QVXcopymodel(model);
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(QVXgetdblparam(QVXgetenv(copy), "MaxTime", &t), 0);
  EXPECT_EQ(t, 9);
  QVXfreemodel(model);
  QVXfreemodel(copy);
}

// The suffix chooses the compression of the parameter file: none, gzip or bzip2.
class ParameterFiles : public ::testing::TestWithParam<const char*> {};

TEST_P(ParameterFiles, WriteThenReadGivesTheSameValues) {
  const std::string path = temp_path(std::string("params") + GetParam());
  QVXenv a = nullptr, b = nullptr;
  ASSERT_EQ(QVXemptyenv(&a), 0);
  ASSERT_EQ(QVXemptyenv(&b), 0);
  ASSERT_EQ(QVXsetintparam(a, "MIP/MaxNodes", 77), 0);
  // 0.1 + 0.2 is 0.30000000000000004; a file written with fewer than 17 significant digits would
  // read back as 0.3 and fail the comparison below.
  ASSERT_EQ(QVXsetdblparam(a, "MIP/GapRel", 0.1 + 0.2), 0);  // needs all 17 digits
  ASSERT_EQ(QVXsetdblparam(a, "MIP/Cutoff", -1e19), 0);
  ASSERT_EQ(QVXwriteparams(a, path.c_str()), 0);
  ASSERT_EQ(QVXreadparams(b, path.c_str()), 0);
  int nodes = 0;
  double gap = 0, cutoff = 0, time = 0;
  QVXgetintparam(b, "MIP/MaxNodes", &nodes);
  QVXgetdblparam(b, "MIP/GapRel", &gap);
  QVXgetdblparam(b, "MIP/Cutoff", &cutoff);
  QVXgetdblparam(b, "MaxTime", &time);
  EXPECT_EQ(nodes, 77);
  EXPECT_EQ(gap, 0.1 + 0.2);
  EXPECT_EQ(cutoff, -1e19);
  // MaxTime was never set in a, so b keeps its own default 1e20.
  EXPECT_EQ(time, 1e20);
  QVXfreeenv(a);
  QVXfreeenv(b);
  std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Compression, ParameterFiles, ::testing::Values(".prm", ".prm.gz", ".prm.bz2"));

// A parameter file is applied whole or not at all. Every failing case sets MaxTime to 3 on its
// first line before its faulty line, so a partial read would leave 3.
TEST(Parameters, ReadingIsAllOrNothing) {
  struct Case {
    const char* text;
    int status;
  };
  const Case cases[] = {
      {"# comment only\n\nmaxtime 3   # trailing comment\nmip_gaprel 0.5\n", 0},
      {"MaxTime 3\nMethod\n", QVX_ERR_FORMAT_ERROR},
      {"MaxTime 3\nMethod 1 2\n", QVX_ERR_FORMAT_ERROR},
      {"MaxTime 3\nNoSuch 1\n", QVX_ERR_PARAM_SET_ERROR},
      {"MaxTime 3\nMethod 1.5\n", QVX_ERR_PARAM_SET_ERROR},
      {"MaxTime 3\nMethod 7\n", QVX_ERR_PARAM_SET_ERROR},
      {"MaxTime abc\n", QVX_ERR_PARAM_SET_ERROR},
      {"MaxTime -1\n", QVX_ERR_PARAM_SET_ERROR},
  };
  const std::string path = temp_path("case.prm");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Each case overwrites the same file with its text, and a fresh environment reads it.
    std::ofstream(path) << c.text;
    QVXenv env = nullptr;
    ASSERT_EQ(QVXemptyenv(&env), 0);
    EXPECT_EQ(QVXreadparams(env, path.c_str()), c.status);
    double t = 0;
    QVXgetdblparam(env, "MaxTime", &t);
    // Only a file accepted whole sets MaxTime to 3; any refusal leaves the default 1e20.
    EXPECT_EQ(t, c.status == 0 ? 3.0 : 1e20);
    QVXfreeenv(env);
  }
  QVXenv env = nullptr;
  ASSERT_EQ(QVXemptyenv(&env), 0);
  // A missing file is a read error, while a file in a missing directory is a directory error when
  // written.
  EXPECT_EQ(QVXreadparams(env, "/no/such/file.prm"), QVX_ERR_FILE_READ_ERROR);
  EXPECT_EQ(QVXwriteparams(env, "/no/such/dir/file.prm"), QVX_ERR_DIRECTORY_ERROR);
  EXPECT_EQ(QVXreadparams(env, nullptr), QVX_ERR_INVALID_ARGUMENT);
  QVXfreeenv(env);
  std::remove(path.c_str());
}
