// The index containers: tuplelist and tupledict, and the module functions
// multidict and quicksum.
#pragma once

#include "foundation/ref.hpp"

namespace zdd {

struct tuplelistObject {
  PyListObject base;
  PyObject* tuple_index_;  // None, or one dict per position: value -> ascending row numbers
  PyObject* wildcard_;     // the query value that matches anything: a str or None
};
extern PyTypeObject tuplelistType;
extern const char* const kTuplelistInitDoc;
void prepare_tuplelist_type();
void install_tuplelist_members();

// tuplelist(rows): a new tuplelist through the constructor, so the element
// rule runs over every row.
Ref new_tuplelist(PyObject* rows);
// tl.append(item), with the element rule.
void tuplelist_append(PyObject* tl, PyObject* item);
// The query of select(*query): its positional arguments as a tuple.
Ref query_tuple(PyObject* const* args, Py_ssize_t nargs);

struct KeyIndex;
struct tupledictObject {
  PyDictObject base;
  KeyIndex* index_;  // NULL, or the index of the keys (tupledict.cpp)
};
extern PyTypeObject tupledictType;
extern const char* const kTupledictInitDoc;
void prepare_tupledict_type();
void install_tupledict_members();

extern const struct FunctionDef kMultidictDef;
extern const struct FunctionDef kQuicksumDef;

}  // namespace zdd
