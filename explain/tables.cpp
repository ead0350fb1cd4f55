/*
 * Finds a table's row by linear search, the first match winning: a number by its range, both ends
 * included, a name by its exact text.
 */
#include "explain/tables.h"

namespace talvero::explain {

const Row* find(std::span<const Row> rows, long long value)
{
    for (const Row& row : rows) {
        if (row.low <= value && value <= row.high) return &row;
    }
    return nullptr;
}

const NamedRow* find(std::span<const NamedRow> rows, std::string_view name)
{
    for (const NamedRow& row : rows) {
        if (row.name == name) return &row;
    }
    return nullptr;
}

}  // namespace talvero::explain
