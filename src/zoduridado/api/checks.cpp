#include "api/checks.hpp"

#include <cstring>

namespace qvx {

bool is_valid_name(const char* name) {
  if (!name) return true;
  const size_t len = std::strlen(name);
  if (len > QVX_MAX_NAMELEN) return false;
  const auto* s = reinterpret_cast<const unsigned char*>(name);
  size_t i = 0;
  while (i < len) {
    const unsigned char c = s[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    int extra;
    uint32_t cp;
    if ((c & 0xE0) == 0xC0) {
      extra = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + size_t(extra) >= len) return false;
    for (int k = 1; k <= extra; ++k) {
      const unsigned char d = s[i + size_t(k)];
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    static const uint32_t kMinimum[4] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMinimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += size_t(extra) + 1;
  }
  return true;
}

int check_indices(int n, const int* ind, int limit, int error) {
  for (int k = 0; k < n; ++k)
    if (ind[k] < 0 || ind[k] >= limit) return error;
  return QVX_ERR_OKAY;
}

int check_starts(int n, int nnz, const int* beg) {
  if (n == 0) return QVX_ERR_OKAY;
  if (beg[0] != 0) return QVX_ERR_INVALID_ARGUMENT;
  for (int k = 1; k < n; ++k)
    if (beg[k] < beg[k - 1]) return QVX_ERR_INVALID_ARGUMENT;
  if (beg[n - 1] > nnz) return QVX_ERR_INVALID_ARGUMENT;
  return QVX_ERR_OKAY;
}

int check_finite(int n, const double* val) {
  for (int k = 0; k < n; ++k)
    if (!is_finite_value(val[k])) return QVX_ERR_MODEL_INPUT_ERROR;
  return QVX_ERR_OKAY;
}

bool RepeatFinder::has_repeat(int n, const int* ind, int limit) {
  if (stamp_.size() < size_t(limit)) stamp_.resize(size_t(limit), 0);
  if (++epoch_ == 0) {  // wrapped: old stamps could look current
    std::fill(stamp_.begin(), stamp_.end(), 0);
    epoch_ = 1;
  }
  for (int k = 0; k < n; ++k) {
    uint32_t& s = stamp_[size_t(ind[k])];
    if (s == epoch_) return true;
    s = epoch_;
  }
  return false;
}

std::vector<char> marked(int n, const int* ind, int size) {
  std::vector<char> flags(size_t(size), 0);
  for (int k = 0; k < n; ++k) flags[size_t(ind[k])] = 1;
  return flags;
}

}  // namespace qvx
