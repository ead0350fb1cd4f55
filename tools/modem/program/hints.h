#pragma once
// What the module tells the operator once it is up: what to pick in the window, or why the
// window will not list the module and what to run instead.

#include "tools/modem/modem_sim.h"
#include "tools/modem/program/options.h"

namespace talvero::sim::program {

// On standard error. argv: the command line, repeated where it must be run through sudo.
void say_where_to_connect(const ModemSim& sim, const Options& opts, int argc, char** argv);

}  // namespace talvero::sim::program
