#include "ui/param_bindings.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

namespace mirdavel::ui {

namespace {

using Kind = ParamBinding::Kind;

// The method a radio group stands for; with no button checked, the first.
split::SplitMethod chosen(const QButtonGroup *group, const std::vector<split::SplitMethod> &methods)
{
    const int id = group->checkedId();
    return id >= 0 && static_cast<std::size_t>(id) < methods.size()
        ? methods[static_cast<std::size_t>(id)]
        : methods.front();
}

// A control whose text mirrors a text field: written at start when the row
// asks for it, then on every change.
template <typename Control>
void bind_text(jobs::ParamStore &store, const ParamBinding &row, Control *control,
               void (Control::*changed)(const QString &), const QString &current, QObject *context)
{
    const auto field = std::get<ParamBinding::TextField>(row.field);
    if (row.written_at_start)
        store.set(field, current);
    QObject::connect(control, changed, context, [&store, field](const QString &text) { store.set(field, text); });
}

} // namespace

void bind_params(jobs::ParamStore &store, std::initializer_list<ParamBinding> table,
                 QObject *context)
{
    for (const ParamBinding &row : table) {
        switch (row.kind) {
        case Kind::LineEditText: {
            auto *edit = qobject_cast<QLineEdit *>(row.control);
            bind_text(store, row, edit, &QLineEdit::textChanged, edit->text(), context);
            break;
        }
        case Kind::ComboText: {
            auto *combo = qobject_cast<QComboBox *>(row.control);
            bind_text(store, row, combo, &QComboBox::currentTextChanged, combo->currentText(), context);
            break;
        }
        case Kind::CheckBox01: {
            auto *box = qobject_cast<QCheckBox *>(row.control);
            const auto field = std::get<ParamBinding::FlagField>(row.field);
            if (row.written_at_start)
                store.set(field, box->isChecked() ? 1 : 0);
            QObject::connect(box, &QCheckBox::toggled, context,
                             [&store, field](bool on) { store.set(field, on ? 1 : 0); });
            break;
        }
        case Kind::RadioGroup: {
            auto *group = qobject_cast<QButtonGroup *>(row.control);
            const auto field = std::get<ParamBinding::MethodField>(row.field);
            if (row.written_at_start)
                store.set(field, chosen(group, row.methods));
            // Only the newly checked button writes: one write per choice.
            QObject::connect(group, &QButtonGroup::buttonToggled, context,
                             [&store, field, group, methods = row.methods](QAbstractButton *, bool checked) {
                                 if (checked)
                                     store.set(field, chosen(group, methods));
                             });
            break;
        }
        }
    }
}

} // namespace mirdavel::ui
