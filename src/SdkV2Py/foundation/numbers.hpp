// Numbers the user gives, read once: a number means its C double whatever
// its type, and a complex number, which has none, is refused.
#pragma once

#include "foundation/ref.hpp"

namespace zdd {

// Whether o is a complex number: Python's complex (numpy's complex128 is
// one), numpy's other complex scalars, an ndarray of a complex type, or an
// object ndarray of one element holding a complex number.
bool is_complex(PyObject* o);
// TypeError "must be real number, not <type>": a complex number has no
// double. numpy would take its real part, with only a warning.
[[noreturn]] void refuse_complex(PyObject* o);
// The one reading of a number the user gives: its C double, whatever its
// type (a numpy float16 or longdouble, a Decimal), by the interpreter's real
// conversion; a complex number is refused before any conversion, an int too
// large raises OverflowError. Every computation with the number is then done
// on the double, never in the number's own type.
double number_value(PyObject* o);
// The same by Python's float(), which also reads numeric text.
double float_value(PyObject* o);
// Refuses an ndarray of a complex type before numpy casts it to float64.
void require_real_array(PyObject* array);

}  // namespace zdd
