// Includes along the arrows, in every form the check reads, and headers that are not the
// project's: none of them may be refused.
#include "reaches_bench.h"
#include "console/log_view.h"
#include <console/log_view.h>
#include "../console/log_view.h"
#include "console/../console/log_view.h"
#include <QWidget>
#include <sys/types.h>
#include <vector>
