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

const QString prefix = QStringLiteral("/usr");

struct Run {
    int exitCode = -1;
    QByteArray output;
};

// Runs a program to its end with the environment given; -1 when it did not start or end.
Run run(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    Run result;
    if (process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit) {
        result.exitCode = process.exitCode();
    }
    result.output = process.readAll();
    return result;
}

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
    bool inGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(u'[')) {
            inGroup = line == QLatin1String("[Desktop Entry]");
        } else if (inGroup && line.startsWith(key + u'=')) {
            return line.mid(key.size() + 1);
        }
    }
    return {};
}

} // namespace

// `cmake --install` of the build tree into a staging folder, as a package build does it.
class TestInstall : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_stage.isValid());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DESTDIR"), m_stage.path());
        const Run install = run(QStringLiteral(CMAKE_COMMAND),
                                {QStringLiteral("--install"), qEnvironmentVariable("VELBROOK_BINARY_DIR"),
                                 QStringLiteral("--prefix"), prefix},
                                environment);
        QVERIFY2(install.exitCode == 0, install.output.constData());
        m_root = m_stage.path() + prefix;
    }

    // Exactly these files, with these modes: nothing missing, nothing extra (a cache the
    // desktop would keep is the package's to make, not the staged tree's).
    void everyFileIsInPlaceWithItsMode()
    {
        const QMap<QString, int> expected{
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
        QMap<QString, int> installed;
        QDirIterator files(m_stage.path(), QDir::Files | QDir::System | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            QVERIFY2(path.startsWith(m_root + u'/'), qPrintable(path));
            installed.insert(path.mid(m_root.size() + 1), modeOf(path));
        }
        QCOMPARE(installed.keys(), expected.keys());
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            QVERIFY2(installed.value(it.key()) == it.value(),
                     qPrintable(it.key() + QStringLiteral(": 0%1").arg(installed.value(it.key()), 0, 8)));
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
        QCOMPARE(desktopValue(entry, QStringLiteral("Exec")), QStringLiteral("velbrook %u"));
        QCOMPARE(desktopValue(entry, QStringLiteral("MimeType")), QStringLiteral("x-scheme-handler/velbrook-mac;"));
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
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_root + QStringLiteral("/share"));
        environment.insert(QStringLiteral("XDG_DATA_DIRS"), scratch.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), scratch.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_CONFIG_DIRS"), scratch.filePath(QStringLiteral("config-dirs")));
        const Run result = run(xdgMime,
                               {QStringLiteral("query"), QStringLiteral("default"),
                                QStringLiteral("x-scheme-handler/velbrook-mac")},
                               environment);
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.output, QByteArray("velbrook.desktop\n"));
    }

private:
    QTemporaryDir m_stage;
    QString m_root;
};

QTEST_GUILESS_MAIN(TestInstall)
#include "TestInstall.moc"
