#pragma once
// A wrong-way include in angle brackets, which the compiler finds all the same.
#include "serial/serial_port.h"
#include <console/log_view.h>
