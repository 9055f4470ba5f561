// Sparse SDPA files (.dat-s), read as
//   maximise <F0, X>  subject to  <F_i, X> = c_i (i = 1..m),  X PSD:
// each positive block is a PSD variable of that dimension, each diagonal
// (negative) block of size k is k columns with bounds [0, +inf), row i is the
// equality <F_i, X> = c_i, F0 is the objective (ModelSense -1), and an
// off-diagonal entry of a PSD block stands for both triangles.
//
// The format has no names; ours travel in leading comment lines, which other
// readers skip:  *@ model NAME,  *@ psd K NAME,  *@ col J NAME,  *@ row I NAME,
// with bytes up to the blank, DEL and '%' written as %XX.
#pragma once

#include <string>
#include <string_view>

#include "io/source_lines.hpp"
#include "io/text_lines.hpp"
#include "store/model_store.hpp"

namespace qvx::io {

// Fills an empty store. The usual variants are taken: comment lines starting
// with '"' or '*', the separators { } ( ) and ',' in the header lines, text
// after the numbers of a header line ("3 = mDIM", "3=mDIM"), and entries in
// any order and either triangle. The block sizes and the right-hand sides
// each stand on one line. Returns 0, or FORMAT_ERROR / MODEL_INPUT_ERROR (a value
// that is not finite, a block too large) with `message` naming the line.
// `lines` gets the lines of the names, for the model checks. Where `text`
// cannot be read to its end (text.status()), what was read is no model of
// the file: the caller refuses it.
int read_sdpa(TextLines& text, ModelStore& model, SourceLines& lines, std::string& message);

// Writes models of exactly the form above, so that reading gives the same
// model back: maximisation without constant, continuous columns with bounds
// [0, +inf), equality rows, no quadratic, SOS or indicator data, and at least
// one PSD variable or column. Anything else gives FORMAT_ERROR, with
// `message` saying why. A PSD coefficient is written as the symmetric matrix
// it is read as (symmetric_reading): the file keeps what the coefficient
// means, not how it is stored, and reads back as that matrix, both
// triangles.
int write_sdpa(const ModelStore& model, std::string& out, std::string& message);

}  // namespace qvx::io
