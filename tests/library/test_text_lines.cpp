// Model files read a line at a time (io/text_lines.hpp): through any window,
// from a file or as a pipe gives them, the lines are those of the text, a
// line longer than allowed is refused by its number, and a file cut short
// or changed while it is read ends the read with FILE_READ_ERROR, never with
// a signal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "api/files.hpp"
#include "io/file_io.hpp"
#include "io/prm.hpp"
#include "io/solution_files.hpp"
#include "io/text.hpp"
#include "io/text_lines.hpp"
#include "zoduridado.h"

namespace {

using qvx::io::TextLines;

// The lines next() gives, checking that each is numbered in turn and that
// the first one, held all along, stays readable as the window moves.
std::vector<std::string> lines_of(TextLines& text) {
  std::vector<std::string> lines;
  std::string_view line, first;
  while (text.next(line)) {
    EXPECT_EQ(text.number(), int(lines.size()) + 1);
    if (lines.empty()) {
      first = line;
      text.hold(first.data());
    } else if (text.moved()) {
      first = text.relocated(first);
    }
    lines.emplace_back(line);
    EXPECT_EQ(first, lines.front());
  }
  return lines;
}

// The first `count` lines, without checks.
void skip_lines(TextLines& text, int count) {
  std::string_view line;
  for (int k = 0; k < count && text.next(line); ++k) {
  }
}

TEST(TextLines, GiveTheLinesOfTheirTextThroughAnyWindow) {
  const std::string long_line(5000, 'x');
  const std::string texts[] = {"",          "\n",         "a",       "a\n",
                               "a\r\nb",    "\r\n\r\n",   "x\ry\n",  "a\n\nb\n\n",
                               long_line + "\nb\n" + long_line + "\r\n" + long_line};
  for (const std::string& text : texts) {
    SCOPED_TRACE("text of " + std::to_string(text.size()) + " bytes: " + text.substr(0, 12));
    std::vector<std::string> want;
    qvx::io::for_each_line(std::string_view(text), [&](int, std::string_view line) {
      want.emplace_back(line);
      return true;
    });
    for (size_t window : {size_t(0), size_t(1), size_t(2), size_t(3), size_t(7), size_t(4096)}) {
      SCOPED_TRACE("window " + std::to_string(window) + " (0: none)");
      TextLines lines = window ? TextLines(text, window) : TextLines(text);
      EXPECT_EQ(lines_of(lines), want);
      lines.restart();
      EXPECT_EQ(lines_of(lines), want);
      EXPECT_EQ(lines.status(), 0);
      if (!window) continue;
      // A pipe gives its text once: read again, what it gave comes from what
      // was kept of it, the rest from the pipe, also after a reading that
      // stopped part-way (free MPS failing before fixed MPS is tried).
      TextLines piped(text, window, true);
      skip_lines(piped, 2);
      piped.restart();
      EXPECT_EQ(lines_of(piped), want);
      piped.restart();
      skip_lines(piped, 1);
      piped.restart();
      EXPECT_EQ(lines_of(piped), want);
      EXPECT_EQ(piped.status(), 0);
    }
  }
}

// A line longer than allowed (a "\r" before its newline counted) ends the
// reading at its number; the lines before it are given. A text without line
// ends (/dev/zero) thus holds a window of the longest line at most.
TEST(TextLines, RefuseALineLongerThanAllowedByItsNumber) {
  const struct {
    std::string text;
    size_t longest;
    int refused;  // the line refused, 0 for none
  } cases[] = {
      {"ab\nabc\n", 3, 0},       {"ab\nabcd\n", 3, 2},     {"abc\r\n", 3, 1},
      {"abc\r\n", 4, 0},        {"abcd", 4, 0},            {"abcd", 3, 1},
      {"\n\n\nabcdefgh", 3, 4}, {std::string(5000, '\0'), 4096, 1},
  };
  for (const auto& c : cases) {
    for (size_t window : {size_t(1), size_t(2), size_t(5), size_t(4096)}) {
      for (bool as_pipe : {false, true}) {
        SCOPED_TRACE(c.text.substr(0, 12) + ", longest " + std::to_string(c.longest) + ", window " +
                     std::to_string(window) + (as_pipe ? ", as a pipe" : ""));
        TextLines text(c.text, window, as_pipe, c.longest);
        std::string_view line;
        int given = 0;
        while (text.next(line)) {
          EXPECT_LE(line.size(), c.longest);
          ++given;
        }
        if (c.refused == 0) {
          EXPECT_EQ(text.status(), 0);
          continue;
        }
        EXPECT_EQ(given, c.refused - 1);
        EXPECT_EQ(text.status(), QVX_ERR_FORMAT_ERROR);
        EXPECT_EQ(text.failure(), "line " + std::to_string(c.refused) + ": a line longer than " +
                                      std::to_string(c.longest) + " bytes");
      }
    }
  }
}

// A temporary file of several pages, compressed as its suffix says,
// removed with the object.
class ModelFile {
 public:
  ModelFile(const std::string& suffix, const std::string& text)
      : path_(::testing::TempDir() + "zdd_text_lines_" + std::to_string(::getpid()) + suffix) {
    std::string bytes;
    EXPECT_EQ(qvx::io::compress(qvx::io::classify(suffix).compression, text, bytes), 0);
    std::ofstream(path_, std::ios::binary) << bytes;
    size_ = bytes.size();
  }
  ~ModelFile() { std::remove(path_.c_str()); }
  const std::string& path() const { return path_; }
  size_t size() const { return size_; }

 private:
  std::string path_;
  size_t size_ = 0;
};

std::string big_mps() {
  std::string text = "NAME big\nROWS\n N obj\n";
  for (int i = 0; i < 1000; ++i) text += " L c" + std::to_string(i) + "\n";
  text += "COLUMNS\n";
  for (int j = 0; j < 20000; ++j)
    text += " x" + std::to_string(j) + " c" + std::to_string(j % 1000) + " 1.5\n";
  return text + "RHS\n RHS c0 1\nENDATA\n";
}

std::string big_lp() {
  std::string text = "Minimize\n obj: x0\nSubject To\n";
  for (int i = 0; i < 20000; ++i)
    text += " c" + std::to_string(i) + ": x" + std::to_string(i) + " + 2 y" + std::to_string(i) +
            " <= 1\n";
  return text + "End\n";
}

std::string big_sdpa() {
  std::string text = "1\n1\n-20000\n1\n";
  for (int j = 1; j <= 20000; ++j)
    text += "1 1 " + std::to_string(j) + " " + std::to_string(j) + " 1\n";
  return text;
}

// What another process does to a file between the reader opening it and
// reading it: cut it short (a mapped file then ends the read with SIGBUS, on
// the first page past the new end).
TEST(ModelFileReading, AFileCutShortWhileReadGivesAReadErrorNotASignal) {
  const struct {
    const char* suffix;
    std::string text;
  } files[] = {{".mps", big_mps()},       {".lp", big_lp()},        {".dat-s", big_sdpa()},
               {".mps.gz", big_mps()},    {".lp.bz2", big_lp()},    {".dat-s.gz", big_sdpa()}};
  for (const auto& f : files) {
    for (const double kept : {0.0, 0.1, 0.5, 0.99}) {
      SCOPED_TRACE(std::string(f.suffix) + ", kept " + std::to_string(kept));
      ASSERT_GT(f.text.size(), size_t(64) << 10);
      const ModelFile file(f.suffix, f.text);
      TextLines text;
      ASSERT_EQ(text.open(file.path()), 0);
      ASSERT_EQ(::truncate(file.path().c_str(), off_t(kept * double(file.size()))), 0);
      qvx::ModelStore store;
      std::string message;
      EXPECT_EQ(qvx::read_model_text(file.path(), text, store, message), QVX_ERR_FILE_READ_ERROR);
      EXPECT_EQ(message, file.path() + ", the file shrank while it was read");
      EXPECT_EQ(store.num_cols(), 0);
      EXPECT_EQ(store.num_rows(), 0);
    }
  }
}

// A second reading (the LP reader's second pass, the MPS reader's reading as
// fixed MPS) sees the file as the first did, or fails.
TEST(ModelFileReading, AFileChangedBetweenTwoReadingsGivesAReadError) {
  const std::string lp = big_lp();
  const struct {
    const char* what;
    void (*change)(const std::string& path, size_t size);
  } changes[] = {
      {"cut short",
       [](const std::string& path, size_t size) {
         ASSERT_EQ(::truncate(path.c_str(), off_t(size / 2)), 0);
       }},
      {"grown",
       [](const std::string& path, size_t) { std::ofstream(path, std::ios::app) << "\\ more\n"; }},
      {"written again, as long",
       [](const std::string& path, size_t) {
         const timespec later[2] = {{0, UTIME_OMIT}, {time(nullptr) + 100, 0}};
         ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), later, 0), 0);
       }},
  };
  for (const auto& c : changes) {
    for (const char* suffix : {".lp", ".lp.gz"}) {
      SCOPED_TRACE(std::string(c.what) + ", " + suffix);
      const ModelFile file(suffix, lp);
      TextLines text;
      ASSERT_EQ(text.open(file.path()), 0);
      std::string_view line;
      int count = 0;
      while (text.next(line)) ++count;
      EXPECT_EQ(count, 20004);
      c.change(file.path(), file.size());
      text.restart();
      EXPECT_FALSE(text.next(line));
      EXPECT_EQ(text.status(), QVX_ERR_FILE_READ_ERROR);
      EXPECT_STREQ(text.failure(), "the file changed while it was read");
    }
  }
}

// A compressed file is decoded as it is read, and read again from its start.
TEST(ModelFileReading, ACompressedFileIsDecodedAPieceAtATimeAndReadAgain) {
  const std::string lp = big_lp();
  std::vector<std::string> want;
  qvx::io::for_each_line(std::string_view(lp), [&](int, std::string_view line) {
    want.emplace_back(line);
    return true;
  });
  for (const char* suffix : {".lp.gz", ".lp.bz2"}) {
    SCOPED_TRACE(suffix);
    const ModelFile file(suffix, lp);
    TextLines text;
    ASSERT_EQ(text.open(file.path()), 0);
    EXPECT_EQ(text.size(), file.size());  // the packed size, for estimates only
    EXPECT_EQ(lines_of(text), want);
    text.restart();
    EXPECT_EQ(lines_of(text), want);
    text.read_rest();
    EXPECT_EQ(text.status(), 0);
  }
}

// The readers of the files read into a model (.mst, .bas, .prm), on a
// model of one column x.
class ReadInto {
 public:
  using Reader = int (ReadInto::*)(TextLines&, std::string&);
  ReadInto() { model_.add_column(0, 1, 0, 'C', "x", 0, nullptr, nullptr); }
  int start(TextLines& text, std::string& message) {
    return qvx::io::parse_mip_start(text, model_, start_, message);
  }
  int basis(TextLines& text, std::string& message) {
    return qvx::io::parse_basis(text, model_, basis_, message);
  }
  int parameters(TextLines& text, std::string& message) {
    return qvx::io::parse_parameters(text, params_, message);
  }

 private:
  qvx::ModelStore model_;
  std::vector<double> start_;
  qvx::WarmBasis basis_;
  qvx::Parameters params_;
};

// Far more lines than 32 bits count can stand before a text (a few
// kilobytes of bzip2 hold them): `before` lines, then the text. Each reader
// reads what follows them and names its lines by their numbers.
void expect_lines_named_after(int64_t before) {
  auto line = [before](int64_t k) { return "line " + std::to_string(before + k) + ": "; };
  const std::string long_name(300, 'n');
  const struct {
    const char* filename;
    std::string text;
    int status;
    std::string message;  // for a refusal
  } cases[] = {
      {"m.lp", "Minimize\n obj: x\n\\ a comment\n\\ a comment\nSubject To\n c: x >= 1\nEnd\n", 0, ""},
      {"m.lp", "Minimize\n obj: x\nSubject To\n c: x >= 1\n d: x ?\nEnd\n", QVX_ERR_FORMAT_ERROR,
       line(5) + "expected <=, >= or = (found '?')"},
      {"m.lp", "Minimize\n obj: x\n\\ a comment\nBounds\n\n x >= inf\nEnd\n",
       QVX_ERR_MODEL_INPUT_ERROR, line(6) + "column 'x' has an invalid lower bound"},
      // x is named on line 2, the second column on line 4.
      {"m.lp", "Minimize\n obj: x\nSubject To\n c: x + " + long_name + " >= 1\nEnd\n",
       QVX_ERR_MODEL_INVALID_COL_NAME,
       line(4) + "invalid column " + qvx::io::quoted(long_name) + " name"},
      {"m.mps", "NAME\nROWS\n N obj\n G c\nCOLUMNS\n x c 1\nRHS\n RHS c 1\nENDATA\n", 0, ""},
      {"m.mps", "NAME\nROWS\n N obj\n G c\nCOLUMNZ\nENDATA\n", QVX_ERR_FORMAT_ERROR,
       line(5) + "unknown section 'COLUMNZ'"},
      {"m.mps", "NAME\nROWS\n N obj\n G c\nCOLUMNS\n x c 1\nBOUNDS\n LO B x 1e30\nENDATA\n",
       QVX_ERR_MODEL_INPUT_ERROR, line(8) + "column 'x' has an invalid lower bound"},
      {"m.dat-s", "0\n1\n-1\n\n0 1 1 1 1\n", 0, ""},
      {"m.dat-s", "0\n1\n-1\n\n0 1 1 1 1\n0 2 1 1 1\n", QVX_ERR_FORMAT_ERROR,
       line(6) + "block 2 is not in 1..1"},
  };
  for (const auto& c : cases) {
    for (size_t window : {size_t(0), size_t(5)}) {
      SCOPED_TRACE(std::string(c.filename) + ": " + c.text + ", window " + std::to_string(window));
      TextLines text = window ? TextLines(c.text, window) : TextLines(c.text);
      text.number_after(before);
      qvx::ModelStore store;
      std::string message;
      EXPECT_EQ(qvx::read_model_text(c.filename, text, store, message), c.status) << message;
      if (c.status) {
        EXPECT_EQ(message, std::string(c.filename) + ", " + c.message);
        continue;
      }
      EXPECT_EQ(store.num_cols(), 1);
      EXPECT_EQ(store.num_rows(), c.filename == std::string("m.dat-s") ? 0 : 1);
    }
  }
  // Files read into a model.
  ReadInto read;
  const struct {
    std::string text;
    ReadInto::Reader reader;
    std::string message;
  } into[] = {
      {"# start\n\nx 1\ny 2\n", &ReadInto::start, line(4) + "unknown column 'y'"},
      {"NAME\n\n LL x\n XX x\n", &ReadInto::basis, line(4) + "unknown basis status 'XX'"},
      {"# parameters\n\nMaxTime 5\nMaxTime\n", &ReadInto::parameters, line(4) + "expected 'Name value'"},
  };
  for (const auto& c : into) {
    SCOPED_TRACE(c.text);
    TextLines text(c.text);
    text.number_after(before);
    std::string message;
    EXPECT_NE((read.*c.reader)(text, message), 0);
    EXPECT_EQ(message, c.message);
  }
}

// Past 2^31, and past 2^32, where the notes of where each value stood stop
// fitting 32 bits in the middle of the text.
TEST(ModelFileReading, LinesPastTwoToTheThirtyOneAreReadAndNamedByTheirNumbers) {
  expect_lines_named_after((int64_t(1) << 31) - 3);  // the text's line 3 is line 2^31
  expect_lines_named_after((int64_t(1) << 32) - 3);
}

// A word of a file in a message: short, printable, and as it is when it is
// both.
TEST(Quoted, ShowsAWordShortAndPrintable) {
  const std::string a64(64, 'a');
  const struct {
    std::string word, shown;
  } cases[] = {
      {"x1", "'x1'"},
      {"caf\xC3\xA9[1]", "'caf\xC3\xA9[1]'"},
      {"\xE2\x82\xAC\xF0\x9F\x98\x80", "'\xE2\x82\xAC\xF0\x9F\x98\x80'"},
      {"", "''"},
      {"\x1B]0;title\x07", "'\\x1B]0;title\\x07'"},
      {"\x1B[2J\r\x7F", "'\\x1B[2J\\x0D\\x7F'"},
      {"\xC2\x9B" "2J", "'\\xC2\\x9B2J'"},         // a C1 control
      {"a\xFF" "b\x80", "'a\\xFFb\\x80'"},         // bytes no UTF-8 character starts with
      {"\xC3", "'\\xC3'"},                         // a character cut short
      {"\xC0\xAF\xED\xA0\x80", "'\\xC0\\xAF\\xED\\xA0\\x80'"},  // overlong, surrogate
      {a64, "'" + a64 + "'"},
      {a64 + "b", "'" + a64 + "\xE2\x80\xA6' (65 bytes)"},
      {a64.substr(1) + "\xC3\xA9", "'" + a64.substr(1) + "\xE2\x80\xA6' (65 bytes)"},
      {a64.substr(1) + "\x1B", "'" + a64.substr(1) + "\\x1B'"},
      {std::string(50 << 20, '\x1B'),
       "'" + [] { std::string s; for (int k = 0; k < 64; ++k) s += "\\x1B"; return s; }() +
           "\xE2\x80\xA6' (52428800 bytes)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(qvx::io::quoted(c.word), c.shown);
  }
}

// Each reader quotes the word it refuses, and the names the model check
// refuses, so: a megabyte holding terminal control sequences gives a short
// message without a control byte.
TEST(ModelFileReading, RefusalsQuoteTheWordsOfTheFileShortAndPrintable) {
  const std::string sequences = "\x1B[2J\x1B]0;title\x07";  // 14 bytes
  const std::string word = sequences + std::string(1 << 20, 'w');
  const std::string shown = "'\\x1B[2J\\x1B]0;title\\x07" + std::string(64 - 14, 'w') +
                            "\xE2\x80\xA6' (" + std::to_string(word.size()) + " bytes)";
  const std::string w = "WORD";
  const struct {
    const char* filename;
    std::string text;  // WORD stands for the word
    std::string refusal;  // after "line <n>: "
  } cases[] = {
      {"m.lp", "Minimize\n obj: x\nSubject To\n c: x WORD\nEnd\n", "expected <=, >= or = (found WORD)"},
      {"m.lp", "Minimize\n obj: x\nBounds\n x WORD\nEnd\n", "expected a relation or 'free' after the column (found WORD)"},
      {"m.mps", "WORD\nENDATA\n", "unknown section WORD"},
      {"m.mps", "OBJSENSE WORD\nENDATA\n", "unknown objective sense WORD"},
      {"m.mps", "ROWS\n N obj\n L c\nCOLUMNS\n x c WORD\nENDATA\n", "bad number WORD"},
      {"m.mps", "ROWS\n N obj\nCOLUMNS\n x WORD 1\nENDATA\n", "row WORD is not declared in ROWS"},
      {"m.mps", "ROWS\n WORD c\nENDATA\n", "unknown row type WORD"},
      {"m.mps", "ROWS\n N obj\n L c\nCOLUMNS\n x c 1\nBOUNDS\n WORD B x 1\nENDATA\n", "unknown bound type WORD"},
      {"m.mps", "ROWS\n N obj\n L c\nCOLUMNS\n x c 1\nRHS\n R1 c 1\n WORD c 1\nENDATA\n",
       "a second RHS vector WORD (the first is 'R1'): only files with one are read"},
      {"m.mps", "ROWS\n N obj\n L c\nCOLUMNS\n WORD c 1\nENDATA\n", "invalid column WORD name"},
      {"m.mps", "ROWS\n N obj\n L WORD\nENDATA\n", "invalid row WORD name"},
      {"m.dat-s", "WORD\n", "expected the number of constraint matrices (mDIM), not WORD"},
      {"m.dat-s", "1\n1\n2\nWORD\n", "bad number WORD"},
  };
  auto with_word = [&](std::string text) { return text.replace(text.find(w), w.size(), word); };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.filename) + ": " + c.text);
    const std::string text = with_word(c.text);
    qvx::ModelStore store;
    std::string message;
    EXPECT_NE(qvx::read_model_text(c.filename, text, store, message), 0);
    std::string refusal = c.refusal;
    refusal.replace(refusal.find(w), w.size(), shown);
    EXPECT_EQ(message.substr(message.find(": ") + 2), refusal);
  }
  ReadInto read;
  const struct {
    std::string text;
    ReadInto::Reader reader;
    std::string refusal;
  } into[] = {
      {"x 1\nWORD 2\n", &ReadInto::start, "unknown column WORD"},
      {"NAME\n WORD x\n", &ReadInto::basis, "unknown basis status WORD"},
      {"NAME\n UL WORD\n", &ReadInto::basis, "unknown column WORD"},
      {"WORD 1\n", &ReadInto::parameters, "unknown parameter WORD"},
      {"MaxTime WORD\n", &ReadInto::parameters, "invalid value WORD for MaxTime"},
  };
  for (const auto& c : into) {
    SCOPED_TRACE(c.text);
    const std::string text = with_word(c.text);
    TextLines lines(text);
    std::string message;
    EXPECT_NE((read.*c.reader)(lines, message), 0);
    std::string refusal = c.refusal;
    refusal.replace(refusal.find(w), w.size(), shown);
    EXPECT_EQ(message.substr(message.find(": ") + 2), refusal);
  }
}

}  // namespace
