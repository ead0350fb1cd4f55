#include "console/quiet_scroll_bar.h"

#include <QMetaObject>
#include <QPlainTextEdit>
#include <QRegion>
#include <QStyle>
#include <QStyleOptionSlider>

#include <algorithm>
#include <cstdlib>

namespace talvero::console {

void QuietScrollBar::sliderChange(SliderChange change)
{
    if (!quiet_ || !painted_ || isSliderDown()) {
        QScrollBar::sliderChange(change);
        return;
    }
    if (check_posted_) return;
    check_posted_ = true;
    QMetaObject::invokeMethod(
        this, [this] { repaint_what_moved(); }, Qt::QueuedConnection);
}

void QuietScrollBar::repaint_what_moved()
{
    check_posted_ = false;
    if (!painted_) return;
    const Look now = look();
    if (now == *painted_) return;
    if (now.at_minimum != painted_->at_minimum || now.at_maximum != painted_->at_maximum) {
        update();
        return;
    }
    // Only the rows where the thumb's ends were and are: a scroll bar painted whole (or a
    // tall part of it) has Qt fill that many rows, which it spreads over a pool of threads,
    // each woken for it.
    const QRect& was = painted_->thumb;
    const auto rows = [&](int a, int b) {
        return QRect(0, std::min(a, b) - 1, width(), std::abs(a - b) + 3);
    };
    update(QRegion(rows(was.top(), now.thumb.top())) + rows(was.bottom(), now.thumb.bottom()));
}

void QuietScrollBar::paintEvent(QPaintEvent* event)
{
    QScrollBar::paintEvent(event);
    // What the scroll bar shows once this paint is on screen. A paint of part of it (the
    // thumb's old and new places) leaves it showing the same as a whole one.
    painted_ = look();
}

QuietScrollBar::Look QuietScrollBar::look() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    return {style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
            value() == minimum(), value() == maximum()};
}

bool set_paging_scroll_bar(QPlainTextEdit* view, QScrollBar* bar)
{
    view->setVerticalScrollBar(bar);
    return static_cast<bool>(QObject::connect(bar, SIGNAL(actionTriggered(int)), view,
                                              SLOT(_q_verticalScrollbarActionTriggered(int))));
}

}  // namespace talvero::console
