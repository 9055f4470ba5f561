// The constant tables (attrs, params, wheres, whats, errors, status), the
// constant classes built from them, and the constants object QVX.
#pragma once

#include "foundation/ref.hpp"
#include "solve/callback_readers.hpp"
#include "solver_api/solver_api.hpp"

namespace zdd {

// The library header's attribute table, one row per name (aliases are rows
// of their own).
struct AttributeRow {
  const char* name;  // canonical: "LB", "SPX/NumIters"
  int type;          // QVX_TYPE_*
  int kind;          // QVX_KIND_*: the owner
  const char* description;
};
#define ZDD_COUNT_ATTRIBUTE(...) +1
constexpr int kNumAttributeRows = 0 QVX_ATTRIBUTE_TABLE(ZDD_COUNT_ATTRIBUTE);
#undef ZDD_COUNT_ATTRIBUTE
extern const AttributeRow kAttributeRows[kNumAttributeRows];

// The three steps of start-up that build them, in this order.
void build_name_tables();      // attrs, params, AttrConstClass, ParamConstClass
void build_callback_tables();  // wheres, whats, CallbackClass
void build_constants_object(); // QVX, errors, status, ErrorConstClass, StatusConstClass

// The five constant classes, made empty by start-up.
void create_constant_classes();

// Reads an attribute of the constants object QVX, looked up in the module's
// globals (then the builtins) at the time of the call.
Ref qvx_constant(const char* name);
// The same with an interned name (ZDD_NAME), for the calls made per row.
Ref qvx_constant(PyObject* name);

// The reader that the what table gives a what-code; false for a code not in
// the table.
bool what_reader(int code, CallbackReader* reader);

}  // namespace zdd
