// Models that the file tests write and read, built through the C API. The
// fuzz seed corpora are these models as the library's own writers write them.
// Each builder adds to a model (normally an empty one) and returns 0 or the
// status of the first call that failed.
#pragma once

#include "zoduridado.h"

// Every feature a model file carries: all column types, free, fixed and
// negative bounds, ranged, equality, <=, >=, free and empty rows, an
// explicit zero, ranges one subnormal wide, a constant, the max sense,
// quadratic terms on and off the diagonal, SOS1 and SOS2 with weights and
// indicators both ways.
int build_rich_model(QVXmodel model);

// Names the formats cannot all carry: a blank, a name another column's
// generated name would take, a repeat, none, an LP keyword, an LP number;
// and a row named like the generated name of the next one.
int build_odd_names_model(QVXmodel model);

// max 3x + 5y + 0 f: x <= 4, 2y <= 12, 3x + 2y <= 18, with f free; solved,
// it leaves the free column nonbasic at 0.
int build_production_model(QVXmodel model);

// The form .dat-s files hold: maximise <C, X> + c'x over two PSD variables
// and columns in [0, +inf), with equality rows mixing linear and PSD terms,
// an explicit zero, a subnormal, a -0 cost, odd names and none. PSD data is
// stored as full symmetric matrices.
int build_semidefinite_model(QVXmodel model);

// max <C, X> subject to trace X = 1 over a 3 x 3 PSD variable and no columns,
// C the second difference matrix (its largest eigenvalue).
int build_eigenvalue_model(QVXmodel model);

// The three above in one model, and a column named like a row: the model the
// fuzz targets read start, basis and solution files into.
int build_file_model(QVXmodel model);
