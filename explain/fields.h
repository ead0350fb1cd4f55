#pragma once
// The fields of an answer line after its prefix: the splitter is the answers' readers'
// (text/answer_fields.h), so that the tooltips and the procedures split a line alike.

#include "text/answer_fields.h"

namespace talvero::explain {

using text::Field;
using text::kMostFields;
using text::number;
using text::quoted_hex;
using text::split_fields;
using text::trim;

}  // namespace talvero::explain
