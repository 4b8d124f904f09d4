/*
 * Turns drags over one widget into calls of a handler. The constructor opens the widget to drops
 * and filters its events. The filter claims drags that carry URLs or text, and a drop is read into
 * paths or text before the handler gets it.
 */
#include "ui/drop_target.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace mirdavel::ui {

namespace {

bool accepts(const QMimeData *mime)
{
    return mime && (mime->hasUrls() || mime->hasText());
}

} // namespace

DropData drop_data_from(const QMimeData *mime)
{
    DropData data;
    if (!mime)
        return data;
    if (mime->hasUrls()) {
        // Other URLs, such as a web link, are skipped; when no path is left, the text is taken
        // instead.
        for (const QUrl &url : mime->urls()) {
            if (url.isLocalFile())
                data.paths.append(url.toLocalFile());
        }
        if (!data.paths.isEmpty())
            return data;
    }
    if (mime->hasText())
        data.text = mime->text();
    return data;
}

DropTarget::DropTarget(QWidget *widget, std::function<void(const DropData &)> on_drop)
    : QObject(widget), m_on_drop(std::move(on_drop))
{
    widget->setAcceptDrops(true);
    widget->installEventFilter(this);
}

bool DropTarget::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both.
        auto *drag = static_cast<QDragMoveEvent *>(event);
        if (!accepts(drag->mimeData()))
            return false;
        // Copy tells the drag's source to keep its files.
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        if (!accepts(drop->mimeData()))
            return false;
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        m_on_drop(drop_data_from(drop->mimeData()));
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}

} // namespace mirdavel::ui
