/*
 * Reads a whole model back through the C API into a Snapshot, and compares two snapshots field by
 * field. snapshot() first reads the counts and model-level attributes, then fetches each list
 * sized by those counts. Variable-length data uses two calls: one with null arrays to learn a
 * length, then one into buffers sized from it. Every nonzero status is appended to failed_calls
 * and the read carries on. first_difference() refuses to compare snapshots that recorded failures,
 * then reports the first differing field in a fixed order, with doubles equal only bit for bit.
 */
#include "model_snapshot.hpp"

#include <algorithm>
#include <cstring>
#include <sstream>

std::vector<uint64_t> bits(const std::vector<double>& v) {
  std::vector<uint64_t> out(v.size());
  for (size_t k = 0; k < v.size(); ++k) std::memcpy(&out[k], &v[k], sizeof(double));
  return out;
}

uint64_t bits(double v) {
  uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

std::vector<int> iota(int n) {
  // Example: iota(3) gives {0, 1, 2, 0} and iota(0) gives {0}; the last slot stays
  // value-initialised and lies past the count passed to the API.
  std::vector<int> v(size_t(n) + 1);
  for (int k = 0; k < n; ++k) v[size_t(k)] = k;
  return v;
}

Snapshot snapshot(QVXmodel m) {
  Snapshot s;
  auto call = [&s](int status, const char* what) {
    // A zero status adds nothing. A failure appends text such as "NumVars gave 3; " and the read
    // goes on, so one snapshot can list several failures.
    if (status) s.failed_calls += std::string(what) + " gave " + std::to_string(status) + "; ";
  };
  // The counts start at 0, so a failed count read leaves the later lists empty rather than sized
  // from an unset value.
  int ncols = 0, nrows = 0, nsos = 0, ngen = 0, npsd = 0;
  call(QVXgetintattr(m, "NumVars", &ncols), "NumVars");
  call(QVXgetintattr(m, "NumPsdVars", &npsd), "NumPsdVars");
  call(QVXgetintattr(m, "NumConstrs", &nrows), "NumConstrs");
  call(QVXgetintattr(m, "NumSOS", &nsos), "NumSOS");
  call(QVXgetintattr(m, "NumGenConstrs", &ngen), "NumGenConstrs");
  call(QVXgetintattr(m, "ModelSense", &s.sense), "ModelSense");
  call(QVXgetdblattr(m, "ObjConst", &s.obj_const), "ObjConst");
  char* text = nullptr;
  call(QVXgetstrattr(m, "ProbName", &text), "ProbName");
  // A null name pointer reads as "?"; otherwise the text is copied into the std::string at once.
  s.name = text ? text : "?";

  const std::vector<int> cols = iota(ncols), rows = iota(nrows);
  // The buffer gets one spare slot so data() is non-null even for n = 0, then is cut back to n;
  // idx is the matching iota list.
  auto doubles = [&](const char* attr, const std::vector<int>& idx, int n) {
    std::vector<double> out(size_t(n) + 1);
    call(QVXgetdblattrlist(m, attr, n, idx.data(), out.data()), attr);
    out.resize(size_t(n));
    return out;
  };
  auto names = [&](const char* attr, const std::vector<int>& idx, int n) {
    std::vector<char*> out(size_t(n) + 1);
    call(QVXgetstrattrlist(m, attr, n, idx.data(), out.data()), attr);
    std::vector<std::string> copied;
    // Null entries become "?", and each name is copied into a std::string before the char* array
    // goes out of scope.
    for (int k = 0; k < n; ++k) copied.emplace_back(out[size_t(k)] ? out[size_t(k)] : "?");
    return copied;
  };
  s.lb = doubles("LB", cols, ncols);
  s.ub = doubles("UB", cols, ncols);
  s.obj = doubles("Obj", cols, ncols);
  s.lhs = doubles("LHS", rows, nrows);
  s.rhs = doubles("RHS", rows, nrows);
  s.col_names = names("VarName", cols, ncols);
  s.row_names = names("ConstrName", rows, nrows);
  // vtype is a std::string, so the same spare slot makes &s.vtype[0] valid with no columns; the
  // resize to ncols drops it again.
  s.vtype.resize(size_t(ncols) + 1);
  call(QVXgetcharattrlist(m, "VType", ncols, cols.data(), &s.vtype[0]), "VType");
  s.vtype.resize(size_t(ncols));

  int nnz = 0;
  // The first call passes null arrays and keeps only the nonzero count nnz of rows [0, nrows); the
  // second fills beg, ind and val sized from it.
  call(QVXgetconstrs(m, &nnz, nullptr, nullptr, nullptr, 0, nrows), "QVXgetconstrs");
  s.beg.resize(size_t(nrows) + 1);
  s.ind.resize(size_t(nnz) + 1);
  s.val.resize(size_t(nnz) + 1);
  call(QVXgetconstrs(m, &nnz, s.beg.data(), s.ind.data(), s.val.data(), 0, nrows), "QVXgetconstrs");
  // Closing the row starts with nnz makes beg a compressed-row index: row i's entries sit in
  // [beg[i], beg[i+1]). For two rows with 3 and 2 entries, beg is {0, 3, 5}.
  s.beg[size_t(nrows)] = nnz;
  s.ind.resize(size_t(nnz));
  s.val.resize(size_t(nnz));

  int nq = 0;
  // This uses the same count-then-fill pattern for the quadratic objective triplets.
  call(QVXgetq(m, &nq, nullptr, nullptr, nullptr), "QVXgetq");
  std::vector<int> qr(size_t(nq) + 1), qc(size_t(nq) + 1);
  std::vector<double> qv(size_t(nq) + 1);
  call(QVXgetq(m, &nq, qr.data(), qc.data(), qv.data()), "QVXgetq");
  // Keys are (min, max), so a term given as (1, 0) lands on the same key as (0, 1) and their
  // values add: 0.5 on (0, 1) plus 0.25 on (1, 0) gives one entry of 0.75. The comparison
  // therefore does not depend on which triangle a writer stored.
  for (int k = 0; k < nq; ++k)
    s.quad[{std::min(qr[size_t(k)], qc[size_t(k)]), std::max(qr[size_t(k)], qc[size_t(k)])}] +=
        qv[size_t(k)];

  for (int k = 0; k < nsos; ++k) {
    int type = 0, beg = 0, count = 0;
    // Each SOS set k is read alone (start k, count 1). The first call gets its member count and
    // type, the second its members and weights; beg is not kept.
    call(QVXgetsos(m, &count, &type, &beg, nullptr, nullptr, k, 1), "QVXgetsos");
    std::vector<int> members(size_t(count) + 1);
    std::vector<double> weights(size_t(count) + 1);
    call(QVXgetsos(m, &count, &type, &beg, members.data(), weights.data(), k, 1), "QVXgetsos");
    members.resize(size_t(count));
    weights.resize(size_t(count));
    s.sos_types.push_back(type);
    s.sos_members.push_back(members);
    s.sos_weights.push_back(weights);
  }
  const std::vector<int> gens = iota(ngen);
  const std::vector<std::string> gen_names = names("GenConstrName", gens, ngen);
  // Each general constraint is read as an indicator. The first call takes the scalar fields and
  // the entry count, and the second takes only the linear terms.
  for (int g = 0; g < ngen; ++g) {
    Snapshot::Indicator ind;
    ind.name = gen_names[size_t(g)];
    int count = 0;
    call(QVXgetgenconstrIndicator(m, g, &ind.binvar, &ind.binval, &count, nullptr, nullptr,
                                  &ind.sense, &ind.rhs),
         "QVXgetgenconstrIndicator");
    ind.ind.resize(size_t(count) + 1);
    ind.val.resize(size_t(count) + 1);
    call(QVXgetgenconstrIndicator(m, g, nullptr, nullptr, &count, ind.ind.data(), ind.val.data(),
                                  nullptr, nullptr),
         "QVXgetgenconstrIndicator");
    ind.ind.resize(size_t(count));
    ind.val.resize(size_t(count));
    s.indicators.push_back(ind);
  }

  const std::vector<int> psd = iota(npsd);
  const std::vector<std::string> psd_names = names("PsdVarName", psd, npsd);
  for (int k = 0; k < npsd; ++k) {
    Snapshot::PsdVariable v;
    v.name = psd_names[size_t(k)];
    // k is passed by address as a one-element index list.
    call(QVXgetintattrlist(m, "Dim", 1, &k, &v.dim), "Dim");
    int total = 0, beg = 0, prows = 0, pcols = 0;
    // The first call learns how many objective entries PSD variable k stores. From the second call
    // only positions and values are kept; the block start and the dimensions are discarded.
    call(QVXgetmatattrlist(m, "PsdObj", 1, &k, &total, nullptr, nullptr, nullptr, nullptr, nullptr),
         "PsdObj");
    v.obj_pos.resize(size_t(total) + 1);
    v.obj_val.resize(size_t(total) + 1);
    call(QVXgetmatattrlist(m, "PsdObj", 1, &k, &total, &beg, &prows, &pcols, v.obj_pos.data(),
                           v.obj_val.data()),
         "PsdObj");
    v.obj_pos.resize(size_t(total));
    v.obj_val.resize(size_t(total));
    s.psd_vars.push_back(v);
  }
  return s;
}

namespace {

// Strings are quoted so an empty name, or one with blanks at its edges, is visible in a message.
std::string text_of(const std::string& v) { return "'" + v + "'"; }
std::string text_of(char v) { return text_of(std::string(1, v)); }
std::string text_of(int v) { return std::to_string(v); }
// Seventeen significant digits plus the raw bits in hex, so two values that print alike still show
// how they differ; for example, 0 and -0 carry bits 0 and 8000000000000000.
std::string text_of(double v) {
  std::ostringstream out;
  out.precision(17);
  out << v << " (bits " << std::hex << bits(v) << ")";
  return out.str();
}
template <class T>
std::string text_of(const std::vector<T>& v) {
  std::string out = "[";
  for (size_t k = 0; k < v.size(); ++k) out += (k ? ", " : "") + text_of(v[k]);
  return out + "]";
}
std::string text_of(const std::map<std::pair<int, int>, double>& q) {
  std::string out = "{";
  for (const auto& [pair, v] : q)
    out += "(" + text_of(pair.first) + "," + text_of(pair.second) + "): " + text_of(v) + " ";
  return out + "}";
}

// Equality with doubles bit for bit.
bool same(double a, double b) { return bits(a) == bits(b); }
bool same(const std::vector<double>& a, const std::vector<double>& b) { return bits(a) == bits(b); }
// Both maps are ordered by key, so after the size check, walking them in step pairs up equal
// positions; values are compared bit for bit.
bool same(const std::map<std::pair<int, int>, double>& a,
          const std::map<std::pair<int, int>, double>& b) {
  if (a.size() != b.size()) return false;
  for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
    if (i->first != j->first || !same(i->second, j->second)) return false;
  return true;
}
bool same(const std::vector<std::vector<double>>& a, const std::vector<std::vector<double>>& b) {
  if (a.size() != b.size()) return false;
  for (size_t k = 0; k < a.size(); ++k)
    if (!same(a[k], b[k])) return false;
  return true;
}
// This is the fallback for ints, chars, strings and int vectors. The non-template overloads above
// win for doubles because an exact non-template match is preferred.
template <class T>
bool same(const T& a, const T& b) {
  return a == b;
}

template <class T>
std::string differs(const char* field, const T& got, const T& want) {
  // An empty string means no difference; first_difference treats empty entries as matches.
  if (same(got, want)) return "";
  return std::string(field) + ": got " + text_of(got) + ", want " + text_of(want);
}

}  // namespace

std::string first_difference(const Snapshot& got, const Snapshot& want) {
  // Failed reads are reported before any field, since a snapshot with failed calls may hold
  // partial lists.
  if (!got.failed_calls.empty()) return "reading the model: " + got.failed_calls;
  if (!want.failed_calls.empty()) return "reading the expected model: " + want.failed_calls;
  // Every field is compared eagerly; the order of this list decides which difference is reported
  // first.
  std::vector<std::string> found = {
      differs("name", got.name, want.name),
      differs("sense", got.sense, want.sense),
      differs("obj_const", got.obj_const, want.obj_const),
      differs("col_names", got.col_names, want.col_names),
      differs("row_names", got.row_names, want.row_names),
      differs("vtype", got.vtype, want.vtype),
      differs("lb", got.lb, want.lb),
      differs("ub", got.ub, want.ub),
      differs("obj", got.obj, want.obj),
      differs("lhs", got.lhs, want.lhs),
      differs("rhs", got.rhs, want.rhs),
      differs("beg", got.beg, want.beg),
      differs("ind", got.ind, want.ind),
      differs("val", got.val, want.val),
      differs("quad", got.quad, want.quad),
      differs("sos_types", got.sos_types, want.sos_types),
      differs("sos_members", got.sos_members, want.sos_members),
      differs("sos_weights", got.sos_weights, want.sos_weights),
      differs("indicator count", int(got.indicators.size()), int(want.indicators.size())),
  };
  // Indicators are compared pairwise only over the shorter list; a length mismatch is already
  // reported above as the count.
  for (size_t g = 0; g < got.indicators.size() && g < want.indicators.size(); ++g) {
    const Snapshot::Indicator &a = got.indicators[g], &b = want.indicators[g];
    const std::string at = "indicator " + std::to_string(g) + " ";
    for (const std::string& d :
         {differs("name", a.name, b.name), differs("binvar", a.binvar, b.binvar),
          differs("binval", a.binval, b.binval), differs("ind", a.ind, b.ind),
          differs("val", a.val, b.val), differs("sense", a.sense, b.sense),
          differs("rhs", a.rhs, b.rhs)})
      if (!d.empty()) found.push_back(at + d);
  }
  // This is appended after the indicator details, so any indicator difference is reported before a
  // PSD count difference.
  found.push_back(differs("PSD variable count", int(got.psd_vars.size()), int(want.psd_vars.size())));
  for (size_t k = 0; k < got.psd_vars.size() && k < want.psd_vars.size(); ++k) {
    const Snapshot::PsdVariable &a = got.psd_vars[k], &b = want.psd_vars[k];
    const std::string at = "PSD variable " + std::to_string(k) + " ";
    for (const std::string& d :
         {differs("name", a.name, b.name), differs("dim", a.dim, b.dim),
          differs("objective positions", a.obj_pos, b.obj_pos),
          differs("objective values", a.obj_val, b.obj_val)})
      if (!d.empty()) found.push_back(at + d);
  }
  for (const std::string& d : found)
    if (!d.empty()) return d;
  return "";
}
