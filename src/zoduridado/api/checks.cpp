/*
 * Validates the arguments that the C entry points receive and records the calling thread's last
 * refusal as a sentence, which QVXexplainlasterror later hands out. Enumerated arguments are
 * checked against one table indexed by the Choice enum; names, numbers, index lists, start arrays
 * and value arrays each have their own check. Every check_* function returns 0 or a status, and on
 * failure calls refuse, so a caller can return its result directly. RepeatFinder detects duplicate
 * indices per object without clearing a marker array between objects.
 */
#include "api/checks.hpp"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <utility>

namespace qvx {

namespace {

// The calling thread's last refusal: a failing call's status and what it
// refused. Per thread, so that a handle that is NULL or stale, or a call on
// another thread, never mixes them up.
struct Refusal {
  int status = QVX_ERR_OKAY;
  std::string text;
};
// One record per thread, overwritten by each refusal on that thread.
thread_local Refusal last_refusal;

// values has room for 5 entries; only the first count are used. bytes decides both how a value is
// compared and how it is printed.
struct ChoiceRule {
  Choice choice;
  const char* argument;
  bool bytes;  // the values are characters: shown as 'B'
  int values[5];
  int count;
  int status;
};

// check_choice indexes this table by the Choice value, so row k must be the rule for enumerator k.
// The static_assert below enforces that order.
constexpr ChoiceRule kChoices[] = {
    {Choice::kVarType, "variable type", true, {'C', 'B', 'I', 'S', 'N'}, 5,
     QVX_ERR_INVALID_ARGUMENT},
    {Choice::kSense, "sense", true, {'<', '>', '='}, 3, QVX_ERR_INVALID_ARGUMENT},
    {Choice::kSosType, "SOS type", false, {1, 2}, 2, QVX_ERR_MODEL_INVALID_SOS_TYPE},
    {Choice::kIndicatorValue, "indicator value", false, {0, 1}, 2, QVX_ERR_INVALID_ARGUMENT},
    {Choice::kClearAll, "clearall value", false, {0, 1}, 2, QVX_ERR_INVALID_ARGUMENT},
    {Choice::kModelSense, "ModelSense", false, {1, -1}, 2, QVX_ERR_INVALID_ARGUMENT},
};

// Evaluated at compile time, so a reordered table or enum fails the build instead of checking the
// wrong rule.
constexpr bool rows_follow_the_enum() {
  for (size_t k = 0; k < std::size(kChoices); ++k)
    if (static_cast<size_t>(kChoices[k].choice) != k) return false;
  return true;
}
static_assert(rows_follow_the_enum(), "kChoices is indexed by Choice");

// What an index or a name belongs to, by the status that refuses it.
struct KindName {
  int status;
  const char* kind;
};
// The row and name statuses of one object map to the same kind. A status that is not listed falls
// back to the caller's default in kind_of.
constexpr KindName kKinds[] = {
    {QVX_ERR_MODEL_INVALID_ROW_IDX, "constraint"},
    {QVX_ERR_MODEL_INVALID_ROW_NAME, "constraint"},
    {QVX_ERR_MODEL_INVALID_COL_IDX, "variable"},
    {QVX_ERR_MODEL_INVALID_COL_NAME, "variable"},
    {QVX_ERR_MODEL_INVALID_SYM_MAT_IDX, "PSD variable"},
    {QVX_ERR_MODEL_INVALID_SOS_IDX, "SOS"},
    {QVX_ERR_MODEL_INVALID_INDICATOR_ROW_IDX, "general constraint"},
};

std::string kind_of(int status, const char* otherwise) {
  for (const KindName& k : kKinds)
    if (k.status == status) return k.kind;
  return otherwise;
}

// Byte values print as quoted characters when they are printable ASCII (0x20 to 0x7E); anything
// else prints in hex, e.g. 10 gives "byte 0x0A".
std::string shown(bool bytes, int value) {
  if (!bytes) return std::to_string(value);
  const unsigned char c = static_cast<unsigned char>(value);
  if (c >= 0x20 && c < 0x7F) return std::string("'") + char(c) + "'";
  char text[16];
  std::snprintf(text, sizeof text, "byte 0x%02X", c);
  return text;
}

std::string number_text(double v) {
  if (std::isnan(v)) return "NaN";  // printf may show a sign
  char text[32];
  // %.17g prints enough digits to tell any two doubles apart, e.g. 0.1 prints as
  // 0.10000000000000001.
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

// What a Range takes, by its value.
const char* const kExpectedNumber[] = {"a number below 1e20", "a number above -1e20",
                                       "a finite number, of magnitude below 1e20"};

// Indexes kExpectedNumber by the Range value, so that array's order must follow kLower, kUpper,
// kFinite.
int refuse_number(Range range, const std::string& what) {
  return refuse(QVX_ERR_MODEL_INPUT_ERROR, "Invalid " + what + " (expected " +
                                               kExpectedNumber[static_cast<int>(range)] + ").");
}

// Where a name stops being well-formed UTF-8 (no overlong forms or
// surrogates), or `len`.
size_t utf8_fault(const unsigned char* s, size_t len) {
  // The lead byte gives the count of continuation bytes and the top payload bits. For example, C3
  // A9 gives extra 1 and cp (0x03 << 6) | 0x29 = 0xE9, which is at least 0x80 and is accepted; C0
  // 80 decodes to 0, below 0x80, and is refused as overlong.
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
      // A stray continuation byte (10xxxxxx), or a lead of 0xF8 or above, cannot start a sequence.
      return i;
    }
    // The last continuation byte would sit at i + extra, which must be below len; otherwise the
    // sequence is truncated.
    if (i + size_t(extra) >= len) return i;
    for (int k = 1; k <= extra; ++k) {
      const unsigned char d = s[i + size_t(k)];
      if ((d & 0xC0) != 0x80) return i;
      cp = (cp << 6) | (d & 0x3F);
    }
    // Indexed by extra; entry 0 is never read because ASCII bytes continue earlier.
    static const uint32_t kMinimum[4] = {0, 0x80, 0x800, 0x10000};
    // Also refuses code points beyond the Unicode range and UTF-16 surrogates.
    if (cp < kMinimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return i;
    i += size_t(extra) + 1;
  }
  return len;
}

}  // namespace

// Replaces any earlier record and returns status, so a caller can write `return refuse(...)`.
int refuse(int status, std::string text) {
  last_refusal.status = status;
  last_refusal.text = std::move(text);
  return status;
}

void clear_refusal() {
  last_refusal.status = QVX_ERR_OKAY;
  last_refusal.text.clear();
}

int check_choice(Choice choice, int value) {
  const ChoiceRule& rule = kChoices[static_cast<size_t>(choice)];
  // Byte choices compare as unsigned char, so a char passed through a signed int still matches its
  // table entry.
  const int v = rule.bytes ? static_cast<unsigned char>(value) : value;
  for (int k = 0; k < rule.count; ++k)
    if (rule.values[k] == v) return QVX_ERR_OKAY;
  // The expected list is built only on failure. For example, sense 'x' gives "Invalid sense 'x'
  // (expected one of <, >, =)."
  std::string expected;
  for (int k = 0; k < rule.count; ++k) {
    if (k > 0) expected += ", ";
    expected += rule.bytes ? std::string(1, char(rule.values[k])) : std::to_string(rule.values[k]);
  }
  return refuse(rule.status, std::string("Invalid ") + rule.argument + " " + shown(rule.bytes, v) +
                                 " (expected one of " + expected + ").");
}

bool is_valid_name(const char* name) {
  // A null name counts as valid, since it means no name.
  if (!name) return true;
  const size_t len = std::strlen(name);
  // The length limit counts bytes, not characters.
  return len <= QVX_MAX_NAMELEN &&
         utf8_fault(reinterpret_cast<const unsigned char*>(name), len) == len;
}

int check_name(const char* name, int status) {
  if (is_valid_name(name)) return QVX_ERR_OKAY;
  // name is non-null here, because is_valid_name accepts null.
  const size_t len = std::strlen(name);
  const std::string what = "Invalid " + kind_of(status, "model") + " name: ";
  // An over-long name is reported by its length even if it is also bad UTF-8.
  if (len > QVX_MAX_NAMELEN)
    return refuse(status, what + std::to_string(len) + " bytes (at most " +
                              std::to_string(QVX_MAX_NAMELEN) + ").");
  const size_t at = utf8_fault(reinterpret_cast<const unsigned char*>(name), len);
  return refuse(status, what + "not UTF-8 at byte " + std::to_string(at) + ".");
}

int check_number(double v, Range range, const char* argument) {
  const bool valid = range == Range::kLower   ? is_valid_lower(v)
                     : range == Range::kUpper ? is_valid_upper(v)
                                              : is_finite_value(v);
  if (valid) return QVX_ERR_OKAY;
  return refuse_number(range, std::string(argument) + " " + number_text(v));
}

// The reported entry is first + k. For example, with limit 4, first 10 and ind[1] = 7 under the
// column-index status, the message is "Invalid variable index 7 at entry 11 (expected 0 to 3)."
// When limit is 0, every index fails.
int check_indices(int n, const int* ind, int limit, int error, int first) {
  for (int k = 0; k < n; ++k)
    if (ind[k] < 0 || ind[k] >= limit)
      return refuse(error, "Invalid " + kind_of(error, "object") + " index " +
                               std::to_string(ind[k]) + " at entry " + std::to_string(first + k) +
                               (limit > 0 ? " (expected 0 to " + std::to_string(limit - 1) + ")."
                                          : " (there are none)."));
  return QVX_ERR_OKAY;
}

// With n of 0, beg is never read. For example, beg {0, 2, 2, 5} passes with nnz 5 and fails with
// nnz 4 at the last start.
int check_starts(int n, int nnz, const int* beg) {
  if (n == 0) return QVX_ERR_OKAY;
  if (beg[0] != 0)
    return refuse(QVX_ERR_INVALID_ARGUMENT,
                  "Invalid start beg[0] = " + std::to_string(beg[0]) + " (expected 0).");
  for (int k = 1; k < n; ++k)
    if (beg[k] < beg[k - 1])
      return refuse(QVX_ERR_INVALID_ARGUMENT,
                    "Invalid start beg[" + std::to_string(k) + "] = " + std::to_string(beg[k]) +
                        ", below beg[" + std::to_string(k - 1) + "] = " +
                        std::to_string(beg[k - 1]) + ".");
  if (beg[n - 1] > nnz)
    return refuse(QVX_ERR_INVALID_ARGUMENT,
                  "Invalid start beg[" + std::to_string(n - 1) + "] = " +
                      std::to_string(beg[n - 1]) + ", beyond the " + std::to_string(nnz) +
                      " entries.");
  return QVX_ERR_OKAY;
}

// Stops at the first bad value and names only that entry.
int check_finite(int n, const double* val, int first, const char* array) {
  for (int k = 0; k < n; ++k)
    if (!is_finite_value(val[k]))
      return refuse_number(Range::kFinite, "value " + number_text(val[k]) + " at entry " +
                                               std::to_string(first + k) +
                                               (array ? std::string(" of ") + array : ""));
  return QVX_ERR_OKAY;
}

// Every call takes a new epoch, so marks from earlier calls differ from it and need no clearing.
// For example, ind {3, 1, 3} stamps 3, then 1, then finds stamp[3] already equal to the epoch and
// returns true. The array only grows, to the largest limit seen.
bool RepeatFinder::has_repeat(int n, const int* ind, int limit) {
  if (stamp_.size() < size_t(limit)) stamp_.resize(size_t(limit), 0);
  // After 2^32 calls the epoch wraps to 0; stamps are then reset so that a stale stamp cannot
  // equal a reused epoch.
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

// Every index must lie in [0, size), because it is written without a check.
std::vector<char> marked(int n, const int* ind, int size) {
  std::vector<char> flags(size_t(size), 0);
  for (int k = 0; k < n; ++k) flags[size_t(ind[k])] = 1;
  return flags;
}

}  // namespace qvx

// Returns the recorded sentence only when code is a failure equal to this thread's last refused
// status; otherwise it returns the generic text for code.
extern "C" QVX_API const char* QVXexplainlasterror(int code) {
  const qvx::Refusal& last = qvx::last_refusal;
  if (code != QVX_ERR_OKAY && last.status == code && !last.text.empty()) return last.text.c_str();
  return QVXexplainerror(code);
}
