// Argument checks shared by the C entry points. Each returns 0 or the status
// the contract names for the failure; the check_* functions also record what
// they refused (see refuse).
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "zoduridado.h"

namespace qvx {

inline bool is_finite_value(double v) { return !std::isnan(v) && std::fabs(v) < QVX_INFINITY; }

// Lower bounds and sides: NaN, or a value at or above +infinity, is invalid.
inline bool is_valid_lower(double v) { return !std::isnan(v) && v < QVX_INFINITY; }
inline bool is_valid_upper(double v) { return !std::isnan(v) && v > -QVX_INFINITY; }

// A refusal that names its argument: the sentence (e.g. "Invalid variable
// type 'b' (expected one of C, B, I, S, N).") is recorded for the calling
// thread with the status returned, and QVXexplainlasterror hands it out.
// Every entry point starts with no record (guarded clears it), so a record
// belongs to the failure the caller has just been given.
int refuse(int status, std::string text);
void clear_refusal();

// The enumerated arguments; their names, values and statuses are one table
// in checks.cpp.
enum class Choice { kVarType, kSense, kSosType, kIndicatorValue, kClearAll, kModelSense };
// 0 when `value` is one the choice takes, else its status, refused with the
// value. Byte choices (types, senses) take a char.
int check_choice(Choice choice, int value);

// At most 255 bytes of well-formed UTF-8 (no overlong forms or surrogates).
bool is_valid_name(const char* name);
// 0 for a valid name, else `status`, refused with the reason.
int check_name(const char* name, int status);
inline std::string name_or_empty(const char* name) { return name ? std::string(name) : std::string(); }

// Number arguments: a lower bound or side (below +infinity), an upper one
// (above -infinity), or a finite value; NaN never. 0, or MODEL_INPUT_ERROR
// refused with the argument's name and value.
enum class Range { kLower, kUpper, kFinite };
int check_number(double v, Range range, const char* argument);

// 0 when every index lies in [0, limit), else `error` (an index status:
// the kind it names is in the refusal). The refusal names the entry by its
// place in the caller's array: ind[0] is entry `first` there (a row of a
// call that adds several starts further on).
int check_indices(int n, const int* ind, int limit, int error, int first = 0);
// 0 when beg[0] == 0, beg non-decreasing and beg[n-1] <= nnz; else -3.
int check_starts(int n, int nnz, const int* beg);
// 0 when every value is finite (|v| < 1e20, not NaN), else MODEL_INPUT_ERROR
// naming the entry as check_indices does, and the array when the call takes
// values in more than one ("at entry 3 of psdval").
int check_finite(int n, const double* val, int first = 0, const char* array = nullptr);

// Finds a repeated index among the entries of one object in O(entries), with
// a stamp per index instead of clearing a marker array for every object.
class RepeatFinder {
 public:
  // True when ind[0..n) holds a repeat; every index must be in [0, limit).
  bool has_repeat(int n, const int* ind, int limit);

 private:
  std::vector<uint32_t> stamp_;
  uint32_t epoch_ = 0;
};

// Marks the listed indices (repeats count once) in a flag vector of `size`.
std::vector<char> marked(int n, const int* ind, int size);

}  // namespace qvx
