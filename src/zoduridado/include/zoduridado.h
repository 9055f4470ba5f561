/*
 * zoduridado: the solver library behind derozozad.
 *
 * This header is the library's whole public contract: the handle types, the
 * QVX* functions with their rules, and the tables that the library and the
 * Python module share (error codes and texts, status codes, attributes,
 * parameters, callback where- and what-codes). Both sides expand the same
 * X-macro tables, so a name, code or type is written down exactly once.
 *
 * Rules that hold for every function (a function's own comment only adds to
 * them):
 *  - Result: an int status, 0 on success, otherwise a negative QVX_ERR_* code.
 *    A failure that refuses one argument (an enumerated value, a name, an
 *    index, a start, a value that must be finite, a handle) also says which
 *    and its value: QVXexplainlasterror(status) on the same thread.
 *    Exceptions: QVXexplainerror and QVXexplainlasterror (a text), QVXversion
 *    (nothing), QVXgetenv and QVXcopymodel (a handle, NULL on failure); the
 *    in-callback actions QVXcbcut .. QVXcbsolutionp return 0, 1 or 2, or a
 *    negative code.
 *  - Handles: NULL, freed or foreign handles give QVX_ERR_INVALID_ARGUMENT
 *    (-3). Handle values are never reused, so a stale handle stays invalid for
 *    the life of the process. A handle written through an out pointer is never
 *    read on input; it is written on success and set to NULL on failure.
 *  - Counts and arrays: a negative count gives -3; an array whose count is 0 is
 *    not read and may be NULL; an array with a positive count must not be NULL
 *    (-3). Caller arrays are read and written during the call only.
 *  - Indices are checked against the current numbering of their kind: columns
 *    -2003, rows -2002, PSD variables -2006, SOS -2021, general constraints
 *    -2023. An index repeated where an object may occur once (the entries of
 *    one row or column, the members of one SOS, the PSD variables of one row)
 *    gives MODEL_INPUT_ERROR (-2000).
 *  - Numbers: NaN anywhere in model data gives -2000. Coefficients, objective
 *    terms, SOS weights, PSD entries, indicator right-hand sides and ObjConst
 *    must be finite (|v| < 1e20), else -2000. A lower bound or side <= -1e20 is
 *    -infinity, an upper one >= 1e20 is +infinity; a lower value >= 1e20 or an
 *    upper value <= -1e20 gives -2000. lower > upper is accepted (infeasible).
 *  - Enumerated values: a bad type byte (C B I S N), sense byte (< > =), 0/1
 *    flag or ModelSense (1, -1) gives -3; an SOS type other than 1 or 2 gives
 *    -2020.
 *  - Names: NULL means "". Names need not be unique. At most 255 bytes of
 *    valid UTF-8, else -2004 (rows, general constraints), -2005 (columns, PSD
 *    variables) or -3 (the model name). Strings in are copied.
 *  - Atomicity: a call that fails changes nothing.
 *  - Outputs: a required out pointer that is NULL gives -3. Out values are
 *    written only on success unless a function says otherwise. Strings and
 *    arrays handed out belong to the library and stay valid until the next
 *    call on the same handle (QVXcbget arrays: until the callback returns).
 *  - Solution data: a call that changes the model's mathematics (adding or
 *    deleting objects, bounds, sides, coefficients, the objective, sense and
 *    constant, types, quadratic or PSD data) discards the solution: Status
 *    goes back to UNKNOWN and values, basis, IIS, times and iteration counts
 *    are dropped. Names, Start values and parameters keep it.
 *  - Models being solved: while QVXoptimize or QVXcomputeIIS runs on a model,
 *    read calls are answered (solution attributes give NO_SOLN until the solve
 *    ends) and calls that would change the model return QVX_ERR_ERROR (-1).
 *    Calls on one handle are serialised by a lock of that handle.
 *  - Process exit: when the process exits (exit(), or a return from main)
 *    while QVXoptimize or QVXcomputeIIS runs, an exit handler of the
 *    library stops those solves at their next check, as QVXfreemodel does,
 *    and waits up to 5 s for those on other threads to return, before the
 *    static objects of the library and of HiGHS are destroyed; a solve that
 *    begins after that is stopped at once. A solve that does not stop in
 *    time (HiGHS's QP solver has no check) is no longer waited for.
 *  - Threads ended: a callback, or an interrupt check called on the solving
 *    thread, may end that thread (pthread_exit, as Python ends a daemon
 *    thread at interpreter exit). That unwind passes through the library,
 *    which lets it go on and ends the solve as it passes: the model is no
 *    longer being solved, and has no solution.
 *
 * Two-call reads: every NULL output array is skipped and every non-NULL one is
 * filled; the counts are always written; two calls with no change of the model
 * in between report the same counts.
 */
#ifndef ZODURIDADO_H
#define ZODURIDADO_H

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#define QVX_API __declspec(dllexport)
#else
#define QVX_API __attribute__((visibility("default")))
#endif

#define QVX_VERSION_MAJOR 1
#define QVX_VERSION_MINOR 0
#define QVX_VERSION_TECHNICAL 0

/* Sides and bounds of absolute value >= this are infinite. */
#define QVX_INFINITY 1e20
/* The undefined value (an unset Start, an unset entry of a proposed solution). */
#define QVX_UNDEFINED (-1.23457e+88)
#define QVX_MAX_NAMELEN 255
#define QVX_MAX_STRLEN 512

typedef struct qvx_env* QVXenv;     /* environment: parameters, log file */
typedef struct qvx_model* QVXmodel; /* model; owns its own environment */
typedef int (*QVXcallback)(void* model, void* cbdata, int where, void* usrdata);
typedef int (*QVXinterruptcheck)(void* usrdata); /* see QVXsetinterruptcheck */

/* ------------------------------------------------------------------------
 * Shared tables
 * ------------------------------------------------------------------------ */

/* Error codes: X(NAME, value, explanation returned by QVXexplainerror). */
#define QVX_ERROR_TABLE(X)                                                                         \
  X(OKAY, 0, "No error.")                                                                          \
  X(ERROR, -1,                                                                                     \
    "General failure: the model is being solved, or the user callback reported an error.")        \
  X(NOMEMORY, -2, "Out of memory.")                                                                \
  X(INVALID_ARGUMENT, -3,                                                                          \
    "Invalid argument: null or stale handle or pointer, negative count, or invalid type, sense "   \
    "or code value.")                                                                              \
  X(HOME_ENV_NOT_FOUND, -11, "Installation directory not found.")                                  \
  X(DLL_ERROR, -12, "A required shared library could not be loaded (libbz2 for .bz2 files).")      \
  X(IO_ERROR, -1000,                                                                               \
    "Input/output error while reading or writing a file, or a damaged compressed stream.")         \
  X(FILE_READ_ERROR, -1001, "Cannot open the file for reading.")                                   \
  X(FILE_WRITE_ERROR, -1002, "Cannot open or write the file.")                                     \
  X(DIRECTORY_ERROR, -1003, "The file's directory does not exist or cannot be accessed.")          \
  X(FORMAT_ERROR, -1100,                                                                           \
    "Unknown file type, invalid file contents, or a model this file format cannot hold.")          \
  X(VERSION_ERROR, -1101, "The file was written by an incompatible version.")                      \
  X(REMOTE_INVALID_TOKEN, -1200, "Invalid access token for remote solving.")                       \
  X(REMOTE_CONNECTION_ERROR, -1201, "Cannot connect to the remote solving service.")               \
  X(MODEL_INPUT_ERROR, -2000,                                                                      \
    "Invalid model data: NaN or infinite value where a finite one is needed, repeated index, or "  \
    "invalid dimension.")                                                                          \
  X(MODEL_EMPTY, -2001, "The model is empty.")                                                     \
  X(MODEL_INVALID_ROW_IDX, -2002, "Invalid constraint index.")                                     \
  X(MODEL_INVALID_COL_IDX, -2003, "Invalid variable index.")                                       \
  X(MODEL_INVALID_ROW_NAME, -2004,                                                                 \
    "Invalid constraint name: longer than 255 bytes, not UTF-8, or unknown in a file.")            \
  X(MODEL_INVALID_COL_NAME, -2005,                                                                 \
    "Invalid variable name: longer than 255 bytes, not UTF-8, or unknown in a file.")              \
  X(MODEL_INVALID_SYM_MAT_IDX, -2006, "Invalid PSD variable index.")                               \
  X(MODEL_INVALID_SYM_MAT_ROW_IDX, -2007,                                                          \
    "Invalid matrix row: position outside the PSD matrix, or row count different from its "        \
    "dimension.")                                                                                  \
  X(MODEL_INVALID_SYM_MAT_COL_IDX, -2008,                                                          \
    "Invalid matrix column: column count different from the PSD variable's dimension.")            \
  X(MODEL_INVALID_STR_ATTR, -2010, "Not a string attribute of this form, or not writable.")        \
  X(MODEL_INVALID_INT_ATTR, -2011, "Not an integer attribute of this form, or not writable.")      \
  X(MODEL_INVALID_REAL_ATTR, -2012, "Not a real attribute of this form, or not writable.")         \
  X(MODEL_INVALID_REAL_ATTR_SYM_MAT, -2013,                                                        \
    "Invalid value in a PSD matrix attribute: NaN or infinite entry.")                             \
  X(MODEL_INVALID_CHAR_ATTR, -2014, "Not a character attribute of this form, or not writable.")    \
  X(MODEL_INVALID_MAT_ATTR, -2015, "Not a matrix attribute, or not writable.")                     \
  X(MODEL_INVALID_ATTR_NAME, -2019, "Unknown attribute name.")                                     \
  X(MODEL_INVALID_SOS_TYPE, -2020, "Invalid SOS type: must be 1 or 2.")                            \
  X(MODEL_INVALID_SOS_IDX, -2021, "Invalid SOS constraint index.")                                 \
  X(MODEL_INVALID_INDICATOR_COL_IDX, -2022,                                                        \
    "Invalid indicator variable: not a binary column, or still the binary of an indicator "        \
    "constraint.")                                                                                 \
  X(MODEL_INVALID_INDICATOR_ROW_IDX, -2023, "Invalid general constraint index.")                   \
  X(MODEL_INVALID_INT_RELAX, -2024, "An integer variable has no integer value within its bounds.") \
  X(DATA_NOT_AVAILABLE, -2025,                                                                     \
    "The requested data does not exist for the last solve (for example duals of a MIP, or a "      \
    "basis).")                                                                                     \
  X(NO_SOLN, -3000, "No solution is available.")                                                   \
  X(NO_RAY, -3001, "No ray is available.")                                                         \
  X(NO_STATISTICS, -3002, "No statistics are available.")                                          \
  X(INVALID_BASIS_STATUS, -3003, "Invalid basis status in a basis file.")                          \
  X(IIS_NO_SOLN, -3004, "No IIS is available; compute one first.")                                 \
  X(IIS_FEASIBLE, -3005, "The model is feasible, so it has no IIS.")                               \
  X(PARAM_SET_ERROR, -4000,                                                                        \
    "Cannot set the parameter: unknown name, wrong type, or value out of range.")                  \
  X(PARAM_GET_ERROR, -4001, "Cannot get the parameter: unknown name or wrong type.")               \
  X(CB_INVALID_WHERE, -5000,                                                                       \
    "Invalid where-code: not the running callback's, or the requested item is not available "      \
    "there.")                                                                                      \
  X(CB_INVALID_WHAT, -5001, "Invalid callback what-code.")                                         \
  X(CB_INVALID_SUBMISSION, -5002, "Invalid callback submission: NaN or infinite value.")           \
  X(ABORT_ITERATION_LIMIT, -9000, "Stopped: iteration limit reached.")                             \
  X(ABORT_TIME_LIMIT, -9001, "Stopped: time limit reached.")                                       \
  X(ABORT_CTRL_C, -9002, "Stopped at the user's request.")                                         \
  X(ABORT_NODE_LIMIT, -9003, "Stopped: node limit reached.")                                       \
  X(ABORT_STALLING_NODE_LIMIT, -9004, "Stopped: stalling node limit reached.")                     \
  X(ABORT_INVALID_METHOD, -9011, "The selected method cannot solve this model.")                   \
  X(ABORT_SOLVER_NOT_AVAILABLE, -9012,                                                             \
    "No solver is available for this kind of model (for example semidefinite with integer "        \
    "variables, or a non-convex quadratic objective).")                                            \
  X(SIMPLEX_NUMERIC, -10000, "Numerical failure in the simplex or QP solver.")                     \
  X(INTERIOR_NUMERIC, -20000, "Numerical failure in the interior point solver.")                   \
  X(IIS_NUMERIC, -30000, "Numerical failure while computing the IIS.")

/* Status codes, the values of the model attribute Status: X(NAME, value). */
#define QVX_STATUS_TABLE(X)                                                                        \
  X(UNKNOWN, 0)     /* no solve yet, solution discarded, or stopped without a solution */         \
  X(OPTIMAL, 1)     /* optimal within the tolerances and gaps */                                   \
  X(INFEASIBLE, 2)  /* proven infeasible; also set by a successful QVXcomputeIIS */               \
  X(UNBOUNDED, 3)   /* feasible with unlimited improvement */                                      \
  X(INF_OR_UBD, 4)  /* infeasible or unbounded, undecided */                                       \
  X(SUB_OPTIMAL, 5) /* stopped by a limit or a user stop with a feasible solution */

enum {
#define QVX_ENUM_ERROR(name, value, text) QVX_ERR_##name = (value),
  QVX_ERROR_TABLE(QVX_ENUM_ERROR)
#undef QVX_ENUM_ERROR
};

enum {
#define QVX_ENUM_STATUS(name, value) QVX_STATUS_##name = (value),
  QVX_STATUS_TABLE(QVX_ENUM_STATUS)
#undef QVX_ENUM_STATUS
};

/* Attribute value types, as QVXgetattrinfo reports them. */
enum {
  QVX_TYPE_CHAR = 0,
  QVX_TYPE_INT = 1,
  QVX_TYPE_DOUBLE = 2,
  QVX_TYPE_STRING = 3,
  QVX_TYPE_MATRIX = 4
};

/* Attribute owner kinds, as QVXgetattrinfo reports them. SOS (3) and
 * quadratic rows (4) own no attribute. */
enum {
  QVX_KIND_MODEL = 0,
  QVX_KIND_VAR = 1,
  QVX_KIND_ROW = 2,
  QVX_KIND_SOS = 3,
  QVX_KIND_QROW = 4,
  QVX_KIND_GENCONSTR = 5,
  QVX_KIND_PSDVAR = 6,
  QVX_KIND_PSDROW = 7
};

/* The general constraint type of an indicator constraint (GenConstrType). */
#define QVX_GENCONSTR_INDICATOR 6

/*
 * Attributes: X(name, type, kind, writable, data, description).
 * `data` names the attribute whose data this one answers with: an alias
 * names the attribute it stands for, every other row names itself. Each alias
 * is a name of its own (QVXgetattrinfo reports it) and writing it writes the
 * data of the attribute it stands for.
 *
 * Solution attributes without a solution: Status, HasSolution, HasPrimalRay,
 * HasDualRay, SPX/NumIters, IPM/NumIters and the three times always read (0
 * before a solve). PrimalObjVal/ObjVal, DualObjVal, MIP/GapAbs, MIP/GapRel,
 * PrimalSoln/X, DualSoln, Activity, ReducedCost/RC, ColBasis, RowBasis and
 * PsdX give NO_SOLN when there is no primal solution, except that DualObjVal
 * gives the best bound after a MIP solve whose root relaxation was solved.
 * DATA_NOT_AVAILABLE when the last solve has a solution but not the item:
 * DualSoln and ReducedCost after a MIP; ColBasis/RowBasis after a MIP, QP or
 * semidefinite solve or an interior point solve without crossover;
 * MIP/GapAbs and MIP/GapRel after a continuous solve; DualObjVal after an
 * LP or QP solve whose multipliers bound nothing (UNBOUNDED, or multipliers
 * a limit left that are not dual feasible): it is only ever the objective
 * less the complementarity gap of multipliers that pass the dual check. The IIS attributes give
 * IIS_NO_SOLN unless QVXcomputeIIS has succeeded since the last change.
 */
#define QVX_ATTRIBUTE_TABLE(X)                                                                     \
  X("MinSense", INT, MODEL, 0, "MinSense", "If the objective function is min sense")              \
  X("ModelSense", INT, MODEL, 1, "ModelSense",                                                     \
    "The objective function sense, 1 for min and -1 for max")                                      \
  X("HasSolution", INT, MODEL, 0, "HasSolution", "If the problem has solution")                    \
  X("HasPrimalRay", INT, MODEL, 0, "HasPrimalRay", "If the problem has primal ray")                \
  X("HasDualRay", INT, MODEL, 0, "HasDualRay", "If the problem has dual ray")                      \
  X("NumVars", INT, MODEL, 0, "NumVars", "The total number of variables")                          \
  X("NumConss", INT, MODEL, 0, "NumConss", "The total number of constraints")                      \
  X("NumConstrs", INT, MODEL, 0, "NumConss",                                                       \
    "Alias for NumConss. The total number of constraints")                                         \
  X("NumSOS", INT, MODEL, 0, "NumSOS",                                                             \
    "The total number of Special Ordered Set (SOS) constraints in the model")                      \
  X("NumGenConstrs", INT, MODEL, 0, "NumGenConstrs", "The total number of general constraints.")   \
  X("NumEnts", INT, MODEL, 0, "NumEnts", "The total number of constraint matrix non-zeros")        \
  X("NumNZs", INT, MODEL, 0, "NumEnts",                                                            \
    "Alias for NumEnts. The total number of constraint matrix non-zeros")                          \
  X("SPX/NumIters", INT, MODEL, 0, "SPX/NumIters",                                                 \
    "The total number of iterations after a simplex method completed")                             \
  X("IPM/NumIters", INT, MODEL, 0, "IPM/NumIters",                                                 \
    "The total number of iterations after a interior point method completed")                      \
  X("IsInteger", INT, VAR, 0, "IsInteger", "If a variable is integral type")                       \
  X("IISVar", INT, VAR, 0, "IISVar",                                                               \
    "If the upper and (or) lower bound(s) of this variable belong to IIS")                         \
  X("IISConstr", INT, ROW, 0, "IISConstr",                                                         \
    "If the left-hand-side value and (or) right-hand-side value of this constraint belong to "     \
    "IIS")                                                                                         \
  X("IISCol", INT, VAR, 0, "IISVar",                                                               \
    "Alias for IISVar, to test if the upper and (or) lower bound(s) of this variable belong to "   \
    "IIS")                                                                                         \
  X("IISRow", INT, ROW, 0, "IISConstr",                                                            \
    "Alias for IISConstr, to test if the left-hand-side value and (or) right-hand-side value of "  \
    "this constraint belong to IIS")                                                               \
  X("ColBasis", INT, VAR, 0, "ColBasis", "The basis of a column")                                  \
  X("RowBasis", INT, ROW, 0, "RowBasis", "The basis of a row")                                     \
  X("GenConstrType", INT, GENCONSTR, 0, "GenConstrType", "The type of this general constraint")    \
  X("Status", INT, MODEL, 0, "Status", "The optimization status after model optimized")            \
  X("Dim", INT, PSDVAR, 0, "Dim", "The dimension of a psd variable")                               \
  X("NumPsdVars", INT, MODEL, 0, "NumPsdVars", "The total number of psd variables")                \
  X("NumPsdConstrs", INT, MODEL, 0, "NumPsdConstrs", "The total number of psd constraints")        \
  X("ObjConst", DOUBLE, MODEL, 1, "ObjConst", "The constant component of objective function")      \
  X("ObjCon", DOUBLE, MODEL, 1, "ObjConst",                                                        \
    "Alias for ObjConst. The constant component of objective function")                            \
  X("PrimalObjVal", DOUBLE, MODEL, 0, "PrimalObjVal", "The objective value of primal solution")    \
  X("ObjVal", DOUBLE, MODEL, 0, "PrimalObjVal",                                                    \
    "Alias for PrimalObjVal. The objective value of primal solution")                              \
  X("DualObjVal", DOUBLE, MODEL, 0, "DualObjVal", "The objective value of dual solution")          \
  X("PresolverTime", DOUBLE, MODEL, 0, "PresolverTime", "Presolver execution time in seconds")     \
  X("SolverTime", DOUBLE, MODEL, 0, "SolverTime", "Solver execution time in seconds")              \
  X("SolutionTime", DOUBLE, MODEL, 0, "SolutionTime", "Total execution time in seconds")           \
  X("MIP/GapAbs", DOUBLE, MODEL, 0, "MIP/GapAbs", "The absolute gap for a mip solution")           \
  X("MIP/GapRel", DOUBLE, MODEL, 0, "MIP/GapRel", "The relative gap for a mip solution")           \
  X("LB", DOUBLE, VAR, 1, "LB", "The lower bound of a variable")                                   \
  X("UB", DOUBLE, VAR, 1, "UB", "The upper bound of a variable")                                   \
  X("Obj", DOUBLE, VAR, 1, "Obj", "The objective coefficient of a variable")                       \
  X("LHS", DOUBLE, ROW, 1, "LHS", "The left-hand-side value of a constraint")                      \
  X("RHS", DOUBLE, ROW, 1, "RHS", "The right-hand-side value of a constraint")                     \
  X("PrimalSoln", DOUBLE, VAR, 0, "PrimalSoln", "The solution of primal problem")                  \
  X("X", DOUBLE, VAR, 0, "PrimalSoln", "Alias for PrimalSoln. The solution of primal problem")     \
  X("Start", DOUBLE, VAR, 1, "Start", "The current MIP start vector")                              \
  X("DualSoln", DOUBLE, ROW, 0, "DualSoln", "The solution of dual problem")                        \
  X("Activity", DOUBLE, ROW, 0, "Activity", "The primal activity")                                 \
  X("ReducedCost", DOUBLE, VAR, 0, "ReducedCost", "The reduced cost")                              \
  X("RC", DOUBLE, VAR, 0, "ReducedCost", "Alias for ReducedCost. The reduced cost")                \
  X("PsdCLHS", DOUBLE, PSDROW, 1, "LHS", "psd contraint left-hand-side value")                     \
  X("PsdCRHS", DOUBLE, PSDROW, 1, "RHS", "psd contraint right-hand-side value")                    \
  X("ProbName", STRING, MODEL, 1, "ProbName", "The problem name")                                  \
  X("ModelName", STRING, MODEL, 1, "ProbName", "Alias for ProbName. The problem name")             \
  X("RowName", STRING, ROW, 1, "RowName", "The constraint name")                                   \
  X("ConstrName", STRING, ROW, 1, "RowName", "Alias for RowName. The constraint name")             \
  X("ColName", STRING, VAR, 1, "ColName", "The variable name")                                     \
  X("VarName", STRING, VAR, 1, "ColName", "Alias for ColName, The variable name")                  \
  X("PsdVarName", STRING, PSDVAR, 1, "PsdVarName", "The psd variable name")                        \
  X("PsdCName", STRING, PSDROW, 1, "RowName", "The psd constraint name")                           \
  X("GenConstrName", STRING, GENCONSTR, 1, "GenConstrName", "The name of this general constraint") \
  X("VType", CHAR, VAR, 1, "VType", "The variable type")                                           \
  X("PsdX", MATRIX, PSDVAR, 0, "PsdX", "The solution of psd variable in primal problem")           \
  X("PsdObj", MATRIX, PSDVAR, 1, "PsdObj", "The objective coefficient of a psd variable")

/*
 * Parameters: X(name, type, default, minimum, maximum, description).
 * `type` is INT or DOUBLE; int limits are exact in a double. 2147483647
 * (INT_MAX) stands for "no limit". SPX/PrimalTolerance and SPX/DualTolerance
 * default to 1e-7, HiGHS's own: with 1e-6 HiGHS can stop at a vertex whose
 * objective is measurably worse than the optimum. A NumThreads above the
 * machine's hardware threads is reduced to them, with a note in the log:
 * more would gain nothing, and threads that cannot be started would end
 * the process.
 */
#define QVX_PARAMETER_TABLE(X)                                                                     \
  X("Method", INT, -1, -1, 2, "Set the selected optimization method")                              \
  X("Presolve", INT, -1, -1, 1, "Set whether to enable the presolver method")                      \
  X("Dualization", INT, -1, -1, 1, "Set whether to dualize the model")                             \
  X("NumThreads", INT, 0, 0, 1024, "Set the number of threads used")                               \
  X("EnableNetworkFlow", INT, -1, -1, 1, "Set whether to enable the network simplex method")       \
  X("EnableStochasticLP", INT, -1, -1, 1,                                                          \
    "Set whether to detect Stochastic Linear Programming problem structure")                       \
  X("SPX/ColumnGeneration", INT, -1, -1, 1,                                                        \
    "Set whether to use column generation in the simplex method")                                  \
  X("SPX/CrashStart", INT, -1, -1, 1,                                                              \
    "Set whether to use the initial basis solution generation method in the simplex method")       \
  X("SPX/MaxIterations", INT, 2147483647, 0, 2147483647,                                           \
    "Set the maximum number of iterations in the simplex method")                                  \
  X("SPX/PrimalPricing", INT, -1, -1, 2, "Setting the primal pricing strategy in the simplex method") \
  X("SPX/DualPricing", INT, -1, -1, 2, "Setting the dual pricing strategy in the simplex method")  \
  X("IPM/MaxIterations", INT, 2147483647, 0, 2147483647,                                           \
    "Set the maximum number of iterations in the interior point method")                           \
  X("MIP/MaxNodes", INT, 2147483647, 0, 2147483647, "Set maximum node limit in MIP")               \
  X("MIP/RootParallelism", INT, 0, 0, 1024,                                                        \
    "Set the maximum number of concurrent threads allowed by the root node in MIP")                \
  X("MIP/AutoConfiguration", INT, -1, -1, 1,                                                       \
    "Specify whether to enable automatical configuration for MIP")                                 \
  X("MIP/MaxSols", INT, 2147483647, 1, 2147483647, "Set the maximum solution limit in MIP")        \
  X("MIP/AllowDualPresolve", INT, -1, -1, 1,                                                       \
    "Specify whether to enable dual presolve methods in MIP")                                      \
  X("MIP/DetectDisconnectedComponents", INT, -1, -1, 1,                                            \
    "Specify whether to enable disconnected component strategy in MIP")                            \
  X("MIP/SolutionPoolSize", INT, 10, 1, 2147483647,                                                \
    "Set the maximum number of solutions to be stored for obtaining in MIP")                       \
  X("MIP/MaxStallingNodes", INT, 2147483647, 0, 2147483647,                                        \
    "Set the maximum allowed stalling nodes")                                                      \
  X("SolutionTarget", INT, -1, -1, 1, "Set the target of solution in LP problem")                  \
  X("MaxTime", DOUBLE, 1e20, 0, 1e20, "Set the maximum solve time")                                \
  X("SPX/PrimalTolerance", DOUBLE, 1e-7, 1e-10, 1e-2,                                              \
    "Set the primal feasibility tolerance for the simplex method")                                 \
  X("SPX/DualTolerance", DOUBLE, 1e-7, 1e-10, 1e-2,                                                \
    "Set the dual feasibility tolerance for the simplex method")                                   \
  X("IPM/PrimalTolerance", DOUBLE, 1e-8, 1e-10, 1e-2,                                              \
    "Set the primal relative feasibility tolerance in the interior point method")                  \
  X("IPM/DualTolerance", DOUBLE, 1e-8, 1e-10, 1e-2,                                                \
    "Set the dual relative feasibility tolerance in the interior point method")                    \
  X("IPM/GapTolerance", DOUBLE, 1e-8, 1e-12, 1e-2,                                                 \
    "Sets the dual relative gap tolerance in the interior point method")                           \
  X("MIP/IntegerTolerance", DOUBLE, 1e-6, 1e-10, 1e-1,                                             \
    "Set the integer judgment precision in MIP solution")                                          \
  X("MIP/ObjectiveTolerance", DOUBLE, 1e-6, 0, 1e20,                                               \
    "Set the objective value comparison accuracy in MIP solution")                                 \
  X("MIP/GapAbs", DOUBLE, 1e-6, 0, 1e20, "Set absolute gap allowed for a MIP model")               \
  X("MIP/GapRel", DOUBLE, 1e-4, 0, 1e20, "Set relative gap allowed for a MIP model")               \
  X("MIP/LinearizationBigM", DOUBLE, 1e6, 1, 1e20,                                                 \
    "Set the largest coefficient for reformulated the non-linear functions in MIP")                \
  X("MIP/Cutoff", DOUBLE, 1e20, -1e20, 1e20,                                                       \
    "Set the objective cutoff to avoid finding solutions worse than this value in MIP")

/* Callback where-codes: X(NAME, code, description). */
#define QVX_WHERE_TABLE(X)                                                                         \
  X(MIPSTART, 3, "MIP Optimizer is in initial optimization phase.")                                \
  X(MIPSOL, 4, "MIP Optimizer just found a new incumbent solution.")                               \
  X(MIPNODE, 5, "MIP Optimizer is currently exploring a node.")

/*
 * Callback what-codes: X(NAME, code, reader, dim, exposed, where-mask, description).
 * reader: INT, DBL (one value through int* / double*), INTAT, DBLAT (an array
 * through const int** / const double**). dim: MD one value for the model, VD
 * an array over the columns, CD an array over the rows (over the nonzeros for
 * PRE_ELEMENTS and PRE_INDICES). exposed: published as a module constant.
 * where-mask: bit w set when the code is answered at where-code w.
 * There is no code 315.
 */
#define QVX_WHERE_ALL ((1 << 3) | (1 << 4) | (1 << 5))
#define QVX_WHERE_NODE (1 << 5)
#define QVX_WHAT_TABLE(X)                                                                          \
  X(PRE_NUMVARS, 200, INT, MD, 1, QVX_WHERE_ALL, "Number columns of the presolved model.")         \
  X(PRE_NUMCONSTRS, 201, INT, MD, 1, QVX_WHERE_ALL, "Number rows of the presolved model.")         \
  X(PRE_NUMNZS, 202, INT, MD, 1, QVX_WHERE_ALL, "Number nonzero elements of the presolved model.") \
  X(PRE_LB, 203, DBLAT, VD, 0, QVX_WHERE_ALL,                                                      \
    "Array to hold the lower bound of columns of the presolved model.")                            \
  X(PRE_UB, 204, DBLAT, VD, 0, QVX_WHERE_ALL,                                                      \
    "Array to hold the upper bound of columns of the presolved model.")                            \
  X(PRE_LHS, 205, DBLAT, CD, 0, QVX_WHERE_ALL,                                                     \
    "Array to hold the lower bound of rows of the presolved model.")                               \
  X(PRE_RHS, 206, DBLAT, CD, 0, QVX_WHERE_ALL,                                                     \
    "Array to hold the upper bound of rows of the presolved model.")                               \
  X(PRE_OBJ, 207, DBLAT, VD, 0, QVX_WHERE_ALL,                                                     \
    "Array to hold the objective coefficients of the presolved model.")                            \
  X(PRE_ISINT, 208, INTAT, VD, 0, QVX_WHERE_ALL,                                                   \
    "Array to hold the integer type of columns of the presolved model.")                           \
  X(PRE_ELEMENTS, 209, DBLAT, CD, 0, QVX_WHERE_ALL,                                                \
    "Array to hold the value of the nonzero elements (in CSC format) of the presolved model.")     \
  X(PRE_INDICES, 210, INTAT, CD, 0, QVX_WHERE_ALL,                                                 \
    "Array to hold the row index of the nonzero elements (in CSC format) of the presolved "        \
    "model.")                                                                                      \
  X(PRE_STARTS, 211, INTAT, VD, 0, QVX_WHERE_ALL,                                                  \
    "Array to hold the start position of the nonzero elements (in CSC format) of the presolved "   \
    "model.")                                                                                      \
  X(PRE_OBJCONST, 212, DBL, MD, 0, QVX_WHERE_ALL, "The objective constant of the presolved model.") \
  X(MIP_OBJBST, 300, DBL, MD, 1, QVX_WHERE_ALL, "Current best objective (global primal bound). ")  \
  X(MIP_OBJBND, 301, DBL, MD, 1, QVX_WHERE_ALL, "Current best objective bound (global dual bound).") \
  X(MIP_RELVAL, 302, DBL, MD, 1, QVX_WHERE_NODE, "Current relaxation objective (local dual bound).") \
  X(MIP_SOLPRE, 303, DBLAT, VD, 0, QVX_WHERE_ALL,                                                  \
    "Array to hold the best solution (in presolved domain) found so far.")                         \
  X(MIP_RELPRE, 304, DBLAT, VD, 0, QVX_WHERE_NODE,                                                 \
    "Array to hold the relaxation solution (in presolved domain) of the current node.")            \
  X(MIP_RELRDCPRE, 305, DBLAT, VD, 0, QVX_WHERE_NODE,                                              \
    "Array to hold the reduced costs (in presolved domain) of the current node relaxation.")       \
  X(MIP_NODCNT, 306, INT, MD, 1, QVX_WHERE_ALL, "Total number of nodes explored so far. ")         \
  X(MIP_SOLCNT, 307, INT, MD, 1, QVX_WHERE_ALL, "Total number of feasible solutions found so far. ") \
  X(MIP_CUTCNT, 308, INT, MD, 1, QVX_WHERE_ALL, "Total number of cutting planes applied so far. ") \
  X(MIP_NODLFT, 309, INT, MD, 1, QVX_WHERE_ALL, "Total number of nodes unexplored nodes. ")        \
  X(MIP_NODEID, 310, INT, MD, 1, QVX_WHERE_ALL, "The unique ID of the current node. ")             \
  X(MIP_DEPTH, 311, INT, MD, 1, QVX_WHERE_ALL, "The depth of the current node. ")                  \
  X(MIP_PHASE, 312, INT, MD, 1, QVX_WHERE_ALL,                                                     \
    "Current phase in the MIP optimizer. (0: no solution; 1: far away from optimum; 2: close to "  \
    "the optimum) ")                                                                               \
  X(MIP_LB, 313, DBLAT, VD, 0, QVX_WHERE_NODE,                                                     \
    "Array to hold the lower bound of variables at the current node.")                             \
  X(MIP_UB, 314, DBLAT, VD, 0, QVX_WHERE_NODE,                                                     \
    "Array to hold the upper bound of variables at the current node.")                             \
  X(MIP_SOL, 316, DBLAT, VD, 1, QVX_WHERE_ALL,                                                     \
    "Array to hold the best solution(in original domain) found so far.")                           \
  X(MIP_REL, 317, DBLAT, VD, 1, QVX_WHERE_NODE,                                                    \
    "Array to hold the relaxation solution(in original domain) found so far.")

enum {
#define QVX_ENUM_WHERE(name, code, desc) QVX_CB_##name = (code),
  QVX_WHERE_TABLE(QVX_ENUM_WHERE)
#undef QVX_ENUM_WHERE
#define QVX_ENUM_WHAT(name, code, reader, dim, exposed, mask, desc) QVX_CB_##name = (code),
      QVX_WHAT_TABLE(QVX_ENUM_WHAT)
#undef QVX_ENUM_WHAT
};

/* A callback result that stops the solve and keeps its best result. */
#define QVX_CB_STOP QVX_ERR_ABORT_CTRL_C

/* ------------------------------------------------------------------------
 * Errors and version
 * ------------------------------------------------------------------------ */

/* Never NULL: the static English text of a known code, "Unknown error code."
 * for any other int. The caller copies it. */
QVX_API const char* QVXexplainerror(int code);

/* Never NULL: what the calling thread's last call into the library refused,
 * when it failed with `code` by refusing one argument, as one English
 * sentence naming the argument and its value, e.g. "Invalid variable type
 * 'b' (expected one of C, B, I, S, N)." or "Invalid variable index 7 at entry
 * 2 (expected 0 to 3)." (an entry is named by its place in the caller's
 * array: in a call that adds several rows, ind[beg[r] + k] is entry beg[r] +
 * k), or for QVXwrite refusing a model its file format cannot hold, why
 * ("Cannot write m.mps: MPS files cannot hold PSD variables or PSD
 * constraints"), and for QVXreadmodel and QVXread refusing a file's
 * contents, where ("Error reading m.mps, line 9: column 'x' is named again
 * after other columns (the first on line 7)"); otherwise (the call succeeded, failed with another code, or
 * its failure names no argument) QVXexplainerror(code). Reading it
 * changes nothing; every call that returns a status starts with no refusal
 * recorded. The text stays valid until the thread's next call into the library; the caller
 * copies it. */
QVX_API const char* QVXexplainlasterror(int code);

/* Writes 1, 0, 0. A NULL pointer is skipped. */
QVX_API void QVXversion(int* major, int* minor, int* technical);

/* ------------------------------------------------------------------------
 * Environments and parameters
 * ------------------------------------------------------------------------ */

/* A new environment with every parameter at its default, usable at once.
 * logfilename NULL or "" means no log file; otherwise the file is opened for
 * appending (created if missing): a missing directory gives DIRECTORY_ERROR,
 * a file that cannot be opened FILE_WRITE_ERROR. */
QVX_API int QVXloadenv(QVXenv* env, const char* logfilename);

/* As QVXloadenv without a log file; usable without QVXstartenv. */
QVX_API int QVXemptyenv(QVXenv* env);

/* Accepts every live environment (a model's included); no effect. */
QVX_API int QVXstartenv(QVXenv env);

/* Releases an environment made by QVXloadenv/QVXemptyenv. Models made from it
 * keep their own environments. A model's environment cannot be freed (-3). */
QVX_API int QVXfreeenv(QVXenv env);

/* Every parameter back to its default. */
QVX_API int QVXresetparams(QVXenv env);

/* Reads a parameter file: "Name value" lines, '#' comments, optional .gz/.bz2.
 * Names match case-insensitively, with '_' accepted for '/'. The whole file is
 * checked before anything is applied: a missing file gives FILE_READ_ERROR, a
 * malformed line FORMAT_ERROR, an unknown name, wrong value type or value out
 * of range PARAM_SET_ERROR. */
QVX_API int QVXreadparams(QVXenv env, const char* filename);

/* Writes a comment header and one "Name value" line per parameter whose value
 * differs from its default, in table order. The suffix may add .gz/.bz2. A
 * failed write leaves an old file as it was (see QVXwrite). */
QVX_API int QVXwriteparams(QVXenv env, const char* filename);

/* Parameter names below are exact canonical names (case-sensitive); anything
 * else, or a name of another type, gives PARAM_GET_ERROR / PARAM_SET_ERROR. */
QVX_API int QVXgetintparam(QVXenv env, const char* name, int* value);
QVX_API int QVXgetdblparam(QVXenv env, const char* name, double* value);
/* value: a 512-byte buffer. No string parameter exists: always -4001 after
 * the handle and pointer checks. */
QVX_API int QVXgetstrparam(QVXenv env, const char* name, char* value);
/* A value outside [minimum, maximum] (or NaN) gives PARAM_SET_ERROR and the
 * old value stays. A new value takes effect at the next solve. */
QVX_API int QVXsetintparam(QVXenv env, const char* name, int value);
QVX_API int QVXsetdblparam(QVXenv env, const char* name, double value);
/* No string parameter exists: always -4000 after the checks. */
QVX_API int QVXsetstrparam(QVXenv env, const char* name, const char* value);
/* Current value, minimum, maximum and default; each out pointer may be NULL. */
QVX_API int QVXgetintparaminfo(QVXenv env, const char* name, int* cur, int* min, int* max,
                               int* def);
QVX_API int QVXgetdblparaminfo(QVXenv env, const char* name, double* cur, double* min,
                               double* max, double* def);
/* cur and def: 512-byte buffers. Always -4001 after the checks. */
QVX_API int QVXgetstrparaminfo(QVXenv env, const char* name, char* cur, char* def);

/* Writes the text and a newline wherever the environment logs: standard
 * output and its log file. message NULL gives -3. */
QVX_API int QVXmsg(QVXenv env, const char* message);

/* ------------------------------------------------------------------------
 * Models
 * ------------------------------------------------------------------------ */

/* A new model named `name`, in an environment of its own that copies env's
 * parameters and shares env's log file. It starts with ncols columns; each of
 * the five arrays may be NULL (objective 0, lower bound 0, upper bound
 * +infinity, type 'C', name ""). Values are checked as in QVXaddvar. */
QVX_API int QVXnewmodel(QVXenv env, QVXmodel* model, const char* name, int ncols,
                        const double* obj, const double* lb, const double* ub, const char* vtype,
                        char** colnames);

/* A deep copy with the same data, numbering, names, Start values and
 * parameter values, in an environment of its own; without the solution, the
 * IIS and the callback registration. NULL for a bad handle or no memory. */
QVX_API QVXmodel QVXcopymodel(QVXmodel model);

/* Frees the model and its environment. On a model being solved it returns 0,
 * stops the solve at its next check (each simplex or interior point
 * iteration, each branch-and-bound step; HiGHS's QP solver has no such check,
 * so a QP runs on to its end or its time limit) and frees the model when
 * QVXoptimize / QVXcomputeIIS returns (which then returns ERROR). */
QVX_API int QVXfreemodel(QVXmodel model);

/* The model's own environment, valid for the model's whole life; NULL for a
 * bad handle. */
QVX_API QVXenv QVXgetenv(QVXmodel model);

/* clearall 0 discards the solution data (status, values, objective values,
 * basis attributes, IIS, times, iteration counts); 1 also discards the MIP
 * start (every Start back to undefined) and the basis kept for warm starts. */
QVX_API int QVXreset(QVXmodel model, int clearall);

/* ------------------------------------------------------------------------
 * Adding and changing
 * ------------------------------------------------------------------------ */

/* Appends column j = NumVars with entries (ind = rows, val) into existing rows,
 * in any order; explicit zeros are stored. vtype: 'C', 'B', 'I', 'S'
 * (semi-continuous) or 'N' (semi-integer). For 'B' the bounds in effect are
 * the stored bounds intersected with [0, 1]; for 'B', 'I' and 'N' they are
 * rounded inward to integers (a bound within MIP/IntegerTolerance of an
 * integer counts as that integer). Every solve and IIS search reads them so,
 * whatever the engine; LB and UB read back as stored. Start is undefined. */
QVX_API int QVXaddvar(QVXmodel model, int nnz, const int* ind, const double* val, char vtype,
                      const char* name, double obj, double lb, double ub);

/* Appends PSD variable k = NumPsdVars, a dim x dim symmetric matrix
 * (1 <= dim <= 46340, else -2000), with the objective matrix given as nnz
 * (position, value) pairs, position = r*dim + c in [0, dim*dim) (else -2007),
 * from either triangle. Entries are stored as given (zeros dropped) and read
 * symmetrically: an entry (r, c, v) sets S[r,c] = S[c,r] = v, a later entry
 * overwriting both. The term's value is trace(S X). */
QVX_API int QVXaddpsdvar(QVXmodel model, int dim, int nnz, const int* ind, const double* val,
                         const char* name);

/* Appends row i = NumConstrs: lower <= sum val*x[ind] <= upper. Columns in any
 * order; explicit zeros are kept. The row is also PSD row i. */
QVX_API int QVXaddrangeconstr(QVXmodel model, int nnz, const int* ind, const double* val,
                              const char* name, double lower, double upper);

/* Appends n rows. beg has n entries and no closing entry (row r runs from
 * beg[r] to beg[r+1]-1, the last to nnz-1); beg[0] = 0, non-decreasing and
 * <= nnz, else -3. lower NULL means -infinity for every row, upper NULL
 * +infinity; names NULL or a NULL entry means "". n 0 is a no-op. */
QVX_API int QVXaddrangeconstrs(QVXmodel model, int n, int nnz, const int* beg, const int* ind,
                               const double* val, const double* lower, const double* upper,
                               char** names);

/* Appends row i with linear terms (nnz, ind, val) and PSD terms: npsd PSD
 * variables psdvar[k] (each at most once), variable k's entries running from
 * psdbeg[k] (checked like beg) over psdind (positions r*dim + c) and psdval.
 * lower <= a.x + sum_k trace(S_k X_k) <= upper, S_k read symmetrically. */
QVX_API int QVXaddrangepsdconstr(QVXmodel model, int nnz, int npsd, int pnnz, const int* ind,
                                 const double* val, const int* psdvar, const int* psdbeg,
                                 const int* psdind, const double* psdval, const char* name,
                                 double lower, double upper);

/* Appends nsos sets: set s has type types[s] (1 or 2, else -2020) and the
 * members ind from beg[s] (beg as in QVXaddrangeconstrs). weights NULL means
 * 1, 2, 3, ... within each set. Members keep the given order; the SOS2
 * adjacency order is by ascending weight, ties in the given order. */
QVX_API int QVXaddsos(QVXmodel model, int nsos, int nnz, const int* types, const int* beg,
                      const int* ind, const double* weights);

/* Appends general constraint g = NumGenConstrs (type 6, indicator): when
 * column binvar takes binval, sum val*x[ind] (sense) rhs must hold. binvar
 * must be 'B', or 'I'/'N' with bounds inside [0, 1] (else -2022). */
QVX_API int QVXaddgenconstrIndicator(QVXmodel model, const char* name, int binvar, int binval,
                                     int nnz, const int* ind, const double* val, char sense,
                                     double rhs);

/* Sets n matrix entries in order; for a pair given twice the last wins. A
 * value of 0 removes the entry. */
QVX_API int QVXchgcoeffs(QVXmodel model, int n, const int* rows, const int* cols,
                         const double* vals);

/* ------------------------------------------------------------------------
 * Reading back
 * ------------------------------------------------------------------------ */

/* Columns start .. start+count-1 (0 <= start, 0 <= count, start+count <=
 * NumVars, else -2003). *nnz: total entries; beg: one start per column, no
 * closing entry; ind: rows, ascending within a column; val includes explicit
 * zeros. nnz NULL gives -3. Two calls. */
QVX_API int QVXgetvars(QVXmodel model, int* nnz, int* beg, int* ind, double* val, int start,
                       int count);

/* As QVXgetvars, for rows (-2002), columns ascending within a row. PSD terms
 * are not included. */
QVX_API int QVXgetconstrs(QVXmodel model, int* nnz, int* beg, int* ind, double* val, int start,
                          int count);

/* SOS start .. start+count-1 (else -2021): types (count entries), beg, and ind
 * and weights in stored order. First call: types and beg real, ind and
 * weights NULL. */
QVX_API int QVXgetsos(QVXmodel model, int* nnz, int* types, int* beg, int* ind, double* weights,
                      int start, int count);

/* General constraint `index` (else -2023): binvar, binval, nnz, ind and val
 * (columns ascending), sense and rhs. nnz must not be NULL; the other scalar
 * outputs may be. First call: ind and val NULL. */
QVX_API int QVXgetgenconstrIndicator(QVXmodel model, int index, int* binvar, int* binval,
                                     int* nnz, int* ind, double* val, char* sense, double* rhs);

/* *index: the lowest-numbered row (column) with that name, or -1 with status
 * 0 when there is none; "" always gives -1. */
QVX_API int QVXgetconstrbyname(QVXmodel model, const char* name, int* index);
QVX_API int QVXgetvarbyname(QVXmodel model, const char* name, int* index);

/* The entry at (row, col), or 0.0 when there is none. */
QVX_API int QVXgetcoeff(QVXmodel model, int row, int col, double* value);

/* ------------------------------------------------------------------------
 * Deleting: indices in any order, a repeat counts once, n 0 is a no-op. The
 * objects left of that kind are renumbered compactly, keeping their order;
 * no object of another kind is deleted or renumbered.
 * ------------------------------------------------------------------------ */

/* Their entries leave rows and indicator rows, their quadratic terms go, and
 * they leave SOS sets (a set may become empty). The binary of an indicator
 * constraint gives -2022 and nothing is deleted. */
QVX_API int QVXdelvars(QVXmodel model, int n, const int* ind);
QVX_API int QVXdelconstrs(QVXmodel model, int n, const int* ind);
QVX_API int QVXdelsos(QVXmodel model, int n, const int* ind);
QVX_API int QVXdelgenconstrs(QVXmodel model, int n, const int* ind);

/* ------------------------------------------------------------------------
 * Attributes. `name` is the exact canonical name or alias (case-sensitive);
 * an unknown name gives -2019. A typed call serves only attributes of its
 * type and form (single-value calls: model attributes; list calls: per-object
 * attributes); any other use, and writing a read-only attribute, gives the
 * call's type code: string -2010, int -2011, double -2012, char -2014,
 * matrix -2015. List calls take n >= 0 indices of the owner kind; values go in
 * the order of ind; an index listed twice is read twice or written twice in
 * order; writes check every value before changing anything.
 * ------------------------------------------------------------------------ */

/* *type: QVX_TYPE_*; *kind: QVX_KIND_*; *writable: 0 or 1. Each out pointer
 * may be NULL. */
QVX_API int QVXgetattrinfo(QVXmodel model, const char* name, int* type, int* kind, int* writable);
QVX_API int QVXgetcharattrlist(QVXmodel model, const char* name, int n, const int* ind,
                               char* values);
QVX_API int QVXgetintattr(QVXmodel model, const char* name, int* value);
QVX_API int QVXgetintattrlist(QVXmodel model, const char* name, int n, const int* ind,
                              int* values);
QVX_API int QVXgetdblattr(QVXmodel model, const char* name, double* value);
QVX_API int QVXgetdblattrlist(QVXmodel model, const char* name, int n, const int* ind,
                              double* values);
/* *value: a library-owned, non-NULL, NUL-terminated UTF-8 string. */
QVX_API int QVXgetstrattr(QVXmodel model, const char* name, char** value);
/* Writes n library-owned, non-NULL strings into the caller's pointer array. */
QVX_API int QVXgetstrattrlist(QVXmodel model, const char* name, int n, const int* ind,
                              char** values);
/* Matrix blocks: block i belongs to ind[i], rows[i] = cols[i] = Dim, entries
 * from beg[i] to beg[i+1]-1 (the last to *total-1), beg[0] = 0, pos row-major
 * in [0, rows*cols) and strictly ascending within a block. PsdX gives all
 * Dim^2 entries. PsdObj gives the stored entries when their positions
 * ascend as stored (entries given in row-major order come back as given),
 * else the entries of the symmetric matrix they are read as (see
 * QVXaddpsdvar): either way the entries read as the stored ones, and
 * writing them back changes nothing. total NULL gives -3. Two calls: the
 * first with beg, rows, cols, pos and val NULL sets *total. */
QVX_API int QVXgetmatattrlist(QVXmodel model, const char* name, int n, const int* ind, int* total,
                              int* beg, int* rows, int* cols, int* pos, double* val);
/* ModelSense: 1 or -1, else -3. */
QVX_API int QVXsetintattr(QVXmodel model, const char* name, int value);
/* ObjConst/ObjCon: finite. */
QVX_API int QVXsetdblattr(QVXmodel model, const char* name, double value);
/* ProbName/ModelName: NULL means "". */
QVX_API int QVXsetstrattr(QVXmodel model, const char* name, const char* value);
/* VType: 'C', 'B', 'I', 'S' or 'N', else -3. */
QVX_API int QVXsetcharattrlist(QVXmodel model, const char* name, int n, const int* ind,
                               const char* values);
/* No per-object int attribute is writable: a known name gives -2011. */
QVX_API int QVXsetintattrlist(QVXmodel model, const char* name, int n, const int* ind,
                              const int* values);
/* LB, UB, Obj, Start, LHS, RHS, PsdCLHS, PsdCRHS. Start: QVX_UNDEFINED unsets. */
QVX_API int QVXsetdblattrlist(QVXmodel model, const char* name, int n, const int* ind,
                              const double* values);
/* Names; each is copied, a NULL entry means "". */
QVX_API int QVXsetstrattrlist(QVXmodel model, const char* name, int n, const int* ind,
                              char** values);
/* PsdObj only; packing as in QVXgetmatattrlist (positions in any order,
 * stored and read as in QVXaddpsdvar) and each block replaces the matrix.
 * beg[0] = 0, non-decreasing, <= total, else -3; rows[i] != Dim gives
 * -2007, cols[i] != Dim -2008, a position outside [0, Dim^2) -2007, a NaN or
 * infinite value -2013. */
QVX_API int QVXsetmatattrlist(QVXmodel model, const char* name, int n, const int* ind, int total,
                              const int* beg, const int* rows, const int* cols, const int* pos,
                              const double* val);

/* ------------------------------------------------------------------------
 * Objective
 * ------------------------------------------------------------------------ */

/* Removes every quadratic objective term. */
QVX_API int QVXdelq(QVXmodel model);
/* Appends n triplets as given (not merged, not scaled, order kept); the
 * objective gains sum vals[k]*x[rows[k]]*x[cols[k]]. */
QVX_API int QVXaddqpterms(QVXmodel model, int n, const int* rows, const int* cols,
                          const double* vals);
/* The stored triplets in stored order. Two calls. */
QVX_API int QVXgetq(QVXmodel model, int* n, int* rows, int* cols, double* vals);

/* ------------------------------------------------------------------------
 * Files. The suffix decides the format, optionally followed by .gz or .bz2.
 *
 * Reading a model file that QVXwrite wrote gives the same model: the same
 * counts, order and names, and every value bit for bit, but for the bounds
 * of an integer or semi-integer column, which are written (and so read
 * back) as a solve takes them: each rounded inward to an integer, a bound
 * within MIP/IntegerTolerance of an integer counting as that integer. Names
 * are written as they are where the format can hold them; each byte it
 * cannot hold is written as %XX (two hex digits), and so is a '%' that would
 * read as such an escape or (.lp) start "%~". Those bytes are blanks and
 * control bytes, and '*' or '#' first, everywhere; in .mps files also '$'
 * first, and the first byte of a name that MPS readers take for a keyword
 * where a name stands: a section name (NAME, ROWS, RHS, OBJSENSE, ...), the
 * bound set name BND, and 'MARKER', 'INTORG' and 'INTEND' with their quotes
 * (any case). In .lp files also bytes beyond ASCII, the operators and
 * brackets * + - : < = > [ ] \ ^, a first digit, '.' or '/', and the first
 * letter of a keyword ("st", "inf", "free", ...). The .sol, .mst and .bas
 * files, which have no keywords where a name stands, write the other names
 * as they are stored; reading .mst and .bas files finds a name written so,
 * as .mps files write it, with the first byte of a keyword or number-like
 * name escaped (as files written before did), or as stored.
 * Reading decodes each %XX, however spelled, so two spellings of one name
 * in a file name one object. Such a model file starts
 * with the comment line "Names: %XX escapes", and only files that do have
 * their names decoded when read; other programs read the escaped names as
 * ordinary ones. An empty name, a name already written for an earlier
 * column (row), and in .mps and .lp files a name longer than 255 bytes once
 * escaped, which other readers refuse, cannot be written at all: they are
 * replaced by a generated one ("C<j>", "R<i>", "GC<k>", with "_<n>" added
 * when that is taken), which is what reading the file gives back. QVXwrite
 * says in the model's log which names it replaced and which it escaped (the
 * count and the first three).
 * .lp files hold what other LP readers (HiGHS, GLPK) refuse in writers' own
 * columns, which those readers take as ordinary columns and this library
 * reads back as what they stand for: the objective constant (and the 0 of an
 * empty row) as coefficients of "%~const", fixed at 1; a row with two finite
 * sides, and a free row, as "expr - %~range.K = 0" with the sides as the
 * bounds of "%~range.K" ("%~range.K free" for a free row), K being the row's
 * position (files that name the column "%~range.ROW" read the same, and a
 * free row written ">= -1e30" reads as a free row). In .mps
 * files every integer column states its upper bound (PL for none), since
 * other readers take an integer column without one for a binary. A binary
 * column whose stored bounds are not [0, 1] is written with the bounds a
 * solve gives it ([0, 1] clipped to them and rounded inward; other readers
 * take a binary with bounds of its own for an integer column with those
 * bounds), its stored bounds in comment lines that only this library reads:
 * "*@" bound lines in .mps, "\@ lb <= x <= ub" in the Bounds section of .lp.
 * Every file is read a piece at a time instead of being held whole, so that
 * reading takes about the memory of the model (or values) it describes
 * alone, however much text the file holds: a compressed file is decoded as
 * it is read, and a pipe or a device (not a regular file) is read as it
 * comes, from the one opening; the parts of a pipe's text that a second
 * reading needs are kept gzip-compressed in memory. A line longer than
 * 128 MiB is refused with FORMAT_ERROR and a log line naming the file and
 * the line, so that a text without line ends (/dev/zero) ends the reading
 * at its first line. Quadratic objective terms are the one difference in
 * form: a file holds one term per unordered pair of columns, so the
 * triplets come back merged, one per pair
 * (row <= column, sorted by row then column, the value being the sum of that
 * pair's stored triplets). That is the same objective, not the same triplets. A
 * pair whose sum would be 1e20 or more in magnitude, and so no valid
 * coefficient, keeps its triplets: they come back one by one, in stored order.
 * Numbers are written and read in the C locale's notation, whatever the
 * process locale.
 * A .gz or .bz2 file is read only when it holds whole gzip members (bzip2
 * streams), one or more, each decoded to its end and checked, and nothing
 * else: a file cut short at any byte, an empty file or trailing bytes that
 * form no member give IO_ERROR, never a shorter text; that holds for bytes
 * after the last section (ENDATA) too, which are decoded to their end.
 * Writing a file (any of the formats below, QVXwriteparams too) writes a new
 * file beside the old one, in the same folder, and puts it in the old one's
 * place only once it is whole: a write that fails (FILE_WRITE_ERROR: a full
 * disk, a file-size limit) leaves the old file as it was and no other file
 * behind. An old file that the process cannot open for writing (its owner
 * made it read-only) is not replaced: FILE_WRITE_ERROR, and it stays as it
 * was. The new file takes the old one's permissions, its extended
 * attributes (ACLs, security labels, user attributes) and its owner and
 * group where the process may give them; a new name gets the permissions a
 * newly created file gets. A symbolic link keeps pointing at the file it
 * names, which is replaced. What cannot be replaced so is written to in
 * place, as it stands: a pipe or a device, a file with other hard links
 * (which keep seeing it), a file of another owner or with extended
 * attributes that the process cannot give a new file, and a file in a
 * folder where no other file can be made.
 * ------------------------------------------------------------------------ */

/* .prm (parameters), .mst (Start values by column name) or .bas (warm-start
 * basis by names); never changes the model's structure, so any other suffix
 * gives FORMAT_ERROR. Unknown names give -2005 (columns) or -2004 (rows), a
 * bad basis word INVALID_BASIS_STATUS, a missing file FILE_READ_ERROR. All or
 * nothing; when the contents are refused, the log names the file and the
 * line, and that log line ("Error reading FILE, line N: REASON") also comes
 * back from QVXexplainlasterror(status). */
QVX_API int QVXread(QVXmodel model, const char* filename);
/* .lp, .mps, .qps, .dat-s (the model), .sol (solution; NO_SOLN without one),
 * .bas (basis; DATA_NOT_AVAILABLE without one), .prm, .mst (defined Start
 * values). A model the format cannot hold gives FORMAT_ERROR.
 * .dat-s (sparse SDPA) holds exactly the models "maximise <F0, X> subject to
 * <F_i, X> = c_i, X PSD": ModelSense -1 without ObjConst, columns of type 'C'
 * with bounds [0, +inf) (written as one diagonal block), equality rows, PSD
 * variables (one block each), no quadratic, SOS or indicator data, and at
 * least one PSD variable or column. An SDPA file keeps what a PSD coefficient
 * means, not how it is stored: each is written as the symmetric matrix it is
 * read as (see QVXaddpsdvar), so one given as a triangle, or with two values
 * at mirrored positions, reads back as that full symmetric matrix. Names
 * travel in leading comment lines, which other SDPA readers skip:
 * "*@ model NAME", "*@ psd K NAME", "*@ col J NAME", "*@ row I NAME", with
 * bytes up to ' ', DEL and '%' written as %XX. Reading the file gives the
 * same model back, its PSD coefficients in that form.
 * When a model is refused, the log line "Cannot write FILE: REASON" also
 * comes back from QVXexplainlasterror(FORMAT_ERROR). */
QVX_API int QVXwrite(QVXmodel model, const char* filename);
/* A new model, with its own copy of env's parameters, from .mps, .lp, .qps or
 * .dat-s. Missing file -1001, unknown suffix or bad syntax -1100, invalid
 * data -2000 (or -2004/-2005 for a bad name), damaged compressed stream
 * -1000. When the contents are refused, the log names the file and the line,
 * also for invalid data, and that log line ("Error reading FILE, line N:
 * REASON") also comes back from QVXexplainlasterror(status); a word of the file it quotes shows at most its
 * first 64 bytes (then an ellipsis, U+2026, and its length in bytes), with
 * control characters (C0, DEL, C1) and bytes that are not UTF-8 as \xHH.
 * What other readers take to mean something else is refused or logged:
 * MPS: a right-hand side, range or side of a bound given twice, and a
 * column named again in COLUMNS after other columns, give -2000, a second
 * RHS, RANGES or BOUNDS vector and an OBJNAME naming no N row -1100; a
 * negative UP (or UI) bound on a column whose lower bound is not given sets
 * the lower bound to -infinity, and an integer column between MARKER lines
 * with no bound line of its own gets the bounds [0, +infinity) (HiGHS and
 * GLPK read it as binary, [0, 1]); the log names such columns ("Read
 * <file>: ..."). A line starting in the first column with a keyword is a
 * keyword line when it holds no more words than one: none after ROWS,
 * COLUMNS, RHS, RANGES, BOUNDS, QUADOBJ, QMATRIX, SOS, INDICATORS and
 * ENDATA, a sense after OBJSENSE and a row after OBJNAME (or alone on the
 * next line, wherever it starts), the model's name after NAME (before the
 * sections, the rest of its line). With more it is a data line of the
 * current section ("RHS c1 4" in RHS, a column named RANGES); one that reads
 * both ways gives -1100. LP: a
 * second relation after a right-hand side ("x <= 10 >= 5") and anything but
 * comments after End give -1100; a column in Binaries with bounds beyond
 * [0, 1] of its own ("x <= 5") becomes an integer column with those bounds,
 * and the log names it. A file that cannot be read to the size it had when
 * opened (another process cut it short, or a read failed), or whose size or
 * modification time changes between the two readings of an .lp file (or of
 * an .mps file read as fixed MPS after free MPS failed), gives -1001 and a log
 * line naming the file; for a compressed file that is the compressed file. A
 * pipe that fails while it is read gives -1000. On any error no model is
 * created.
 * A .dat-s file reads as "maximise <F0, X> subject to <F_i, X> = c_i,
 * X PSD": each positive block is a PSD variable of that dimension, each
 * diagonal (negative) block of size k is k columns with bounds [0, +inf)
 * (explicit zeros kept as entries), F0 is the objective with ModelSense -1,
 * row i is the equality <F_i, X> = c_i, and an off-diagonal entry of a PSD
 * block is stored in both triangles. Accepted: comment lines starting with
 * '"' or '*' (anywhere), the separators { } ( ) , and '=' in the header
 * lines, text after a header line's numbers ("3 = mDIM"), anything after
 * the m right-hand sides on their line (numbers too, as CSDP reads it),
 * entries in any order and either triangle; the block sizes and the
 * right-hand sides each stand on one line. A repeated entry (either triangle), a position outside
 * its block, an off-diagonal entry in a diagonal block or a missing part
 * gives -1100; a value that is not finite, a block larger than 46340, or
 * diagonal blocks declaring more columns than 2^20 plus the file's size in
 * bytes (a compressed file's own size; none for a pipe) give -2000: columns
 * exist whether or not an entry names them, so a few bytes could otherwise
 * declare billions. */
QVX_API int QVXreadmodel(QVXenv env, const char* filename, QVXmodel* model);

/* ------------------------------------------------------------------------
 * Solving
 * ------------------------------------------------------------------------ */

/* Solves with the model's parameters on the calling thread. Returns 0 when the
 * solve ends with a status, limits and user stops included. Errors:
 * ABORT_SOLVER_NOT_AVAILABLE for a model class no engine takes (PSD with
 * integer columns or a quadratic objective, a non-convex quadratic
 * objective: Q + 1e-9 max(1, max |Q_ij|) I not positive definite on some
 * connected block of Q, decided by its entries where they settle it (a
 * square that is not positive, a negative 2 x 2 minor, a dominant
 * diagonal) and else by factorising it, or such a block too costly to
 * factorise in a few seconds and some 400 MB: dense beyond about 6,700
 * columns, or filling in beyond that as it is factorised), -2022 for an
 * indicator whose column is no longer binary,
 * SIMPLEX_NUMERIC or INTERIOR_NUMERIC, NOMEMORY, ERROR for a model already
 * being solved and for a model freed during its solve (the solve stops at
 * its next check).
 *
 * Every coefficient in the library's range reaches HiGHS as stored, except
 * that HiGHS drops magnitudes at or below 1e-12: a model with such a
 * coefficient or merged quadratic term (non-zero) is refused with
 * ABORT_SOLVER_NOT_AVAILABLE, and the log names the entry. With a finite
 * MIP/Cutoff, a MIP in which nothing beats the cutoff ends with Status
 * UNKNOWN (not INFEASIBLE: the model may have worse solutions).
 *
 * MaxTime is the library's own deadline, counted from the call: HiGHS gets
 * it as its time limit and also asks it at every check of its simplex,
 * interior point and MIP loops (HiGHS's QP solver has no such check). HiGHS
 * 1.15.1 winds up a MIP search stopped in the middle of a dive in time and
 * memory that grow with the square of the dive's depth (seconds and
 * hundreds of MB for a dive of 10^5 nodes, which integer columns without
 * bounds can reach), so a dive that deep is stopped once winding it up
 * could take what is left of the time; the solve then ends as at the time
 * limit, possibly a little early.
 *
 * Checks: no engine's status is reported unchecked. OPTIMAL of an LP or
 * QP needs a point within its bounds and rows and multipliers whose reduced
 * costs have the signs of the bounds they price and close the
 * complementarity gap (KKT; a multiplier within the dual tolerance of zero
 * prices nothing); INFEASIBLE a Farkas ray (HiGHS's, or the multipliers of
 * the LP that minimises the rows' total violation; each multiplier weighed
 * by its row's largest coefficient, so that rows scaled far apart do not
 * hide one another), never an engine's verdict alone; UNBOUNDED a feasible
 * point and a ray (HasPrimalRay and HasDualRay say which certificate was
 * found). A MIP's point must be
 * feasible and integral, beat MIP/Cutoff and agree with its bound, and its
 * OPTIMAL is confirmed by the LP with the integer columns fixed at the
 * point. A MIP's INFEASIBLE needs a proof that is not HiGHS's MIP verdict,
 * however often repeated: a Farkas ray of its relaxation, the lattice test
 * (below), or a complete search of our own branch-and-bound (below), whose
 * every pruned node carries its own proof; and never while a point that
 * passes the checks is in hand. Tolerances: 10 x SPX/PrimalTolerance
 * relative to 1 + |bound or side|, 10 x SPX/DualTolerance, and the gap
 * within 10 x SPX/PrimalTolerance relative to 1 + |objective|; a row's
 * activity also allows 1e-12 of its terms' absolute sum, the rounding of
 * that sum in doubles. An answer that fails is
 * sought another way: a feasibility LP, a least-violation LP (a point of
 * either that minimises the objective over the columns' bounds alone, as
 * with every column fixed, is optimal with every multiplier zero), a ray
 * LP (a direction with Qd = 0 that improves the objective), HiGHS without
 * presolve or without its QP regularisation, without the columns that
 * cannot matter, Ipopt (an interior point method), and for a MIP a second
 * search without presolve and cutoff (not for an unproven INFEASIBLE), then
 * our own branch-and-bound started from the best checked point. Where none
 * gives a checked answer the status says so: SUB_OPTIMAL with a checked point, else UNKNOWN (SIMPLEX_NUMERIC when
 * every route failed numerically); the log names each check that failed.
 * HiGHS's QP solver gets 10000 + 50 (columns + rows) iterations at most
 * (less when SPX/MaxIterations is smaller): it can cycle without end.
 *
 * A MIP's UNBOUNDED needs a feasible integral point (beating MIP/Cutoff or
 * not: an unbounded model has points beyond any) and a ray of the
 * relaxation. Every MIP search that confirms or replaces an answer has a
 * node budget besides MaxTime (the searches for an integral point of an
 * UNBOUNDED claim 20000 nodes, the second search and our own ten times the
 * first's nodes within [20000, 100000], MIP/MaxNodes if smaller): HiGHS can
 * walk an integer lattice without end, in memory that grows with every
 * node. Our own search that ends at its budget proves nothing: the status
 * is then SUB_OPTIMAL with the best checked point, else UNKNOWN, and the
 * log says why.
 *
 * Engines: continuous LPs and convex QPs go to HiGHS; MIPs without a
 * callback, SOS, indicators or semi-continuous/semi-integer columns to HiGHS
 * MIP, after the lattice test of the branch-and-bound's rows (below): a row
 * with no point of its lattice between its sides makes the model INFEASIBLE
 * without an engine, as bounds that cross do (the log names the row). A MIP
 * with any of those, with integer columns and a (convex) quadratic
 * objective, or with an integer column whose bounds, as stored or as the
 * rows propagate them, reach beyond +-1e9 (HiGHS 1.15.1's MIP counts
 * through such a domain in 32-bit integers and, beyond 2^31, loops without
 * end, MaxTime or not, and its presolve has ended the process on a bound
 * of 1e12; the log notes the column), goes to our own branch-and-bound,
 * which solves each node relaxation with HiGHS (dual simplex warm-started
 * from the parent's basis; HiGHS QP for a quadratic objective). A
 * continuous model with a callback is solved as usual and never calls it.
 * Stored integer bounds beyond +-1e9 mostly stand for "no bound": without a
 * callback, a MIP that HiGHS's MIP takes with them infinite is solved so
 * first (a relaxation of the model). Its INFEASIBLE is the model's, and so
 * is its OPTIMAL when its point meets those bounds; otherwise (and for an
 * UNBOUNDED one) our own branch-and-bound searches with them, from that
 * point when it meets them (the log notes both steps).
 * The branch-and-bound:
 *  - Nodes: bounds are propagated over the rows (and, with an incumbent,
 *    over "objective better than the incumbent"), then the relaxation is
 *    solved; integer columns at a bound are fixed by their reduced costs,
 *    and when such a fixing puts in force an indicator row that the point
 *    violates, the relaxation is solved again with that row.
 *    An objective with integer coefficients on integer columns only rounds
 *    node bounds up to its step. Propagation derives a bound only where the
 *    arithmetic behind it is exact enough (terms of 1e15 or more count as
 *    infinite); bounds it pushes past each other or past 1e20 make the node
 *    infeasible.
 *  - Rows: the integer columns' part of a row whose coefficients on them
 *    are whole numbers (up to 1e9) lives on the lattice of their greatest
 *    common divisor, so the relaxations round its sides (less the
 *    continuous part's extremes) to that lattice; a row with no lattice
 *    point between its sides makes the model INFEASIBLE without a node.
 *  - Node selection: after branching, the preferred child is processed next
 *    (a dive); when a dive ends, the open node with the smallest bound (in
 *    minimisation terms) is next, ties going to the oldest node (lowest id).
 *    A dive also ends after 100 nodes more than twice the number of integer
 *    and semi-continuous columns, SOS members and indicators (a dive along
 *    a direction where the relaxation never gets worse).
 *  - Rounding: a node's fractional integer columns are rounded where no row
 *    minds (a column no row locks in that direction). With a callback
 *    registered, the rounded point is not taken at once: it becomes a child
 *    with its integer columns fixed, processed next (the dive resumes
 *    after it), whose relaxation MIPNODE shows like any other, so that rows
 *    a callback adds as cuts apply to it.
 *  - Branching, in this order: a fractional integer column; a
 *    semi-continuous or semi-integer column strictly between 0 and its
 *    nonzero range (children x = 0 and x in [LB, UB]); an SOS the relaxation
 *    violates (members by ascending weight, ties in stored order, split at
 *    the weighted mean of the absolute values); an indicator whose binary is
 *    at its active value while its row is violated (children binary 0 and 1).
 *    Among fractional columns, the 20 most fractional are priced by
 *    Driebeck-Tomlin penalties (the first dual simplex step of each child)
 *    and the one whose worse child degrades the objective most is taken, its
 *    better child first; a child whose penalty passes the incumbent is not
 *    created. Without a noticeable degradation (or for a QP) the most
 *    fractional column is taken, up child first. Ties go to the lower index.
 *  - Indicators: while the binary is free, each side of the row whose M
 *    (from the columns' finite global bounds) is at most
 *    MIP/LinearizationBigM enters the relaxations in big-M form; otherwise
 *    the row is enforced once branching fixes the binary at its active value.
 *  - Relaxations HiGHS leaves undecided ("unknown") or fails on are solved
 *    again from scratch with presolve, then with the primal simplex; if
 *    still undecided, a copy without the linear objective tells infeasible
 *    from feasible, and a copy with every infinite column bound at +-1e9
 *    tells a finite optimum from an unbounded one (a column resting on such
 *    a bound). A HiGHS call that refuses its arguments ends the solve with
 *    SIMPLEX_NUMERIC.
 *  - Every relaxation answer is checked before the search uses it: an
 *    optimum by KKT with HiGHS's multipliers (its value bounds the node),
 *    infeasibility by a Farkas ray, unboundedness by a ray. An answer that
 *    fails is sought again from scratch without presolve by the primal
 *    simplex (a QP without HiGHS's regularisation; "infeasible" needs a
 *    Farkas ray there too), then by the checked solve of continuous models that
 *    QVXoptimize uses (a feasibility LP, multipliers of its own, Ipopt),
 *    which also takes relaxations that HiGHS fails on. A QP run past its
 *    iteration budget has failed. A node with no checked answer, the root
 *    included, is given up.
 *  - Unbounded relaxations: a point of the relaxation (solved without the
 *    linear objective; by the checked solve of the feasibility LP when
 *    HiGHS gives none, or one that fails the check) that breaks an
 *    integrality, semi-continuity, SOS, indicator or cut condition is
 *    branched on as usual, and so is a ray that fills an SOS or breaks an
 *    indicator row at the point. A point that
 *    meets every condition (the relaxation's, or else the incumbent) with a
 *    ray, scaled to move the integer columns by whole numbers, that passes
 *    the ray check on the root relaxation and keeps the SOS, indicators and
 *    cuts makes the model UNBOUNDED; so does a new incumbent whose step from
 *    the last one is such a ray (without a callback). Neither counts while
 *    every node's relaxation is bounded: the ray check's tolerance can pass
 *    a direction that a row turns back far away. The scaling takes the
 *    smallest common denominator (up to 1e9) that the ray's entries show
 *    to within rounding and well beyond chance (each q with q times the
 *    entry within 1e-6 / q of a whole number); decimal data asks for
 *    thousands: 5.922 x0 - 5.8 x1 = 0 holds along (2900, 2961). A node
 *    without such a ray is given up.
 *    At the first unbounded relaxation met without an incumbent whose
 *    point does not meet the model, a search of the model without its
 *    objective (whose relaxations have optima to dive by), within 20000
 *    nodes counted as the solve's and its limits, looks for a point: it
 *    becomes the incumbent (with a callback, once a node of its own has
 *    shown it at MIPNODE, like the Start values).
 *    With a callback, MIPNODE comes first (see QVXsetcallbackfunc); cuts
 *    accepted there send the node back to its relaxation, so the ray must
 *    keep them too.
 *  - Start values are tried after the MIPSTART callback and before the root,
 *    the unset entries completed by the relaxation with the set ones fixed.
 *    With a callback registered, Start values that pass are not taken at
 *    once: they become a node of their own (the set entries and every
 *    integer column fixed at their values), processed before the root,
 *    whose MIPNODE shows them, and become the incumbent there unless the
 *    cuts added break them. Such a node, and every node that only judges a
 *    point the callback has not seen (see QVXsetcallbackfunc), stands for
 *    a point that would be taken at once without a callback: it is no node
 *    of the search, not counted and not held back by MIP/MaxNodes or
 *    MIP/MaxStallingNodes (MaxTime, MIP/MaxSols and stops do end it), and
 *    when given up it leaves no bound open, others covering its domain.
 *  - Feasibility checks (node points, rounded points, proposed and start
 *    solutions: every candidate incumbent) use SPX/PrimalTolerance scaled by
 *    max(1, |side or bound|), plus for a row 1e-12 of its terms' absolute
 *    sum (the rounding of a sum of terms of 5e10 is a few 1e-6, whatever
 *    its side), and MIP/IntegerTolerance, and cover the cuts accepted so
 *    far; "nonzero" for SOS means above SPX/PrimalTolerance.
 *  - Limits: MaxTime, MIP/MaxNodes (nodes whose relaxation was solved, but
 *    for the nodes that only judge a point),
 *    MIP/MaxSols (new incumbents), MIP/MaxStallingNodes (consecutive solved
 *    nodes without a new incumbent), SPX/MaxIterations (summed over all
 *    relaxations). A limit, a callback stop or the interrupt check
 *    (QVXsetinterruptcheck) ends the solve with Status
 *    SUB_OPTIMAL when there is an incumbent, else UNKNOWN, unless the gap is
 *    closed (OPTIMAL). The search ends OPTIMAL once the gap is within
 *    MIP/GapAbs or MIP/GapRel; a node is pruned unless its bound beats the
 *    incumbent by more than MIP/ObjectiveTolerance, or when its bound is
 *    worse than MIP/Cutoff. A node pruned by MIP/ObjectiveTolerance holds
 *    nothing better and leaves no trace in the bound, so a search that runs
 *    out of nodes ends OPTIMAL, with DualObjVal equal to ObjVal unless
 *    nodes were pruned by the gaps. Only a node given up keeps its bound
 *    open (its relaxation failed numerically even from scratch, or its
 *    point breaks the model only within HiGHS's tolerances; the log notes
 *    it). A search that ends without an incumbent is
 *    INFEASIBLE, or UNKNOWN when the cutoff pruned a node; an unbounded
 *    model is UNBOUNDED (see unbounded relaxations), without X.
 *  - Results: Status, ObjVal, DualObjVal (the best bound), MIP/GapAbs,
 *    MIP/GapRel, X, Activity, SPX/NumIters (summed) and the times;
 *    DualSoln, ReducedCost, ColBasis and RowBasis give DATA_NOT_AVAILABLE.
 * The search is deterministic: the same model and parameters give the same
 * node sequence and the same callback calls (limits on time aside).
 * The callback's result: 0 goes on; -9002 (QVX_CB_STOP) stops the solve,
 * which returns 0; any other value stops it and QVXoptimize returns that
 * value when it is one of the error codes above, else ERROR. The best result
 * found stays readable in every case.
 *
 * Semidefinite models (PSD variables or PSD rows) are solved by DSDP, a
 * dual-scaling interior point method, when every column is of type 'C', the
 * objective is linear and there are no SOS or indicator constraints; any
 * other semidefinite model gives ABORT_SOLVER_NOT_AVAILABLE.
 *  - Form: PSD coefficients are read symmetrically (see QVXaddpsdvar). A
 *    column with a finite bound is shifted onto it, a boxed column and a
 *    range row take one more row, one-sided rows a slack, and a free column
 *    is eliminated through a row that holds it (not split into two
 *    nonnegative parts, which leaves the solver without an interior point).
 *  - Parameters: IPM/PrimalTolerance (DSDP's primal feasibility test, and
 *    ours of the recovered rows, relative to 1 + |side|), IPM/DualTolerance
 *    (DSDP's bound on its dual infeasibility), IPM/GapTolerance (DSDP's
 *    relative gap), IPM/MaxIterations, and MaxTime, checked after every
 *    iteration. The others have no effect; DSDP runs without presolve, on
 *    one thread.
 *  - Status: every status is checked on the model itself before it is
 *    reported. A point meets the model when its rows hold within
 *    IPM/PrimalTolerance relative to 1 + |side|, its bounds likewise, and
 *    each PsdX's least eigenvalue is above -IPM/PrimalTolerance x (1 + its
 *    largest diagonal entry). OPTIMAL: such a point, multipliers that are
 *    dual feasible within IPM/DualTolerance (signs that fit the sides and
 *    bounds they rest on, PsdObj - sum_i y_i S_i positive semidefinite when
 *    minimising, negative when maximising) and an objective value within
 *    100 x IPM/GapTolerance (relative) of the bound they prove. SUB_OPTIMAL:
 *    such a point after a limit, a stop or an end that proves no optimum.
 *    UNBOUNDED: such a point and an improving ray (HasPrimalRay 1); with the
 *    ray alone INF_OR_UBD. INFEASIBLE: a Farkas certificate (HasDualRay 1).
 *    A ray's misses may reach 1e-6 of its gain per unit of size (relative to
 *    the rows' and the objective's largest coefficients), a certificate's
 *    (largest multiplier 1) 1e-6 of the coefficients involved. A point that
 *    DSDP's bound on the trace of X stopped is never reported: it leads to
 *    the search for a ray. Where DSDP's own answer lacks its certificate,
 *    one or two more solves look for it: the point of the rows of least
 *    size (sum of the columns' distances from their bounds and of the
 *    traces), whose multipliers are a Farkas certificate when there is
 *    none, and the improving direction of least size. UNKNOWN when no
 *    check settles the model (the log says why), and after a limit or a
 *    stop without a point; INTERIOR_NUMERIC when DSDP fails numerically and
 *    nothing settles the model. A column that no row holds and whose cost
 *    improves without limit makes a feasible model UNBOUNDED.
 *  - NOMEMORY: before DSDP starts, when 8 bytes per entry of each block's
 *    triangle and of its Dim^2 solution, and of the rows' Schur matrix,
 *    cannot be allocated; during the solve, when DSDP's own allocation
 *    fails.
 *  - DSDP bounds the trace of X (first 1e8) and its multipliers (first
 *    1e7). A solve that ends against either bound without settling the
 *    model runs again with that bound 1e4 times wider, at most twice (the
 *    searches for a certificate start from the first bounds again). A
 *    point that misses the rows by at most 1e3 x IPM/PrimalTolerance, or
 *    whose gap stays open, is solved for once more with DSDP's primal and
 *    gap tolerances 100 times tighter. IPM/NumIters counts the iterations
 *    of every run.
 *  - Results: Status, ObjVal and DualObjVal (constant included), X, PsdX
 *    (all Dim^2 entries, symmetric), DualSoln of every row (0 for a row
 *    without finite sides), RC (objective gradient - A'y), Activity (a.x plus
 *    trace(S X) of the PSD terms), in the model's own sense, and
 *    IPM/NumIters. X and ObjVal are typically accurate to about
 *    IPM/GapTolerance, multipliers and reduced costs to about its square
 *    root. ColBasis and RowBasis give DATA_NOT_AVAILABLE.
 *  - DSDP keeps process-wide state, so semidefinite solves run one at a time
 *    and DSDP prints nothing, except its error trace when an allocation of
 *    its own fails. */
QVX_API int QVXoptimize(QVXmodel model);
/* Computes an irreducible infeasible subsystem (IIS) over the column bounds
 * and row sides: a set of single bounds and sides that is infeasible on its
 * own (every other bound and side relaxed to infinity; types, SOS and
 * indicator constraints kept as given) and becomes feasible when any one of
 * them is relaxed. It is irreducible as the attributes show it too: its rows
 * and columns, each with all its sides and bounds, are infeasible, and
 * become feasible when any one of them is dropped whole. A binary's own
 * [0, 1] belongs to its type and is never a member. Only feasibility
 * matters: the objective and the registered callback play no part, and the
 * callback is never called. The model's infeasibility is proven before
 * the search starts, and so is every verdict on a subsystem: "feasible" by
 * a point that meets the subsystem, an LP's "infeasible" by a Farkas ray or
 * a second route, a MIP's by the lattice test or a complete search of our
 * branch-and-bound; so every set the search keeps is infeasible.
 *  - LP (and continuous QP): HiGHS's IIS, then a deletion filter that drops
 *    each member in turn and re-solves, warm-started, keeping it only if the
 *    rest becomes feasible; so the result is irreducible even where HiGHS's
 *    set is not. Its LP solves use dual simplex without presolve.
 *  - MIP: the same filter with our branch-and-bound deciding each
 *    subsystem without the objective, stopping at the first feasible point
 *    (HiGHS's MIP is not asked: it has called feasible models infeasible);
 *    a subsystem that fails the lattice test needs no engine. The filter
 *    starts from HiGHS's IIS of the LP relaxation when that is infeasible,
 *    else from every bound and side, tried in groups that are halved.
 *  - MaxTime bounds the whole call: every solve of the search runs until
 *    one deadline, watched as in QVXoptimize. SPX/MaxIterations bounds the
 *    simplex iterations of all its LP solves together; MIP/MaxNodes and
 *    MIP/MaxStallingNodes bound each MIP solve.
 * On success (0): IISVar/IISCol and IISConstr/IISRow read 1 for each column
 * and row with a bound or side in the set, Status is INFEASIBLE, and the
 * other solution data is discarded (SolutionTime, SolverTime and
 * SPX/NumIters describe the search). A limit reached while reducing also
 * returns 0, with an infeasible subsystem that may not be irreducible; the
 * log says so. Errors:
 *  - IIS_FEASIBLE: the model is feasible;
 *  - ABORT_CTRL_C: the interrupt check (QVXsetinterruptcheck) stopped it;
 *  - ABORT_SOLVER_NOT_AVAILABLE: a semidefinite model;
 *  - ABORT_ITERATION_LIMIT, ABORT_TIME_LIMIT, ABORT_NODE_LIMIT,
 *    ABORT_STALLING_NODE_LIMIT: that limit was reached before infeasibility
 *    was proven;
 *  - IIS_NUMERIC: an engine failed numerically, even from a fresh start,
 *    or the branch-and-bound gave up a node it could not settle, so that
 *    neither verdict on a subsystem was proven;
 *  - -2022 for an indicator whose column is no longer binary, NOMEMORY, and
 *    ERROR for a model already being solved or freed during the call.
 * The solution data is discarded when the search starts. */
QVX_API int QVXcomputeIIS(QVXmodel model);
/* Rounds the bounds of B/I/N columns inward to integers (within
 * MIP/IntegerTolerance) and turns I columns with bounds inside [0, 1] into B;
 * *n is the number of columns changed. A column left with no integer value
 * gives MODEL_INVALID_INT_RELAX and nothing changes. */
QVX_API int QVXcleanupmilp(QVXmodel model, int* n);

/* ------------------------------------------------------------------------
 * Callbacks
 * ------------------------------------------------------------------------ */

/* Registers cb with usrdata (a raw pointer passed back unchanged); NULL
 * clears. Lasts until replaced; not copied by QVXcopymodel.
 * cb(model, cbdata, where, usrdata) runs on the solving thread, only in
 * solves of our branch-and-bound (see QVXoptimize), with no lock of the
 * model held: it may read the model (solution attributes give NO_SOLN until
 * the solve ends) and calls that would change it return ERROR. Each call has
 * its own cbdata, valid only during that call. Where-codes:
 *  - MIPSTART (3): once, first, before the Start values are tried and the
 *    root is solved;
 *  - MIPSOL (4): after each new incumbent is stored, whatever found it (a
 *    node, the Start values, a proposed solution); for a solution proposed
 *    whole, after the callback that proposed it returns. Every other point
 *    (a completed proposal, the Start values, a rounded point) is first
 *    shown at MIPNODE on a node of its own;
 *  - MIPNODE (5): at each node whose relaxation is feasible and not pruned,
 *    after solving it. When cuts were accepted there and no branch was
 *    chosen, the relaxation is re-solved and MIPNODE called again, at most 20
 *    calls per node. A point re-solved after the 20th call's cuts is never
 *    taken as a solution unseen: when it is feasible, the node is split on
 *    an integer column into two children, one holding the point (the node
 *    is given up when no column can be split, or when its relaxation is
 *    still unbounded). A node whose relaxation is unbounded is shown too,
 *    before anything is concluded from it: its point (found without the
 *    objective) moved 1e6 along its ray (largest entry 1), so that a row the
 *    callback holds back and that bounds the ray is broken there, and
 *    relaxation value -1e20 (minimising) or +1e20. */
QVX_API int QVXsetcallbackfunc(QVXmodel model, QVXcallback cb, void* usrdata);
/* Registers an interrupt check with usrdata (a raw pointer passed back
 * unchanged); NULL clears. Lasts until replaced; not copied by QVXcopymodel;
 * ERROR while the model is being solved. During QVXoptimize and
 * QVXcomputeIIS, check(usrdata) is called wherever the solve looks for a stop
 * request (HiGHS's simplex, interior point and MIP interrupt checks, each
 * branch-and-bound node, each DSDP iteration, before each IIS subsystem is
 * decided), so it must be cheap. It is called on the solving thread or on one
 * of HiGHS's worker threads, possibly on several at once, with no lock of the
 * model held: it may read the model, and calls that would change it return
 * ERROR. Once it returns nonzero it is not called again in that solve, and
 * the solve ends as at a callback's stop: QVXoptimize returns 0 with the best
 * result found (Status SUB_OPTIMAL with a feasible point, else UNKNOWN;
 * OPTIMAL when the gap was closed), and QVXcomputeIIS returns ABORT_CTRL_C. A
 * continuous QP solved by HiGHS has no such check and runs on. */
QVX_API int QVXsetinterruptcheck(QVXmodel model, QVXinterruptcheck check, void* usrdata);
/* Answers a what-code inside the running callback (see QVX_WHAT_TABLE).
 * Checks in order: cbdata must be the running callback's context (-3), where
 * its where-code (CB_INVALID_WHERE), what one of the 30 codes
 * (CB_INVALID_WHAT) answered at that where-code (CB_INVALID_WHERE); 303/316
 * without an incumbent give NO_SOLN; out NULL gives -3. Scalar codes write an
 * int or a double; array codes write a pointer to a library-owned array,
 * valid until the callback returns. There is no presolve: the PRE_* codes
 * describe the model as stored (203-206 the stored bounds and sides, 209-211
 * its matrix by columns, 211 with a closing entry), and 303 = 316,
 * 304 = 317. 300 is +1e20 (minimising) or -1e20 (maximising) without an
 * incumbent; 301 is -1e20 (minimising) or +1e20 before the root is solved,
 * then the smallest bound over the open nodes, the current node, the nodes
 * pruned by bound and the incumbent; 305 holds reduced costs in the model's
 * own sense; 313/314 the current node's bounds, those QVXcbbranch judges a
 * split within: the relaxation's, narrowed where reduced costs fix integer
 * columns once it is solved (+-1e20 for infinite); 302 is -1e20
 * (minimising) or +1e20 at a node whose relaxation is unbounded. Counters
 * start at 0; 306 counts nodes whose relaxation was solved, the current one
 * and those that only judge a point excluded; 307 every feasible solution
 * found or proposed; 310 ids follow creation order (root 0), and at MIPSOL
 * it is the node being processed (0 before the root). */
QVX_API int QVXcbget(void* cbdata, int where, int what, void* out);

/* Adds the cut sum val*x[ind] (sense) rhs to the current node and the rest of
 * the search, as a row of every later relaxation. It is in force at once: a
 * solution proposed later in the same callback is completed and checked
 * with it. Exactly nnz indices and coefficients are read. Failures: cbdata
 * or sense -3, a bad column -2003, a repeated column -2000, a NaN or
 * infinite coefficient or rhs CB_INVALID_SUBMISSION. Results: 0 accepted; 1
 * not added, because no point within the columns' global bounds violates
 * it, or its nonzero coefficient magnitudes span more than a factor 1e12; 2
 * called outside MIPNODE. */
QVX_API int QVXcbcut(void* cbdata, int nnz, const int* ind, const double* val, char sense,
                     double rhs);
/* As QVXcbcut; the presolved columns are the model's own. */
QVX_API int QVXcbcutp(void* cbdata, int nnz, const int* ind, const double* val, char sense,
                      double rhs);
/* Asks to branch the current node on col: the down child gets x <= floor(value)
 * and the up child x >= floor(value) + 1; way < 0 explores down first, > 0 up
 * first, 0 lets the library choose (the side nearer the relaxation's value).
 * Failures: -3, -2003, CB_INVALID_SUBMISSION for a NaN or infinite value.
 * Results, checked in this order: 2 called outside MIPNODE; 1 the column is
 * continuous or semi-continuous ('C', 'S'); 2 one child would be empty under
 * the node's bounds (those QVXcbget 313/314 show), or not smaller than the
 * node (from 2^53 on, floor(value) + 1 can round back to floor(value)); 0
 * accepted. The last accepted call of a callback decides, and the cuts
 * accepted in the same callback reach both children. A branch is taken even
 * when the node's relaxation point is feasible: that point lies in one of
 * the children. */
QVX_API int QVXcbbranch(void* cbdata, int col, int way, double value);
/* As QVXcbbranch; the presolved column is the model's own. */
QVX_API int QVXcbbranchp(void* cbdata, int precol, int way, double value);
/* Proposes a solution at any where-code: sol has NumVars entries; entries
 * equal to QVX_UNDEFINED are unset and completed by solving the continuous
 * relaxation with the set entries fixed. The result is checked against the
 * whole model (bounds, rows, integrality, SOS, indicators, semi-continuity)
 * and the cuts accepted so far (those of the same callback included) with
 * SPX/PrimalTolerance (scaled by max(1, |side|)) and MIP/IntegerTolerance.
 * Failures: -3 (cbdata, sol or objval NULL), CB_INVALID_SUBMISSION (a NaN or
 * infinite entry other than QVX_UNDEFINED).
 * Results: 0 accepted. A solution given whole becomes the incumbent, and its
 * MIPSOL callback follows once this callback returns (until then QVXcbget
 * still shows the old incumbent), unless a cut accepted later in the same
 * callback breaks it. A completed one, which the callback has not seen,
 * becomes a node of its own (the set entries and every integer column
 * fixed at their values in it), processed before the search goes on, whose
 * MIPNODE shows it: it becomes the incumbent there, with its MIPSOL,
 * unless cuts added there break it, a better incumbent came first, or the
 * search ends before; 1 infeasible or not completed; 2 feasible but not
 * better than the incumbent by more than MIP/ObjectiveTolerance (or worse
 * than MIP/Cutoff).
 * *objval is always written: the objective of the completed solution, or
 * +1e20 (minimising) / -1e20 (maximising) when there is no feasible one. */
QVX_API int QVXcbsolution(void* cbdata, const double* sol, double* objval);
/* As QVXcbsolution, indexed by presolved column (PRE_NUMVARS = NumVars). */
QVX_API int QVXcbsolutionp(void* cbdata, const double* sol, double* objval);

#ifdef __cplusplus
}
#endif

#endif /* ZODURIDADO_H */
