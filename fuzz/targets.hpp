// The fuzz targets of the file readers: one per format, each a check run on
// every input (see targets.cpp for the properties). The library tests run
// the same checks on the inputs that fuzzing once found faults with.
#pragma once

#include <string>
#include <string_view>

namespace qvx::fuzz {

struct Outcome {
  int status = 0;       // what the reader answered the input
  std::string finding;  // a broken property, or "" when all held
};

struct Target {
  const char* name;      // the executable is fuzz_<name>
  const char* filename;  // the name the input is read under; its suffix picks the format
  int (*check)(const char* filename, std::string_view input);  // throws a Finding
};

// The target of that name, or nullptr.
const Target* find_target(std::string_view name);

// Runs the target's checks on one input.
Outcome run_target(const Target& target, std::string_view input);

}  // namespace qvx::fuzz
