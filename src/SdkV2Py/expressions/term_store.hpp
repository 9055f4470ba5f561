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
// An expression whose variables are such items alone can be in no cycle, so
// LinExpr leaves those untracked (lin_expr.cpp): an untracked LinExpr holds
// only an untracked buffer. Its own changes keep that true (it
// is tracked as its buffer becomes so); a sharer's may not, so a buffer that
// an untracked expression holds is marked, and a collected item never enters
// a marked buffer that others share: the column moves to a buffer of its own
// first (see prepare_append).
//
// Everything here runs with the interpreter lock held. Failures (memory, a
// Python operation in `map`) throw PyError with the exception set and leave
// the column as it was.
//
// Re-entrancy: Python code runs wherever a reference to a user object drops
// (its __del__, or a finaliser of anything it frees) and in every user
// method a caller runs (__eq__, sameAs, __mul__). None of it may run while
// a store is half-changed, or while one column of an expression has changed
// and its other columns have not: such code may use the same expression.
//  - Whatever a change drops goes to a Releases pool that the operation
//    declares first and that releases it when the operation has ended, all
//    columns consistent (CPython's list_ass_slice keeps a recycle array for
//    the same reason).
//  - Allocating a buffer never starts a collection (new_object_buffer
//    pauses the collector), so it runs no finaliser.
//  - An operation that calls user methods works on snapshots (columns
//    sharing the buffers as they were) and installs every result column at
//    once at the end, whatever the user code did to the expression meanwhile.
#pragma once

#include <cassert>
#include <cstring>
#include <vector>

#include "foundation/ref.hpp"

namespace zdd {

template <class T>
struct BufferObject {
  PyObject_HEAD
  Py_ssize_t size;        // items [0, size) are live
  Py_ssize_t capacity;    // slots available in `items`
  T* items;               // `inline_` until the buffer outgrows it
  bool untracked_holder;  // an expression the collector does not track holds it, or held it
  bool tracked;           // the collector tracks it (kept here: hot paths test it)
  T inline_[2];           // one- and two-term expressions need no second allocation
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

// Whether the collector may track `item`, so that it could be in a cycle.
// The type's flag first: it answers for the common items (Var handles,
// floats) without a call.
inline bool is_collected(double) { return false; }
inline bool is_collected(PyObject* item) {
  return PyType_IS_GC(Py_TYPE(item)) && PyObject_IS_GC(item);
}

// Whether the collector tracks a buffer (NULL: no buffer, not tracked).
inline bool is_tracked(const DoubleBuffer*) { return false; }
inline bool is_tracked(const ObjectBuffer* b) { return b && b->tracked; }

// An object buffer becomes visible to the collector once it holds an item
// the collector could find in a cycle.
inline void note_item(DoubleBuffer*, double) {}
inline void note_item(ObjectBuffer* b, PyObject* item) {
  if (is_collected(item) && !b->tracked) {
    PyObject_GC_Track(b);
    b->tracked = true;
  }
}

// Whether a collected item stored in `b` in place could close a cycle the
// collector never sees: `b` is untracked, an untracked expression holds it
// and someone else holds it too.
inline bool hides_collected_items(const DoubleBuffer*) { return false; }
inline bool hides_collected_items(ObjectBuffer* b) {
  return b && b->untracked_holder && Py_REFCNT(b) > 1 && !is_tracked(b);
}

// References that an operation on term stores drops, released when the
// pool goes: declare it before anything the operation changes, so that it
// is released last. Adding never fails and never runs Python code.
class Releases {
 public:
  Releases() = default;
  Releases(const Releases&) = delete;
  Releases& operator=(const Releases&) = delete;
  ~Releases();
  // Takes over a reference (NULL: nothing).
  void add(PyObject* o) {
    if (!o) return;
    if (count_ < kInline) {
      inline_[count_++] = o;
    } else {
      add_more(o);
    }
  }
  // Room for `n` more references in advance, so that the `n` adds that
  // follow cannot fail (PyError NoMemory here instead).
  void reserve(Py_ssize_t n);

 private:
  void add_more(PyObject* o);
  static constexpr int kInline = 6;
  PyObject* inline_[kInline];
  int count_ = 0;
  std::vector<PyObject*> more_;
};

// Moves the items past `len` of a buffer nobody else holds to `dropped`.
void truncate_items(DoubleBuffer* b, Py_ssize_t len, Releases& dropped);
void truncate_items(ObjectBuffer* b, Py_ssize_t len, Releases& dropped);

// A column. Zero-initialised memory is a valid empty column, so columns live
// directly in the fields of Python objects; whoever holds one releases it
// with `release` (ScopedColumn does so for temporaries).
//
// Every change takes the operation's Releases pool for what it drops.
template <class T>
struct Column {
  BufferObject<T>* buf;  // NULL: empty, no buffer
  Py_ssize_t len;

  Py_ssize_t size() const { return len; }
  const T& operator[](Py_ssize_t i) const { return buf->items[i]; }
  Py_ssize_t backing_size() const { return buf ? buf->size : 0; }
  bool safe() const { return backing_size() == len; }
  PyObject* buffer_object() const { return reinterpret_cast<PyObject*>(buf); }

  void release(Releases& dropped) { adopt(nullptr, 0, dropped); }
  // The column alone: it is empty before its buffer goes.
  void release() {
    Releases dropped;
    release(dropped);
  }

  // A new empty buffer of its own: what a new or cleared term store holds,
  // and what copies of it come to share.
  void fresh(Releases& dropped) { adopt(new_buffer(static_cast<T*>(nullptr), 0), 0, dropped); }

  // copy(): share `source`'s buffer (constant work).
  void share(const Column& source, Releases& dropped) {
    Py_XINCREF(source.buf);
    adopt(source.buf, source.len, dropped);
  }

  // Replaces the buffer by `fresh` (already owned, or NULL) holding
  // `fresh_len` items.
  void adopt(BufferObject<T>* fresh, Py_ssize_t fresh_len, Releases& dropped) {
    dropped.add(buffer_object());
    buf = fresh;
    len = fresh_len;
  }

  // A new buffer holding this column's items [0, len), plus room for `extra`.
  BufferObject<T>* private_copy(Py_ssize_t extra = 0) const {
    BufferObject<T>* fresh = new_buffer(static_cast<T*>(nullptr), len + extra);
    copy_items(fresh, buf ? buf->items : nullptr, len);
    return fresh;
  }

  // _make_safe(): afterwards this column covers its whole buffer. A buffer
  // held by this column alone is cut back in place, which leaves exactly
  // the state a private copy would.
  void make_safe(Releases& dropped) {
    if (safe()) return;
    if (Py_REFCNT(buf) == 1) {
      truncate_items(buf, len, dropped);
    } else {
      adopt(private_copy(), len, dropped);
    }
  }

  // Whether `extra` more items fit at the tip of a buffer of our own.
  bool has_room(Py_ssize_t extra, bool collected) const {
    return buf && buf->size == len && len + extra <= buf->capacity &&
           !(collected && hides_collected_items(buf));
  }

  // Room for `extra` more items, after which appending cannot fail.
  // `collected`: some of them may be items the collector tracks
  // (is_collected), which never enter a buffer where they would be hidden
  // (hides_collected_items): the column moves to a copy of its own first.
  void prepare_append(Py_ssize_t extra, bool collected, Releases& dropped) {
    if (collected && hides_collected_items(buf)) {
      adopt(private_copy(extra), len, dropped);
      return;
    }
    // The common case, answered inline: room at the tip of our own buffer.
    if (buf && buf->size == len && len + extra <= buf->capacity) return;
    make_safe(dropped);
    if (!buf) {
      if (extra == 0) return;
      buf = new_buffer(static_cast<T*>(nullptr), extra);
      return;
    }
    reserve_items(buf, len + extra);
  }

  // prepare_append for the items of `source`: only a tracked buffer holds
  // collected items.
  void prepare_append_column(const Column& source, Releases& dropped) {
    prepare_append(source.len, is_tracked(source.buf), dropped);
  }

  // Appends after prepare_append: cannot fail.
  void append_prepared(T item) {
    assert(!is_collected(item) || !hides_collected_items(buf));
    retain_item(item);
    buf->items[buf->size++] = item;
    ++len;
    note_item(buf, item);
  }

  // The room prepare_append made, for kernels that write items there
  // themselves and then take them with commit_owed: objects the collector
  // does not track, whose references the caller adds itself (before
  // anything can release the column), a batch per object at once.
  T* room() const { return buf->items + buf->size; }
  void commit_owed(Py_ssize_t n) {
    buf->size += n;
    len += n;
  }

  // add(): amortised constant time at the tip of the buffer.
  void push(T item, Releases& dropped) {
    prepare_append(1, is_collected(item), dropped);
    append_prepared(item);
  }

  // Appends `source`'s items [0, source.len) in order, after
  // prepare_append_column; `source` may share this column's buffer (adding
  // a column to itself doubles it).
  void append_prepared_column(const Column& source) {
    const Py_ssize_t n = source.len;
    if (n == 0) return;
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

  // Appends `source`'s items: prepare_append_column, then
  // append_prepared_column.
  void append_column(const Column& source, Releases& dropped) {
    prepare_append_column(source, dropped);
    append_prepared_column(source);
  }

  // The in-place addition of two term stores: an empty column comes to share
  // `source`'s buffer; otherwise `source`'s items are appended.
  void add_column(const Column& source, Releases& dropped) {
    if (len == 0) {
      share(source, dropped);
    } else {
      append_column(source, dropped);
    }
  }

  // A new buffer holding the items of `source` but those at the positions
  // in `drop` (ascending).
  static BufferObject<T>* without_positions(const Column& source,
                                            const std::vector<Py_ssize_t>& drop) {
    BufferObject<T>* fresh = new_buffer(static_cast<T*>(nullptr), source.len);
    size_t next = 0;
    Py_ssize_t kept = 0;
    for (Py_ssize_t i = 0; i < source.len; ++i) {
      if (next < drop.size() && drop[next] == i) {
        ++next;
        continue;
      }
      T item = source.buf->items[i];
      retain_item(item);
      fresh->items[kept++] = item;
      note_item(fresh, item);
    }
    fresh->size = kept;
    return fresh;
  }

 private:
  static void copy_items(BufferObject<T>* to, const T* from, Py_ssize_t n) {
    for (Py_ssize_t i = 0; i < n; ++i) {
      T item = from[i];
      retain_item(item);
      to->items[i] = item;
      note_item(to, item);
    }
    to->size = n;
  }
};

// A column that releases itself: for copies taken inside one operation,
// which outlive the Releases pool declared before them.
template <class T>
struct ScopedColumn : Column<T> {
  ScopedColumn() : Column<T>{nullptr, 0} {}
  explicit ScopedColumn(const Column<T>& source) : Column<T>{nullptr, 0} {
    Py_XINCREF(source.buf);
    this->buf = source.buf;
    this->len = source.len;
  }
  ScopedColumn(const ScopedColumn&) = delete;
  ScopedColumn& operator=(const ScopedColumn&) = delete;
  ~ScopedColumn() {
    if (may_touch_python()) Column<T>::release();
  }
};

using DoubleColumn = Column<double>;
using ObjectColumn = Column<PyObject*>;

// map(): every item replaced by `transform(item)` (a new reference, or NULL
// with an exception set), for the items the column held when map began,
// whatever `transform` does to it. The result is a new buffer of `n` items
// for the caller to install; when `transform` fails nothing has changed.
template <class F>
ObjectBuffer* mapped_items(const ObjectColumn& source, F&& transform) {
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
  return reinterpret_cast<ObjectBuffer*>(owner.release());
}

// imul(x) on a column of doubles: every item times x, in a buffer of its own
// (scaled in place when nobody else holds the buffer).
void scale_column(DoubleColumn& c, double x, Releases& dropped);

// The items of `c` as a new Python list: the valid ones, or (`whole`) the
// whole backing buffer, which is what a pickled List keeps.
Ref column_to_list(const DoubleColumn& c, bool whole);
Ref column_to_list(const ObjectColumn& c, bool whole);
// A new buffer holding a copy of `items` (a Python list).
ObjectBuffer* buffer_from_list(PyObject* items);
// The same for doubles, each item read as a number's double (number_value).
DoubleBuffer* double_buffer_from_list(PyObject* items);

}  // namespace zdd
