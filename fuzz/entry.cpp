// libFuzzer's entry point for the target named by ZDD_FUZZ_TARGET. A broken
// property aborts, which libFuzzer reports like a crash, saving the input.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz/targets.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const qvx::fuzz::Target* target = qvx::fuzz::find_target(ZDD_FUZZ_TARGET);
  if (!target) std::abort();
  const qvx::fuzz::Outcome outcome =
      qvx::fuzz::run_target(*target, std::string_view(reinterpret_cast<const char*>(data), size));
  if (!outcome.finding.empty()) {
    std::fprintf(stderr, "\n*** finding: %s\n", outcome.finding.c_str());
    std::abort();
  }
  return 0;
}
