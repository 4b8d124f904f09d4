#pragma once

#include <QList>
#include <QScrollArea>

namespace mirdavel::ui {

// A column of the window's sections that scrolls when the window is too
// short for it, so that what stands below it (the buttons, the progress bar,
// the log) stays in view on a small screen. Where there is room it asks for
// the height that shows every section whole, and it never scrolls sideways:
// it is at least as wide as its widest section needs.
class SectionScroller : public QScrollArea {
public:
    // `gap`: the space between two sections.
    SectionScroller(const QList<QWidget *> &sections, int gap, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // Frame and vertical scroll bar, which the sections do not get.
    int chrome_width() const;
};

} // namespace mirdavel::ui
