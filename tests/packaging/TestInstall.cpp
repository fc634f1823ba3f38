/*
 * Installs the build tree once into a temporary DESTDIR with `cmake --install --strip`, and each
 * test then checks the staged tree below `m_root`: the exact file list and modes, the absence of
 * debug sections, the icon sizes, the desktop entries and the link handler that xdg-mime picks.
 * The Debian test packs separately with cpack and holds the package's listing to the same
 * `installedFiles()` map. Every external tool goes through `run()`, whose exit code stays -1
 * unless the process ended normally, so any comparison with 0 fails for a tool that crashed or
 * never started. `m_stage` and `m_root` are set only in `initTestCase`, so the other tests depend
 * on it having passed.
 */
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// Appended to DESTDIR to give `m_root`: with a stage at S, the tree lands in S/usr.
const QString prefix = QStringLiteral("/usr");

// `exitCode` keeps -1 unless the program ended normally, so a crash never looks like success.
struct Run {
    int exitCode = -1;
    QByteArray output;
};

// Runs a program to its end with the environment given; -1 when it did not start or end.
Run run(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    // Standard error joins standard output, so a failing tool's message reaches the QVERIFY2 text.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    Run result;
    // Packing a sanitized build on a small, busy machine takes minutes: the test's own
    // time limit is the bound that matters.
    if (process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit) {
        result.exitCode = process.exitCode();
    }
    // Read even when the process failed, so the output still explains the failure.
    result.output = process.readAll();
    return result;
}

// Uses lstat, so a symbolic link reports its own mode and not its target's. Masking with 07777
// keeps the permission and setuid/setgid/sticky bits and drops the file type: a regular file's
// 0100755 gives 0755. Returns -1 when the path cannot be read.
int modeOf(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// The value of `key` in the [Desktop Entry] group, read by hand.
QString desktopValue(const QString &path, const QString &key)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return {};
    }
    // Reset at each group header, so a key from another group is never returned.
    bool inGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(u'[')) {
            inGroup = line == QLatin1String("[Desktop Entry]");
        } else if (inGroup && line.startsWith(key + u'=')) {
            // For "Exec=velbrook %u" with key "Exec" (4 characters), mid(5) gives "velbrook %u".
            return line.mid(key.size() + 1);
        }
    }
    // Empty both when the file cannot be opened and when the key is absent.
    return {};
}

// What the install puts in place below its prefix, with each file's mode: nothing more.
QMap<QString, int> installedFiles()
{
    // Both the staged-tree test and the Debian test use this map. Only 0755 and 0644 occur, and
    // the Debian test turns anything other than 0755 into "-rw-r--r--", so a new mode needs that
    // mapping extended as well.
    return {
        {QStringLiteral("bin/velbrook"), 0755},
        {QStringLiteral("bin/velbrook-share"), 0755},
        {QStringLiteral("share/velbrook/velbrook-info.json"), 0644},
        {QStringLiteral("share/applications/velbrook.desktop"), 0644},
        {QStringLiteral("share/applications/velbrook-share.desktop"), 0644},
        {QStringLiteral("share/icons/hicolor/scalable/apps/velbrook.svg"), 0644},
        {QStringLiteral("share/icons/hicolor/48x48/apps/velbrook.png"), 0644},
        {QStringLiteral("share/icons/hicolor/128x128/apps/velbrook.png"), 0644},
        {QStringLiteral("share/icons/hicolor/256x256/apps/velbrook.png"), 0644},
        {QStringLiteral("share/kio/servicemenus/velbrook-share.desktop"), 0755},
        {QStringLiteral("share/nemo/actions/velbrook-share.nemo_action"), 0644},
        {QStringLiteral("share/velbrook/nautilus/Send to Velbrook"), 0755},
    };
}

// The names of the program's sections that hold debug information.
QStringList debugSections(const QString &readelf, const QString &program)
{
    // -W keeps long section names from being cut short, so a name like ".debug_line_str" is still
    // matched.
    const Run sections = run(readelf, {QStringLiteral("-S"), QStringLiteral("-W"), program},
                             QProcessEnvironment::systemEnvironment());
    if (sections.exitCode != 0) {
        // A failure comes back as a one-item list holding readelf's output, so the comparison with
        // an empty list fails and shows why.
        return {QStringLiteral("(readelf failed: %1)").arg(QString::fromUtf8(sections.output))};
    }
    QStringList found;
    for (const QByteArray &line : sections.output.split('\n')) {
        for (const QByteArray &word : line.simplified().split(' ')) {
            // ".zdebug_" also catches compressed debug sections.
            if (word.startsWith(".debug_") || word.startsWith(".zdebug_")) {
                found.append(QString::fromLatin1(word));
            }
        }
    }
    return found;
}

} // namespace

// `cmake --install --strip` of the build tree into a staging folder, as the README says it.

class TestInstall : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_stage.isValid());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // DESTDIR goes in front of every install path, so nothing is written under the real /usr.
        environment.insert(QStringLiteral("DESTDIR"), m_stage.path());
        const Run install = run(QStringLiteral(CMAKE_COMMAND),
                                {QStringLiteral("--install"), qEnvironmentVariable("VELBROOK_BINARY_DIR"),
                                 QStringLiteral("--strip"), QStringLiteral("--prefix"), prefix},
                                environment);
        QVERIFY2(install.exitCode == 0, install.output.constData());
        m_root = m_stage.path() + prefix;
    }

    // Exactly these files, with these modes: nothing missing, nothing extra (a cache the
    // desktop would keep is the package's to make, not the staged tree's).
    void everyFileIsInPlaceWithItsMode()
    {
        const QMap<QString, int> expected = installedFiles();
        QMap<QString, int> installed;
        // Walks the whole stage, not only `m_root`, and includes hidden and system entries, so a
        // stray file anywhere is found.
        QDirIterator files(m_stage.path(), QDir::Files | QDir::System | QDir::Hidden,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            // Anything installed outside the prefix fails here.
            QVERIFY2(path.startsWith(m_root + u'/'), qPrintable(path));
            // Keyed by the path relative to the prefix, e.g. "bin/velbrook", to match
            // `installedFiles()`.
            installed.insert(path.mid(m_root.size() + 1), modeOf(path));
        }
        // QMap keys come sorted, so this compares the file sets regardless of the iteration order.
        QCOMPARE(installed.keys(), expected.keys());
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            // The message prints the mode in octal behind a 0: a mode of 420 shows as "0644".
            QVERIFY2(installed.value(it.key()) == it.value(),
                     qPrintable(it.key() + QStringLiteral(": 0%1").arg(installed.value(it.key()), 0, 8)));
        }
    }

    // Debug information is most of a build's size and no use to whoever installs it.
    void theProgramsCarryNoDebugInformation()
    {
        const QString readelf = QStandardPaths::findExecutable(QStringLiteral("readelf"));
        if (readelf.isEmpty()) {
            QSKIP("readelf is not installed (binutils)");
        }
        for (const QString &program : {QStringLiteral("velbrook"), QStringLiteral("velbrook-share")}) {
            QCOMPARE(debugSections(readelf, m_root + QStringLiteral("/bin/") + program), QStringList());
        }
    }

    // `cpack -G DEB`: the same files, stripped, and the packages they need: the libraries
    // they link (read from the programs) and what they use at run time without linking it.
    void theDebianPackageHoldsTheInstallAndNamesItsDependencies()
    {
        const QString cpack = QStringLiteral(CPACK_COMMAND);
        const QString dpkgDeb = QStandardPaths::findExecutable(QStringLiteral("dpkg-deb"));
        const QString readelf = QStandardPaths::findExecutable(QStringLiteral("readelf"));
        if (dpkgDeb.isEmpty() || readelf.isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("dpkg-shlibdeps")).isEmpty()) {
            QSKIP("dpkg-deb, dpkg-shlibdeps or readelf is not installed (scripts/setup.sh installs them)");
        }
        QTemporaryDir output;
        const QString config =
            qEnvironmentVariable("VELBROOK_BINARY_DIR") + QStringLiteral("/CPackConfig.cmake");
        const Run packing = run(cpack,
                                {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
                                 config, QStringLiteral("-B"), output.path()},
                                QProcessEnvironment::systemEnvironment());
        QVERIFY2(packing.exitCode == 0, packing.output.constData());
        const QStringList packages = QDir(output.path()).entryList({QStringLiteral("*.deb")}, QDir::Files);
        // Exactly one .deb is expected, so a second package from the same config fails here.
        QCOMPARE(packages.size(), 1);
        const QString package = output.filePath(packages.constFirst());

        const Run listing =
            run(dpkgDeb, {QStringLiteral("--contents"), package}, QProcessEnvironment::systemEnvironment());
        QCOMPARE(listing.exitCode, 0);
        QMap<QString, QString> files;
        for (const QByteArray &line : listing.output.split('\n')) {
            // "-rwxr-xr-x root/root 1234 2026-01-01 00:00 ./usr/bin/velbrook"
            const QList<QByteArray> words = line.split(' ');
            // Only regular files, whose permission string starts with '-'; directories and links
            // are skipped.
            if (line.startsWith('-')) {
                // Everything after " ./" is the path, spaces included: " ./usr/bin/velbrook" gives
                // "usr/bin/velbrook", and "Send to Velbrook" stays whole.
                const qsizetype path = line.indexOf(" ./");
                files.insert(QString::fromUtf8(line.mid(path + 3)), QString::fromLatin1(words.constFirst()));
            }
        }
        const QMap<QString, int> installed = installedFiles();
        QMap<QString, QString> expected;
        for (auto it = installed.cbegin(); it != installed.cend(); ++it) {
            // The listing's paths carry "usr/" where the staged map is relative to the prefix.
            expected.insert(QStringLiteral("usr/") + it.key(),
                            it.value() == 0755 ? QStringLiteral("-rwxr-xr-x") : QStringLiteral("-rw-r--r--"));
        }
        QCOMPARE(files, expected);

        const Run field = run(dpkgDeb, {QStringLiteral("--field"), package, QStringLiteral("Depends")},
                              QProcessEnvironment::systemEnvironment());
        QCOMPARE(field.exitCode, 0);
        QStringList depends;
        for (const QString &entry : QString::fromUtf8(field.output).trimmed().split(QStringLiteral(", "))) {
            // Keeps the package name and drops any version constraint: "libc6 (>= 2.34)" gives
            // "libc6".
            depends.append(entry.section(u' ', 0, 0));
        }
        for (const char *needed :
             {"gnome-keyring", "gstreamer1.0-plugins-base", "gstreamer1.0-plugins-good", "gstreamer1.0-libav",
              "xdg-utils", "fonts-dejavu-core", "libqt6core6", "libqt6widgets6", "libqt6multimedia6",
              "libsecret-1-0", "libcurl4", "libc6"}) {
            // Only presence is checked, so extra dependencies are allowed.
            QVERIFY2(depends.contains(QLatin1String(needed)),
                     qPrintable(depends.join(u',') + QStringLiteral(" lacks ") + QLatin1String(needed)));
        }

        QTemporaryDir unpacked;
        QCOMPARE(run(dpkgDeb, {QStringLiteral("--extract"), package, unpacked.path()},
                     QProcessEnvironment::systemEnvironment())
                     .exitCode,
                 0);
        // cpack strips its own copy, so the unpacked programs are checked apart from the staged
        // ones.
        for (const QString &program : {QStringLiteral("velbrook"), QStringLiteral("velbrook-share")}) {
            QCOMPARE(debugSections(readelf, unpacked.filePath(QStringLiteral("usr/bin/") + program)),
                     QStringList());
        }
    }

    void iconsAreTheAppIconAtTheirSize_data()
    {
        QTest::addColumn<int>("side");
        QTest::newRow("48") << 48;
        QTest::newRow("128") << 128;
        QTest::newRow("256") << 256;
    }

    void iconsAreTheAppIconAtTheirSize()
    {
        QFETCH(int, side);
        // Both %1 take `side`: 48 gives "48x48".
        const QImage icon(m_root + QStringLiteral("/share/icons/hicolor/%1x%1/apps/velbrook.png").arg(side));
        QCOMPARE(icon.size(), QSize(side, side));
        QVERIFY(icon.hasAlphaChannel());
        // The corners lie outside the rounded square; the middle is the drawing's own dark ground.
        QCOMPARE(qAlpha(icon.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(icon.pixel(side / 2, side / 2)), 255);
    }

    void theAppEntryHandlesVelbrookLinksAndTakesTheLinkAsItsArgument()
    {
        const QString entry = m_root + QStringLiteral("/share/applications/velbrook.desktop");
        // Exact values, with no trailing spaces allowed, since `desktopValue` returns only trimmed
        // lines.
        QCOMPARE(desktopValue(entry, QStringLiteral("Exec")), QStringLiteral("velbrook %u"));
        QCOMPARE(desktopValue(entry, QStringLiteral("MimeType")),
                 QStringLiteral("x-scheme-handler/velbrook-mac;"));
        QCOMPARE(desktopValue(entry, QStringLiteral("Icon")), QStringLiteral("velbrook"));
    }

    void desktopEntriesValidate()
    {
        const QString validate = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
        if (validate.isEmpty()) {
            QSKIP("desktop-file-validate is not installed (scripts/setup.sh installs it)");
        }
        const Run result = run(validate,
                               {m_root + QStringLiteral("/share/applications/velbrook.desktop"),
                                m_root + QStringLiteral("/share/applications/velbrook-share.desktop")},
                               QProcessEnvironment::systemEnvironment());
        QCOMPARE(result.exitCode, 0);
        // Warnings too: each one is a desktop that may read the entry differently.
        QCOMPARE(result.output, QByteArray());
    }

    void theDesktopNamesVelbrookAsTheLinkHandler()
    {
        const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
        if (xdgMime.isEmpty()) {
            QSKIP("xdg-mime is not installed (scripts/setup.sh installs it)");
        }
        QTemporaryDir scratch;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // No desktop session: the freedesktop lookup itself, over this tree alone.
        for (const char *name : {"XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION", "DE",
                                 "KDE_FULL_SESSION", "KDE_SESSION_VERSION", "GNOME_DESKTOP_SESSION_ID"}) {
            environment.remove(QString::fromLatin1(name));
        }
        // The staged share folder is the only data folder that exists, so the staged entry's
        // MimeType is the only candidate.
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_root + QStringLiteral("/share"));
        // These scratch paths are never created, so no system entries and no user mimeapps.list
        // take part.
        environment.insert(QStringLiteral("XDG_DATA_DIRS"), scratch.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), scratch.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_CONFIG_DIRS"),
                           scratch.filePath(QStringLiteral("config-dirs")));
        const Run result = run(xdgMime,
                               {QStringLiteral("query"), QStringLiteral("default"),
                                QStringLiteral("x-scheme-handler/velbrook-mac")},
                               environment);
        QCOMPARE(result.exitCode, 0);
        // The trailing newline is xdg-mime's own output; `run` does not trim it.
        QCOMPARE(result.output, QByteArray("velbrook.desktop\n"));
    }

private:
    QTemporaryDir m_stage;
    QString m_root;
};

QTEST_GUILESS_MAIN(TestInstall)
#include "TestInstall.moc"
