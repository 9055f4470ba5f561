// The native term store: the copy-on-write columns that List and the
// expressions keep their terms in.
//
// A column is a pointer to a shared backing buffer plus `len`, the number of
// leading items that belong to it. Copies share the buffer in constant time.
// The one change ever made to a shared buffer is appending at its end, and
// only by a column that covers the whole buffer (a "safe" column); any other
// change first gives the changing column a private buffer. So a chain of
// sums that copies an expression and appends a term appends in place at
// every step, and no sharer ever sees another's items.
//
// Buffers are reference-counted Python objects that Python code never sees.
// A buffer of objects holds one reference per item and is visited by the
// cyclic garbage collector through the buffer, never through its sharers,
// so a shared buffer's items are counted once; it is tracked only once it
// holds an item the collector tracks (plain Var handles and floats are not).
// A buffer of doubles holds no references.
//
// Everything here runs with the interpreter lock held. Failures (memory, a
// Python operation in `map`) throw PyError with the exception set and leave
// the column as it was.
#pragma once

#include <cstring>
#include <vector>

#include "foundation/ref.hpp"

namespace zdd {

template <class T>
struct BufferObject {
  PyObject_HEAD
  Py_ssize_t size;      // items [0, size) are live
  Py_ssize_t capacity;  // slots available in `items`
  T* items;             // `inline_` until the buffer outgrows it
  T inline_[2];         // one- and two-term expressions need no second allocation
};

using DoubleBuffer = BufferObject<double>;
using ObjectBuffer = BufferObject<PyObject*>;

extern PyTypeObject DoubleBufferType;
extern PyTypeObject ObjectBufferType;
// Readies the two buffer types (start-up, before any expression exists).
void ready_buffer_types();

// Per-item ownership: doubles are plain values, objects are owned references.
inline void retain_item(double) {}
inline void retain_item(PyObject* o) { Py_INCREF(o); }

DoubleBuffer* new_double_buffer(Py_ssize_t capacity);
ObjectBuffer* new_object_buffer(Py_ssize_t capacity);
inline BufferObject<double>* new_buffer(double*, Py_ssize_t capacity) {
  return new_double_buffer(capacity);
}
inline BufferObject<PyObject*>* new_buffer(PyObject**, Py_ssize_t capacity) {
  return new_object_buffer(capacity);
}

// Grows `items` to hold `needed` items; the buffer object never moves, so
// every sharer sees the growth.
void reserve_items(DoubleBuffer* b, Py_ssize_t needed);
void reserve_items(ObjectBuffer* b, Py_ssize_t needed);

// An object buffer becomes visible to the collector once it holds an item
// the collector could find in a cycle.
inline void note_item(DoubleBuffer*, double) {}
inline void note_item(ObjectBuffer* b, PyObject* item) {
  // The type's flag first: it answers for the common items (Var handles,
  // floats) without a call.
  if (PyType_IS_GC(Py_TYPE(item)) && PyObject_IS_GC(item) &&
      !PyObject_GC_IsTracked(reinterpret_cast<PyObject*>(b)))
    PyObject_GC_Track(b);
}

// Drops the items past `len` of a buffer nobody else holds.
void truncate_items(DoubleBuffer* b, Py_ssize_t len);
void truncate_items(ObjectBuffer* b, Py_ssize_t len);

// A column. Zero-initialised memory is a valid empty column, so columns live
// directly in the fields of Python objects; whoever holds one releases it
// with `release` (ScopedColumn does so for temporaries).
template <class T>
struct Column {
  BufferObject<T>* buf;  // NULL: empty, no buffer
  Py_ssize_t len;

  Py_ssize_t size() const { return len; }
  const T& operator[](Py_ssize_t i) const { return buf->items[i]; }
  Py_ssize_t backing_size() const { return buf ? buf->size : 0; }
  bool safe() const { return backing_size() == len; }
  PyObject* buffer_object() const { return reinterpret_cast<PyObject*>(buf); }

  void release() {
    BufferObject<T>* old = buf;
    buf = nullptr;
    len = 0;
    Py_XDECREF(old);  // may run arbitrary code: the column is already empty
  }

  // A new empty buffer of its own: what a new or cleared term store holds,
  // and what copies of it come to share.
  void fresh() { adopt(new_buffer(static_cast<T*>(nullptr), 0), 0); }

  // copy(): share `source`'s buffer (constant work).
  void share(const Column& source) {
    Py_XINCREF(source.buf);
    BufferObject<T>* old = buf;
    buf = source.buf;
    len = source.len;
    Py_XDECREF(old);
  }

  // Replaces the buffer by `fresh` (already owned) holding `fresh_len` items.
  void adopt(BufferObject<T>* fresh, Py_ssize_t fresh_len) {
    BufferObject<T>* old = buf;
    buf = fresh;
    len = fresh_len;
    Py_XDECREF(old);
  }

  // A new buffer holding this column's items [0, len), plus room for `extra`.
  BufferObject<T>* private_copy(Py_ssize_t extra = 0) const {
    BufferObject<T>* fresh = new_buffer(static_cast<T*>(nullptr), len + extra);
    for (Py_ssize_t i = 0; i < len; ++i) {
      T item = buf->items[i];
      retain_item(item);
      fresh->items[i] = item;
      note_item(fresh, item);
    }
    fresh->size = len;
    return fresh;
  }

  // _make_safe(): afterwards this column covers its whole buffer. A buffer
  // held by this column alone is cut back in place, which leaves exactly
  // the state a private copy would.
  void make_safe() {
    if (safe()) return;
    if (Py_REFCNT(buf) == 1) {
      truncate_items(buf, len);
    } else {
      adopt(private_copy(), len);
    }
  }

  // Room for `extra` more items, after which appending cannot fail.
  void prepare_append(Py_ssize_t extra) {
    // The common case, answered inline: room at the tip of our own buffer.
    if (buf && buf->size == len && len + extra <= buf->capacity) return;
    make_safe();
    if (!buf) {
      if (extra == 0) return;
      buf = new_buffer(static_cast<T*>(nullptr), extra);
      return;
    }
    reserve_items(buf, len + extra);
  }

  // Appends after prepare_append: cannot fail.
  void append_prepared(T item) {
    retain_item(item);
    buf->items[buf->size++] = item;
    ++len;
    note_item(buf, item);
  }

  // append_prepared of an object the collector does not track, whose
  // reference the caller adds itself (before anything can release the
  // column): for kernels that add a batch of references to each object at
  // once instead of one per append.
  void append_prepared_owed(T item) {
    buf->items[buf->size++] = item;
    ++len;
  }
  // The same for `n` items at once.
  void append_prepared_owed(const T* items, Py_ssize_t n) {
    if (n == 0) return;
    std::memcpy(buf->items + buf->size, items, size_t(n) * sizeof(T));
    buf->size += n;
    len += n;
  }

  // add(): amortised constant time at the tip of the buffer.
  void push(T item) {
    prepare_append(1);
    append_prepared(item);
  }

  // Appends `source`'s items [0, source.len) in order; `source` may share
  // this column's buffer (adding a column to itself doubles it).
  void append_column(const Column& source) {
    const Py_ssize_t n = source.len;
    if (n == 0) return;
    prepare_append(n);
    const T* from = source.buf->items;  // read after growing: it may be ours
    T* to = buf->items + buf->size;
    for (Py_ssize_t i = 0; i < n; ++i) {
      retain_item(from[i]);
      note_item(buf, from[i]);
    }
    std::memmove(to, from, size_t(n) * sizeof(T));
    buf->size += n;
    len += n;
  }

  // The in-place addition of two term stores: an empty column comes to share
  // `source`'s buffer; otherwise `source`'s items are appended.
  void add_column(const Column& source) {
    if (len == 0) {
      share(source);
    } else {
      append_column(source);
    }
  }

  // _make_copy(excl): a private buffer without the positions in `drop`
  // (ascending, each in [0, len)).
  void remove_positions(const std::vector<Py_ssize_t>& drop) {
    if (!buf) {
      fresh();
      return;
    }
    BufferObject<T>* fresh = new_buffer(static_cast<T*>(nullptr), len - Py_ssize_t(drop.size()));
    size_t next = 0;
    Py_ssize_t kept = 0;
    for (Py_ssize_t i = 0; i < len; ++i) {
      if (next < drop.size() && drop[next] == i) {
        ++next;
        continue;
      }
      T item = buf->items[i];
      retain_item(item);
      fresh->items[kept++] = item;
      note_item(fresh, item);
    }
    fresh->size = kept;
    adopt(fresh, kept);
  }
};

// A column that releases itself: for copies taken inside one operation.
template <class T>
struct ScopedColumn : Column<T> {
  ScopedColumn() : Column<T>{nullptr, 0} {}
  explicit ScopedColumn(const Column<T>& source) : Column<T>{nullptr, 0} { this->share(source); }
  ScopedColumn(const ScopedColumn&) = delete;
  ScopedColumn& operator=(const ScopedColumn&) = delete;
  ~ScopedColumn() { this->release(); }
};

using DoubleColumn = Column<double>;
using ObjectColumn = Column<PyObject*>;

// map(): every item replaced by `transform(item)` (a new reference, or NULL
// with an exception set), in a buffer of the column's own. The items mapped
// are those the column held when map began, whatever `transform` does to it;
// when `transform` fails the column is as it was.
template <class F>
void map_column(ObjectColumn& c, F&& transform) {
  ScopedColumn<PyObject*> source(c);
  const Py_ssize_t n = source.len;
  ObjectBuffer* fresh = new_object_buffer(n);
  Ref owner = Ref::steal(reinterpret_cast<PyObject*>(fresh));
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* result = transform(source[i]);
    if (!result) throw PyError{};
    fresh->items[i] = result;
    fresh->size = i + 1;
    note_item(fresh, result);
  }
  c.adopt(reinterpret_cast<ObjectBuffer*>(owner.release()), n);
}

// imul(x) on a column of doubles: every item times x, in a buffer of its own
// (scaled in place when nobody else holds the buffer).
void scale_column(DoubleColumn& c, double x);

// The items of `c` as a new Python list: the valid ones, or (`whole`) the
// whole backing buffer, which is what a pickled List keeps.
Ref column_to_list(const DoubleColumn& c, bool whole);
Ref column_to_list(const ObjectColumn& c, bool whole);
// A column over a copy of `items` (a Python list) with `len` valid items.
void column_from_list(ObjectColumn& c, PyObject* items, Py_ssize_t len);
// The same for doubles; every item must convert as float() would.
void column_from_list(DoubleColumn& c, PyObject* items, Py_ssize_t len);

// The coefficient column of QuadExpr. Coefficients are doubles while every
// one of them is a Python float; an operation that stores anything else
// (q *= numpy.float64(2) multiplies each coefficient by the number as
// Python does, giving numpy scalars) turns the column into one of objects,
// so Python sees exactly the objects the operations produced.
struct CoeffColumn {
  DoubleColumn numbers;  // while !holds_objects
  ObjectColumn objects;  // once holds_objects
  bool holds_objects;

  Py_ssize_t size() const { return holds_objects ? objects.len : numbers.len; }
  void release() {
    numbers.release();
    objects.release();
    holds_objects = false;
  }
  void fresh() {
    numbers.fresh();
    objects.release();
    holds_objects = false;
  }
  void share(const CoeffColumn& source);
  void push(double coeff);
  // In-place addition of term stores (see Column::add_column).
  void add_column(const CoeffColumn& source);
  void remove_positions(const std::vector<Py_ssize_t>& drop);
  // Item i as a new reference (a Python float in double mode).
  Ref item(Py_ssize_t i) const;
  // Item i as a double (float() of an object item).
  double item_value(Py_ssize_t i) const;
  // imul(x): each item times the Python float x, items on the left.
  void scale(double x);
  // map(c * other) with `other` unconverted: each item times `other`.
  void multiply_each(PyObject* other);
  // Pickled state and its restoration.
  Ref to_list(bool whole) const;
  void from_list(PyObject* items, Py_ssize_t len);

 private:
  void switch_to_objects();
};

// A CoeffColumn that releases itself: a copy taken inside one operation.
struct ScopedCoeffColumn : CoeffColumn {
  ScopedCoeffColumn() : CoeffColumn{} {}
  explicit ScopedCoeffColumn(const CoeffColumn& source) : CoeffColumn{} { share(source); }
  ScopedCoeffColumn(const ScopedCoeffColumn&) = delete;
  ScopedCoeffColumn& operator=(const ScopedCoeffColumn&) = delete;
  ~ScopedCoeffColumn() { release(); }
};

}  // namespace zdd
