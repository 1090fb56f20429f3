#pragma once
// korlctl is a front-end over the operations: their names are its own.
#include "OpError.h"

namespace korlctl {
using namespace ops;
} // namespace korlctl
