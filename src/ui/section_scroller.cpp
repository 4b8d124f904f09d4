#include "ui/section_scroller.h"

#include "ui/form_widgets.h"

#include <QResizeEvent>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace mirdavel::ui {

namespace {

// Lines of the sections that stay in view however short the window gets.
constexpr int MIN_VISIBLE_LINES = 5;

} // namespace

SectionScroller::SectionScroller(const QList<QWidget *> &sections, int gap, QWidget *parent)
    : QScrollArea(parent)
{
    auto *content = new QWidget;
    auto *column = padded(new QVBoxLayout(content), 0, 0, 0, 0);
    for (QWidget *section : sections) {
        if (section != sections.first())
            column->addSpacing(gap);
        column->addWidget(section);
    }
    column->addStretch(1);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWidgetResizable(true);
    setWidget(content);
    // The sections keep the window's own background, as without scrolling.
    viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
}

int SectionScroller::chrome_width() const
{
    return 2 * frameWidth() + verticalScrollBar()->sizeHint().width();
}

QSize SectionScroller::sizeHint() const
{
    const QWidget *content = widget();
    const QSize natural = content->sizeHint();
    // Wrapped notes take more lines when narrow: the height asked for is the
    // one the sections need at the width they have.
    const int width = std::max(natural.width(), this->width() - chrome_width());
    const int height = content->hasHeightForWidth() ? content->heightForWidth(width) : natural.height();
    return {natural.width() + chrome_width(), height + 2 * frameWidth()};
}

QSize SectionScroller::minimumSizeHint() const
{
    return {widget()->minimumSizeHint().width() + chrome_width(),
            fontMetrics().lineSpacing() * MIN_VISIBLE_LINES + 2 * frameWidth()};
}

void SectionScroller::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    // The height asked for follows the width; the window's layout caches it.
    if (event->size().width() != event->oldSize().width())
        updateGeometry();
}

} // namespace mirdavel::ui
