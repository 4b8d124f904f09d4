/*
 * Builds a small modal dialog, waits for its answer and returns the button pressed together with
 * the state of the box. The dialog lives on the stack and the layouts hand it their widgets, so
 * everything in it goes when the function returns.
 */
#include "ui/notice_dialog.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace mirdavel::ui {

namespace {
constexpr int MESSAGE_WRAP_WIDTH = 520;
constexpr int SCREEN_MARGIN = 10;
} // namespace

// A frame at (100, 50) of 800x600 and a dialog of 400x200 give (300, 250). A 300x200 frame at (0,
// 0) gives x = 150 - 200 = -50, raised to 10.
QPoint centred_position(const QRect &parent_frame, const QSize &size)
{
    const int x = parent_frame.x() + parent_frame.width() / 2 - size.width() / 2;
    const int y = parent_frame.y() + parent_frame.height() / 2 - size.height() / 2;
    return {std::max(SCREEN_MARGIN, x), std::max(SCREEN_MARGIN, y)};
}

NoticeAnswer _show_one_time_tip_dialog(QWidget *parent, const QString &title,
                                       const QString &message, const QString &ok_text,
                                       const QString &cancel_text)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(title);
    dialog.setModal(true);

    auto *layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(16, 14, 16, 10);
    layout->setSpacing(0);
    // The dialog takes the size of its content and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    auto *text = new QLabel(message);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text->setMaximumWidth(MESSAGE_WRAP_WIDTH);
    // Plain text keeps the line breaks of the message and shows any "<" as it is.
    text->setTextFormat(Qt::PlainText);
    layout->addWidget(text);

    auto *dont_show = new QCheckBox(QCoreApplication::translate("Window", "不再提示"));
    layout->addSpacing(10);
    layout->addWidget(dont_show, 0, Qt::AlignLeft);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(0);
    auto *ok = new QPushButton(ok_text);
    auto *cancel = new QPushButton(cancel_text);
    ok->setObjectName(QStringLiteral("ok"));
    cancel->setObjectName(QStringLiteral("cancel"));
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addSpacing(8);
    buttons->addWidget(cancel);
    layout->addSpacing(14);
    layout->addLayout(buttons);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    // Enter confirms, unless the focus is on the other button; Escape rejects.
    ok->setDefault(true);

    if (parent) {
        // Before it is shown the dialog has no final size, so it is laid out here first; centring
        // needs that size.
        dialog.adjustSize();
        dialog.move(centred_position(parent->frameGeometry(), dialog.frameGeometry().size()));
    }
    const bool accepted = dialog.exec() == QDialog::Accepted;
    // The box is read on cancel too; the caller decides whether it counts then.
    return {accepted, dont_show->isChecked()};
}

} // namespace mirdavel::ui
