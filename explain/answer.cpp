/*
 * Finds the reader for a received line by its prefix and renders the resulting Meaning as text.
 * The families are walked in the order of kFamilies, both for reading a line and for gathering
 * their tables into one list.
 */
#include "explain/answer.h"

#include "explain/families.h"
#include "explain/fields.h"

#include <vector>

namespace talvero::explain {

namespace {

// The families, each once: what a family answers to and its tables are in its own file.
constexpr const Family* kFamilies[] = {
    &family::signal, &family::registration, &family::errors, &family::sim,
    &family::http,   &family::contexts,     &family::clock,  &family::files,
};

}  // namespace

std::optional<Meaning> explain_answer(std::string_view line)
{
    // Measured before trimming, so surrounding blanks count towards the limit.
    if (line.size() > kLongestAnswer) return std::nullopt;
    line = trim(line);
    for (const Family* family : kFamilies) {
        for (const Reader& reader : family->readers) {
            // The first matching prefix decides: if its reader gives nullopt, no later reader is
            // tried. A prefix that begins another one must therefore come after it.
            if (line.substr(0, reader.prefix.size()) == reader.prefix) return reader.read(line);
        }
    }
    return std::nullopt;
}

std::string to_text(const Meaning& meaning)
{
    std::string out = meaning.title;
    for (const std::string& fact : meaning.facts) out.append("\n").append(fact);
    for (const Source& source : meaning.sources) {
        out.append("\nSource: ").append(source.document).append(", ").append(source.section);
    }
    return out;
}

std::span<const Table> all_tables()
{
    // Built on the first call and never changed afterwards, so the returned span stays valid
    // between calls.
    static const std::vector<Table> tables = [] {
        std::vector<Table> all;
        for (const Family* family : kFamilies)
            all.insert(all.end(), family->tables.begin(), family->tables.end());
        return all;
    }();
    return tables;
}

std::span<const NamedTable> all_named_tables()
{
    static const std::vector<NamedTable> tables = [] {
        std::vector<NamedTable> all;
        for (const Family* family : kFamilies)
            all.insert(all.end(), family->named_tables.begin(), family->named_tables.end());
        return all;
    }();
    return tables;
}

}  // namespace talvero::explain
