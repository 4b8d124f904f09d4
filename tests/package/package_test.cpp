#include "support/printers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// The Debian package as a user's machine receives it (the PackageBuild test
// makes it), read with Debian's own tools and never installed.
namespace {

const QString APP_ID = QStringLiteral(MIRDAVEL_APP_ID);
const QList<int> ICON_SIZES = {16, 24, 32, 48, 64, 128, 256};

struct ToolRun {
    bool started = false;
    int exit_code = -1;
    QString out;
    QString err;
};

ToolRun run(const QString &program, const QStringList &args)
{
    QProcess process;
    process.start(program, args);
    ToolRun result;
    result.started = process.waitForStarted(-1);
    if (!result.started) {
        result.err = program + QStringLiteral(": ") + process.errorString()
            + QStringLiteral(" (scripts/install-deps.sh installs the packaging tools)");
        return result;
    }
    process.waitForFinished(-1);
    result.exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

QStringList sorted(const QSet<QString> &set)
{
    QStringList list(set.begin(), set.end());
    list.sort();
    return list;
}

// The package names in a relationship field such as Depends, without
// versions; each alternative counts.
QSet<QString> package_names(const QString &field)
{
    QSet<QString> names;
    for (const QString &entry : field.split(QRegularExpression(QStringLiteral("[,|]")), Qt::SkipEmptyParts)) {
        const QString name = entry.trimmed().section(QLatin1Char(' '), 0, 0).section(QLatin1Char('('), 0, 0);
        if (!name.isEmpty())
            names.insert(name);
    }
    return names;
}

class DebianPackage : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFileInfo::exists(deb)) << qPrintable(deb) << " is missing; the PackageBuild test makes it";
    }

    QString field(const char *name) const
    {
        const ToolRun r = run(QStringLiteral("dpkg-deb"), {QStringLiteral("--field"), deb, QString::fromUtf8(name)});
        EXPECT_EQ(r.exit_code, 0) << qPrintable(r.err);
        return r.out.trimmed();
    }

    // The package's files, unpacked under a temporary root.
    QString unpack()
    {
        const ToolRun r = run(QStringLiteral("dpkg-deb"), {QStringLiteral("--extract"), deb, root.path()});
        EXPECT_EQ(r.exit_code, 0) << qPrintable(r.err);
        return root.path();
    }

    const QString deb = QStringLiteral(PACKAGE_FILE);
    QTemporaryDir root;
};

TEST_F(DebianPackage, HoldsTheProgramsAndTheDesktopFilesWhereTheSystemLooksForThem)
{
    const ToolRun listing = run(QStringLiteral("dpkg-deb"), {QStringLiteral("--contents"), deb});
    ASSERT_EQ(listing.exit_code, 0) << qPrintable(listing.err);
    QSet<QString> files;
    QSet<QString> executables;
    for (const QString &line : listing.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // "-rwxr-xr-x root/root 123 2024-01-01 00:00 ./usr/bin/mirdavel"
        const QStringList columns = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (columns.first().startsWith(QLatin1Char('d')))
            continue;
        const QString path = columns.last().mid(1);
        files.insert(path);
        if (columns.first() == QStringLiteral("-rwxr-xr-x"))
            executables.insert(path);
    }

    QSet<QString> expected = {
        QStringLiteral("/usr/bin/mirdavel"),
        QStringLiteral("/usr/bin/mirdavel-cli"),
        QStringLiteral("/usr/share/applications/%1.desktop").arg(APP_ID),
        QStringLiteral("/usr/share/metainfo/%1.metainfo.xml").arg(APP_ID),
        QStringLiteral("/usr/share/icons/hicolor/scalable/apps/%1.svg").arg(APP_ID),
    };
    for (const int size : ICON_SIZES)
        expected.insert(QStringLiteral("/usr/share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(APP_ID));
    // Nothing more: no libraries, headers or test programs of the build.
    EXPECT_EQ(sorted(files), sorted(expected));
    EXPECT_TRUE(executables.contains(QStringLiteral("/usr/bin/mirdavel")));
    EXPECT_TRUE(executables.contains(QStringLiteral("/usr/bin/mirdavel-cli")));
}

TEST_F(DebianPackage, DependsOnTheLibrariesOfItsBinariesAndOnFfmpeg)
{
    EXPECT_EQ(field("Package"), QStringLiteral("mirdavel"));
    EXPECT_EQ(field("Version"), QStringLiteral(MIRDAVEL_VERSION));
    EXPECT_TRUE(deb.endsWith(QStringLiteral("/mirdavel_%1_%2.deb").arg(QStringLiteral(MIRDAVEL_VERSION),
                                                                      field("Architecture"))));

    const QSet<QString> depends = package_names(field("Depends"));
    // The Qt and C++ libraries come from reading the binaries; ffmpeg and
    // Qt's platform plugins are named outright.
    for (const char *name : {"libc6", "libstdc++6", "libqt6core6", "libqt6gui6", "libqt6widgets6", "ffmpeg",
                             "qt6-qpa-plugins"})
        EXPECT_TRUE(depends.contains(QString::fromUtf8(name))) << name << " missing from " << qPrintable(field("Depends"));
}

TEST_F(DebianPackage, DesktopEntryPassesTheValidatorAndNamesTheProgramAndIconItCarries)
{
    const QString tree = unpack();
    const QString entry = tree + QStringLiteral("/usr/share/applications/%1.desktop").arg(APP_ID);
    const ToolRun check = run(QStringLiteral("desktop-file-validate"), {entry});
    EXPECT_EQ(check.exit_code, 0) << qPrintable(check.err);
    // Its warnings and hints come with exit status 0; take none.
    EXPECT_EQ(check.out + check.err, QString());

    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QString exec;
    QString icon;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QStringLiteral("Exec=")))
            exec = line.mid(5).section(QLatin1Char(' '), 0, 0);
        else if (line.startsWith(QStringLiteral("Icon=")))
            icon = line.mid(5);
    }
    EXPECT_TRUE(QFileInfo(tree + QStringLiteral("/usr/bin/") + exec).isExecutable()) << qPrintable(exec);
    EXPECT_EQ(icon, APP_ID);
    for (const int size : ICON_SIZES) {
        const QString png = tree + QStringLiteral("/usr/share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(icon);
        EXPECT_EQ(QImageReader(png).size(), QSize(size, size)) << qPrintable(png);
    }
}

TEST_F(DebianPackage, MetadataPassesAppstreamValidationTogetherWithItsDesktopEntry)
{
    // The tree check also validates the metadata files it finds, and wants
    // the desktop entry that the metadata names as its launchable.
    const ToolRun check = run(QStringLiteral("appstreamcli"),
                              {QStringLiteral("validate-tree"), QStringLiteral("--no-net"), unpack()});
    EXPECT_EQ(check.exit_code, 0) << qPrintable(check.out + check.err);
    EXPECT_TRUE(check.out.contains(QStringLiteral("%1.metainfo.xml").arg(APP_ID))) << qPrintable(check.out);
}

TEST_F(DebianPackage, UnpackedCommandLineReportsItsVersion)
{
    const ToolRun version = run(unpack() + QStringLiteral("/usr/bin/mirdavel-cli"), {QStringLiteral("--version")});
    EXPECT_EQ(version.exit_code, 0) << qPrintable(version.err);
    EXPECT_EQ(version.out, QStringLiteral("mirdavel-cli %1\n").arg(QStringLiteral(MIRDAVEL_VERSION)));
}

} // namespace
