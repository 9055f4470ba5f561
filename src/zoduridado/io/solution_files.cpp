// Basis files follow the MPS basis format: every column starts nonbasic at
// its lower bound and every row basic, and the lines list the departures.
//   XU col row   col basic, row nonbasic at its upper side
//   XL col row   col basic, row nonbasic at its lower side
//   UL col       col nonbasic at its upper bound
//   LL col       col nonbasic at its lower bound (the default)
// A basis pairs each basic column with a nonbasic row. Should the counts
// differ, the columns left over are written "BS col". The rows left over are
// paired with the first column ("XU col0 row" / "XL col0 row"), which then
// gets its own status back with a last "UL col0" / "LL col0" line, because a
// lone "LL name" / "UL name" could name a column as well as a row. A reader
// looks such a name up among the columns first; rows are found there only
// when no column has the name (a model without columns writes its rows so).
//
// Status 3 (nonbasic free) has no word of its own. It is written as the
// default (a column) or as XL (a row), and reading turns "nonbasic at lower"
// back into 3 for a column or row with no finite bound or side: a free
// object cannot sit at an infinite bound. A 3 on an object with a finite
// bound reads back as 0.
#include "io/solution_files.hpp"

#include <cmath>

#include "io/format_common.hpp"
#include "io/names.hpp"
#include "io/text.hpp"

namespace qvx::io {

namespace {

constexpr int kAtLower = 0, kBasic = 1, kAtUpper = 2, kFree = 3;

bool is_comment_or_blank(std::string_view line, char comment) {
  for (char c : line) {
    if (c == ' ' || c == '\t') continue;
    return c == comment;
  }
  return true;
}

void append_name_value(std::string& out, const std::string& name, double v) {
  out += name;
  out += ' ';
  append_double(out, v);
  out += '\n';
}

}  // namespace

std::string format_solution(const ModelStore& model) {
  const std::vector<std::string> names = file_names(model, NameStyle::kWord).cols;
  std::string out;
  out.reserve(size_t(model.num_cols()) * 32 + 128);
  out += "# Solution";
  if (fits_header_line(model.name))
    out += " for model " + model.name;
  out += "\n# Objective value = ";
  append_double(out, model.solution.objval);
  out += '\n';
  for (int j = 0; j < model.num_cols(); ++j)
    append_name_value(out, names[size_t(j)], model.solution.x[size_t(j)]);
  return out;
}

std::string format_mip_start(const ModelStore& model) {
  const std::vector<std::string> names = file_names(model, NameStyle::kWord).cols;
  std::string out = "# MIP start\n";
  for (int j = 0; j < model.num_cols(); ++j)
    if (model.start[size_t(j)] != QVX_UNDEFINED)
      append_name_value(out, names[size_t(j)], model.start[size_t(j)]);
  return out;
}

int parse_mip_start(TextLines& text, const ModelStore& model, std::vector<double>& start,
                    std::string& message) {
  const std::vector<std::string> names = file_names(model, NameStyle::kWord).cols;
  const NameLookup lookup(names, model.col_name, names.size());
  std::vector<double> values = model.start;
  int status = QVX_ERR_OKAY;
  std::vector<std::string_view> w;
  for_each_line(text, [&](int64_t number, std::string_view line) {
    if (is_comment_or_blank(line, '#')) return true;
    split_words(line, w, 2);
    double v = 0;
    if (w.size() != 2 || !parse_double(w[1], v)) {
      status = QVX_ERR_FORMAT_ERROR;
      message = at_line(number) + "expected 'name value'";
      return false;
    }
    const int j = lookup.find(w[0]);
    if (j < 0) {
      status = QVX_ERR_MODEL_INVALID_COL_NAME;
      message = at_line(number) + "unknown column " + quoted(w[0]);
      return false;
    }
    if (v != QVX_UNDEFINED && !std::isfinite(v)) {
      status = QVX_ERR_MODEL_INPUT_ERROR;
      message = at_line(number) + "a start value must be finite";
      return false;
    }
    values[size_t(j)] = v;
    return true;
  });
  if (status == QVX_ERR_OKAY) start = std::move(values);
  return status;
}

std::string format_basis(const ModelStore& model) {
  const FileNames names = file_names(model, NameStyle::kWord);
  const std::vector<int>& cb = model.solution.col_basis;
  const std::vector<int>& rb = model.solution.row_basis;
  std::string out;
  out.reserve(size_t(model.num_cols() + model.num_rows()) * 24 + 64);
  out += "NAME";
  if (fits_header_line(model.name))
    out += ' ' + model.name;
  out += '\n';
  // Basic columns pair with nonbasic rows in index order.
  size_t next_row = 0;
  auto next_nonbasic_row = [&]() -> int {
    while (next_row < rb.size() && rb[next_row] == kBasic) ++next_row;
    return next_row < rb.size() ? static_cast<int>(next_row++) : -1;
  };
  auto line = [&out](const char* word, const std::string& a, const std::string* b = nullptr) {
    out += ' ';
    out += word;
    out += ' ';
    out += a;
    if (b) {
      out += ' ';
      out += *b;
    }
    out += '\n';
  };
  for (size_t j = 0; j < cb.size(); ++j) {
    if (cb[j] == kAtUpper) line("UL", names.cols[j]);
    if (cb[j] != kBasic) continue;
    const int i = next_nonbasic_row();
    if (i < 0)
      line("BS", names.cols[j]);
    else
      line(rb[size_t(i)] == kAtUpper ? "XU" : "XL", names.cols[j], &names.rows[size_t(i)]);
  }
  bool paired_with_first = false;
  for (int i = next_nonbasic_row(); i >= 0; i = next_nonbasic_row()) {
    const bool upper = rb[size_t(i)] == kAtUpper;
    if (cb.empty()) {
      line(upper ? "UL" : "LL", names.rows[size_t(i)]);
      continue;
    }
    line(upper ? "XU" : "XL", names.cols[0], &names.rows[size_t(i)]);
    paired_with_first = true;
  }
  if (paired_with_first && cb[0] != kBasic) line(cb[0] == kAtUpper ? "UL" : "LL", names.cols[0]);
  out += "ENDATA\n";
  return out;
}

int parse_basis(TextLines& text, const ModelStore& model, WarmBasis& basis,
                std::string& message) {
  const FileNames names = file_names(model, NameStyle::kWord);
  const NameLookup cols(names.cols, model.col_name, names.cols.size());
  const NameLookup rows(names.rows, model.row_name, size_t(model.num_rows()));
  std::vector<int> col_status(size_t(model.num_cols()), kAtLower);
  std::vector<int> row_status(size_t(model.num_rows()), kBasic);
  int status = QVX_ERR_OKAY;
  auto fail = [&](int code, int64_t number, const std::string& what) {
    status = code;
    message = at_line(number) + what;
    return false;
  };
  std::vector<std::string_view> w;
  for_each_line(text, [&](int64_t number, std::string_view line) {
    if (is_comment_or_blank(line, '*')) return true;
    split_words(line, w, 3);
    if (equals_ignoring_case(w[0], "NAME")) return true;
    if (equals_ignoring_case(w[0], "ENDATA")) return false;
    const std::string_view word = w[0];
    const bool pair = word == "XU" || word == "XL";
    const bool single = word == "UL" || word == "LL" || word == "BS";
    if (!pair && !single)
      return fail(QVX_ERR_INVALID_BASIS_STATUS, number,
                  "unknown basis status " + quoted(word));
    if (w.size() != (pair ? 3u : 2u))
      return fail(QVX_ERR_FORMAT_ERROR, number,
                  pair ? "expected 'XU|XL column row'" : "expected 'UL|LL|BS name'");
    const int new_status = word == "BS" ? kBasic : (word[0] == 'U' ? kAtUpper : kAtLower);
    const int col = cols.find(w[1]);
    if (pair) {
      if (col < 0)
        return fail(QVX_ERR_MODEL_INVALID_COL_NAME, number, "unknown column " + quoted(w[1]));
      const int row = rows.find(w[2]);
      if (row < 0)
        return fail(QVX_ERR_MODEL_INVALID_ROW_NAME, number, "unknown row " + quoted(w[2]));
      col_status[size_t(col)] = kBasic;
      row_status[size_t(row)] = word == "XU" ? kAtUpper : kAtLower;
      return true;
    }
    if (col >= 0) {
      col_status[size_t(col)] = new_status;
      return true;
    }
    const int row = rows.find(w[1]);
    if (row < 0)
      return fail(QVX_ERR_MODEL_INVALID_COL_NAME, number, "unknown column " + quoted(w[1]));
    row_status[size_t(row)] = new_status;
    return true;
  });
  if (status) return status;
  for (size_t j = 0; j < col_status.size(); ++j)
    if (col_status[j] == kAtLower && is_minus_infinity(model.lb[j]) && is_plus_infinity(model.ub[j]))
      col_status[j] = kFree;
  for (size_t i = 0; i < row_status.size(); ++i)
    if (row_status[i] == kAtLower && is_minus_infinity(model.lhs[i]) && is_plus_infinity(model.rhs[i]))
      row_status[i] = kFree;
  basis.valid = true;
  basis.col = std::move(col_status);
  basis.row = std::move(row_status);
  return QVX_ERR_OKAY;
}

}  // namespace qvx::io
