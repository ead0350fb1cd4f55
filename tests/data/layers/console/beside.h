#pragma once
// An include that leaves the source tree, beside includes along the arrows.
#include "link/reader.h"
#include <text/utf8.h>
#include "../../outside.h"
