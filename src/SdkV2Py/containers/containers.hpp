// The index containers: tuplelist and tupledict, and the module functions
// multidict and quicksum.
#pragma once

#include <utility>
#include <vector>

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

// Whether hashing `key` runs no user code: an exact int, float or str, or an
// exact tuple of them.
bool hashes_plainly(PyObject* key);

// Fills a new dict (a tupledict an adder returns) as d[key] = value would,
// item by item in order, but stores the items whose keys hash plainly and
// inserts them a batch at a time: between the rows of a model the dict's
// table falls out of the cache, and one insert after another would each wait
// for it, where a batch overlaps the waits. A key that may run user code is
// inserted at once, after every item before it.
class DictFiller {
 public:
  explicit DictFiller(PyObject* dict) : dict_(dict) {}
  void add(PyObject* key, PyObject* value);
  // Inserts the items stored so far (the adder's end).
  void flush();

 private:
  static constexpr size_t kBatch = 4096;  // items stored at most: 64 KiB
  PyObject* dict_;
  std::vector<std::pair<Ref, Ref>> pending_;
};

extern const struct FunctionDef kMultidictDef;
extern const struct FunctionDef kQuicksumDef;

}  // namespace zdd
