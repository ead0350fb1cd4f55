#pragma once
// Which block of the log view each appended line goes into, and which small blocks are
// joined once they have scrolled out of sight: plain arithmetic over line counts and
// lengths, no Qt, so that every case can be checked in a table (console_log_edit_test).
//
// The view keeps up to lines_per_block log lines in one text block, separated by U+2028.
// Lines logged one at a time go into small blocks of up to open_lines lines, since Qt lays
// a whole block out again whenever text is added to it; a batch of at least lines_per_block
// lines fills whole blocks at once. No block grows past max_chars characters by appends.

#include <cstddef>
#include <span>
#include <vector>

namespace talvero::console {

struct BlockLimits {
    int lines_per_block;
    int open_lines;  // lines logged one at a time share a block up to this many
    std::size_t max_chars;
};

// The log's last block as the view keeps it.
struct LastBlock {
    bool log_empty = true;  // no line yet: the first goes into the document's empty block
    int lines = 0;          // its log lines
    bool small = false;     // lines logged one at a time, which may still take more
    std::size_t chars = 0;  // its length, separators included
};

// What comes before each appended line in the text inserted at the end of the log.
enum class Before {
    nothing,     // the log's very first line
    line_break,  // U+2028: the same block as the line before
    new_block,   // a paragraph end: the line starts a block
};

struct AppendPlan {
    bool into_last = false;        // the first line joins the last block
    std::vector<Before> before;    // one for each line
    std::vector<int> block_lines;  // each block the append fills, in order (the last block
                                   // first when into_last), with its log lines afterwards
};

// Where the lines of one append go; line_chars holds each line's length.
AppendPlan plan_append(const LastBlock& last, std::span<const std::size_t> line_chars,
                       const BlockLimits& limits);

// A small block just above the view, oldest first, as joining sees it.
struct SmallBlock {
    int lines;
    std::size_t chars;  // its length, with its paragraph end
};

struct JoinPlan {
    struct Group {
        std::size_t first, count;  // blocks of the run joined into one
        int lines;
    };
    std::vector<Group> groups;
    // Blocks that nothing beside them fits: they stay as they are and take no more lines.
    std::vector<std::size_t> left_alone;
};

// Groups of whole blocks of the run, each as many lines as fit in lines_per_block lines and
// max_chars characters; a group is joined only once the block after it would not fit, so
// that every joined block is as full as it can be.
JoinPlan plan_joins(std::span<const SmallBlock> run, const BlockLimits& limits);

}  // namespace talvero::console
