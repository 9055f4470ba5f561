#include "expressions/term_store.hpp"

#include <algorithm>

#include "foundation/numbers.hpp"

namespace zdd {

namespace {

// Most expressions the operators make are one- or two-term temporaries that
// die at once: their buffers are kept for reuse, as CPython keeps tuples.
template <class T>
struct FreeList {
  static constexpr int kSize = 512;
  BufferObject<T>* items[kSize];
  int count = 0;

  BufferObject<T>* take() {
    if (count == 0) return nullptr;
    BufferObject<T>* b = items[--count];
    _Py_NewReference(reinterpret_cast<PyObject*>(b));
    return b;
  }
  bool keep(BufferObject<T>* b) {
    if (count == kSize) return false;
    items[count++] = b;
    return true;
  }
};

FreeList<double> free_doubles;
FreeList<PyObject*> free_objects;

template <class T>
void init_buffer(BufferObject<T>* b, Py_ssize_t capacity) {
  b->size = 0;
  b->capacity = 2;
  b->items = b->inline_;
  b->untracked_holder = false;
  b->tracked = false;
  if (capacity > 2) {
    try {
      reserve_items(b, capacity);
    } catch (const PyError&) {
      Py_DECREF(b);
      throw;
    }
  }
}

template <class T>
void free_items(BufferObject<T>* b) {
  if (b->items != b->inline_) PyMem_Free(b->items);
  b->items = b->inline_;
  b->capacity = 2;
}

template <class T>
void grow(BufferObject<T>* b, Py_ssize_t needed) {
  if (needed <= b->capacity) return;
  const Py_ssize_t limit = PY_SSIZE_T_MAX / Py_ssize_t(sizeof(T));
  if (needed > limit) {
    PyErr_NoMemory();
    throw PyError{};
  }
  Py_ssize_t capacity = b->capacity < limit / 2 ? 2 * b->capacity : limit;
  capacity = std::max(capacity, std::max(needed, Py_ssize_t(8)));
  T* items;
  if (b->items == b->inline_) {
    items = static_cast<T*>(PyMem_Malloc(size_t(capacity) * sizeof(T)));
    if (items) std::memcpy(items, b->inline_, size_t(b->size) * sizeof(T));
  } else {
    items = static_cast<T*>(PyMem_Realloc(b->items, size_t(capacity) * sizeof(T)));
  }
  if (!items) {
    PyErr_NoMemory();
    throw PyError{};
  }
  b->items = items;
  b->capacity = capacity;
}

void double_buffer_dealloc(PyObject* self) {
  auto* b = reinterpret_cast<DoubleBuffer*>(self);
  free_items(b);
  b->size = 0;
  if (!free_doubles.keep(b)) PyObject_Free(self);
}

int object_buffer_traverse(PyObject* self, visitproc visit, void* arg) {
  auto* b = reinterpret_cast<ObjectBuffer*>(self);
  for (Py_ssize_t i = 0; i < b->size; ++i) Py_VISIT(b->items[i]);
  return 0;
}

void object_buffer_dealloc(PyObject* self) {
  auto* b = reinterpret_cast<ObjectBuffer*>(self);
  if (b->tracked) PyObject_GC_UnTrack(self);
  // Items may be Lists holding buffers holding Lists...: the trashcan keeps
  // deep nesting off the C stack.
  Py_TRASHCAN_BEGIN(self, object_buffer_dealloc)
  Py_ssize_t i = b->size;
  b->size = 0;
  while (--i >= 0) Py_DECREF(b->items[i]);
  free_items(b);
  if (!free_objects.keep(b)) PyObject_GC_Del(self);
  Py_TRASHCAN_END
}

}  // namespace

PyTypeObject DoubleBufferType = {PyVarObject_HEAD_INIT(nullptr, 0)};
PyTypeObject ObjectBufferType = {PyVarObject_HEAD_INIT(nullptr, 0)};

void ready_buffer_types() {
  if (!(DoubleBufferType.tp_flags & Py_TPFLAGS_READY)) {
    DoubleBufferType.tp_name = "derozozad.term_buffer";
    DoubleBufferType.tp_basicsize = sizeof(DoubleBuffer);
    DoubleBufferType.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION;
    DoubleBufferType.tp_dealloc = double_buffer_dealloc;
    check(PyType_Ready(&DoubleBufferType));
  }
  if (!(ObjectBufferType.tp_flags & Py_TPFLAGS_READY)) {
    ObjectBufferType.tp_name = "derozozad.term_buffer";
    ObjectBufferType.tp_basicsize = sizeof(ObjectBuffer);
    ObjectBufferType.tp_flags =
        Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_DISALLOW_INSTANTIATION;
    ObjectBufferType.tp_dealloc = object_buffer_dealloc;
    ObjectBufferType.tp_traverse = object_buffer_traverse;
    // No tp_clear: a cycle through a buffer is broken by clearing the List
    // or expression that holds it, which every sharer does.
    check(PyType_Ready(&ObjectBufferType));
  }
}

DoubleBuffer* new_double_buffer(Py_ssize_t capacity) {
  // Not a collected type: allocating it never starts a collection.
  DoubleBuffer* b = free_doubles.take();
  if (!b) b = PyObject_New(DoubleBuffer, &DoubleBufferType);
  if (!b) throw PyError{};
  init_buffer(b, capacity);
  return b;
}

ObjectBuffer* new_object_buffer(Py_ssize_t capacity) {
  // Not tracked until it holds an item the collector tracks. A collection
  // that this allocation started would run finalisers in the middle of the
  // change that needs the buffer, so the collector waits for the next one.
  ObjectBuffer* b = free_objects.take();
  if (!b) {
    const int collecting = PyGC_Disable();
    b = PyObject_GC_New(ObjectBuffer, &ObjectBufferType);
    if (collecting) PyGC_Enable();
  }
  if (!b) throw PyError{};
  init_buffer(b, capacity);
  return b;
}

void reserve_items(DoubleBuffer* b, Py_ssize_t needed) { grow(b, needed); }
void reserve_items(ObjectBuffer* b, Py_ssize_t needed) { grow(b, needed); }

Releases::~Releases() {
  if (!may_touch_python()) return;
  // In the order dropped; any of these may run arbitrary code, which finds
  // every store consistent.
  for (int i = 0; i < count_; ++i) Py_DECREF(inline_[i]);
  for (PyObject* o : more_) Py_DECREF(o);
}

void Releases::reserve(Py_ssize_t n) {
  const size_t spare_inline = size_t(kInline - count_);
  if (size_t(n) <= spare_inline) return;
  try {
    more_.reserve(more_.size() + size_t(n) - spare_inline);
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
    throw PyError{};
  }
}

void Releases::add_more(PyObject* o) {
  try {
    more_.push_back(o);
  } catch (const std::bad_alloc&) {
    // Out of memory with nowhere to keep it: leaking is safe, releasing
    // here is not.
  }
}

void truncate_items(DoubleBuffer* b, Py_ssize_t len, Releases&) { b->size = len; }

void truncate_items(ObjectBuffer* b, Py_ssize_t len, Releases& dropped) {
  dropped.reserve(b->size - len);
  for (Py_ssize_t i = len; i < b->size; ++i) dropped.add(b->items[i]);
  b->size = len;
}

void scale_column(DoubleColumn& c, double x, Releases& dropped) {
  if (!c.buf) {
    c.fresh(dropped);
    return;
  }
  if (Py_REFCNT(c.buf) == 1) {
    truncate_items(c.buf, c.len, dropped);
    for (Py_ssize_t i = 0; i < c.len; ++i) c.buf->items[i] *= x;
    return;
  }
  DoubleBuffer* fresh = new_double_buffer(c.len);
  for (Py_ssize_t i = 0; i < c.len; ++i) fresh->items[i] = c.buf->items[i] * x;
  fresh->size = c.len;
  c.adopt(fresh, c.len, dropped);
}

// The list's allocation may start a collection, whose finalisers may change
// `c`: what is read comes from a snapshot (whose items, its whole backing
// buffer included, nobody changes while it shares the buffer).
Ref column_to_list(const DoubleColumn& c, bool whole) {
  ScopedColumn<double> snapshot(c);
  const Py_ssize_t n = whole ? snapshot.backing_size() : snapshot.len;
  Ref list = Ref::check(PyList_New(n));
  for (Py_ssize_t i = 0; i < n; ++i)
    PyList_SET_ITEM(list.get(), i, checked(PyFloat_FromDouble(snapshot.buf->items[i])));
  return list;
}

Ref column_to_list(const ObjectColumn& c, bool whole) {
  ScopedColumn<PyObject*> snapshot(c);
  const Py_ssize_t n = whole ? snapshot.backing_size() : snapshot.len;
  Ref list = Ref::check(PyList_New(n));
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* item = snapshot.buf->items[i];
    Py_INCREF(item);
    PyList_SET_ITEM(list.get(), i, item);
  }
  return list;
}

ObjectBuffer* buffer_from_list(PyObject* items) {
  const Py_ssize_t n = PyList_GET_SIZE(items);
  ObjectBuffer* fresh = new_object_buffer(n);
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* item = PyList_GET_ITEM(items, i);
    Py_INCREF(item);
    fresh->items[i] = item;
    note_item(fresh, item);
  }
  fresh->size = n;
  return fresh;
}

DoubleBuffer* double_buffer_from_list(PyObject* items) {
  const Py_ssize_t n = PyList_GET_SIZE(items);
  DoubleBuffer* fresh = new_double_buffer(n);
  Ref owner = Ref::steal(reinterpret_cast<PyObject*>(fresh));
  for (Py_ssize_t i = 0; i < n; ++i) {
    // Reading a user number runs its code: `items` is the caller's own
    // copy, and `fresh` is nobody else's yet.
    fresh->items[i] = number_value(PyList_GET_ITEM(items, i));
    fresh->size = i + 1;
  }
  return reinterpret_cast<DoubleBuffer*>(owner.release());
}

}  // namespace zdd
