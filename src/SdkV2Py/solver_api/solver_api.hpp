// The solver library functions the module calls: declared once, in the
// library's public header.
#pragma once

#include "zoduridado.h"
