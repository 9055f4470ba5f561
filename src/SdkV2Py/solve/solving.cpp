// Solving: optimize and computeIIS with the interpreter lock released around
// the library's work, cleanupMilp, and the trampoline that carries the
// library's callbacks into the user's Python callable (the methods it may
// call are in solve/callbacks.cpp).
//
// The trampoline may be called on any thread. It takes the interpreter lock,
// then callbackLock (one lock for every model, so user callbacks never
// overlap), runs one callback step and releases both in reverse order. A
// callback that raises is not lost: its exception is kept on the Model and
// raised by the solve once the interpreter lock is back.
//
// Ctrl-C: Python's own SIGINT handler only notes the signal, and the
// interpreter acts on it between bytecodes, which a solve without a callback
// never reaches. So while a solve runs on the main thread, a C handler of
// ours stands in front of Python's: it notes the signal for the library's
// interrupt check and passes it on. The engines poll the check without the
// interpreter lock; it takes the lock once a signal has come, and also every
// kSignalPollInterval, for what Python notes without any C handler
// (_thread.interrupt_main, how debuggers and REPL front ends interrupt), and
// runs Python's handlers (PyErr_CheckSignals). What they raise
// (KeyboardInterrupt) is kept like a callback's exception, the check stops
// the solve, and the solve call raises it.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>

#include "foundation/args.hpp"
#include "foundation/constants.hpp"
#include "foundation/error.hpp"
#include "foundation/module_state.hpp"
#include "foundation/numpy.hpp"
#include "model/methods.hpp"
#include "model/model.hpp"
#include "solve/callback_readers.hpp"

namespace zdd {

namespace {

// The thread that holds callbackLock while a callback runs; read and written
// with the interpreter lock held. callbackLock does not nest: a solve started
// on this thread inside a callback would wait for it forever.
bool callback_running = false;
unsigned long callback_thread = 0;

void refuse_solve_inside_callback() {
  if (callback_running && callback_thread == PyThread_get_thread_ident())
    raise(PyExc_RuntimeError, "A solve cannot be started inside a solve callback");
}

// Keeps the pending exception on the model, clearing this thread's error
// state. The first failure of a solve is the one its caller sees.
void keep_exception(ModelObject* m) {
  PyObject *type, *value, *traceback;
  PyErr_Fetch(&type, &value, &traceback);
  PyErr_NormalizeException(&type, &value, &traceback);
  if (traceback) PyException_SetTraceback(value, traceback);
  if (!m->cb_exception_) {
    m->cb_exception_ = value;
    value = nullptr;
  }
  Py_XDECREF(type);
  Py_XDECREF(value);
  Py_XDECREF(traceback);
}

// Raises the kept exception of the last callback, with the library's failure
// status, if any, as its context.
[[noreturn]] void raise_kept_exception(ModelObject* m, int status) {
  Ref exception = Ref::steal(m->cb_exception_);
  m->cb_exception_ = nullptr;
  PyObject* context = PyException_GetContext(exception.get());
  if (context) {
    Py_DECREF(context);
  } else if (status != 0) {
    PyObject* error = PyObject_CallFunction(reinterpret_cast<PyObject*>(&QuorvexErrorType), "i", status);
    if (error) {
      PyException_SetContext(exception.get(), error);
    } else {
      PyErr_Clear();
    }
  }
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exception.get())), exception.get());
  throw PyError{};
}

// --- Ctrl-C

// Set by our handler, cleared by the check; lock-free, so the handler may set
// it whatever the interrupted thread was doing.
std::atomic<int> signal_noted{0};
static_assert(std::atomic<int>::is_always_lock_free,
              "a signal handler may only touch lock-free atomics");
// Python's handler, which ours passes SIGINT on to, and the thread Python
// runs signal handlers on; both written before ours is installed.
PyOS_sighandler_t python_handler = nullptr;
unsigned long main_thread = 0;

extern "C" void note_signal(int signum) {
  signal_noted.store(1, std::memory_order_relaxed);
  if (python_handler) python_handler(signum);
}

// How often the check asks Python itself for pending signals. The engines
// poll far more often (HiGHS at each simplex iteration), and asking takes
// the interpreter lock, which another busy Python thread gives up only at
// its switch interval (5 ms): at this rate that costs the solve at most some
// 5% of its time, and nearly nothing when no other thread runs Python.
constexpr std::chrono::milliseconds kSignalPollInterval{100};
// When the check next asks; read and written on the main thread only.
std::chrono::steady_clock::time_point next_signal_poll;

// The library's interrupt check (QVXsetinterruptcheck), `usrdata` the Model.
// Python runs signal handlers on its main thread only: a poll from one of
// HiGHS's worker threads leaves the signal to the next poll there.
int interrupt_check(void* usrdata) {
  if (PyThread_get_thread_ident() != main_thread) return 0;
  if (!signal_noted.load(std::memory_order_relaxed)) {
    const auto now = std::chrono::steady_clock::now();
    if (now < next_signal_poll) return 0;
    next_signal_poll = now + kSignalPollInterval;
  }
  PyGILState_STATE gil = PyGILState_Ensure();
  signal_noted.store(0, std::memory_order_relaxed);
  int stop = 0;
  if (PyErr_CheckSignals() < 0) {
    keep_exception(as_model(static_cast<PyObject*>(usrdata)));
    stop = 1;
  }
  PyGILState_Release(gil);
  return stop;
}

// Whether Python handles SIGINT on this thread: the main thread, with a
// Python handler in place (not SIG_IGN or SIG_DFL).
bool python_handles_sigint() {
  Ref threading = Ref::check(PyImport_ImportModule("threading"));
  Ref main = Ref::check(PyObject_CallMethod(threading.get(), "main_thread", nullptr));
  Ref ident = Ref::check(PyObject_GetAttrString(main.get(), "ident"));
  if (PyLong_AsUnsignedLong(ident.get()) != PyThread_get_thread_ident()) {
    PyErr_Clear();
    return false;
  }
  Ref signal = Ref::check(PyImport_ImportModule("signal"));
  Ref handler = Ref::check(PyObject_CallMethod(signal.get(), "getsignal", "i", SIGINT));
  return PyCallable_Check(handler.get());
}

// For one solve: the check registered with the library and, when Python
// handles SIGINT here, our handler in front of Python's, which is put back
// afterwards (unless a handler run by the check replaced ours meanwhile).
class InterruptWatch {
 public:
  InterruptWatch(PyObject* model, QVXmodel mdl) {
    const bool watch = python_handles_sigint() && PyOS_getsig(SIGINT) != note_signal;
    check_status(QVXsetinterruptcheck(mdl, watch ? interrupt_check : nullptr, model));
    if (!watch) return;
    main_thread = PyThread_get_thread_ident();
    signal_noted.store(0, std::memory_order_relaxed);
    next_signal_poll = std::chrono::steady_clock::now() + kSignalPollInterval;
    python_handler = PyOS_getsig(SIGINT);
    installed_ = PyOS_setsig(SIGINT, note_signal) != SIG_ERR;
  }
  ~InterruptWatch() {
    if (installed_ && PyOS_getsig(SIGINT) == note_signal) PyOS_setsig(SIGINT, python_handler);
  }
  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;

 private:
  bool installed_ = false;
};

// The solution buffer of one callback: `count` copies of QVX.UNDEFINED.
Ref undefined_buffer(int count) {
  const double undefined = PyFloat_AsDouble(qvx_constant("UNDEFINED").get());
  if (undefined == -1.0 && PyErr_Occurred()) throw PyError{};
  npy_intp dims[1] = {count};
  Ref buffer = Ref::check(PyArray_SimpleNew(1, dims, NPY_FLOAT64));
  double* cells = static_cast<double*>(PyArray_DATA(reinterpret_cast<PyArrayObject*>(buffer.get())));
  std::fill(cells, cells + count, undefined);
  return buffer;
}

// One callback step, run while callbackLock is held: the state set, the
// callable called, a pending solution submitted and the state cleared
// again, on every path. 0 to go on, QVX.Error.ABORT_CTRL_C after
// terminate(), -1 with the exception set after a failure.
int call_with_model(PyObject* model, void* cbdata, int where) {
  ModelObject* m = as_model(model);
  m->cbdata_ = cbdata;
  m->where_ = where;
  m->terminate_ = 0;
  m->cbsolmode_ = 0;
  int result = -1;
  try {
    int count = callback_int(model, QVX_CB_PRE_NUMVARS);
    Ref numvars = Ref::check(PyObject_GetAttr(model, ZDD_NAME("numvars")));
    count = std::max(count, to_c_int(numvars.get()));
    Ref buffer = undefined_buffer(count);
    Py_SETREF(m->cbsol_, buffer.release());
    result = 0;
    if (m->callback_ != Py_None) {
      Ref callback = Ref::borrow(m->callback_);
      Ref code = Ref::check(PyLong_FromLong(where));
      Ref ignored = Ref::check(PyObject_CallFunctionObjArgs(callback.get(), model, code.get(), nullptr));
      Ref submitted = Ref::check(PyObject_CallMethodNoArgs(model, ZDD_NAME("cbUseSolution")));
      if (m->terminate_) {
        Ref errors = qvx_constant("Error");
        result = to_c_int(Ref::check(PyObject_GetAttrString(errors.get(), "ABORT_CTRL_C")).get());
      }
    }
  } catch (const PyError&) {
    result = -1;
  }
  // No in-callback method may reach a context the library no longer holds.
  PyObject *type, *value, *traceback;
  PyErr_Fetch(&type, &value, &traceback);
  m->cbdata_ = nullptr;
  Py_INCREF(Py_None);
  Py_SETREF(m->cbsol_, Py_None);
  PyErr_Restore(type, value, traceback);
  return result;
}

// One callback with the interpreter lock held, in a frame of its own (see
// trampoline).
[[gnu::noinline]] int run_callback(void* cbdata, int where, void* usrdata) {
  const Ref model = Ref::borrow(static_cast<PyObject*>(usrdata));
  const Ref lock = Ref::borrow(state.callback_lock);
  int result = -1;
  const Ref entered = Ref::steal(PyObject_CallMethodNoArgs(lock.get(), ZDD_NAME("__enter__")));
  if (entered) {
    callback_running = true;
    callback_thread = PyThread_get_thread_ident();
    result = call_with_model(model.get(), cbdata, where);
    callback_running = false;
    callback_thread = 0;
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    const Ref exited = Ref::steal(PyObject_CallMethodObjArgs(
        lock.get(), ZDD_NAME("__exit__"), type ? type : Py_None, value ? value : Py_None,
        traceback ? traceback : Py_None, nullptr));
    if (exited) {
      PyErr_Restore(type, value, traceback);
    } else {
      Py_XDECREF(type);
      Py_XDECREF(value);
      Py_XDECREF(traceback);
    }
  }
  if (PyErr_Occurred()) {
    keep_exception(as_model(model.get()));
    result = -1;
  }
  return result;
}

// The function the library calls back (PyCallback). At exit the interpreter
// ends a daemon thread inside PyGILState_Ensure (pthread_exit), unwinding
// through the library to the solve. This frame then ends without its
// epilogue, so it holds nothing but the lock's state: AddressSanitizer
// would leave the guards of addressable locals poisoned, and report its own
// frames built over them at the next cleanup. Frames that run cleanups of
// their own, as run_callback's references do, leave nothing poisoned.
int trampoline(void*, void* cbdata, int where, void* usrdata) {
  const PyGILState_STATE gil = PyGILState_Ensure();
  const int result = run_callback(cbdata, where, usrdata);
  PyGILState_Release(gil);
  return result;
}

// Marks a model as being solved for the life of one solve call; set before
// anything of the solve is touched, since releasing the old callback can
// run Python code that lets another thread in.
class SolvingMark {
 public:
  explicit SolvingMark(ModelObject* m) : m_(m) { m_->solving_ = 1; }
  ~SolvingMark() { m_->solving_ = 0; }
  SolvingMark(const SolvingMark&) = delete;
  SolvingMark& operator=(const SolvingMark&) = delete;

 private:
  ModelObject* m_;
};

// optimize(callback) and computeIIS(callback): the registration, then the
// library's work without the interpreter lock.
template <int (*Solve)(QVXmodel)>
PyObject* solve(const char* method, PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                PyObject* kw) {
  return entry([&] {
    PyObject* callback;
    parse_arguments({method, {"callback"}, 0}, args, nargs, kw, &callback);
    if (!callback) callback = Py_None;
    refuse_solve_inside_callback();
    QVXmodel mdl = live_model(self);
    ModelObject* m = as_model(self);
    // The library refuses a second solve too, but only once this call would
    // have replaced the running solve's callback and dropped its exception.
    if (m->solving_) raise_code(QVX_ERR_ERROR);
    SolvingMark mark(m);
    Py_INCREF(callback);
    Py_SETREF(m->callback_, callback);
    check_status(QVXsetcallbackfunc(mdl, callback == Py_None ? nullptr : trampoline, self));
    Py_CLEAR(m->cb_exception_);
    InterruptWatch interrupts(self, mdl);
    int status;
    Py_BEGIN_ALLOW_THREADS
    status = Solve(mdl);
    Py_END_ALLOW_THREADS
    if (m->cb_exception_) raise_kept_exception(m, status);
    check_status(status);
    return new_none();
  });
}

PyObject* optimize(PyObject* self, PyObject*, PyObject* const* args, Py_ssize_t nargs,
                   PyObject* kw) {
  return solve<QVXoptimize>("optimize", self, args, nargs, kw);
}

PyObject* compute_iis(PyObject* self, PyObject*, PyObject* const* args, Py_ssize_t nargs,
                      PyObject* kw) {
  return solve<QVXcomputeIIS>("computeIIS", self, args, nargs, kw);
}

PyObject* cleanup_milp(PyObject* self, PyObject*, PyObject* const*, Py_ssize_t nargs,
                       PyObject* kw) {
  return entry([&] {
    parse_no_arguments("cleanupMilp", nargs, kw);
    int changed = 0;
    check_status(QVXcleanupmilp(live_model(self), &changed));
    return PyLong_FromLong(changed);
  });
}

}  // namespace

MemberDef optimize_member() {
  return {{"optimize", optimize,
           "\nSIGNATURE:\n    optimize(callback=None)\n\nPURPOSE:\n    Solve the model.\n\n"
           "ARGUMENTS:\n    callback: None, or a callable called as callback(model, where) at"
           " the solver's callback points of a MIP solve; model is this Model and where one of"
           " the where-codes (QVX.Callback).\n\nEXAMPLE:\n    m.optimize()\n"
           "    m.optimize(lambda model, where: print(where))\n\nNOTE:\n    Other Python threads"
           " run while the solver works. An exception raised by the callback stops the solve and"
           " is raised by optimize; so does Ctrl-C (KeyboardInterrupt), the best result found"
           " staying readable.\n"},
          Decoration::kNone, nullptr, [] { return Py_NewRef(state.none_defaults); }};
}

MemberDef compute_iis_member() {
  return {{"computeIIS", compute_iis,
           "\nSIGNATURE:\n    computeIIS(callback=None)\n\nPURPOSE:\n    Compute an irreducible"
           " infeasible subsystem of an infeasible model: bounds and constraint sides that"
           " cannot hold together, each of them needed for that.\n\nARGUMENTS:\n    callback: as"
           " for optimize.\n\nEXAMPLE:\n    m.computeIIS()\n    in_iis = [v for v in m.getVars()"
           " if v.IISVar]\n\nNOTE:\n    The result is read through the attributes IISVar and"
           " IISConstr. Other Python threads run while the solver works.\n"},
          Decoration::kNone, nullptr, [] { return Py_NewRef(state.none_defaults); }};
}

MemberDef cleanup_milp_member() {
  return {{"cleanupMilp", cleanup_milp, nullptr}, Decoration::kInternal};
}

}  // namespace zdd
