#pragma once
// A sideways include from the floor, for the layer check's own test.
#include "serial/serial_port.h"
