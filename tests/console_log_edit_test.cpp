// The log view's rooms, each on its own: the planning of its blocks (a table of cases), the
// engine that appends, the accessible text, the scroll bar and Qt's private slot it is wired
// to, the colours by kind, finding, saving, what the read-only view lets the operator do;
// and the window's Manual AT entry and parameter prompts. The widgets are the real window's
// (console::build_window) on Qt's offscreen platform, driven through the keyboard.

#include "console/command_entry.h"
#include "console/log_accessible.h"
#include "console/log_blocks.h"
#include "console/log_edit.h"
#include "console/log_find.h"
#include "console/log_paint.h"
#include "console/log_read_only.h"
#include "console/log_save.h"
#include "console/main_window.h"
#include "console/parameter_prompts.h"
#include "console/qt_text.h"
#include "tests/support/waits.h"
#include "tests/window_support/events.h"
#include "tests/window_support/modal.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QWidget>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

// Failures show the text, not its UTF-16 units.
void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

using namespace talvero;
using namespace std::chrono_literals;
using console::Before;

namespace {

// Where Qt would keep a file dialog's history: a folder of this run's own, which must stay empty.
QString g_config_home;

// ---- The planning of the blocks -------------------------------------------------------

const console::BlockLimits kLimits{64, 8, 8192};

// One row of the append table: the state of the log's last block and a batch of lines go in, and
// the plan that must come out stands beside them.
struct AppendCase {
    const char* name;
    // The state of the block the log ends with before the batch arrives. A default-made value
    // stands for the single empty block of an empty log.
    console::LastBlock last;
    // The length of each line of the batch in characters. The planner is given lengths and no
    // text, so a case can use 3000-character lines without building them.
    std::vector<std::size_t> line_chars;
    // True when the batch's first line goes into the block that is already there, which also makes
    // that block the first entry of block_lines.
    bool into_last;
    // One entry per line of the batch: what has to be put in front of it, which is nothing, a line
    // break inside the block, or a new block.
    std::vector<Before> before;
    // The line count of each block the batch touches once it is in. Lines that were there before
    // count too: one line joining a block of 3 gives {4}, not {1}.
    std::vector<int> block_lines;
};

// Gives the entries for one block's share of a batch: the first line's own, then line_breaks
// further lines. The result has line_breaks + 1 entries, so a full block of 64 is written
// breaks(Before::new_block, 63).
std::vector<Before> breaks(Before first, int line_breaks)
{
    std::vector<Before> out{first};
    out.insert(out.end(), static_cast<std::size_t>(line_breaks), Before::line_break);
    return out;
}

// Puts the shares of several blocks end to end, in the order of the lines, to make the flat list
// that a plan holds.
std::vector<Before> joined(std::initializer_list<std::vector<Before>> parts)
{
    std::vector<Before> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The rules the rows pin down: a batch first tops up a small last block to 8 lines, then makes
// blocks of 64 while at least 64 lines are left, then small blocks of up to 8. For 100 lines into
// an empty log that is 8, then 64 (28 left), then 8, 8, 8 and 4. A block closes once it holds 8192
// characters or more, and the line that crosses the bound still goes in: with lines of 3000, the
// third starts at 6000 and ends the block at 9000, so the fourth opens a new one.
std::vector<AppendCase> append_cases()
{
    const console::LastBlock empty{};
    // A block at the 64-line limit that is not marked small. Its 3000 characters are well below
    // 8192, so in the cases that use it the refusal does not come from the character bound.
    const console::LastBlock full{false, 64, false, 3000};
    const std::vector<std::size_t> one{40};
    return {
        {"the log's first line goes into the empty block", empty, one, true, {Before::nothing}, {1}},
        {"a line logged alone joins a small block with room",
         {false, 3, true, 120},
         one,
         true,
         {Before::line_break},
         {4}},
        {"a small block of 8 lines takes no more",
         {false, 8, true, 330},
         one,
         false,
         {Before::new_block},
         {1}},
        {"a small block at the character bound takes no more",
         {false, 2, true, 8192},
         one,
         false,
         {Before::new_block},
         {1}},
        {"a full block takes no more", full, one, false, {Before::new_block}, {1}},
        {"a batch of 64 fills one block",
         full,
         std::vector<std::size_t>(64, 40),
         false,
         breaks(Before::new_block, 63),
         {64}},
        {"a batch of 70: a full block, the rest in a small one",
         full,
         std::vector<std::size_t>(70, 40),
         false,
         joined({breaks(Before::new_block, 63), breaks(Before::new_block, 5)}),
         {64, 6}},
        {"a batch fills a small block to 8 first",
         {false, 5, true, 200},
         std::vector<std::size_t>(10, 40),
         true,
         joined({breaks(Before::line_break, 2), breaks(Before::new_block, 6)}),
         {8, 7}},
        {"long lines close a block once it is past the character bound",
         empty,
         std::vector<std::size_t>(4, 3000),
         true,
         joined({breaks(Before::nothing, 2), {Before::new_block}}),
         {3, 1}},
        {"the first batch of 100: 8 into the empty block, then whole blocks while 64 are left",
         empty,
         std::vector<std::size_t>(100, 40),
         true,
         joined({breaks(Before::nothing, 7), breaks(Before::new_block, 63), breaks(Before::new_block, 7),
                 breaks(Before::new_block, 7), breaks(Before::new_block, 7), breaks(Before::new_block, 3)}),
         {8, 64, 8, 8, 8, 4}},
    };
}

// Calls the planner alone, without a document or a widget, so a failure here lies in the
// arithmetic and not in the engine that carries out the plan.
TEST(LogBlocks, EachAppendedLineGoesWhereThePlanSays)
{
    for (const AppendCase& c : append_cases()) {
        SCOPED_TRACE(c.name);
        const console::AppendPlan plan = console::plan_append(c.last, c.line_chars, kLimits);
        EXPECT_EQ(plan.into_last, c.into_last);
        EXPECT_EQ(plan.before, c.before);
        EXPECT_EQ(plan.block_lines, c.block_lines);
    }
}

// One row of the joining table: a run of neighbouring small blocks, and the groups of them that
// are to be merged into one block each.
struct JoinCase {
    const char* name;
    std::vector<console::SmallBlock> run;
    // Where each expected group starts, as an index into run, and how many blocks it takes. The
    // two lists run in parallel, together with group_lines.
    std::vector<std::size_t> group_firsts, group_counts;
    std::vector<int> group_lines;
    // Indexes of blocks that are given up on because they cannot be merged with a neighbour.
    // Blocks that merely wait for more to arrive are in neither list, as the case of seven shows.
    std::vector<std::size_t> left_alone;
};

std::vector<console::SmallBlock> blocks_of(std::size_t n, int lines, std::size_t chars)
{
    return std::vector<console::SmallBlock>(n, console::SmallBlock{lines, chars});
}

// A group is settled when it reaches 64 lines or when the next block would take it past a bound.
// Eight blocks of 8 make exactly 64; seven make 56 and are kept waiting. Unlike appending, joining
// does not cross the character bound: with blocks of 3000, two give 6000 and a third would give
// 9000, so the group closes at two, and the last two blocks wait.
std::vector<JoinCase> join_cases()
{
    // 60 lines and the next block's 8 would make 68, over 64, so block 0 cannot start a group. The
    // eight blocks behind it then form one that begins at index 1.
    std::vector<console::SmallBlock> alone_first = {{60, 2400}};
    for (const auto& b : blocks_of(8, 8, 330)) alone_first.push_back(b);
    return {
        {"one block: nothing to join", blocks_of(1, 8, 330), {}, {}, {}, {}},
        {"eight blocks of 8 become one of 64", blocks_of(8, 8, 330), {0}, {8}, {64}, {}},
        {"seven wait for more", blocks_of(7, 8, 330), {}, {}, {}, {}},
        {"a group is joined once the next block would not fit", blocks_of(9, 8, 330), {0}, {8}, {64}, {}},
        {"a block nothing beside fits stays alone", alone_first, {1}, {8}, {64}, {0}},
        {"the character bound closes a group", blocks_of(4, 4, 3000), {0}, {2}, {8}, {}},
    };
}

TEST(LogBlocks, SmallBlocksAreJoinedAsFullAsTheyGo)
{
    for (const JoinCase& c : join_cases()) {
        SCOPED_TRACE(c.name);
        const console::JoinPlan plan = console::plan_joins(c.run, kLimits);
        std::vector<std::size_t> firsts, counts;
        std::vector<int> lines;
        // Spreads the groups over three plain lists so that a mismatch is printed as numbers by
        // the test framework.
        for (const auto& g : plan.groups) {
            firsts.push_back(g.first);
            counts.push_back(g.count);
            lines.push_back(g.lines);
        }
        EXPECT_EQ(firsts, c.group_firsts);
        EXPECT_EQ(counts, c.group_counts);
        EXPECT_EQ(lines, c.group_lines);
        EXPECT_EQ(plan.left_alone, c.left_alone);
    }
}

// ---- The window's controls, as the window lays them out --------------------------------

std::string line_of(const char* kind, int i)
{
    return "[2026-12-17 06:00:" + std::string(i < 10 ? "0" : "") + std::to_string(i % 60) + "] [" + kind +
           "] line " + std::to_string(i);
}

// Gives each test a fresh real window that is shown and active, with helpers to append log lines
// and to press keys where the focus is. The controls are reached through c, whose pointers are of
// use only while root lives.
class LogWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = std::make_unique<QWidget>();
        c = console::build_window(root.get());
        root->show();
        // Keys go to the focus widget, and Qt reports one only for an active window. Without these
        // waits focus() could return null in the first key press. A failed assertion here also
        // keeps the test's body from running.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(root.get()));
        root->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
    }
    // Hands all the lines over in a single call, which makes them one batch. How lines are split
    // into calls decides how they share text blocks, so tests choose the batch size on purpose.
    void append(const std::vector<std::string>& lines)
    {
        QStringList l;
        for (const auto& line : lines) l << console::to_qt(line);
        c.log_text->append_lines(l.join(QLatin1Char('\n')));
    }
    // The log as one string. A break inside a block and the end of a block both read as a line
    // feed here, so the result does not depend on how the lines are grouped.
    QString shown() const { return c.log_text->toPlainText(); }
    QWidget* focus() const { return QApplication::focusWidget(); }
    // Sends the key to whichever widget has the focus at that moment, as a keyboard does. A test
    // that must reach a certain widget sets the focus first.
    void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(focus(), k, m); }

    std::unique_ptr<QWidget> root;
    console::Controls c;
};

// ---- The engine ------------------------------------------------------------------------

TEST_F(LogWindow, TheEngineKeepsEveryLineInOrderWhateverTheBatches)
{
    std::vector<std::string> all;
    int n = 0;
    // Sizes on both sides of the limits of 8 and 64, in a mixed order, so that lines join existing
    // blocks as well as open new ones. They add up to 342 lines.
    for (const int batch : {1, 1, 3, 64, 70, 1, 200, 2}) {
        std::vector<std::string> lines;
        for (int i = 0; i < batch; ++i) lines.push_back(line_of("RX", n++));
        append(lines);
        all.insert(all.end(), lines.begin(), lines.end());
    }
    QStringList expected;
    for (const auto& l : all) expected << console::to_qt(l);
    EXPECT_EQ(shown(), expected.join(QLatin1Char('\n')));
    EXPECT_EQ(c.log_text->line_count(), n);
    // Shows that lines really share blocks: 342 / 8 is 42 in whole numbers, so at most 41 blocks
    // may hold the 342 lines, more than 8 lines each on average. One block per line would give
    // 342.
    EXPECT_LT(c.log_text->document()->blockCount(), n / 8);
}

// ---- The accessible text ---------------------------------------------------------------

TEST_F(LogWindow, TheAccessibleTextReadsTheLinesAndIsReadOnly)
{
    append({line_of("RX", 1), line_of("TX", 2), line_of("INFO", 3)});
    QAccessibleInterface* acc = QAccessible::queryAccessibleInterface(c.log_text);
    ASSERT_TRUE(acc);
    EXPECT_TRUE(acc->state().readOnly);
    EXPECT_FALSE(acc->state().editable);
    EXPECT_FALSE(acc->editableTextInterface());
    const QString joined = shown();
    EXPECT_EQ(acc->text(QAccessible::Value), joined);
    QAccessibleTextInterface* text = acc->textInterface();
    ASSERT_TRUE(text);
    // The offset just after the first line feed, where the second line starts. The query below
    // uses a point 3 characters further in, so the answer has to be widened back to the line's
    // start.
    const int second = static_cast<int>(joined.indexOf(QLatin1Char('\n'))) + 1;
    int start = -1, end = -1;
    // The three lines came as one batch and may sit in one text block, yet a paragraph has to mean
    // one log line to a screen reader, not the whole block.
    EXPECT_EQ(text->textAtOffset(second + 3, QAccessible::ParagraphBoundary, &start, &end),
              console::to_qt(line_of("TX", 2)));
    EXPECT_EQ(start, second);
    // An assistive tool's attempt to replace the text has to leave the log as it is.
    acc->setText(QAccessible::Value, QStringLiteral("replaced"));
    EXPECT_EQ(shown(), joined);
}

// ---- The scroll bar, and the private slot of Qt's that it is wired to -----------------

TEST_F(LogWindow, AClickBesideTheThumbPagesTheView)
{
    // The connection to QPlainTextEdit's slot by its name: Qt renaming it fails here first.
    EXPECT_TRUE(c.log_text->pages_on_click());
    // Far more lines than the window shows, so the scroll bar has a range and room for several
    // pages.
    std::vector<std::string> lines;
    for (int i = 0; i < 600; ++i) lines.push_back(line_of("RX", i));
    append(lines);
    // Lets the event loop run the pending layout, so the bar's range and thumb are up to date
    // before they are measured.
    QTest::qWait(20);
    QScrollBar* bar = c.log_text->verticalScrollBar();
    bar->setValue(0);
    // The text position at the view's top left corner. Comparing it before and after proves that
    // the text moved and not just the bar's value.
    const int top_before = c.log_text->cursorForPosition(QPoint(2, 2)).position();
    // The style option is filled by hand because QScrollBar's own initStyleOption is protected.
    // The style needs range, position and page step to say where the thumb is.
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = Qt::Vertical;
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.pageStep = bar->pageStep();
    option.singleStep = bar->singleStep();
    const QRect thumb =
        bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
    // Ten pixels below the thumb, in the bare groove: a click there asks for a page, while one on
    // the thumb would start a drag.
    const QPoint below(bar->width() / 2, thumb.bottom() + 10);
    QTest::mouseClick(bar, Qt::LeftButton, {}, below);
    EXPECT_GT(bar->value(), 0);
    EXPECT_GT(c.log_text->cursorForPosition(QPoint(2, 2)).position(), top_before);
    // About a page: not a line, not the end.
    EXPECT_GE(bar->value(), bar->pageStep() / 2);
    EXPECT_LT(bar->value(), bar->maximum());
}

// ---- The colours by kind ---------------------------------------------------------------

TEST(LogColours, EachLineNamesItsKindAfterItsTimeStamp)
{
    struct Case {
        const char* line;
        console::LineKind kind;
    };
    // The kind counts only when the whole bracketed word matches in its place after the time
    // stamp. A longer word such as RXX, an unknown kind, a line without brackets and one too short
    // to hold a stamp all give none; an empty message after the kind is still of that kind.
    const Case cases[] = {
        {"[2026-12-17 06:00:00] [RX] +CSQ: 21,99", console::LineKind::rx},
        {"[2026-12-17 06:00:00] [RX] ", console::LineKind::rx},
        {"[2026-12-17 06:00:00] [TX] AT", console::LineKind::tx},
        {"[2026-12-17 06:00:00] [INFO] Connected", console::LineKind::info},
        {"[2026-12-17 06:00:00] [WARN] No response", console::LineKind::warn},
        {"[2026-12-17 06:00:00] [ERROR] Read error: gone", console::LineKind::error},
        {"[2026-12-17 06:00:00] [DEBUG] other", console::LineKind::none},
        {"[2026-12-17 06:00:00] [RXX] no", console::LineKind::none},
        {"[2026-12-17 06:00:00] RX no brackets", console::LineKind::none},
        {"RX] short", console::LineKind::none},
        {"", console::LineKind::none},
        {"   typed by hand", console::LineKind::none},
    };
    for (const Case& c : cases) EXPECT_EQ(console::line_kind(console::to_qt(c.line)), c.kind) << c.line;
}

// Fixed colours, so that the colour tests do not depend on the theme of the machine they run on.
QPalette light_palette()
{
    QPalette p;
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::Text, Qt::black);
    p.setColor(QPalette::Window, QColor(0xef, 0xef, 0xef));
    p.setColor(QPalette::WindowText, Qt::black);
    return p;
}

QPalette dark_palette()
{
    QPalette p;
    p.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    p.setColor(QPalette::Text, QColor(0xe6, 0xe6, 0xe6));
    p.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
    p.setColor(QPalette::WindowText, QColor(0xe6, 0xe6, 0xe6));
    p.setColor(QPalette::Highlight, QColor(0x3d, 0x6e, 0xb4));
    p.setColor(QPalette::HighlightedText, Qt::white);
    return p;
}

struct PaletteCase {
    const char* name;
    QPalette palette;
};

std::vector<PaletteCase> palettes()
{
    return {{"light", light_palette()}, {"dark", dark_palette()}};
}

TEST(LogColours, EveryKindReadsOnTheBackgroundAndDiffersFromTheOthers)
{
    for (const PaletteCase& pc : palettes()) {
        SCOPED_TRACE(pc.name);
        const console::KindColours k = console::kind_colours(pc.palette);
        const QColor base = pc.palette.color(QPalette::Base);
        // RX stands for the plain text colour, so the checks below also require that the four
        // coloured kinds differ from ordinary text.
        const std::pair<const char*, QColor> colours[] = {
            {"RX", k.text}, {"TX", k.tx}, {"INFO", k.info}, {"WARN", k.warn}, {"ERROR", k.error}};
        for (const auto& [name, colour] : colours) {
            EXPECT_GE(console::contrast_ratio(colour, base), console::kMinContrast)
                << name << " " << colour.name().toStdString();
        }
        // Starting j at i + 1 compares each pair once and leaves out a colour with itself.
        for (std::size_t i = 0; i < std::size(colours); ++i) {
            for (std::size_t j = i + 1; j < std::size(colours); ++j) {
                EXPECT_NE(colours[i].second, colours[j].second)
                    << colours[i].first << " " << colours[j].first;
            }
        }
        // Received lines, and lines of no known kind, keep the palette's own text colour; only the
        // other four kinds get a colour of their own.
        EXPECT_EQ(k.text, pc.palette.color(QPalette::Text));
        EXPECT_EQ(k.of(console::LineKind::rx), k.text);
        EXPECT_EQ(k.of(console::LineKind::none), k.text);
        // Red stays red, blue stays blue, in either palette.
        EXPECT_GT(k.error.redF(), k.error.blueF());
        EXPECT_GT(k.tx.blueF(), k.tx.redF());
        EXPECT_GT(k.warn.redF(), k.warn.blueF());
    }
    // A palette whose text barely reads on its background: every kind falls back toward the
    // text colour rather than below it.
    QPalette grey;
    grey.setColor(QPalette::Base, QColor(0x80, 0x80, 0x80));
    grey.setColor(QPalette::Text, Qt::black);
    const console::KindColours g = console::kind_colours(grey);
    // Only readability is required here. The four kinds may come out alike on such a background,
    // so the pairwise check is not repeated.
    for (const QColor& colour : {g.tx, g.info, g.warn, g.error})
        EXPECT_GE(console::contrast_ratio(colour, grey.color(QPalette::Base)), console::kMinContrast);
}

// The pixels of the view's rows that show line i: the colour farthest from the background.
QColor ink_of_line(const QImage& image, console::LogEdit* view, int position, const QColor& base)
{
    QTextCursor cursor(view->document());
    cursor.setPosition(position);
    // The row is in viewport coordinates, which fit an image grabbed from the viewport. It covers
    // the one visual row that holds the position, so a wrapped line is judged by its first row.
    const QRect row = view->cursorRect(cursor);
    QColor best = base;
    double most = 0;
    // The row is cut to the image's height, so a line partly out of sight does not read outside
    // it. For a line wholly out of sight the loop does not run and the background colour comes
    // back.
    for (int y = std::max(0, row.top()); y <= std::min(image.height() - 1, row.bottom()); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor px = image.pixelColor(x, y);
            const double d = console::contrast_ratio(px, base);
            // The edges of letters are blended with the background, so the pixel with the highest
            // contrast is the one nearest the pen's true colour.
            if (d > most) {
                most = d;
                best = px;
            }
        }
    }
    return best;
}

// The sum of the differences in red, green and blue, from 0 for equal colours to 3 for black
// against white.
double distance(const QColor& a, const QColor& b)
{
    return std::abs(a.redF() - b.redF()) + std::abs(a.greenF() - b.greenF()) +
           std::abs(a.blueF() - b.blueF());
}

TEST_F(LogWindow, EachLineIsPaintedInItsKindsColourInBothPalettesAndTheTextIsUnchanged)
{
    const char* const kinds[] = {"RX", "TX", "INFO", "WARN", "ERROR"};
    const console::LineKind kind_of[] = {console::LineKind::rx, console::LineKind::tx,
                                         console::LineKind::info, console::LineKind::warn,
                                         console::LineKind::error};
    std::vector<std::string> lines;
    // Each kind twice, which puts every kind at two places in the text. All the lines are plain
    // ASCII, so a std::string's size is also its length in the document; the offsets below rely on
    // that.
    for (int i = 0; i < 10; ++i) lines.push_back(line_of(kinds[i % 5], i));
    root->setFocus();  // no caret in the view
    // One at a time and all at once give different block layouts. The colour belongs to the line,
    // so both have to paint the same.
    for (const int batch : {1, 10}) {
        SCOPED_TRACE("lines appended " + std::to_string(batch) + " at a time");
        c.log_text->clear();
        // Takes slices of batch lines; the min keeps the last slice from running past the end.
        for (std::size_t i = 0; i < lines.size(); i += static_cast<std::size_t>(batch))
            append(std::vector<std::string>(lines.begin() + static_cast<long>(i),
                                            lines.begin() +
                                                static_cast<long>(std::min(lines.size(), i + batch))));
        const QString text = shown();
        for (const PaletteCase& pc : palettes()) {
            SCOPED_TRACE(pc.name);
            c.log_text->setPalette(pc.palette);
            const console::KindColours& colours = c.log_text->colours();
            // A change of palette has to renew the view's colours before the next painting. Stale
            // ones would fail here before any pixel is looked at.
            EXPECT_EQ(colours.tx, console::kind_colours(pc.palette).tx);
            for (const bool selected : {false, true}) {
                SCOPED_TRACE(selected ? "with the first line selected" : "nothing selected");
                // A new cursor stands at the start with nothing selected, so setting it also
                // clears the selection left by the previous round.
                QTextCursor sel(c.log_text->document());
                if (selected) {
                    sel.movePosition(QTextCursor::Start);
                    sel.setPosition(static_cast<int>(lines[0].size()), QTextCursor::KeepAnchor);
                }
                c.log_text->setTextCursor(sel);
                const QImage image = c.log_text->viewport()->grab().toImage();
                const QColor base = pc.palette.color(QPalette::Base);
                int at = 0;
                for (std::size_t i = 0; i < lines.size(); ++i) {
                    const QColor ink = ink_of_line(image, c.log_text, at, base);
                    // The selected line is painted on the highlight, not on base, so its contrast
                    // with base says nothing about its kind. The other lines have to keep their
                    // colours beside it.
                    if (!(selected && i == 0)) {
                        const QColor want = colours.of(kind_of[i % 5]);
                        // The text's strokes: the kind's colour, give or take the edges' blending.
                        EXPECT_LT(distance(ink, want), 0.12)
                            << "line " << i << ": " << ink.name().toStdString() << " for "
                            << want.name().toStdString();
                        // Being close to the right colour is not enough if another kind's is
                        // closer still, so the ink is also measured against the others. Kinds with
                        // the same colour as the wanted one are passed over.
                        for (const console::LineKind other : kind_of) {
                            if (colours.of(other) != want) {
                                EXPECT_GT(distance(ink, colours.of(other)), distance(ink, want))
                                    << "line " << i;
                            }
                        }
                    }
                    // The next line starts after this one's characters and the single break behind
                    // it, whichever sort of break that is.
                    at += static_cast<int>(lines[i].size()) + 1;
                }
                EXPECT_EQ(shown(), text);
            }
        }
    }
    // The copy and the accessible text read the same lines.
    c.log_text->selectAll();
    c.log_text->copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), shown());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(c.log_text)->text(QAccessible::Value), shown());
}

// ---- Finding ---------------------------------------------------------------------------

TEST(LogFind, SearchesOnFromTheMatchAndGoesRoundOnce)
{
    QTextDocument doc;
    // The first match is at 6, after "alpha ". The first line has 12 characters and a break, so
    // the second starts at 13, and its match, after "beta ", is at 18.
    doc.setPlainText(QStringLiteral("alpha AT+CSQ\nbeta at+csq\ngamma"));
    QTextCursor none;
    // The last two arguments are the direction (true searches backward) and whether case has to
    // match. A null cursor starts the search at the document's beginning.
    auto first = console::find_in_log(doc, QStringLiteral("at+csq"), none, false, false);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->match.selectionStart(), 6);
    EXPECT_FALSE(first->wrapped);
    auto second = console::find_in_log(doc, QStringLiteral("at+csq"), first->match, false, false);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->match.selectionStart(), 18);
    // Nothing follows the match at 18, so the search goes on from the top and says so through
    // wrapped. Backward from 6 it goes round the other way, to 18.
    auto round = console::find_in_log(doc, QStringLiteral("at+csq"), second->match, false, false);
    ASSERT_TRUE(round);
    EXPECT_EQ(round->match.selectionStart(), 6);
    EXPECT_TRUE(round->wrapped);
    auto back = console::find_in_log(doc, QStringLiteral("at+csq"), first->match, true, false);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->match.selectionStart(), 18);
    EXPECT_TRUE(back->wrapped);
    auto cased = console::find_in_log(doc, QStringLiteral("at+csq"), none, false, true);
    ASSERT_TRUE(cased);
    EXPECT_EQ(cased->match.selectionStart(), 18);
    EXPECT_FALSE(console::find_in_log(doc, QStringLiteral("delta"), none, false, false));
    // An empty search text counts as no match, although an empty string could be said to occur at
    // any place.
    EXPECT_FALSE(console::find_in_log(doc, QString(), none, false, false));
}

TEST_F(LogWindow, CtrlFFindsNextAndPreviousAndSaysWhenNothingMatches)
{
    std::vector<std::string> lines;
    for (int i = 0; i < 400; ++i) lines.push_back(line_of(i % 100 == 7 ? "TX" : "RX", i));
    lines[7] = "[2026-12-17 06:00:07] [TX] AT+CSQ";
    lines[207] = "[2026-12-17 06:03:27] [TX] at+csq";
    append(lines);
    const QString text = shown();
    // QString's indexOf minds the case by default, so the two spellings give the two different
    // positions that the bar's case-blind search is checked against.
    const int first_at = static_cast<int>(text.indexOf(QStringLiteral("AT+CSQ")));
    const int second_at = static_cast<int>(text.indexOf(QStringLiteral("at+csq")));
    auto selected = [&] { return c.log_text->textCursor().selectionStart(); };
    auto in_sight = [&] {
        // The centre of the caret has to be inside the viewport. A selection made without
        // scrolling to it would fail this.
        return c.log_text->viewport()->rect().contains(c.log_text->cursorRect().center());
    };

    // From anywhere in the window: the entry has the focus.
    c.manual_entry->setFocus();
    key(Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(c.find_bar->isVisible());
    ASSERT_EQ(focus(), c.find_bar->field());
    QTest::keyClicks(focus(), "at+CSQ");
    // Searches go on from the log's caret, so it is put at the top to make the first result
    // certain. This does not move the focus: Return still goes to the bar's field.
    c.log_text->moveCursor(QTextCursor::Start);
    key(Qt::Key_Return);
    EXPECT_EQ(selected(), first_at);  // case-insensitive
    EXPECT_EQ(c.log_text->textCursor().selectedText(), QStringLiteral("AT+CSQ"));
    EXPECT_TRUE(in_sight());
    EXPECT_EQ(c.find_bar->result()->text(), QString());
    key(Qt::Key_Return);
    EXPECT_EQ(selected(), second_at);
    EXPECT_TRUE(in_sight());
    key(Qt::Key_F3);  // past the last: round to the first
    EXPECT_EQ(selected(), first_at);
    EXPECT_EQ(c.find_bar->result()->text(), QString::fromUtf8(console::kWrappedToTop));
    // The selection is on the first match, so going back has to pass the top and come in again at
    // the last one, with the message for that direction.
    key(Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(selected(), second_at);
    EXPECT_EQ(c.find_bar->result()->text(), QString::fromUtf8(console::kWrappedToBottom));
    key(Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(selected(), first_at);
    EXPECT_TRUE(in_sight());

    // Match case: only the one written so.
    c.find_bar->match_case()->setChecked(true);
    c.find_bar->field()->setFocus();
    c.find_bar->field()->setText(QStringLiteral("at+csq"));
    // The search goes on from the first match, which is in capitals and no longer counts, and
    // lands on the second.
    key(Qt::Key_Return);
    EXPECT_EQ(selected(), second_at);
    key(Qt::Key_Return);
    EXPECT_EQ(selected(), second_at);  // the only one, found again from the top
    c.find_bar->match_case()->setChecked(false);

    // Nothing matches: the bar says so and the selection stays.
    c.find_bar->field()->selectAll();
    QTest::keyClicks(c.find_bar->field(), "AT+CGATT");
    key(Qt::Key_Return);
    EXPECT_EQ(c.find_bar->result()->text(), QString::fromUtf8(console::kNoMatch));
    EXPECT_EQ(selected(), second_at);
    // Typing again takes the word away.
    QTest::keyClicks(c.find_bar->field(), "=1");
    EXPECT_EQ(c.find_bar->result()->text(), QString());

    // The buttons do the same.
    c.find_bar->field()->setText(QStringLiteral("line 399"));
    QTest::mouseClick(c.find_bar->next_button(), Qt::LeftButton);
    EXPECT_EQ(c.log_text->textCursor().selectedText(), QStringLiteral("line 399"));
    // The text occurs once, so going back from it runs right round the log and finds the same
    // place again.
    QTest::mouseClick(c.find_bar->previous_button(), Qt::LeftButton);
    EXPECT_EQ(c.log_text->textCursor().selectedText(), QStringLiteral("line 399"));

    // Escape closes the bar and gives the focus to the log; the log is as it was.
    c.find_bar->field()->setFocus();
    key(Qt::Key_Escape);
    EXPECT_FALSE(c.find_bar->isVisible());
    EXPECT_EQ(focus(), c.log_text);
    EXPECT_EQ(shown(), text);

    // Ctrl+F from the log opens it again with the last text selected, ready to be typed over;
    // F3 with the bar closed opens it and finds.
    key(Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(c.find_bar->isVisible());
    EXPECT_EQ(c.find_bar->field()->selectedText(), QStringLiteral("line 399"));
    key(Qt::Key_Escape);
    // Takes the old selection away, so that the one checked below can only come from the F3
    // pressed with the bar closed.
    c.log_text->moveCursor(QTextCursor::Start);
    key(Qt::Key_F3);
    EXPECT_TRUE(c.find_bar->isVisible());
    EXPECT_EQ(c.log_text->textCursor().selectedText(), QStringLiteral("line 399"));
}

// ---- Saving ----------------------------------------------------------------------------

QByteArray file_bytes(const QString& path)
{
    QFile f(path);
    // A marker instead of empty bytes: a file that is missing or cannot be read must not pass for
    // an empty one, which the save of an empty log is checked for.
    if (!f.open(QIODevice::ReadOnly)) return "(unreadable)";
    return f.readAll();
}

// Returns void because ASSERT_TRUE needs that. A failure ends this helper only, not the test that
// called it.
void write_file(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

std::vector<std::string> mixed_lines()
{
    // Text that a careless writer would alter: tabs, a line with no message, characters of two to
    // four UTF-8 bytes, a no-break space, and backslash sequences that are plain characters here,
    // not control codes. The literal is split after \xA0 because the b of "break" is a hex digit
    // and would be read as part of the escape.
    return {
        "[2026-12-17 06:00:00] [RX] +CSQ: 15,99",
        "[2026-12-17 06:00:00] [RX] a\tb\tc",
        "[2026-12-17 06:00:00] [RX] ",
        "[2026-12-17 06:00:01] [INFO] Grüße, 温度 \xF0\x9F\x93\xB6 ok",
        "[2026-12-17 06:00:01] [RX] no\xC2\xA0"
        "break space",
        "[2026-12-17 06:00:01] [TX] AT\\r\\nAT+CFUN=0",
        "[2026-12-17 06:00:02] [WARN] x\\u2028y",
        "[2026-12-17 06:00:02] [ERROR] last",
    };
}

TEST_F(LogWindow, CtrlSWritesTheFileAsACopyGivesItWithALineFeedAfterTheLastLine)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Lines that share blocks and lines in blocks of their own.
    append(mixed_lines());
    // The same lines again, each as a batch of its own, so the file is made from more than one
    // block layout.
    for (const auto& l : mixed_lines()) append({l});
    const QString before = shown();
    c.log_text->selectAll();
    c.log_text->copy();
    const QByteArray copied = QGuiApplication::clipboard()->text().toUtf8();
    ASSERT_FALSE(copied.isEmpty());

    const QString path = dir.filePath(QStringLiteral("session.log"));
    std::string title;
    // The answer is set up before the key is pressed, because the modal dialog keeps the key press
    // from returning until it is closed.
    test::answer_next_modal([&](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        ASSERT_TRUE(dialog) << "not a file dialog";
        title = console::from_qt(dialog->windowTitle());
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
        dialog->selectFile(path);
        // QFileDialog's accept is protected in C++, so it is called by name through the
        // meta-object.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    c.log_text->setFocus();
    key(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(title, "Save log");
    // The file has exactly one line feed more than the copy, after the last line.
    EXPECT_EQ(file_bytes(path), copied + "\n");
    EXPECT_EQ(shown(), before);

    // Saved again over it from the log's menu: the dialog asks before replacing the file.
    append({"[2026-12-17 06:00:03] [RX] one more"});
    c.log_text->selectAll();
    c.log_text->copy();
    const QByteArray again = QGuiApplication::clipboard()->text().toUtf8();
    bool asked_to_replace = false;
    test::answer_next_modal([&](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        ASSERT_TRUE(dialog);
        // Accepting the file name opens the question while accept is still running, so its answer
        // has to be waiting before accept is invoked.
        test::answer_next_modal([&](QWidget* question) {
            auto* box = qobject_cast<QMessageBox*>(question);
            ASSERT_TRUE(box);
            asked_to_replace = true;
            box->button(QMessageBox::Yes)->click();
        });
        dialog->selectFile(path);
        QMetaObject::invokeMethod(dialog, "accept");
    });
    QMenu* menu = nullptr;
    QContextMenuEvent right_click(QContextMenuEvent::Mouse, QPoint(10, 10),
                                  c.log_text->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(c.log_text->viewport(), &right_click);
    // The menu is looked for by polling, and the assignment inside the condition keeps it for use
    // after the wait.
    ASSERT_TRUE(test::wait_until(
        [&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); }, 2s));
    QAction* save = menu->findChild<QAction*>(QStringLiteral("save_action"));
    ASSERT_TRUE(save);
    save->trigger();
    menu->close();
    // The file is polled for rather than read once, so the check holds whether the save ends
    // inside trigger or later in the event loop. Comparing with the longer text tells the new file
    // from the first one.
    ASSERT_TRUE(test::wait_until([&] { return file_bytes(path) == again + "\n"; }, 5s));
    EXPECT_TRUE(asked_to_replace);

    // An empty log makes an empty file.
    c.log_text->clear();
    // The result tests false when the write succeeded, the reverse of save_log_to.
    ASSERT_FALSE(console::write_log_file(*c.log_text->document(), path));
    EXPECT_EQ(file_bytes(path), QByteArray());

    // Qt's file dialog kept nothing of these saves: its history stays in memory.
    QDirIterator left(g_config_home, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    EXPECT_FALSE(left.hasNext()) << left.next().toStdString();
}

// A write that fails says why, and loses nothing: neither the log nor what was at the path.
TEST_F(LogWindow, AFailingSaveSaysWhyAndKeepsTheFileThatWasThere)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::vector<std::string> lines;
    // About 10 KB of text at some 35 characters a line, well over the 4 KiB limit set below.
    for (int i = 0; i < 300; ++i) lines.push_back(line_of("RX", i));
    append(lines);
    const QString before = shown();
    const QString existing = dir.filePath(QStringLiteral("kept.log"));
    write_file(existing, "what was there\n");

    struct Case {
        const char* name;
        QString path;
        // arrange brings the failure about just before the save and undo takes it back right
        // after.
        std::function<void()> arrange, undo;
        const char* reason;  // part of what the box says
    };
    rlimit was{};
    // The limit is kept so that undo can put it back. It holds for the whole process, not just for
    // the file being saved.
    getrlimit(RLIMIT_FSIZE, &was);
    const QString locked = dir.filePath(QStringLiteral("locked"));
    QDir().mkpath(locked);
    const bool root_user = ::geteuid() == 0;
    // An empty reason matches any message, since finding an empty string succeeds at once. That
    // case still needs some reason, which the size check after it asks for.
    std::vector<Case> cases = {
        {"a folder", dir.path(), [] {}, [] {}, "directory"},
        {"a folder that is not there", dir.filePath(QStringLiteral("gone/x.log")), [] {}, [] {}, ""},
        // A full disk: no write may pass 4 KiB, the log's text is larger.
        {"a full disk", existing,
         [&] {
             // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets
             // the write fail with an error that the save can report. Only the soft limit is
             // lowered, so an ordinary process may raise it again.
             std::signal(SIGXFSZ, SIG_IGN);
             rlimit small = was;
             small.rlim_cur = 4096;
             setrlimit(RLIMIT_FSIZE, &small);
         },
         [&] { setrlimit(RLIMIT_FSIZE, &was); }, "large"},
    };
    // The reason is looked for as "ermission", so it fits whether the system writes the word with
    // a capital or not.
    if (!root_user) {
        // Root may write anywhere, so this one runs as an ordinary user only.
        cases.push_back(
            {"no permission", QDir(locked).filePath(QStringLiteral("x.log")),
             [&] { QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner); },
             [&] {
                 // With the write permission back, the temporary folder can be cleared away at the
                 // end of the test.
                 QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                   QFileDevice::ExeOwner);
             },
             "ermission"});
    }
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const test::MessageBoxes boxes;
        k.arrange();
        const bool saved = console::save_log_to(root.get(), *c.log_text->document(), k.path);
        // Undone before anything is checked: a failing ASSERT leaves the test at once, and the
        // limit or the locked folder would then spoil what runs after it.
        k.undo();
        EXPECT_FALSE(saved);
        const auto box = boxes.first(2s);
        ASSERT_TRUE(box);
        EXPECT_EQ(box->title, "Save log");
        const std::string start =
            "The log could not be saved to " + console::from_qt(QDir::toNativeSeparators(k.path)) + ": ";
        // rfind with position 0 looks at the very start only, so this asks whether the text begins
        // with the sentence.
        EXPECT_EQ(box->text.rfind(start, 0), 0u) << box->text;
        EXPECT_GT(box->text.size(), start.size()) << "no reason given";
        EXPECT_NE(box->text.find(k.reason), std::string::npos) << box->text;
        // Checked for every case, but it tells most for the full disk, where the path is this very
        // file: a save that emptied it before writing would have lost its content.
        EXPECT_EQ(file_bytes(existing), QByteArray("what was there\n"));
        EXPECT_EQ(shown(), before);
    }
    // No half-written file is left beside the one that was there.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("kept.log")});
}

// ---- What the read-only log lets the operator do ---------------------------------------

TEST_F(LogWindow, TheContextMenuCopiesSelectsAllFindsAndSavesAndEditsNothing)
{
    append({line_of("RX", 1), line_of("TX", 2)});
    // The menu is built directly, with empty actions for its two callbacks, so its entries can be
    // read without opening it. The caller owns it, hence the unique_ptr.
    std::unique_ptr<QMenu> menu(console::log_context_menu(
        *c.log_text, QPoint(5, 5), [] {}, [] {}));
    ASSERT_TRUE(menu);
    QStringList entries;
    for (QAction* a : menu->actions()) {
        if (a->isSeparator() || !a->isVisible()) continue;
        // Leaves the bare label: without the mnemonic's ampersand, and without the shortcut that
        // Qt puts after a tab.
        entries << a->text().remove(QLatin1Char('&')).section(QLatin1Char('\t'), 0, 0);
    }
    EXPECT_TRUE(entries.contains(QStringLiteral("Select All")))
        << entries.join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(entries.contains(QStringLiteral("Find\u2026")));
    EXPECT_TRUE(entries.contains(QStringLiteral("Save log\u2026")));
    for (const char* editing : {"Paste", "Cut", "Delete", "Undo", "Redo"})
        EXPECT_FALSE(entries.contains(QString::fromLatin1(editing))) << editing;
    // Find… opens the bar, as Ctrl+F does.
    QMenu* found = nullptr;
    QContextMenuEvent right_click(QContextMenuEvent::Mouse, QPoint(5, 5),
                                  c.log_text->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(c.log_text->viewport(), &right_click);
    ASSERT_TRUE(test::wait_until(
        [&] { return (found = qobject_cast<QMenu*>(QApplication::activePopupWidget())); }, 2s));
    // Found by object name, so the test does not depend on the label's wording.
    QAction* find = found->findChild<QAction*>(QStringLiteral("find_action"));
    ASSERT_TRUE(find);
    find->trigger();
    found->close();
    EXPECT_TRUE(test::wait_until([&] { return c.find_bar->isVisible(); }, 2s));
}

// ---- The Manual AT entry and the parameter prompts -------------------------------------

TEST(CommandEntry, RecordsEachCommandOnceInARow)
{
    console::CommandEntry entry;
    // Only a repeat of the command just before is dropped. The fourth entry, AT, is kept because
    // ATI came between, and the fifth is dropped again, which leaves three.
    for (const char* cmd : {"AT", "AT", "ATI", "AT", "AT"}) entry.record(QString::fromLatin1(cmd));
    EXPECT_EQ(entry.history(), (QStringList{"AT", "ATI", "AT"}));
}

TEST(ParameterPrompts, OffersTheLastValueOfTheFieldAndAsksAgainWithTheReason)
{
    QWidget parent;
    console::ParameterPrompts prompts(&parent);
    // A check returns the reason for refusing a text, or nullopt to accept it.
    const auto no_quotes = [](const QString& t) -> std::optional<QString> {
        if (t.contains(QLatin1Char('"'))) return QStringLiteral("No quotes.");
        return std::nullopt;
    };
    std::vector<test::PromptSeen> seen;
    // The first answer holds a quote and is refused, so ask has to prompt a second time within the
    // same call before it can return.
    test::answer_prompts_in_turn({"a\"pn", "apn1"}, &seen);
    EXPECT_EQ(prompts.ask(QStringLiteral("APN"), QStringLiteral("Enter APN:"), no_quotes),
              QStringLiteral("apn1"));
    ASSERT_EQ(seen.size(), 2u);
    // The reason goes above the usual label, and the refused text is offered again so that it can
    // be corrected instead of retyped.
    EXPECT_EQ(seen[1].label, "No quotes.\n\nEnter APN:");
    EXPECT_EQ(seen[1].offered, "a\"pn");

    // The same field from another caller: offered what was given; a cancel keeps it, an
    // empty text returns nothing and keeps it too.
    seen.clear();
    // nullopt stands for pressing Cancel, while "" below is an empty text that is confirmed. Both
    // make ask return nothing, and neither replaces the value remembered for the field.
    test::answer_prompts_in_turn({std::nullopt}, &seen);
    EXPECT_EQ(prompts.ask(QStringLiteral("APN"), QStringLiteral("Enter APN:"), no_quotes), std::nullopt);
    test::answer_prompts_in_turn({""}, &seen);
    EXPECT_EQ(prompts.ask(QStringLiteral("APN"), QStringLiteral("Enter APN:")), std::nullopt);
    // seen was not cleared between the two calls, so it holds the cancelled prompt first and the
    // empty answer second.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].offered, "apn1");
    EXPECT_EQ(seen[1].offered, "apn1");
    EXPECT_EQ(prompts.last(QStringLiteral("APN")), QStringLiteral("apn1"));
    // Another field has its own.
    seen.clear();
    test::answer_prompts_in_turn({"http://x"}, &seen);
    EXPECT_EQ(prompts.ask(QStringLiteral("HTTP URL"), QStringLiteral("Enter full URL (http://...):")),
              QStringLiteral("http://x"));
    ASSERT_EQ(seen.size(), 1u);
    // Values are remembered by field name, so the APN given before is not offered for the URL.
    EXPECT_EQ(seen[0].offered, "");
}

}  // namespace

// The order matters: the platform, the configuration folder and the dialog attribute are all set
// before QApplication is made, since Qt may read them from then on. config is declared first and
// so outlives the application and all the tests; its folder is removed when main returns.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // A configuration folder of this run's own, before anything reads the user's.
    QTemporaryDir config;
    g_config_home = config.path();
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(g_config_home));
    // With native dialogs off, the file dialog is an ordinary Qt widget that the tests can find,
    // fill in and accept.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QApplication app(argc, argv);
    talvero::test::run_events_while_waiting();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
