#pragma once

#include "jobs/params.h"

#include <initializer_list>
#include <variant>
#include <vector>

class QObject;

namespace mirdavel::ui {

// One control of the window and the snapshot field that mirrors it.
struct ParamBinding {
    enum class Kind {
        LineEditText, // a QLineEdit's text
        ComboText,    // a QComboBox's current text
        CheckBox01,   // a QCheckBox as 0 or 1
        RadioGroup,   // a QButtonGroup: `methods` at the checked button's id
    };
    using TextField = QString jobs::ParamSnapshot::*;
    using FlagField = int jobs::ParamSnapshot::*;
    using MethodField = split::SplitMethod jobs::ParamSnapshot::*;

    Kind kind;
    QObject *control;
    std::variant<TextField, FlagField, MethodField> field;
    std::vector<split::SplitMethod> methods = {};
    // Whether the control's value at start is written, or the snapshot's
    // own default stands until the first change.
    bool written_at_start = true;
};

// Writes each control's value at start (in table order) and keeps its field
// current on every change. The connections live as long as `context`.
void bind_params(jobs::ParamStore &store, std::initializer_list<ParamBinding> table,
                 QObject *context);

} // namespace mirdavel::ui
