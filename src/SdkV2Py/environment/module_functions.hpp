// The module functions on parameters, models and the default environment.
#pragma once

#include "foundation/function.hpp"

namespace zdd {

extern const FunctionDef kModelsDef;
extern const FunctionDef kParamHelpDef;
extern const FunctionDef kVersionDef;
extern const FunctionDef kReadParamsDef;
extern const FunctionDef kResetParamsDef;
extern const FunctionDef kSetParamDef;
extern const FunctionDef kSystemDef;
extern const FunctionDef kWriteParamsDef;

}  // namespace zdd
