// A wrong-way include that climbs out of its folder.
#include "text/utf8.h"
#include "../link/reader.h"
