#include "expressions/term_store.hpp"

#include <algorithm>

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
  if (PyObject_GC_IsTracked(self)) PyObject_GC_UnTrack(self);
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
  DoubleBuffer* b = free_doubles.take();
  if (!b) b = PyObject_New(DoubleBuffer, &DoubleBufferType);
  if (!b) throw PyError{};
  init_buffer(b, capacity);
  return b;
}

ObjectBuffer* new_object_buffer(Py_ssize_t capacity) {
  // Not tracked until it holds an item the collector tracks.
  ObjectBuffer* b = free_objects.take();
  if (!b) b = PyObject_GC_New(ObjectBuffer, &ObjectBufferType);
  if (!b) throw PyError{};
  init_buffer(b, capacity);
  return b;
}

void reserve_items(DoubleBuffer* b, Py_ssize_t needed) { grow(b, needed); }
void reserve_items(ObjectBuffer* b, Py_ssize_t needed) { grow(b, needed); }

void truncate_items(DoubleBuffer* b, Py_ssize_t len) { b->size = len; }

void truncate_items(ObjectBuffer* b, Py_ssize_t len) {
  Py_ssize_t i = b->size;
  b->size = len;
  while (--i >= len) Py_DECREF(b->items[i]);
}

void scale_column(DoubleColumn& c, double x) {
  if (!c.buf) {
    c.fresh();
    return;
  }
  if (Py_REFCNT(c.buf) == 1) {
    truncate_items(c.buf, c.len);
    for (Py_ssize_t i = 0; i < c.len; ++i) c.buf->items[i] *= x;
    return;
  }
  DoubleBuffer* fresh = new_double_buffer(c.len);
  for (Py_ssize_t i = 0; i < c.len; ++i) fresh->items[i] = c.buf->items[i] * x;
  fresh->size = c.len;
  c.adopt(fresh, c.len);
}

Ref column_to_list(const DoubleColumn& c, bool whole) {
  const Py_ssize_t n = whole ? c.backing_size() : c.len;
  Ref list = Ref::check(PyList_New(n));
  for (Py_ssize_t i = 0; i < n; ++i)
    PyList_SET_ITEM(list.get(), i, checked(PyFloat_FromDouble(c.buf->items[i])));
  return list;
}

Ref column_to_list(const ObjectColumn& c, bool whole) {
  const Py_ssize_t n = whole ? c.backing_size() : c.len;
  Ref list = Ref::check(PyList_New(n));
  for (Py_ssize_t i = 0; i < n; ++i) {
    Py_INCREF(c.buf->items[i]);
    PyList_SET_ITEM(list.get(), i, c.buf->items[i]);
  }
  return list;
}

void column_from_list(ObjectColumn& c, PyObject* items, Py_ssize_t len) {
  const Py_ssize_t n = PyList_GET_SIZE(items);
  ObjectBuffer* fresh = new_object_buffer(n);
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* item = PyList_GET_ITEM(items, i);
    Py_INCREF(item);
    fresh->items[i] = item;
    note_item(fresh, item);
  }
  fresh->size = n;
  c.adopt(fresh, len);
}

void column_from_list(DoubleColumn& c, PyObject* items, Py_ssize_t len) {
  const Py_ssize_t n = PyList_GET_SIZE(items);
  DoubleBuffer* fresh = new_double_buffer(n);
  for (Py_ssize_t i = 0; i < n; ++i) {
    const double v = PyFloat_AsDouble(PyList_GET_ITEM(items, i));
    if (v == -1.0 && PyErr_Occurred()) {
      Py_DECREF(fresh);
      throw PyError{};
    }
    fresh->items[i] = v;
  }
  fresh->size = n;
  c.adopt(fresh, len);
}

// ---------------------------------------------------------------------------
// CoeffColumn

void CoeffColumn::share(const CoeffColumn& source) {
  if (source.holds_objects) {
    objects.share(source.objects);
    numbers.release();
  } else {
    numbers.share(source.numbers);
    objects.release();
  }
  holds_objects = source.holds_objects;
}

void CoeffColumn::switch_to_objects() {
  if (holds_objects) return;
  ObjectBuffer* fresh = new_object_buffer(numbers.len);
  for (Py_ssize_t i = 0; i < numbers.len; ++i) {
    PyObject* item = PyFloat_FromDouble(numbers[i]);
    if (!item) {
      fresh->size = i;
      Py_DECREF(fresh);
      throw PyError{};
    }
    fresh->items[i] = item;
  }
  fresh->size = numbers.len;
  objects.adopt(fresh, numbers.len);
  numbers.release();
  holds_objects = true;
}

void CoeffColumn::push(double coeff) {
  if (!holds_objects) {
    numbers.push(coeff);
    return;
  }
  Ref item = Ref::check(PyFloat_FromDouble(coeff));
  objects.push(item.get());
}

void CoeffColumn::add_column(const CoeffColumn& source) {
  if (size() == 0) {
    share(source);
    return;
  }
  if (!holds_objects && !source.holds_objects) {
    numbers.append_column(source.numbers);
    return;
  }
  if (!source.holds_objects) {
    // Our objects, their doubles: each double enters as a Python float.
    const Py_ssize_t n = source.numbers.len;
    ScopedColumn<double> kept(source.numbers);
    std::vector<Ref> floats;
    floats.reserve(size_t(n));
    for (Py_ssize_t i = 0; i < n; ++i) floats.push_back(Ref::check(PyFloat_FromDouble(kept[i])));
    objects.prepare_append(n);
    for (const Ref& f : floats) objects.append_prepared(f.get());
    return;
  }
  ScopedColumn<PyObject*> kept(source.objects);
  switch_to_objects();
  objects.append_column(kept);
}

void CoeffColumn::remove_positions(const std::vector<Py_ssize_t>& drop) {
  if (holds_objects) {
    objects.remove_positions(drop);
  } else {
    numbers.remove_positions(drop);
  }
}

Ref CoeffColumn::item(Py_ssize_t i) const {
  if (!holds_objects) return Ref::check(PyFloat_FromDouble(numbers[i]));
  return Ref::borrow(objects[i]);
}

double CoeffColumn::item_value(Py_ssize_t i) const {
  if (!holds_objects) return numbers[i];
  const double v = PyFloat_AsDouble(objects[i]);
  if (v == -1.0 && PyErr_Occurred()) throw PyError{};
  return v;
}

void CoeffColumn::scale(double x) {
  if (!holds_objects) {
    scale_column(numbers, x);
    return;
  }
  Ref factor = Ref::check(PyFloat_FromDouble(x));
  multiply_each(factor.get());
}

void CoeffColumn::multiply_each(PyObject* other) {
  // float * int and float * float stay Python floats (an int too large for a
  // double fails as it does in Python); anything else is multiplied by
  // Python, as the objects it gives are what Python would see.
  if (!holds_objects && (PyFloat_CheckExact(other) || PyLong_CheckExact(other) || PyBool_Check(other))) {
    const double x = PyFloat_AsDouble(other);
    if (x == -1.0 && PyErr_Occurred()) throw PyError{};
    scale_column(numbers, x);
    return;
  }
  const Py_ssize_t n = size();
  ObjectBuffer* fresh = new_object_buffer(n);
  Ref owner = Ref::steal(reinterpret_cast<PyObject*>(fresh));
  for (Py_ssize_t i = 0; i < n; ++i) {
    Ref coeff = item(i);
    PyObject* product = PyNumber_Multiply(coeff.get(), other);
    if (!product) throw PyError{};
    fresh->items[i] = product;
    fresh->size = i + 1;
    note_item(fresh, product);
  }
  objects.adopt(reinterpret_cast<ObjectBuffer*>(owner.release()), n);
  numbers.release();
  holds_objects = true;
}

Ref CoeffColumn::to_list(bool whole) const {
  return holds_objects ? column_to_list(objects, whole) : column_to_list(numbers, whole);
}

void CoeffColumn::from_list(PyObject* items, Py_ssize_t len) {
  bool all_floats = true;
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(items) && all_floats; ++i)
    all_floats = PyFloat_CheckExact(PyList_GET_ITEM(items, i));
  if (all_floats) {
    column_from_list(numbers, items, len);
    objects.release();
    holds_objects = false;
  } else {
    column_from_list(objects, items, len);
    numbers.release();
    holds_objects = true;
  }
}

}  // namespace zdd
