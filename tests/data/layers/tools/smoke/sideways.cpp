// Beside the arrow to serial/, a sideways include of the layer next to it, and one of the
// folder around them, which is no layer.
#include "serial/serial_port.h"
#include "tools/sim/fine.h"
#include "tools/shared.h"
