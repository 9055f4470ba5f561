// The classes of this folder: their objects and type objects.
#pragma once

#include "foundation/ref.hpp"
#include "operators/operand.hpp"

namespace zdd {

struct VarObject {
  OperandObject base;
};
extern PyTypeObject VarType;
void prepare_var_type();
void install_var_members();

struct MVarObject {
  OperandObject base;
};
extern PyTypeObject MVarType;
void prepare_mvar_type();
void install_mvar_members();

struct PsdVarObject {
  PyObject_HEAD
};
extern PyTypeObject PsdVarType;
void prepare_psd_var_type();
void install_psd_var_members();

struct ConstrObject {
  PyObject_HEAD
};
extern PyTypeObject ConstrType;
void prepare_constr_type();
void install_constr_members();

struct MConstrObject {
  PyObject_HEAD
};
extern PyTypeObject MConstrType;
void prepare_mconstr_type();
void install_mconstr_members();

struct SOSObject {
  PyObject_HEAD
};
extern PyTypeObject SOSType;
void prepare_sos_type();
void install_sos_members();

struct GenConstrObject {
  PyObject_HEAD
};
extern PyTypeObject GenConstrType;
void prepare_gen_constr_type();
void install_gen_constr_members();

struct PsdConstrObject {
  PyObject_HEAD
};
extern PyTypeObject PsdConstrType;
void prepare_psd_constr_type();
void install_psd_constr_members();

struct ColumnObject {
  PyObject_HEAD
};
extern PyTypeObject ColumnType;
void prepare_column_type();
void install_column_members();

}  // namespace zdd
