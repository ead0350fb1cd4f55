#pragma once
// A layer inside a folder that is no layer: its own files and the arrows' are fine.
#include "text/utf8.h"
#include "tools/sim/fine.h"
