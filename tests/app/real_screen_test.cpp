// The window on a real X server with a window manager, which puts a title
// bar and borders around it: the offscreen platform draws no frame, so only
// here does the frame have to find room on the screen.
#include "support/conditions.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <memory>
#include <optional>

namespace {

// A bound far above what a loaded machine needs for a window to come up.
constexpr int START_MS = 180000;

QString text(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Ends a process it started, and waits for it.
struct Child {
    explicit Child(QProcess *p) : process(p) {}
    ~Child()
    {
        if (process->state() != QProcess::NotRunning) {
            process->terminate();
            if (!process->waitForFinished(10000)) {
                process->kill();
                process->waitForFinished(10000);
            }
        }
    }
    std::unique_ptr<QProcess> process;
};

// An X server of its own, on a display number it picks free, with openbox
// managing its windows.
class XSession {
public:
    XSession(const QSize &screen, const QString &dir)
    {
        const QString display_file = dir + QStringLiteral("/display");
        auto *server = new QProcess;
        // Xvfb writes the display number it took once it accepts clients.
        server->start(QStringLiteral("/bin/sh"),
                      {QStringLiteral("-c"),
                       QStringLiteral("exec Xvfb -displayfd 3 -nolisten tcp -screen 0 %1x%2x24 3>\"$0\"")
                           .arg(screen.width())
                           .arg(screen.height()),
                       display_file});
        m_server = std::make_unique<Child>(server);
        if (!test_support::wait_for([&] { return test_support::file_bytes(display_file).endsWith('\n'); },
                                    START_MS))
            return;
        m_display = QLatin1Char(':') + QString::fromLatin1(test_support::file_bytes(display_file).trimmed());
        env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_display);
        auto *wm = new QProcess;
        QProcessEnvironment wm_env = env;
        wm_env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir + QStringLiteral("/openbox"));
        wm->setProcessEnvironment(wm_env);
        wm->start(QStringLiteral("openbox"), {});
        m_wm = std::make_unique<Child>(wm);
        // openbox says it manages the screen by these properties of the root.
        m_ready = test_support::wait_for(
            [&] {
                return x_tool(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                           .contains("window id")
                    && work_area().isValid();
            },
            START_MS);
    }

    bool ready() const { return m_ready; }

    QByteArray x_tool(const QString &program, const QStringList &args) const
    {
        QProcess tool;
        tool.setProcessEnvironment(env);
        tool.start(program, args);
        tool.waitForFinished(30000);
        return tool.readAllStandardOutput();
    }

    // The work area the window manager gives windows, in device pixels.
    QRect work_area() const
    {
        const QByteArray out = x_tool(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_WORKAREA")});
        const QRegularExpression numbers(QStringLiteral("= (\\d+), (\\d+), (\\d+), (\\d+)"));
        const auto m = numbers.match(QString::fromLatin1(out));
        if (!m.hasMatch())
            return {};
        return QRect(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
    }

    // The whole frame of a client window as the X server has it, in device
    // pixels; empty until the window manager has framed it.
    QRect frame_of(const QString &window) const
    {
        const QString extents = QString::fromLatin1(
            x_tool(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("_NET_FRAME_EXTENTS")}));
        const auto e = QRegularExpression(QStringLiteral("= (\\d+), (\\d+), (\\d+), (\\d+)")).match(extents);
        const QString info = QString::fromLatin1(x_tool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window}));
        const auto field = [&info](const char *name) {
            const auto m = QRegularExpression(QString::fromLatin1(name) + QStringLiteral(":\\s+(-?\\d+)")).match(info);
            return m.hasMatch() ? std::optional<int>(m.captured(1).toInt()) : std::nullopt;
        };
        const auto x = field("Absolute upper-left X"), y = field("Absolute upper-left Y");
        const auto w = field("Width"), h = field("Height");
        if (!e.hasMatch() || !x || !y || !w || !h)
            return {};
        const int left = e.captured(1).toInt(), right = e.captured(2).toInt();
        const int top = e.captured(3).toInt(), bottom = e.captured(4).toInt();
        return QRect(*x - left, *y - top, *w + left + right, *h + top + bottom);
    }

    QProcessEnvironment env;

private:
    std::unique_ptr<Child> m_server;
    std::unique_ptr<Child> m_wm;
    QString m_display;
    bool m_ready = false;
};

struct ScreenCase {
    const char *name;
    QSize screen; // device pixels
    const char *scale;
    const char *language;
};

void PrintTo(const ScreenCase &c, std::ostream *out)
{
    *out << c.name;
}

class RealScreen : public ::testing::TestWithParam<ScreenCase> {};

// What one start of the window reported, and where X has its frame.
struct Start {
    QString window;
    QRect frame, client, available; // the platform's pixels
    QRect x_frame;                  // device pixels
};

TEST_P(RealScreen, WholeFrameFitsTheScreenAtFirstAndLaterStarts)
{
    const ScreenCase &c = GetParam();
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("xwininfo")).isEmpty())
        GTEST_SKIP() << "Xvfb, openbox or xwininfo is not installed (scripts/install-deps.sh installs them): "
                        "the window is not tried on a screen with a window manager's frame";
    QTemporaryDir dir;
    XSession x(c.screen, dir.path());
    ASSERT_TRUE(x.ready()) << "the X server or openbox did not come up";
    const QRect work = x.work_area();
    ASSERT_TRUE(work.isValid());
    const double scale = QByteArray(c.scale).toDouble();

    QProcessEnvironment env = x.env;
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(c.scale));
    env.insert(QStringLiteral("MIRDAVEL_LANG"), QString::fromLatin1(c.language));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    const QString settings = dir.filePath(QStringLiteral("config/Mirdavel/settings.json"));

    // The third start finds what the second left: a place that stays put.
    std::optional<QRect> last;
    for (const char *start : {"first start", "second start", "third start"}) {
        SCOPED_TRACE(start);
        auto *program = new QProcess;
        program->setProcessEnvironment(env);
        program->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program->start(QStringLiteral(WINDOW_ON_SCREEN_PATH), {});
        Child window(program);
        ASSERT_TRUE(test_support::wait_for(
            [&] {
                program->waitForReadyRead(100);
                return program->canReadLine() || program->state() == QProcess::NotRunning;
            },
            START_MS));
        const QStringList fields = QString::fromLatin1(program->readLine().trimmed()).split(QLatin1Char(' '));
        ASSERT_EQ(fields.size(), 14) << qPrintable(fields.join(QLatin1Char(' ')));
        ASSERT_EQ(fields[0], QStringLiteral("placed"));
        const auto rect = [&fields](int at) {
            return QRect(fields[at].toInt(), fields[at + 1].toInt(), fields[at + 2].toInt(), fields[at + 3].toInt());
        };
        Start s{QStringLiteral("0x") + QString::number(fields[1].toULongLong(), 16), rect(2), rect(6), rect(10), {}};
        // The X server catches up with the window's last move or resize.
        const QRect expected(std::lround(s.frame.x() * scale), std::lround(s.frame.y() * scale),
                             std::lround(s.frame.width() * scale), std::lround(s.frame.height() * scale));
        test_support::wait_for(
            [&] {
                s.x_frame = x.frame_of(s.window);
                return std::abs(s.x_frame.top() - expected.top()) <= 1 && std::abs(s.x_frame.height() - expected.height()) <= 2;
            },
            20000);
        const std::string seen = qPrintable(QStringLiteral("frame %1 (device %2), window %3, available %4, work area %5")
                                                .arg(text(s.frame), text(s.x_frame), text(s.client), text(s.available),
                                                     text(work)));
        std::cout << c.name << ", " << start << ": " << seen << '\n';
        EXPECT_TRUE(s.available.contains(s.frame)) << seen;
        EXPECT_TRUE(work.contains(s.x_frame)) << seen;
        // The title bar can be taken hold of: it lies on the screen.
        EXPECT_GE(s.x_frame.top(), work.top()) << seen;
        EXPECT_LT(s.x_frame.top(), s.client.top() * scale) << seen;
        if (last && QByteArray(start) == "third start") {
            EXPECT_EQ(s.client, *last) << seen;
        }
        last = s.client;

        // Closed as the user closes it: it keeps its place for the next start.
        program->write("close\n");
        program->closeWriteChannel();
        ASSERT_TRUE(program->waitForFinished(START_MS));
        EXPECT_EQ(program->exitCode(), 0);
        ASSERT_TRUE(test_support::file_bytes(settings).contains("\"window\"")) << start;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Screens, RealScreen,
    ::testing::Values(ScreenCase{"zh_1366x768", QSize(1366, 768), "1", "zh"},
                      ScreenCase{"en_1366x768", QSize(1366, 768), "1", "en"},
                      ScreenCase{"zh_2732x1536_scale_1_5", QSize(2732, 1536), "1.5", "zh"},
                      ScreenCase{"zh_2732x1536_scale_2", QSize(2732, 1536), "2", "zh"}),
    [](const ::testing::TestParamInfo<ScreenCase> &info) { return std::string(info.param.name); });

} // namespace
