// MPS model files (.mps, .qps): free and fixed MPS with integer markers,
// ranges, every common bound type, quadratic objectives, SOS sets and
// indicator constraints.
#pragma once

#include <string>
#include <string_view>

#include "io/source_lines.hpp"
#include "io/text_lines.hpp"
#include "store/model_store.hpp"

namespace qvx::io {

// Fills an empty store from MPS text, free or fixed format, and notes in
// `lines` where each value was given. Returns 0, with `message` holding
// notes for the log ("" when none), or FORMAT_ERROR / MODEL_INPUT_ERROR
// with `message` naming the line. A value given twice (a right-hand side,
// a range, a side of a bound), a column named again after other columns, a
// second RHS, RANGES or BOUNDS vector and an OBJNAME naming no N row are
// refused; so is a first-column line that reads both as a keyword line and
// as data. An integer column between MARKER lines without a bound line gets
// [0, +inf), which other readers take for [0, 1]: the notes name it. Values
// are stored as read; the caller checks them as model data. Where `text`
// cannot be read to its end (text.status()), what was read is no model of
// the file: the caller refuses it.
int read_mps(TextLines& text, ModelStore& model, SourceLines& lines, std::string& message);

// Free MPS. An integer column is written with the bounds a solve under
// `integer_tolerance` gives it. Returns 0, with `message` telling which names
// the file holds differently from the model ("" when none), or FORMAT_ERROR
// for a model MPS cannot hold (PSD data, a row whose lower side lies above
// its upper side).
int write_mps(const ModelStore& model, double integer_tolerance, std::string& out,
              std::string& message);

}  // namespace qvx::io
