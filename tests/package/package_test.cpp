/*
 * Inspects a finished .deb from outside: it lists and unpacks the package with dpkg-deb, then
 * compares file names, control fields, desktop entry, licence texts and metadata with what is
 * expected. The package path, version, application id and source folder are macros fixed at
 * compile time. Each test gets its own fixture with its own temporary root, so the tests can run
 * in any order. Tool runs go through one helper, whose exit code and captured output the tests
 * check.
 */
#include "support/printers.h"
#include "sources/source_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QImageReader>
#include <QMimeDatabase>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// The Debian package as a user's machine receives it (the PackageBuild test
// makes it), read with Debian's own tools and never installed.
namespace {

const QString APP_ID = QStringLiteral(MIRDAVEL_APP_ID);
// Drives both the list of expected files and the check of each PNG's pixel size, so a size added
// here must be in the package as well.
const QList<int> ICON_SIZES = {16, 24, 32, 48, 64, 128, 256};

// The defaults describe a program that never started: with exit_code at -1, a caller that tests
// only for exit code 0 also catches a missing tool.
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
    // -1 waits without a time limit, here and for the finish below; a tool that hangs is left to
    // the test runner's own timeout.
    result.started = process.waitForStarted(-1);
    if (!result.started) {
        // Goes into err because the callers print err when their exit code check fails, so the
        // reader learns which tool could not be started.
        result.err = program + QStringLiteral(": ") + process.errorString()
            + QStringLiteral(" (scripts/install-deps.sh installs the packaging tools)");
        return result;
    }
    // QProcess buffers both output channels while it waits, so a long listing does not block the
    // child on a full pipe.
    process.waitForFinished(-1);
    // exitCode() means something only after a normal exit; a crash is turned into -1 so that it
    // cannot pass for 0.
    result.exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

// QSet has no defined order. Sorted lists compare reliably and make the two sides of a failed
// EXPECT_EQ easy to read against each other.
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
    // Splitting at both signs makes "a (>= 1), b | c" three entries, a, b and c.
    for (const QString &entry : field.split(QRegularExpression(QStringLiteral("[,|]")), Qt::SkipEmptyParts)) {
        // Trimming comes first: the space after a comma would otherwise make the first section
        // empty. Cutting at the space and then at the bracket gives libc6 for "libc6 (>= 2.34)"
        // and for "libc6(>= 2.34)" alike.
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
        // A fatal failure in SetUp keeps the test body from running, so a missing package gives
        // this one message and not a string of tool errors.
        ASSERT_TRUE(QFileInfo::exists(deb)) << qPrintable(deb) << " is missing; the PackageBuild test makes it";
    }

    QString field(const char *name) const
    {
        // Asked for a single field, dpkg-deb prints the value without its name; trimming takes off
        // the final newline.
        const ToolRun r = run(QStringLiteral("dpkg-deb"), {QStringLiteral("--field"), deb, QString::fromUtf8(name)});
        EXPECT_EQ(r.exit_code, 0) << qPrintable(r.err);
        return r.out.trimmed();
    }

    // The package's files, unpacked under a temporary root.
    QString unpack()
    {
        const ToolRun r = run(QStringLiteral("dpkg-deb"), {QStringLiteral("--extract"), deb, root.path()});
        // EXPECT and not ASSERT, because ASSERT returns without a value and so cannot stand in a
        // function that returns a string. After a failure the caller still gets the root and goes
        // on.
        EXPECT_EQ(r.exit_code, 0) << qPrintable(r.err);
        return root.path();
    }

    const QString deb = QStringLiteral(PACKAGE_FILE);
    // Deleted with everything unpacked in it when the fixture is destroyed at the end of the test.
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
        // Folders have rows of their own in the listing; only what lies in them is compared.
        if (columns.first().startsWith(QLatin1Char('d')))
            continue;
        // Drops the leading dot, so "./usr/bin/mirdavel" becomes "/usr/bin/mirdavel", the form
        // used in the expected set.
        const QString path = columns.last().mid(1);
        files.insert(path);
        // The whole mode string has to match: a program with other permission bits still counts as
        // a file but not as an executable.
        if (columns.first() == QStringLiteral("-rwxr-xr-x"))
            executables.insert(path);
    }

    QSet<QString> expected = {
        QStringLiteral("/usr/bin/mirdavel"),
        QStringLiteral("/usr/bin/mirdavel-cli"),
        QStringLiteral("/usr/share/applications/%1.desktop").arg(APP_ID),
        QStringLiteral("/usr/share/metainfo/%1.metainfo.xml").arg(APP_ID),
        QStringLiteral("/usr/share/icons/hicolor/scalable/apps/%1.svg").arg(APP_ID),
        QStringLiteral("/usr/share/doc/mirdavel/copyright"),
    };
    // The first arg() fills both %1 places and the second fills %2, so 16 gives a path with 16x16
    // in it.
    for (const int size : ICON_SIZES)
        expected.insert(QStringLiteral("/usr/share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(APP_ID));
    // Nothing more: no libraries, headers or test programs of the build.
    EXPECT_EQ(sorted(files), sorted(expected));
    // The comparison above covers names only; a program packed without its execute bits is caught
    // here.
    EXPECT_TRUE(executables.contains(QStringLiteral("/usr/bin/mirdavel")));
    EXPECT_TRUE(executables.contains(QStringLiteral("/usr/bin/mirdavel-cli")));
}

TEST_F(DebianPackage, DependsOnTheLibrariesOfItsBinariesAndOnFfmpeg)
{
    EXPECT_EQ(field("Package"), QStringLiteral("mirdavel"));
    EXPECT_EQ(field("Version"), QStringLiteral(MIRDAVEL_VERSION));
    // The architecture is read from the package itself, so the test holds on whichever one it was
    // built for. The leading slash ties the match to the whole file name, not just its end.
    EXPECT_TRUE(deb.endsWith(QStringLiteral("/mirdavel_%1_%2.deb").arg(QStringLiteral(MIRDAVEL_VERSION),
                                                                      field("Architecture"))));

    // Only the presence of the names below is checked; further dependencies do not fail the test.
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
    // If a key occurs more than once, the last line wins. The 5 passed to mid() is the length of
    // "Exec=" and of "Icon=".
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QStringLiteral("Exec=")))
            exec = line.mid(5);
        else if (line.startsWith(QStringLiteral("Icon=")))
            icon = line.mid(5);
    }
    // The program takes the files it is opened with (%F: any number of
    // local paths).
    EXPECT_EQ(exec.section(QLatin1Char(' '), 1), QStringLiteral("%F"));
    // Done only after the arguments were checked, since it cuts them off and leaves the bare
    // program name.
    exec = exec.section(QLatin1Char(' '), 0, 0);
    // The name is looked up below /usr/bin of the unpacked tree, so a program of the same name
    // installed on the machine cannot satisfy the check.
    EXPECT_TRUE(QFileInfo(tree + QStringLiteral("/usr/bin/") + exec).isExecutable()) << qPrintable(exec);
    EXPECT_EQ(icon, APP_ID);
    for (const int size : ICON_SIZES) {
        const QString png = tree + QStringLiteral("/usr/share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(icon);
        // The size is read from the image itself, not from its folder name. A missing or
        // unreadable file gives an invalid size, which equals none of the expected ones.
        EXPECT_EQ(QImageReader(png).size(), QSize(size, size)) << qPrintable(png);
    }
}

// "Open with" offers the program for every kind of file its source list
// takes, and for no other kind.
TEST_F(DebianPackage, DesktopEntryOpensTheAudioAndVideoFilesTheListTakes)
{
    QFile file(unpack() + QStringLiteral("/usr/share/applications/%1.desktop").arg(APP_ID));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QStringList listed;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        // 9 is the length of "MimeType=". The list usually ends in a semicolon, and skipping empty
        // parts avoids a nameless last entry.
        if (line.startsWith(QStringLiteral("MimeType=")))
            listed = line.mid(9).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    }
    // Without this, a missing MimeType line would skip the loop below and show up only as a long
    // row of types not offered.
    ASSERT_FALSE(listed.isEmpty());

    const QMimeDatabase db;
    QSet<QString> offered;
    for (const QString &name : listed) {
        const QMimeType type = db.mimeTypeForName(name);
        EXPECT_TRUE(type.isValid()) << qPrintable(name);
        EXPECT_TRUE(name.startsWith(QStringLiteral("audio/")) || name.startsWith(QStringLiteral("video/")))
            << qPrintable(name);
        // Stores the database's main name, not the one listed: an alias such as audio/x-mp3 is
        // resolved to audio/mpeg. The lookup by file name below yields main names too, so the two
        // can be compared.
        offered.insert(type.name());
    }
    for (const QString &ext : mirdavel::sources::_media_exts()) {
        // The match goes by name pattern alone, so no file x has to exist. One extension can
        // belong to several types, and each audio or video type among them must be offered.
        for (const QMimeType &type : db.mimeTypesForFileName(QStringLiteral("x") + ext)) {
            // An extension may also be claimed by a type that is neither audio nor video; such a
            // type is passed over, as the loop above would refuse it in the entry.
            const bool media = type.name().startsWith(QStringLiteral("audio/"))
                || type.name().startsWith(QStringLiteral("video/"));
            if (media)
                EXPECT_TRUE(offered.contains(type.name())) << qPrintable(type.name()) << " for " << qPrintable(ext);
        }
    }
}

// Debian's machine-readable form: a header naming the program, and every
// file paragraph with its copyright and a licence that is spelled out.
TEST_F(DebianPackage, CopyrightFileIsMachineReadable)
{
    QFile file(unpack() + QStringLiteral("/usr/share/doc/mirdavel/copyright"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList paragraphs =
        QString::fromUtf8(file.readAll()).split(QRegularExpression(QStringLiteral("\n\s*\n")), Qt::SkipEmptyParts);
    // One header and at least one more paragraph; fatal because paragraphs[0] is read next.
    ASSERT_GE(paragraphs.size(), 2);
    EXPECT_TRUE(paragraphs[0].startsWith(
        QStringLiteral("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n")));
    EXPECT_TRUE(paragraphs[0].contains(QStringLiteral("\nUpstream-Name: Mirdavel\n")));

    // With the multiline option, ^ and $ match at every line. Continuation lines start with a
    // space and so are not taken for fields: "License: GPL-3+" followed by indented text gives
    // just GPL-3+. A field whose value starts on the next line counts as empty.
    const QRegularExpression field(QStringLiteral("^([A-Za-z-]+):[ ]?(.*)$"), QRegularExpression::MultilineOption);
    QSet<QString> licences_used;
    QSet<QString> licences_spelled_out;
    bool all_files = false;
    for (const QString &paragraph : paragraphs.mid(1)) {
        QMap<QString, QString> fields;
        for (auto it = field.globalMatch(paragraph); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            fields.insert(m.captured(1), m.captured(2).trimmed());
        }
        ASSERT_TRUE(fields.contains(QStringLiteral("License"))) << qPrintable(paragraph);
        const QString licence = fields.value(QStringLiteral("License"));
        // A licence line followed by its text spells it out in place.
        const bool has_text = paragraph.section(QStringLiteral("License:"), 1).contains(QStringLiteral("\n "));
        // Two kinds of paragraph are told apart here: one with Files uses a licence and may carry
        // its text, one without can only supply a text.
        if (fields.contains(QStringLiteral("Files"))) {
            EXPECT_FALSE(fields.value(QStringLiteral("Copyright")).isEmpty()) << qPrintable(paragraph);
            // Only a paragraph whose Files value is exactly "*" counts as covering the whole
            // program.
            all_files = all_files || fields.value(QStringLiteral("Files")) == QStringLiteral("*");
            licences_used.insert(licence);
            if (has_text)
                licences_spelled_out.insert(licence);
        } else if (has_text) {
            licences_spelled_out.insert(licence);
        }
    }
    EXPECT_TRUE(all_files);
    // Compared only after all paragraphs are read, because a licence's own paragraph may come
    // after the Files paragraphs that name it.
    for (const QString &licence : licences_used)
        EXPECT_TRUE(licences_spelled_out.contains(licence)) << qPrintable(licence);
}

// GPL-3.0-or-later, said alike by the copyright file (pointing at the text
// every Debian system keeps), the AppStream metadata and the source tree.
TEST_F(DebianPackage, LicenceIsGplThreeOrLater)
{
    QFile copyright(unpack() + QStringLiteral("/usr/share/doc/mirdavel/copyright"));
    ASSERT_TRUE(copyright.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(copyright.readAll());
    // Cuts out what follows the "Files: *" line up to the next blank line. The cut takes the
    // newline after the last line with it, so one is put back; otherwise a License line at the end
    // would not match the pattern below. Without such a paragraph the text is empty and the check
    // fails.
    const QString all_files = text.section(QStringLiteral("\nFiles: *\n"), 1).section(QStringLiteral("\n\n"), 0, 0)
        + QLatin1Char('\n');
    EXPECT_TRUE(all_files.contains(QStringLiteral("\nLicense: GPL-3+\n"))) << qPrintable(text);
    // The blank line in front selects the licence's own paragraph, not the License field inside a
    // Files paragraph.
    const QString spelled = text.section(QStringLiteral("\n\nLicense: GPL-3+\n"), 1);
    EXPECT_TRUE(spelled.contains(QStringLiteral("either version 3 of the License, or\n (at your option) any later version.")))
        << qPrintable(text);
    EXPECT_TRUE(spelled.contains(QStringLiteral("/usr/share/common-licenses/GPL-3"))) << qPrintable(text);

    // Unpacks a second time into the same root, which just writes the same files again.
    QFile metainfo(unpack() + QStringLiteral("/usr/share/metainfo/%1.metainfo.xml").arg(APP_ID));
    ASSERT_TRUE(metainfo.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(metainfo.readAll())
                    .contains(QStringLiteral("<project_license>GPL-3.0-or-later</project_license>")));

    QFile licence(QStringLiteral(SOURCE_DIR "/LICENSE"));
    ASSERT_TRUE(licence.open(QIODevice::ReadOnly)) << SOURCE_DIR "/LICENSE";
    const QByteArray licence_text = licence.readAll();
    // The bytes must match from the start, indentation included, so a changed or reformatted
    // heading fails.
    EXPECT_TRUE(licence_text.startsWith("                    GNU GENERAL PUBLIC LICENSE\n                       Version 3, 29 June 2007\n"));
    // This line stands after the last of the terms, so a file cut short before it is noticed.
    EXPECT_TRUE(licence_text.contains("END OF TERMS AND CONDITIONS"));
}

TEST_F(DebianPackage, MetadataPassesAppstreamValidationTogetherWithItsDesktopEntry)
{
    // The tree check also validates the metadata files it finds, and wants
    // the desktop entry that the metadata names as its launchable.
    const ToolRun check = run(QStringLiteral("appstreamcli"),
                              {QStringLiteral("validate-tree"), QStringLiteral("--no-net"), unpack()});
    EXPECT_EQ(check.exit_code, 0) << qPrintable(check.out + check.err);
    // Exit code 0 alone would not show which files were looked at; the metadata's name in the
    // output shows that it was among them.
    EXPECT_TRUE(check.out.contains(QStringLiteral("%1.metainfo.xml").arg(APP_ID))) << qPrintable(check.out);
}

TEST_F(DebianPackage, UnpackedCommandLineReportsItsVersion)
{
    // Runs straight from the temporary tree with the libraries of the machine, so those the
    // program needs must be installed there even though the package is not.
    const ToolRun version = run(unpack() + QStringLiteral("/usr/bin/mirdavel-cli"), {QStringLiteral("--version")});
    EXPECT_EQ(version.exit_code, 0) << qPrintable(version.err);
    // The output must be this one line with its newline and nothing else on standard output.
    EXPECT_EQ(version.out, QStringLiteral("mirdavel-cli %1\n").arg(QStringLiteral(MIRDAVEL_VERSION)));
}

} // namespace
