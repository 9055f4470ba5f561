// The example MIPs that GLPK's Debian package (glpk-utils) ships, with their
// optima as GLPK 5.0 proves them. The package's examples are converted at
// run time (glpsol --math NAME.mod --check --wlp NAME.lp): they are not ours
// to copy, and the models carry their own data.
#pragma once

#include <string>
#include <vector>

namespace glpk {

struct Example {
  const char* file;  // NAME.mod, converted; or a .lp/.mps file as shipped
  double optimum;
};

// The table: 30 models converted, wolfra6d.lp and the two fixed MPS files.
const std::vector<Example>& examples();

// The examples folder: $ZDD_GLPK_EXAMPLES, else where Debian installs it.
// Empty, with *why set, when it or glpsol is missing.
std::string examples_folder(std::string* why);

// The file to read for `e`: a .mod is converted into `work` (created if
// missing). Empty, with *why set, on failure.
std::string prepare(const Example& e, const std::string& folder, const std::string& work,
                    std::string* why);

}  // namespace glpk
