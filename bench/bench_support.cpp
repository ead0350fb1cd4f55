#include "bench/bench_support.h"

#include "console/log_view.h"

#include "app/talvero_app.h"
#include "console/qt_text.h"
#include "link/reader.h"
#include "serial/serial_port.h"

#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QInputDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>

namespace talvero::bench {

double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<std::size_t>(std::ceil(p / 100.0 * static_cast<double>(values.size())));
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

bool run_until(const std::function<bool()>& pred, std::chrono::milliseconds timeout,
               std::chrono::milliseconds poll)
{
    if (pred()) return true;
    QEventLoop loop;
    QTimer tick;
    const auto deadline = Clock::now() + timeout;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (pred() || Clock::now() >= deadline) loop.quit();
    });
    tick.start(static_cast<int>(poll.count()));
    loop.exec();
    return pred();
}

void run_for(std::chrono::milliseconds duration)
{
    QEventLoop loop;
    QTimer::singleShot(duration, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

const std::vector<std::string>& session_lines()
{
    static const std::vector<std::string> lines = {"AT+CSQ",
                                                   "",
                                                   "+CSQ: 15,99",
                                                   "",
                                                   "OK",
                                                   "+CGACT: 1,1",
                                                   "+CPIN: READY",
                                                   "+SHREQ: \"GET\",200,5",
                                                   "+SHREAD: 5",
                                                   "talvero test page",
                                                   "*PSUTTZ: 23/03/12,22:09:23\",\"+04\",0",
                                                   "+CGEV: ME PDN ACT 1"};
    return lines;
}

void answer_prompts(std::vector<std::string> answers)
{
    auto* timer = new QTimer(qApp);
    auto left = std::make_shared<std::vector<std::string>>(std::move(answers));
    std::reverse(left->begin(), left->end());
    QObject::connect(timer, &QTimer::timeout, timer, [timer, left] {
        auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        if (!dialog || left->empty()) return;
        dialog->setTextValue(console::to_qt(left->back()));
        left->pop_back();
        dialog->accept();
        if (left->empty()) timer->deleteLater();
    });
    timer->start(5);
}

bool connect_window(app::TalveroApp& app, const std::string& device)
{
    const auto& c = app.controls();
    const QString port = console::to_qt(device);
    if (c.port_cb->findText(port) < 0) c.port_cb->addItem(port);
    c.port_cb->setCurrentText(port);
    c.baud_cb->setCurrentText(QStringLiteral("115200"));
    QTest::mouseClick(c.connect_btn, Qt::LeftButton);
    return c.disconnect_btn->isEnabled();
}

void on_each_line(const app::TalveroApp& app, std::function<void(const std::string&)> fn)
{
    QTextDocument* doc = app.controls().log_text->document();
    // One append may change the document more than once; each line is handed on once.
    auto last = std::make_shared<std::pair<int, int>>(-1, -1);  // the block and its length when last seen
    QObject::connect(doc, &QTextDocument::contentsChange, doc,
                     [doc, last, fn = std::move(fn)](int, int, int) {
                         // The newest line: the end of the last block, after its last U+2028.
                         const QTextBlock block = doc->lastBlock();
                         const QString text = block.text();
                         const QString line = text.mid(text.lastIndexOf(QChar::LineSeparator) + 1);
                         if (block.blockNumber() == last->first && block.length() == last->second) return;
                         *last = {block.blockNumber(), block.length()};
                         fn(console::from_qt(line));
                     });
}

void row(const std::string& metric, const std::string& measured, const std::string& target,
         const std::string& verdict)
{
    std::printf("ROW\t%s\t%s\t%s\t%s\n", metric.c_str(), measured.c_str(), target.c_str(), verdict.c_str());
    std::fflush(stdout);
}

std::string fmt(const char* format, ...)
{
    char buf[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    return buf;
}

const char* verdict(bool pass)
{
    return pass ? "PASS" : "FAIL";
}

double option(int argc, char** argv, const char* name, double fallback)
{
    for (int i = 2; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0) return std::atof(argv[i + 1]);
    }
    return fallback;
}

ReaderRig::ReaderRig(sim::Scenario scenario) : sim(std::move(scenario))
{
    sim.start();
    auto opened = serial::open_serial_port(sim.device_path(), 115200);
    if (!opened.port) {
        std::fprintf(stderr, "%s\n", opened.error.c_str());
        return;
    }
    port = opened.port;
    state.serial.set(port);
    reader_ = std::thread([this] { link::reader_loop(state, port); });
    // The window's side: the log's lines are taken off as the window takes them, up to a
    // showing's worth at a time.
    log_side_ = std::thread([this] {
        std::vector<text::LogEntry> taken;
        while (!stop_.load()) {
            taken.clear();
            if (state.log.take(taken, console::LogView::kMaxLinesShown) == 0)
                std::this_thread::sleep_for(1ms);
        }
    });
}

ReaderRig::~ReaderRig()
{
    state.read_thread_stop = true;
    if (port) port->close();
    if (reader_.joinable()) reader_.join();
    stop_ = true;
    if (log_side_.joinable()) log_side_.join();
    sim.stop();
}

// Every delay of the module set to d, so the figures do not depend on which command it is.
sim::Scenario module_with_delay(std::chrono::milliseconds d)
{
    sim::Scenario s;
    for (auto& [key, value] : s.delays) value = d;
    // A server that answers at once: its result line follows the request's OK in the same
    // burst. Were it d later, inside the reader's quiet gap, the OK would be handed on only
    // once the line had been quiet after that line too, and the figure for AT+SHREQ would
    // show the gap twice rather than the program's reaction.
    s.delays["+SHREQ"] = std::chrono::milliseconds(0);
    // A body of at least the read's 2048 bytes: the first read is answered; its data follows
    // the OK at once, so the reaction is the program's. With the app network up before, the
    // wire is the plain sequence's 18 lines and the question AT+CNACT?.
    s.body = sim::sized_body(4000);
    s.delays["+SHREAD data"] = std::chrono::milliseconds(0);
    s.app_network_up = true;
    return s;
}

}  // namespace talvero::bench
