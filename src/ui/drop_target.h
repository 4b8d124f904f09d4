#pragma once

#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

class QMimeData;
class QWidget;

namespace mirdavel::ui {

// What a drop carries: local file paths when files were dropped (Qt gives
// URLs), or the dropped text for a text drop.
struct DropData {
    QStringList paths;
    std::optional<QString> text;
};

DropData drop_data_from(const QMimeData *mime);

// Makes a widget a drop target for files and text; `on_drop` receives what
// was dropped. Installed on the widget that receives the drag events.
class DropTarget : public QObject {
    Q_OBJECT
public:
    DropTarget(QWidget *widget, std::function<void(const DropData &)> on_drop);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<void(const DropData &)> m_on_drop;
};

} // namespace mirdavel::ui
