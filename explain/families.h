#pragma once
// The answer families: each file (signal.cpp, registration.cpp, …) reads its answers into
// meanings and holds the tables they are read from. The registry in answer.cpp lists the
// families once; what a family answers to, and its tables, are in its own file.

#include "explain/answer.h"
#include "explain/tables.h"

#include <optional>
#include <span>
#include <string_view>

namespace talvero::explain {

// The answer a line is, by the text it starts with; read takes the whole line, trimmed.
struct Reader {
    std::string_view prefix;
    std::optional<Meaning> (*read)(std::string_view line);
};

struct Family {
    std::string_view name;
    std::span<const Reader> readers;
    std::span<const Table> tables;
    std::span<const NamedTable> named_tables = {};
};

namespace family {
extern const Family signal;        // +CSQ
extern const Family registration;  // +CREG, +CGREG, +CEREG
extern const Family errors;        // +CME ERROR
extern const Family sim;           // +CPIN
extern const Family http;          // +SHREQ, +SHREAD, +SHSTATE
extern const Family contexts;      // +APP PDP, +CNACT, +CGACT, +CGATT
extern const Family clock;         // *PSUTTZ, DST, +CCLK
extern const Family files;         // +CFSGFIS, DOWNLOAD
}  // namespace family

}  // namespace talvero::explain
