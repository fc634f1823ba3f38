#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString scheme = QStringLiteral("x-scheme-handler/velbrook-mac");
// The list a killed demo registered over.
const QByteArray killedDemosList = "[Default Applications]\nx-scheme-handler/velbrook-mac=other.desktop;\n";

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        qFatal("could not write a file");
    }
}

// A user's own folders, with nothing of this machine's desktop in them.
struct UserFolders {
    QTemporaryDir root;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();

    UserFolders()
    {
        for (const char *name : {"XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION", "DE",
                                 "KDE_FULL_SESSION", "KDE_SESSION_VERSION", "GNOME_DESKTOP_SESSION_ID"}) {
            environment.remove(QString::fromLatin1(name));
        }
        environment.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_DATA_DIRS"), path(QStringLiteral("system")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_CONFIG_DIRS"), path(QStringLiteral("system-config")));
        // The installed app, which the links go to unless the user chose another handler.
        QFile::copy(qEnvironmentVariable("VELBROOK_SOURCE_DIR") +
                        QStringLiteral("/packaging/velbrook.desktop"),
                    path(QStringLiteral("system/applications/velbrook.desktop")));
        for (const QString &other : {QStringLiteral("other"), QStringLiteral("chosen")}) {
            write(path(QStringLiteral("system/applications/%1.desktop").arg(other)),
                  "[Desktop Entry]\nType=Application\nName=Other\nExec=true %u\n");
        }
    }

    QString path(const QString &relative) const
    {
        const QString full = root.filePath(relative);
        QDir().mkpath(QFileInfo(full).absolutePath());
        return full;
    }
    QString mimeapps() const { return root.filePath(QStringLiteral("config/mimeapps.list")); }
    QString entry() const { return root.filePath(QStringLiteral("data/applications/velbrook-demo.desktop")); }

    // Every folder and file of the user's own data and configuration, with its contents.
    QMap<QString, QByteArray> ownFolders() const
    {
        QMap<QString, QByteArray> found;
        for (const QString &top : {QStringLiteral("data"), QStringLiteral("config")}) {
            if (!QFileInfo::exists(root.filePath(top))) {
                continue;
            }
            found.insert(top, "folder");
            QDirIterator it(root.filePath(top), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                found.insert(QDir(root.path()).relativeFilePath(path),
                             it.fileInfo().isDir() ? QByteArray("folder") : contents(path));
            }
        }
        return found;
    }

    // What the script said on its error output the last time it ran.
    mutable QByteArray said;

    int handler(const QStringList &arguments) const
    {
        QProcess script;
        script.setProcessEnvironment(environment);
        script.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        script.start(QStringLiteral("bash"), QStringList{qEnvironmentVariable("VELBROOK_SOURCE_DIR") +
                                                         QStringLiteral("/scripts/url-handler.sh")} +
                                                 arguments);
        const bool finished = script.waitForFinished(20000);
        said = script.readAllStandardError();
        return finished && script.exitStatus() == QProcess::NormalExit ? script.exitCode() : -1;
    }

    // The launcher goes into the demo's folder, here one of the user's folders.
    QString launcher() const { return path(QStringLiteral("demo/open-link")); }

    int registerDemo(const QString &app = QStringLiteral("/opt/build/bin/velbrook"),
                     const QString &info = QStringLiteral("/tmp/demo/velbrook-info.json"),
                     const QStringList &more = {}) const
    {
        return handler(
            QStringList{QStringLiteral("register"), launcher(), app, info, QStringLiteral("/opt/icon.svg")} +
            more);
    }

    QByteArray defaultHandler() const
    {
        QProcess query;
        query.setProcessEnvironment(environment);
        query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), scheme});
        query.waitForFinished(20000);
        return query.readAllStandardOutput().trimmed();
    }
};

} // namespace

// scripts/demo.sh --register-handler: the demo's app takes the velbrook-mac: links while
// it runs, and the user's own choice comes back untouched when it ends.
class TestDemoUrlHandler : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("xdg-mime")).isEmpty()) {
            QSKIP("xdg-mime is not installed (scripts/setup.sh installs it)");
        }
    }

    // The list is given back byte for byte, whatever register had to add to it.
    void theDemoTakesTheLinksAndGivesThemBack_data()
    {
        QTest::addColumn<bool>("ownFolders");
        QTest::addColumn<QByteArray>("before"); // null: no list at all
        QTest::addColumn<QByteArray>("handlerBefore");

        QTest::newRow("no list") << true << QByteArray() << QByteArray("velbrook.desktop");
        QTest::newRow("no list and no folders") << false << QByteArray() << QByteArray("velbrook.desktop");
        const QByteArray chosen = "[Added Associations]\ntext/plain=gedit.desktop;\n\n"
                                  "[Default Applications]\nx-scheme-handler/velbrook-mac=other.desktop;\n"
                                  "text/html=firefox.desktop;\n";
        QTest::newRow("another handler chosen") << true << chosen << QByteArray("other.desktop");
        QTest::newRow("other defaults only")
            << true << QByteArray("[Default Applications]\ntext/html=firefox.desktop;\n")
            << QByteArray("velbrook.desktop");
        QTest::newRow("no [Default Applications] group")
            << true << QByteArray("[Added Associations]\ntext/plain=gedit.desktop;\n")
            << QByteArray("velbrook.desktop");
        QTest::newRow("an empty list") << true << QByteArray("") << QByteArray("velbrook.desktop");
        QTest::newRow("no final newline")
            << true << QByteArray("[Default Applications]\nx-scheme-handler/velbrook-mac=other.desktop;")
            << QByteArray("other.desktop");
    }

    void theDemoTakesTheLinksAndGivesThemBack()
    {
        QFETCH(bool, ownFolders);
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, handlerBefore);
        UserFolders user;
        if (ownFolders) {
            QVERIFY(QDir(user.root.path()).mkpath(QStringLiteral("data")));
            QVERIFY(QDir(user.root.path()).mkpath(QStringLiteral("config")));
        }
        if (!before.isNull()) {
            write(user.mimeapps(), before);
        }
        QCOMPARE(QFileInfo::exists(user.mimeapps()), !before.isNull());
        QCOMPARE(user.defaultHandler(), handlerBefore);
        const QMap<QString, QByteArray> foldersBefore = user.ownFolders();

        QCOMPARE(user.registerDemo(), 0);
        QCOMPARE(user.defaultHandler(), QByteArray("velbrook-demo.desktop"));
        // Every other line of the user's list stays.
        const QList<QByteArray> during = contents(user.mimeapps()).split('\n');
        for (const QByteArray &line : before.split('\n')) {
            QVERIFY2(line.startsWith("x-scheme-handler/velbrook-mac=") || during.contains(line),
                     line.constData());
        }

        QCOMPARE(user.handler({QStringLiteral("unregister")}), 0);
        QCOMPARE(user.defaultHandler(), handlerBefore);
        // Exactly as it was: no entry, no list or folder that was not there before.
        QCOMPARE(user.ownFolders(), foldersBefore);
    }

    void aDemoThatWasKilledStillGivesTheUsersHandlerBack_data()
    {
        QTest::addColumn<QByteArray>("added");
        QTest::addColumn<bool>("entryDeleted");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("the list as it left it") << QByteArray() << false << killedDemosList;
        // The killed demo's copy of the list is stale then: it must not come back.
        const QByteArray added = "text/html=firefox.desktop;\n";
        QTest::newRow("a line added since") << added << false << killedDemosList + added;
        // With the entry went the handler before it: the line that names the entry goes,
        // as it leads nowhere.
        QTest::newRow("its entry deleted since")
            << added << true << QByteArray("[Default Applications]\n") + added;
    }

    void aDemoThatWasKilledStillGivesTheUsersHandlerBack()
    {
        QFETCH(QByteArray, added);
        QFETCH(bool, entryDeleted);
        QFETCH(QByteArray, after);
        UserFolders user;
        write(user.mimeapps(), killedDemosList);
        QCOMPARE(user.registerDemo(), 0);
        write(user.mimeapps(), contents(user.mimeapps()) + added);
        if (entryDeleted) {
            QVERIFY(QFile::remove(user.entry()));
        }
        // No unregister: the next demo registers over its own leftover.
        QCOMPARE(user.registerDemo(), 0);
        QCOMPARE(user.handler({QStringLiteral("unregister")}), 0);
        QCOMPARE(contents(user.mimeapps()), after);
    }

    // What the user changes in the list while the demo runs stays when it ends.
    void changesTheUserMadeMeanwhileStay_data()
    {
        QTest::addColumn<QByteArray>("before"); // null: no list at all
        QTest::addColumn<QByteArray>("meanwhile");
        QTest::addColumn<QByteArray>("after");

        const QByteArray chosen = "[Default Applications]\nx-scheme-handler/velbrook-mac=chosen.desktop;\n";
        QTest::newRow("another handler chosen") << QByteArray() << chosen << chosen;
        QTest::newRow("another line added")
            << QByteArray("[Default Applications]\nx-scheme-handler/velbrook-mac=other.desktop;\n")
            << QByteArray("[Default Applications]\nx-scheme-handler/velbrook-mac=velbrook-demo.desktop;\n"
                          "text/html=firefox.desktop;\n")
            << QByteArray("[Default Applications]\nx-scheme-handler/velbrook-mac=other.desktop;\n"
                          "text/html=firefox.desktop;\n");
    }

    void changesTheUserMadeMeanwhileStay()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, meanwhile);
        QFETCH(QByteArray, after);
        UserFolders user;
        if (!before.isNull()) {
            write(user.mimeapps(), before);
        }
        QCOMPARE(user.registerDemo(), 0);
        write(user.mimeapps(), meanwhile);
        QCOMPARE(user.handler({QStringLiteral("unregister")}), 0);
        QCOMPARE(contents(user.mimeapps()), after);
        QVERIFY(!QFile::exists(user.entry()));
    }

    // A mimeapps.list kept elsewhere (a dotfiles folder) and linked in stays a link: the
    // file it points to is changed, and given back as it was. A link that leads to no file
    // the list could be is refused in one line, and neither replaced nor removed.
    void aLinkedListStaysALink_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<bool>("taken");
        const QString dotfiles = QStringLiteral("dotfiles/mimeapps.list");
        QTest::newRow("the user's list")
            << dotfiles << QByteArray("[Default Applications]\ntext/html=firefox.desktop;\n") << true;
        QTest::newRow("a link to no file yet") << dotfiles << QByteArray() << true;
        QTest::newRow("a link into a missing folder")
            << QStringLiteral("gone/mimeapps.list") << QByteArray() << false;
        QTest::newRow("a link to itself") << QStringLiteral("config/mimeapps.list") << QByteArray() << false;
    }

    void aLinkedListStaysALink()
    {
        QFETCH(QString, target);
        QFETCH(QByteArray, before);
        QFETCH(bool, taken);
        UserFolders user;
        // A list that can be taken has its folder (path() makes it).
        target = taken ? user.path(target) : user.root.filePath(target);
        if (!before.isEmpty()) {
            write(target, before);
        }
        QDir().mkpath(user.path(QStringLiteral("config")));
        QVERIFY(QFile::link(target, user.mimeapps()));

        if (!taken) {
            QCOMPARE(user.registerDemo(), 1);
            QCOMPARE(user.said.count('\n'), 1);
            QVERIFY2(user.said.contains("symbolic link"), user.said.constData());
            QCOMPARE(user.defaultHandler(), QByteArray("velbrook.desktop"));
            QVERIFY(!QFile::exists(user.entry()));
            QVERIFY(!QFile::exists(user.launcher()));
            QCOMPARE(user.handler({QStringLiteral("unregister")}), 0);
            QCOMPARE(QFileInfo(user.mimeapps()).symLinkTarget(), target);
            QVERIFY(!QFileInfo::exists(target));
            return;
        }
        QCOMPARE(user.registerDemo(), 0);
        QCOMPARE(QFileInfo(user.mimeapps()).symLinkTarget(), target);
        QCOMPARE(user.defaultHandler(), QByteArray("velbrook-demo.desktop"));
        QCOMPARE(user.handler({QStringLiteral("unregister")}), 0);
        QCOMPARE(QFileInfo(user.mimeapps()).symLinkTarget(), target);
        QCOMPARE(QFileInfo::exists(target), !before.isEmpty());
        QCOMPARE(contents(target), before);
    }

    void aLauncherPathAnEntryCannotHoldIsRefused()
    {
        UserFolders user;
        const QString spaced = user.path(QStringLiteral("demo folder/open-link"));
        QVERIFY(user.handler({QStringLiteral("register"), spaced, QStringLiteral("/opt/velbrook"),
                              QStringLiteral("/tmp/info.json"), QStringLiteral("/opt/icon.svg")}) != 0);
        QVERIFY(!QFile::exists(spaced));
        QVERIFY(!QFile::exists(user.entry()));
        QVERIFY(!QFile::exists(user.mimeapps()));
    }

    // The entry starts the app at its path, whatever the path holds, with the link, the
    // information file and the other variables given as they are: whether a desktop's
    // launcher reads the entry, or xdg-open finds no desktop and reads it itself.
    void theEntryStartsTheAppWithTheLinkUnchanged_data()
    {
        QTest::addColumn<bool>("desktop");
        QTest::newRow("a desktop's launcher (gio)") << true;
        QTest::newRow("xdg-open, no desktop") << false;
    }

    void theEntryStartsTheAppWithTheLinkUnchanged()
    {
        QFETCH(bool, desktop);
        const QString opener =
            QStandardPaths::findExecutable(desktop ? QStringLiteral("gio") : QStringLiteral("xdg-open"));
        if (opener.isEmpty()) {
            QSKIP("gio or xdg-open is not installed (libglib2.0-bin, xdg-utils)");
        }
        UserFolders user;
        const QString folder = user.path(QStringLiteral("odd \"build\" $HOME `x` 100% a\\b/bin"));
        QDir().mkpath(folder);
        const QString app = folder + QStringLiteral("/velbrook");
        write(app,
              "#!/bin/sh\nprintf '%s\\n' \"$VELBROOK_INFO_FILE\" \"$DEMO_BUS\" \"$@\" > \"$0.arguments\"\n");
        QFile::setPermissions(app, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString info = user.path(QStringLiteral("demo $USER/velbrook-info.json"));
        const QString bus = QStringLiteral("unix:path=/tmp/a b/bus,guid='1'");
        QCOMPARE(user.registerDemo(app, info, {QStringLiteral("DEMO_BUS=") + bus}), 0);
        // Launchers other than these read the entry by the letter of the format.
        const QString validate = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
        if (!validate.isEmpty()) {
            QProcess validation;
            validation.setProcessChannelMode(QProcess::MergedChannels);
            validation.start(validate, {user.entry()});
            QVERIFY(validation.waitForFinished(20000));
            QVERIFY2(validation.exitCode() == 0, validation.readAll().constData());
        }

        const QString link = QStringLiteral("velbrook-mac://upload?id=1;touch$IFS/tmp/x&b=`id`");
        QProcess launch;
        QProcessEnvironment environment = user.environment;
        // xdg-open looks for a handler only where there is a display; it never opens it.
        environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":velbrook-test"));
        launch.setProcessEnvironment(environment);
        launch.setProcessChannelMode(QProcess::ForwardedChannels);
        launch.start(opener,
                     desktop ? QStringList{QStringLiteral("launch"), user.entry(), link} : QStringList{link});
        QVERIFY(launch.waitForFinished(20000));
        QCOMPARE(launch.exitCode(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(contents(app + QStringLiteral(".arguments")),
                                  (info + u'\n' + bus + u'\n' + link + u'\n').toUtf8(), 20000);
    }
};

QTEST_GUILESS_MAIN(TestDemoUrlHandler)
#include "TestDemoUrlHandler.moc"
