// A fresh environment and an empty model for each test.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "zoduridado.h"

class ModelTest : public ::testing::Test {
 protected:
  // ASSERT in SetUp stops the test before it runs, so every test starts with a valid env and an
  // empty model.
  void SetUp() override {
    ASSERT_EQ(QVXemptyenv(&env), 0);
    ASSERT_EQ(QVXnewmodel(env, &model, "m", 0, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  }
  void TearDown() override {
    // The model is freed before the environment it was made in.
    QVXfreemodel(model);
    QVXfreeenv(env);
  }
  // Adds n continuous columns with bounds [0, 10].
  void add_columns(int n) {
    // Each column has no coefficients and cost 0, and is named x0, x1, … in order.
    for (int j = 0; j < n; ++j)
      ASSERT_EQ(QVXaddvar(model, 0, nullptr, nullptr, 'C', ("x" + std::to_string(j)).c_str(), 0,
                          0, 10),
                0);
  }
  void add_row(std::vector<int> ind, std::vector<double> val, double lo = -1e20,
               double up = 1e20, const char* name = nullptr) {
    // lo and up become the row's two sides, and a null name leaves the row unnamed.
    ASSERT_EQ(QVXaddrangeconstr(model, int(ind.size()), ind.data(), val.data(), name, lo, up), 0);
  }
  void var(char type, double obj, double lb, double ub, const char* name = nullptr) {
    ASSERT_EQ(QVXaddvar(model, 0, nullptr, nullptr, type, name, obj, lb, ub), 0);
  }
  void optimize() { ASSERT_EQ(QVXoptimize(model), 0); }
  double dbl(const char* name) {
    // NAN stays in place if the read fails, so a failure cannot pass as a plausible value.
    double v = NAN;
    EXPECT_EQ(QVXgetdblattr(model, name, &v), 0) << name;
    return v;
  }
  // Attribute values of the objects 0..n-1.
  std::vector<double> list(const char* name, int n) {
    std::vector<int> ind(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) ind[size_t(k)] = k;
    std::vector<double> out(static_cast<size_t>(n), NAN);
    EXPECT_EQ(QVXgetdblattrlist(model, name, n, ind.data(), out.data()), 0) << name;
    return out;
  }
  int int_attr(const char* name) {
    // -99 marks an integer attribute that was never written.
    int v = -99;
    EXPECT_EQ(QVXgetintattr(model, name, &v), 0) << name;
    return v;
  }
  struct Sparse {
    std::vector<int> beg, ind;
    std::vector<double> val;
  };
  // Two-call read of rows (constrs = true) or columns.
  Sparse read_all(bool constrs) {
    const int count = int_attr(constrs ? "NumConstrs" : "NumVars");
    int nnz = -1;
    // Both calls have the same signature, so one pointer serves rows and columns.
    auto call = constrs ? QVXgetconstrs : QVXgetvars;
    // The first call passes null arrays and only learns the entry count for the range 0..count.
    EXPECT_EQ(call(model, &nnz, nullptr, nullptr, nullptr, 0, count), 0);
    Sparse s;
    s.beg.resize(size_t(count) + 1);
    s.ind.resize(size_t(nnz));
    s.val.resize(size_t(nnz));
    int again = -1;
    EXPECT_EQ(call(model, &again, s.beg.data(), s.ind.data(), s.val.data(), 0, count), 0);
    EXPECT_EQ(again, nnz);
    // Closing beg with nnz makes object k's entries [beg[k], beg[k+1]) for every k, the last
    // included.
    s.beg[size_t(count)] = nnz;
    return s;
  }

  QVXenv env = nullptr;
  QVXmodel model = nullptr;
};
