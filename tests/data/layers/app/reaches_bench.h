#pragma once
// A project folder that is no layer: no layer includes it.
#include "bench/bench_support.h"
