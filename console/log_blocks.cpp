/*
 * Plans block filling and joining in single greedy passes that look only at counts and lengths.
 * Both functions just return a plan, which the caller must apply in order, since entries refer to
 * lines and blocks by position.
 */
#include "console/log_blocks.h"

namespace talvero::console {

AppendPlan plan_append(const LastBlock& last, std::span<const std::size_t> line_chars,
                       const BlockLimits& limits)
{
    AppendPlan plan;
    if (line_chars.empty()) return plan;
    plan.before.reserve(line_chars.size());
    struct Filling {
        int lines;
        int room;  // lines it takes
    };
    Filling block{0, 0};
    bool have_block = false;
    std::size_t block_chars = 0;
    plan.into_last =
        last.log_empty || (last.small && last.lines < limits.open_lines && last.chars < limits.max_chars);
    if (plan.into_last) {
        // An empty log starts with a small block even for a batch: with limits 100 and 10, 250
        // lines fill 10, 100, 100, then four of 10.
        block = {last.log_empty ? 0 : last.lines, limits.open_lines};
        have_block = true;
        block_chars = last.log_empty ? 0 : last.chars;
    }
    std::size_t left = line_chars.size();
    for (const std::size_t chars : line_chars) {
        if (have_block && block.lines == 0) {
            plan.before.push_back(Before::nothing);
        } else if (have_block && block.lines < block.room && block_chars < limits.max_chars) {
            plan.before.push_back(Before::line_break);
        } else {
            // A batch fills whole blocks at once; what remains of it, and a line logged
            // alone, go to small ones.
            if (have_block) plan.block_lines.push_back(block.lines);
            plan.before.push_back(Before::new_block);
            block = {0, left >= static_cast<std::size_t>(limits.lines_per_block) ? limits.lines_per_block
                                                                                 : limits.open_lines};
            have_block = true;
            block_chars = 0;
        }
        ++block.lines;
        block_chars += chars + 1;
        --left;
    }
    // The block still open is counted here; empty input returned earlier, so no zero entry arises.
    plan.block_lines.push_back(block.lines);
    return plan;
}

JoinPlan plan_joins(std::span<const SmallBlock> run, const BlockLimits& limits)
{
    JoinPlan plan;
    if (run.size() < 2) return plan;
    JoinPlan::Group g{0, 0, 0};
    std::size_t chars = 0;
    const auto close = [&] {
        if (g.count > 1)
            plan.groups.push_back(g);
        else
            plan.left_alone.push_back(g.first);
    };
    for (std::size_t i = 0; i < run.size(); ++i) {
        // The count test lets a block too big by itself still start a group. With a limit of 100
        // lines, 60 then 50 closes the 60 alone.
        if (g.count > 0 &&
            (g.lines + run[i].lines > limits.lines_per_block || chars + run[i].chars > limits.max_chars)) {
            close();
            g = {i, 0, 0};
            chars = 0;
        }
        ++g.count;
        g.lines += run[i].lines;
        chars += run[i].chars;
    }
    // A last group short of lines_per_block is reported nowhere, so its blocks stay small and can
    // join later ones.
    if (g.lines >= limits.lines_per_block) close();
    return plan;
}

}  // namespace talvero::console
