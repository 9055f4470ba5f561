// Everything a model file carries, read back through the C API, and the
// comparison the write-then-read checks use: the library tests and the
// fuzz targets' round-trip oracle share it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "zoduridado.h"

// Doubles compared bit for bit, so -0.0 and the last digit count.
std::vector<uint64_t> bits(const std::vector<double>& v);
uint64_t bits(double v);

// [0, n) and one spare slot, so that data() is never NULL.
std::vector<int> iota(int n);

struct Snapshot {
  std::string name;
  int sense = 0;
  double obj_const = 0;
  std::vector<std::string> col_names, row_names;
  std::vector<double> lb, ub, obj, lhs, rhs;
  std::string vtype;
  std::vector<int> beg, ind;
  std::vector<double> val;
  std::map<std::pair<int, int>, double> quad;  // merged by unordered pair
  std::vector<int> sos_types;
  std::vector<std::vector<int>> sos_members;
  std::vector<std::vector<double>> sos_weights;
  struct Indicator {
    std::string name;
    int binvar = -1, binval = -1;
    std::vector<int> ind;
    std::vector<double> val;
    char sense = 0;
    double rhs = 0;
  };
  std::vector<Indicator> indicators;
  // PSD variables; the rows' PSD terms have no reader in the C API.
  struct PsdVariable {
    std::string name;
    int dim = 0;
    std::vector<int> obj_pos;  // the stored objective entries
    std::vector<double> obj_val;
  };
  std::vector<PsdVariable> psd_vars;
  // The C calls that failed while taking the snapshot; empty when all worked.
  std::string failed_calls;
};

Snapshot snapshot(QVXmodel m);

// "" when the two agree in every field (doubles bit for bit), else the first
// field that differs, with both values.
std::string first_difference(const Snapshot& got, const Snapshot& want);
