// The Model methods defined outside model/model.cpp, for its member table.
// Each has the module's method form: (self, captured data, args, nargs,
// keyword names).
#pragma once

#include "foundation/members.hpp"
#include "foundation/ref.hpp"

namespace zdd {

// Attributes and files (model/attributes.cpp).
PyObject* model_set_attr(PyObject*, PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
PyObject* model_get_attr(PyObject*, PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
PyObject* model_reset(PyObject*, PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
PyObject* model_message(PyObject*, PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
PyObject* model_read(PyObject*, PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
PyObject* model_write(PyObject*, PyObject*, PyObject* const*, Py_ssize_t, PyObject*);

// The members defined with their documentation and defaults beside their
// code, in their order in the member table.
MemberDef add_var_member();        // model/variables.cpp
MemberDef add_mvar_member();
MemberDef add_vars_member();
MemberDef add_psd_var_member();
MemberDef add_constr_member();     // model/rows.cpp
MemberDef add_constrs_member();
MemberDef add_l_constr_member();
MemberDef add_m_constr_member();   // model/special_constraints.cpp
MemberDef add_sos_member();
MemberDef add_gen_constr_indicator_member();
MemberDef add_range_member();
MemberDef get_col_member();        // model/read_back.cpp
MemberDef get_row_member();
MemberDef get_sos_member();
MemberDef get_gen_constr_indicator_member();
MemberDef get_a_member();
MemberDef get_constr_by_name_member();
MemberDef get_var_by_name_member();
MemberDef chg_coeff_member();
MemberDef get_coeff_member();
MemberDef remove_member();         // model/removal.cpp
MemberDef set_objective_member();  // solve/objective.cpp
MemberDef get_objective_member();
MemberDef optimize_member();       // solve/solving.cpp
MemberDef compute_iis_member();
MemberDef cleanup_milp_member();
MemberDef cb_cut_p_member();       // solve/callbacks.cpp
MemberDef cb_cut_member();
MemberDef cb_branch_member();
MemberDef cb_get_member();
MemberDef cb_get_node_rel_member();
MemberDef cb_get_solution_member();
MemberDef cb_set_solution_member();
MemberDef cb_use_solution_member();
MemberDef terminate_member();

}  // namespace zdd
