#pragma once

#include <QCoreApplication>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

class QWidget;

namespace mirdavel::ui {

struct NoticeAnswer {
    bool ok = false;              // true only after the OK button
    bool dont_show_again = false; // "不再提示" when the dialog closed
};

// A modal notice over `parent` with a "不再提示" box and two buttons. Closing
// it by its frame counts as cancel. Other events go on being handled while
// it waits.
NoticeAnswer _show_one_time_tip_dialog(QWidget *parent, const QString &title,
                                       const QString &message,
                                       const QString &ok_text = QCoreApplication::translate("Window", "继续"),
                                       const QString &cancel_text = QCoreApplication::translate("Window", "取消"));

// Where a dialog of `size` stands centred over a window whose frame is
// `parent_frame`: halves rounded down, each coordinate at least 10.
QPoint centred_position(const QRect &parent_frame, const QSize &size);

} // namespace mirdavel::ui
