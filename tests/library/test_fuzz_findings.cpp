// Inputs with which fuzzing found faults, run through the fuzz targets' own
// checks (fuzz/targets.cpp): the reader gives the status in the table and
// every property holds, the round trip through the matching writer included.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "fuzz/targets.hpp"
#include "io/file_io.hpp"
#include "zoduridado.h"

namespace {

// Mode 0 of the compression targets: bzip2 data that decodes to 8 MiB of
// comment lines in a few hundred bytes.
std::string bzip2_bomb() {
  std::string text, packed;
  while (text.size() < (size_t(8) << 20)) text += "#" + std::string(254, ' ') + "\n";
  EXPECT_EQ(qvx::io::compress(qvx::io::Compression::kBzip2, text, packed), 0);
  return std::string(1, '\0') + packed;
}

TEST(FuzzFindings, StayMended) {
  const struct {
    const char* target;
    const char* fault;
    std::string input;
    int status;
  } cases[] = {
      {"lp", "an empty file was refused at line 0", "", QVX_ERR_FORMAT_ERROR},
      {"mps_free", "an empty file was refused at line 0", "", QVX_ERR_FORMAT_ERROR},
      {"mps_free", "a value refused once the model was read named no line",
       "NAME\nROWS\n N obj\nCOLUMNS\n x obj 1\nBOUNDS\n LO B x 1e30\nENDATA\n",
       QVX_ERR_MODEL_INPUT_ERROR},
      {"mps_free", "a range 'inf' made the reader measure the text to its end (past it without a NUL)",
       "NAME\nROWS\n N obj\n L c\nCOLUMNS\n x c 1\nRANGES\n RNG c -inf\nENDATA\n", 0},
      {"qps", "a row [-0, 0] came back as [-0, -0]",
       "NAME\nROWS\n N obj\n L c\nCOLUMNS\n x c 1\nRANGES\n RNG c 2e-324\nENDATA\n", 0},
      {"qps", "a quadratic pair summing to 1e20 or more was written as one refused coefficient",
       "NAME\nROWS\n N obj\nCOLUMNS\n x obj 1\n y obj 1\nQUADOBJ\n x y 6e19\n y x 6e19\n x x 1\nENDATA\n", 0},
      {"lp", "the same, in the LP format", "Minimize\n obj: [ 1e20 x * y + 1e20 y * x - 3 x ^ 2 ] / 2\nEnd\n", 0},
      {"mps_fixed", "a model name holding a carriage return was left out",
       "NAME  C\rMP     \"       F\nENDATA\n", 0},
      {"bas", "UL lines were read as LL", "NAME\n UL y(2)\nENDATA\n", 0},
      {"bas", "a leftover row named like a column was read as the column",
       "NAME\n XU plant1 plant1\n UL le\n LL plant1\nENDATA\n", 0},
      {"sdpa", "a file ending early was refused at the line after its last", "*@ psd 00\n",
       QVX_ERR_FORMAT_ERROR},
      {"sdpa", "a refused name named no line", "*@ row 0 %FF\n1\n1\n1\n0\n",
       QVX_ERR_MODEL_INVALID_ROW_NAME},
      {"sdpa", "a diagonal block of a few bytes declared a billion columns", "0\n1\n-1000000000\n",
       QVX_ERR_MODEL_INPUT_ERROR},
      {"sdpa", "the same as several blocks", "0\n3\n-600000 -600000 1\n", QVX_ERR_MODEL_INPUT_ERROR},
      {"lp", "a backslash in a bound line only this library reads made tokens without end",
       "\\Names: %XX escapes\nMinimize\n obj: x\nBounds\n\\@ 0 <= x <= \\*1\nBinaries\n x\nEnd\n",
       QVX_ERR_FORMAT_ERROR},
      // Neighbours of inputs that no fuzzing input can be: a stream without
      // line ends, such as /dev/zero, is refused by its line's length, and
      // gigabytes of decoded text are read a piece at a time.
      {"mps_free", "a text without line ends was held whole", std::string(6000, '\0'),
       QVX_ERR_FORMAT_ERROR},
      {"lp", "the same in the LP format", std::string(6001, ' '), QVX_ERR_FORMAT_ERROR},
      {"bz2", "a few hundred bytes that decode to far more were decoded whole", bzip2_bomb(), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.target) + ": " + c.fault);
    const qvx::fuzz::Target* target = qvx::fuzz::find_target(c.target);
    ASSERT_NE(target, nullptr);
    // As fuzzing hands it over: in memory of its own size, with no NUL after it.
    const std::vector<char> bytes(c.input.begin(), c.input.end());
    const qvx::fuzz::Outcome outcome =
        qvx::fuzz::run_target(*target, std::string_view(bytes.data(), bytes.size()));
    EXPECT_EQ(outcome.finding, "");
    EXPECT_EQ(outcome.status, c.status);
  }
}

}  // namespace
