// What the C++ benchmarks share: a clock and the end of a run on a failed
// library call.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "zoduridado.h"

namespace bench {

inline double now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

inline void check(int status, const char* what) {
  if (status != 0) {
    std::fprintf(stderr, "%s failed: %s\n", what, QVXexplainerror(status));
    std::exit(1);
  }
}

}  // namespace bench
