#pragma once

#include "app/audio_splitter_app.h"
#include "app/main_window.h"
#include "common/error.h"
#include "jobs/params.h"
#include "support/conditions.h"
#include "support/fake_tools.h"
#include "support/media.h"
#include "ui/job_controls.h"
#include "ui/mode_interlock.h"
#include "ui/parameter_panel.h"
#include "ui/source_list.h"
#include "ui/source_table_model.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMap>
#include <QMimeData>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace test_support {

// A settings folder of its own for each window, so no test sees another's
// stored choices.
struct ConfigHome {
    ConfigHome() { qputenv("XDG_CONFIG_HOME", dir.path().toUtf8()); }
    QString settings_file() const { return dir.filePath(QStringLiteral("Mirdavel/settings.json")); }
    QTemporaryDir dir;
};

inline mirdavel::app::AppOptions with_cpus(int cpus)
{
    mirdavel::app::AppOptions options;
    options.cpu_count = cpus;
    return options;
}

// The main window offscreen; closing it records the exit code instead of
// ending the test process.
struct Window {
    explicit Window(mirdavel::app::AppOptions options = {}, bool dnd_active = true,
                    std::optional<QString> dnd_err = std::nullopt)
        : root([this](int code) { exit_codes.push_back(code); }),
          app(&root, dnd_active, std::move(dnd_err), std::move(options))
    {
    }

    // Runs the event loop until the deferred setup (60 ms) has run; then
    // once more, for the state change it asked for through a zero timer.
    void settle()
    {
        EXPECT_TRUE(QTest::qWaitFor([this] { return app.deferred_setup_done(); }, 20000));
        QCoreApplication::processEvents();
    }

    ConfigHome config;
    std::vector<int> exit_codes;
    mirdavel::app::MainWindow root;
    mirdavel::app::AudioSplitterApp app;
};

// Runs the event loop until `done` holds or five seconds pass.
template <typename Condition>
bool wait_until(Condition done, int timeout_ms = 5000)
{
    return QTest::qWaitFor(done, timeout_ms);
}

// The paths the file table shows, top to bottom.
inline QStringList shown_files(const mirdavel::ui::SourceList &sources)
{
    const QAbstractItemModel *model = sources.file_view()->model();
    QStringList rows;
    for (int row = 0; row < model->rowCount(); ++row)
        rows << model->index(row, 0).data(mirdavel::ui::SourceTableModel::PATH_ROLE).toString();
    return rows;
}

// Hands a real drop event with file URLs or text to a widget's drop
// target, as Qt's window does for a drop from the desktop.
inline void drop_onto(QWidget *target, const QStringList &paths, const QString &text = {})
{
    auto *filter = target->findChild<mirdavel::ui::DropTarget *>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(filter, nullptr);
    QMimeData mime;
    if (!paths.isEmpty()) {
        QList<QUrl> urls;
        for (const QString &path : paths)
            urls << QUrl::fromLocalFile(path);
        mime.setUrls(urls);
    } else {
        mime.setText(text);
    }
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    EXPECT_TRUE(static_cast<QObject *>(filter)->eventFilter(target, &enter));
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent event(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    EXPECT_TRUE(static_cast<QObject *>(filter)->eventFilter(target, &event));
}

// A window whose job over three files holds the second until the test lets
// it go; the file named `failing` fails, the others are done, their pieces
// said to lie in the source's own folder.
class HeldJob : public ::testing::Test {
protected:
    mirdavel::app::AppOptions options()
    {
        mirdavel::app::AppOptions o = with_cpus(2);
        o.show_error = [](const QString &title, const QString &text) {
            ADD_FAILURE() << qPrintable(title + QLatin1Char('|') + text);
        };
        o.open_directory = [this](const QString &folder) { opened << folder; };
        o.choose_files = [this] { return chosen; };
        o.choose_folder = [this](const QString &) { return tmp.path(); };
        o.process_file = [this](const mirdavel::jobs::WorkItem &item, mirdavel::jobs::Job &) {
            if (item.path == files[1])
                wait_for([this] { return release.load(); });
            if (item.path == failing)
                throw mirdavel::Error(QStringLiteral("坏文件"));
            mirdavel::split::FileOutcome done;
            done.out_dir = QFileInfo(item.path).absolutePath();
            done.pieces = done.planned = 2;
            return done;
        };
        return o;
    }

    void SetUp() override
    {
        fake.answer("FFPROBE", "STDOUT", R"({"format":{"duration":"60"}})");
        for (const char *name : {"a.mp3", "b.mp3", "c.mp3"})
            files << touch_file(tmp.filePath(QString::fromUtf8(name)));
        w.settle();
        w.app.sources()._set_source(files);
        w.app.parameters().fast_mode_chk()->click(); // normal mode: no notice
        w.app.parameters().thread_combo()->setCurrentText(QStringLiteral("1"));
    }

    void TearDown() override { release = true; }

    std::optional<mirdavel::jobs::FileState> state(int index) const
    {
        return w.app.sources().file_state(files[index]);
    }
    QString title() const { return w.root.windowTitle(); }
    bool idle() const { return w.app.job_controls().start_btn()->isEnabled(); }

    FakeTools fake;
    QTemporaryDir tmp;
    QStringList files;
    QString failing;
    QStringList chosen;
    QStringList opened;
    std::atomic<bool> release = false;
    Window w{options()};
};

inline QString method_text(mirdavel::split::SplitMethod method)
{
    switch (method) {
    case mirdavel::split::SplitMethod::EqualParts:
        return QStringLiteral("equal_parts");
    case mirdavel::split::SplitMethod::FixedSeconds:
        return QStringLiteral("fixed_seconds");
    case mirdavel::split::SplitMethod::RandomSeconds:
        return QStringLiteral("random_seconds");
    case mirdavel::split::SplitMethod::Chapters:
        return QStringLiteral("chapters");
    case mirdavel::split::SplitMethod::Cue:
        return QStringLiteral("cue");
    case mirdavel::split::SplitMethod::MaxSize:
        return QStringLiteral("max_size");
    }
    return {};
}

// Every field of the snapshot as text, by member name: read member by
// member here, apart from the parameter table, so that a row bound to the
// wrong member shows.
inline QMap<QString, QString> snapshot_fields(const mirdavel::jobs::ParamSnapshot &p)
{
    return {
        {QStringLiteral("out_entry"), p.out_entry},
        {QStringLiteral("include_subfolders"), QString::number(p.include_subfolders)},
        {QStringLiteral("split_method"), method_text(p.split_method)},
        {QStringLiteral("parts_entry"), p.parts_entry},
        {QStringLiteral("seconds_entry"), p.seconds_entry},
        {QStringLiteral("min_seconds_entry"), p.min_seconds_entry},
        {QStringLiteral("max_seconds_entry"), p.max_seconds_entry},
        {QStringLiteral("max_size_entry"), p.max_size_entry},
        {QStringLiteral("keep_last"), QString::number(p.keep_last)},
        {QStringLiteral("snap_silence_var"), QString::number(p.snap_silence_var)},
        {QStringLiteral("snap_radius_entry"), p.snap_radius_entry},
        {QStringLiteral("silence_db_entry"), p.silence_db_entry},
        {QStringLiteral("silence_min_entry"), p.silence_min_entry},
        {QStringLiteral("piece_report_var"), QString::number(p.piece_report_var)},
        {QStringLiteral("piece_tags_var"), QString::number(p.piece_tags_var)},
        {QStringLiteral("name_pattern_entry"), p.name_pattern_entry},
        {QStringLiteral("trim_head_entry"), p.trim_head_entry},
        {QStringLiteral("trim_tail_entry"), p.trim_tail_entry},
        {QStringLiteral("thread_var"), p.thread_var},
        {QStringLiteral("open_folder_var"), QString::number(p.open_folder_var)},
        {QStringLiteral("precise_mode_var"), QString::number(p.precise_mode_var)},
        {QStringLiteral("encode_preset_var"), p.encode_preset_var},
        {QStringLiteral("encode_crf_entry"), p.encode_crf_entry},
        {QStringLiteral("audio_bitrate_entry"), p.audio_bitrate_entry},
        {QStringLiteral("fast_mode_var"), QString::number(p.fast_mode_var)},
        {QStringLiteral("tool_silence_entry"), p.tool_silence_entry},
    };
}

} // namespace test_support
