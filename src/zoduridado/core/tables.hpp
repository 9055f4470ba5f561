// The shared tables of the public header, as arrays the library can index.
#pragma once

#include <string_view>

#include "zoduridado.h"

namespace qvx {

struct AttributeInfo {
  const char* name;
  int type;      // QVX_TYPE_*
  int kind;      // QVX_KIND_*
  bool writable;
  const char* data;  // the attribute whose data this one answers with
};

struct ParameterInfo {
  const char* name;
  bool is_int;
  double def, min, max;
};

enum : int { kNumAttributes = 62, kNumParameters = 33 };

extern const AttributeInfo kAttributes[kNumAttributes];
extern const ParameterInfo kParameters[kNumParameters];

// The name of a QVX_STATUS_* code ("OPTIMAL"), "?" for any other int.
const char* status_name(int status);

// Whether `code` is one of the error codes of QVX_ERROR_TABLE.
bool is_error_code(int code);

// Index into kAttributes of an exact canonical name or alias, or -1.
int find_attribute(std::string_view name);
// Index into kParameters of an exact canonical name, or -1.
int find_parameter(std::string_view name);
// Index of a parameter named loosely: any case, '_' for '/'. -1 if none.
int find_parameter_loose(std::string_view name);

}  // namespace qvx
