// LP model files: the common algebraic text format (objective, Subject To,
// Bounds, Generals, Binaries, Semi-continuous, SOS, indicator constraints and
// a quadratic objective in [ ... ] / 2).
#pragma once

#include <string>
#include <string_view>

#include "io/source_lines.hpp"
#include "io/text_lines.hpp"
#include "store/model_store.hpp"

namespace qvx::io {

// Fills an empty store from LP text and notes in `lines` where each value
// was given. Returns 0, with `message` holding notes for the log ("" when
// none), or FORMAT_ERROR with `message` naming the line. A second relation
// after a right-hand side and anything but comments after End are refused.
// Values are stored as read; the caller checks them as model data. Where
// `text` cannot be read to its end (text.status()), what was read is no
// model of the file: the caller refuses it.
int read_lp(TextLines& text, ModelStore& model, SourceLines& lines, std::string& message);

// An integer column is written with the bounds a solve under
// `integer_tolerance` gives it. Returns 0, with `message` telling which names
// the file holds differently from the model ("" when none), or FORMAT_ERROR
// for a model with PSD data.
int write_lp(const ModelStore& model, double integer_tolerance, std::string& out,
             std::string& message);

}  // namespace qvx::io
