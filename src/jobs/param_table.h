#pragma once

#include "jobs/params.h"
#include "jobs/start_checks.h"

#include <QString>

#include <span>
#include <variant>

// Every parameter a job reads, one row each. The window's bindings, the
// choices kept in settings.json, the command line's options and help, the
// review of the entries before a job and the typed settings are all made
// from these rows: adding a parameter is one row plus the code that uses it.
namespace mirdavel::jobs {

struct JobSettings;
class Review;

// The control that shows a parameter in the window, found by the row's
// name as its object name. How settings.json keeps the value follows it.
enum class Control {
    LineEdit,    // its text; kept as text
    CheckBox,    // ticked or not; kept as true or false
    MethodGroup, // a radio button per split method, ids in METHODS order; kept by name
    PresetCombo, // a fixed list of texts; kept as text, restored when listed
    ThreadCombo, // counts from 1; kept as a whole number, restored within the list
    None,        // no control: set on the command line or in settings.json; kept as text
};

// How the command line sets a parameter.
enum class Option {
    None,
    Text,   // --name VALUE: the entry's text
    Switch, // --name sets it; --no-name, when the row has one, clears it
    Custom, // --name VALUE, read by the row's own function
};

// One split method: its value, its name in settings.json, its name on the
// command line.
struct MethodName {
    split::SplitMethod method;
    const char *stored;
    const char *option;
};
inline constexpr MethodName METHODS[] = {
    {split::SplitMethod::EqualParts, "equal_parts", "equal"},
    {split::SplitMethod::FixedSeconds, "fixed_seconds", "fixed"},
    {split::SplitMethod::RandomSeconds, "random_seconds", "random"},
    {split::SplitMethod::Chapters, "chapters", "chapters"},
    {split::SplitMethod::Cue, "cue", "cue"},
    {split::SplitMethod::MaxSize, "max_size", "size"},
};

struct ParamRow {
    using TextField = QString ParamSnapshot::*;
    using FlagField = int ParamSnapshot::*;
    using MethodField = split::SplitMethod ParamSnapshot::*;

    // The snapshot member, and the window control's object name.
    const char *name;
    std::variant<TextField, FlagField, MethodField> field;
    // The value before the window or the command line sets one: an
    // entry's text, a flag as "0" or "1", a method by its stored name.
    const char *default_value;
    Control control;
    // Whether the control's value at start is written, or the default
    // stands until the first change.
    bool written_at_start = true;
    // The member of settings.json; none for values no run keeps.
    const char *settings_key = nullptr;

    Option option = Option::None;
    const char *option_name = nullptr;
    const char *negated_option = nullptr;
    const char *value_name = nullptr; // "T" in "--parts T"
    const char *help = nullptr;       // translated in the "Params" context
    // For Option::Custom: sets the snapshot from the option's value; the
    // usage error's text when the value cannot be used.
    QString (*set_option)(ParamSnapshot &, const QString &value) = nullptr;

    // Whether a job of `kind` reads the value, given the other values.
    bool (*read_by)(JobKind kind, const ParamSnapshot &) = nullptr;
    // The check before a job reads it: refusals and hints.
    void (*review)(Review &) = nullptr;
    // Its typed reading (given its own row), after the rows above it.
    void (*read)(const ParamRow &, const ParamSnapshot &, JobSettings &) = nullptr;
};

std::span<const ParamRow> param_table();

// The row of a snapshot member; nullptr for none.
const ParamRow *param_row(const QString &name);

// The snapshot with every row's default.
ParamSnapshot default_params();

// A row's value in the snapshot as text: an entry's text, a flag as "0" or
// "1", a method by its stored name.
QString param_text(const ParamSnapshot &params, const ParamRow &row);
// Sets it from such a text; false when the text is no value of the row.
bool set_param_text(ParamSnapshot &params, const ParamRow &row, const QString &text);

const MethodName *method_named(const QString &stored);
const MethodName &method_name(split::SplitMethod method);

} // namespace mirdavel::jobs
