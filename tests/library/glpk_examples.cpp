/*
 * Finds the folder of shipped examples, checks that glpsol runs, and turns each .mod example into
 * an LP file that a test can read. examples_folder is called first; its result is the folder that
 * prepare reads from. Each failure returns an empty string and a reason in *why.
 */
#include "glpk_examples.hpp"

#include <cstdlib>
#include <filesystem>

namespace glpk {

namespace fs = std::filesystem;

const std::vector<Example>& examples() {
  // The table is a function-local static, built on the first call and shared by reference after
  // that.
  static const std::vector<Example> table = {
      {"bpp.mod", 3}, {"color.mod", 4}, {"crypto.mod", 0}, {"fctp.mod", 471.55},
      {"food2.mod", 100278.7037}, {"gap.mod", 261}, {"graceful.mod", 0}, {"jssp.mod", 55},
      {"magic.mod", 0}, {"maxcut.mod", 20}, {"mfasp.mod", 3}, {"mfvsp.mod", 3},
      {"min01ks.mod", 20}, {"misp.mod", 7}, {"money.mod", 0}, {"mvcp.mod", 6}, {"numbrix.mod", 0},
      {"pentomino.mod", 0}, {"planarity.mod", 0}, {"queens.mod", 8}, {"sat.mod", 1},
      {"shiftcov.mod", 73}, {"shikaku.mod", 0}, {"sudoku.mod", 0}, {"tiling.mod", 196},
      {"todd.mod", 4190215}, {"toto.mod", 8}, {"tsp.mod", 6859}, {"wolfra6d.mod", 44},
      {"zebra.mod", 0}, {"wolfra6d.lp", 44}, {"samp1.mps", 73.0 / 3}, {"samp2.mps", 73.0 / 3},
  };
  return table;
}

std::string examples_folder(std::string* why) {
  const char* env = std::getenv("ZDD_GLPK_EXAMPLES");
  // An empty variable counts as unset and falls back to the default folder.
  const std::string folder = env && *env ? env : "/usr/share/doc/glpk-utils/examples";
  // bpp.mod stands as the marker for the whole folder.
  if (!fs::exists(fs::path(folder) / "bpp.mod")) {
    *why = "no GLPK examples in " + folder + " (install glpk-utils or set ZDD_GLPK_EXAMPLES)";
    return "";
  }
  // std::system gives nonzero when glpsol is missing or fails, and its output is discarded.
  if (std::system("glpsol --version > /dev/null 2>&1") != 0) {
    *why = "glpsol is not installed (Debian package glpk-utils)";
    return "";
  }
  return folder;
}

std::string prepare(const Example& e, const std::string& folder, const std::string& work,
                    std::string* why) {
  const fs::path source = fs::path(folder) / e.file;
  // .lp and .mps files are read from the folder as they are, unconverted.
  if (source.extension() != ".mod") return source.string();
  std::error_code ignored;
  // Errors are ignored here; an unusable directory shows up when glpsol cannot write the target.
  fs::create_directories(work, ignored);
  const fs::path target = fs::path(work) / source.filename().replace_extension(".lp");
  const std::string command = "glpsol --math '" + source.string() + "' --check --wlp '" +
                              target.string() + "' > /dev/null 2>&1";
  // Success needs both a zero exit status and the output file actually being there.
  if (std::system(command.c_str()) != 0 || !fs::exists(target)) {
    *why = "glpsol could not convert " + source.string();
    return "";
  }
  return target.string();
}

}  // namespace glpk
