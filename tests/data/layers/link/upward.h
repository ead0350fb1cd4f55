#pragma once
// A wrong-way include, for the layer check's own test.
#include "console/log_view.h"
#include "text/utf8.h"
