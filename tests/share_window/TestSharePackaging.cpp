/*
 * Checks the installed-integration files under the source tree's packaging folder against the
 * program itself. The Open With desktop entry and the Dolphin and Nemo actions must offer every
 * MIME type that the shared-file table's extensions map to, and they must share one menu name and
 * one command. The Open With entry must also stay out of application menus. The Nautilus script
 * must be an executable shell script that passes its arguments on. Paths come from
 * VELBROOK_SOURCE_DIR, and entry() reads each key line by line.
 */
#include "foundation/base/FileTypes.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QTest>

using namespace velbrook;

namespace {

QString packagingFile(const QString &relative)
{
    // An unset VELBROOK_SOURCE_DIR gives an empty prefix, so the path becomes "/packaging/…" and
    // the existence checks fail instead of reading another tree.
    return qEnvironmentVariable("VELBROOK_SOURCE_DIR") + QStringLiteral("/packaging/") + relative;
}

// The value of `key` in `group` of a desktop-entry style file, read by hand: QSettings
// would take the ";"-separated lists and the "%F" for its own syntax.
QString entry(const QString &path, const QString &group, const QString &key)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return {};
    }
    // Stays empty until the first group header, so keys before any header never match a named
    // group.
    QString current;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            // For "[Desktop Entry]" (15 characters), mid(1, 13) keeps "Desktop Entry".
            current = line.mid(1, line.size() - 2);
        } else if (current == group && line.startsWith(key + u'=')) {
            // For key "Exec" and the line "Exec=velbrook-share %F", this returns everything from
            // index 5: "velbrook-share %F". The first match in the group wins.
            return line.mid(key.size() + 1);
        }
    }
    // A missing file, group or key all give an empty string, which then fails the comparisons.
    return {};
}

} // namespace

class TestSharePackaging : public QObject {
    Q_OBJECT

private slots:
    void entriesOfferEverySessionFileType_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("typesKey");
        QTest::addColumn<QString>("nameGroup");

        QTest::newRow("Open With") << QStringLiteral("velbrook-share.desktop")
                                   << QStringLiteral("Desktop Entry") << QStringLiteral("MimeType")
                                   << QStringLiteral("Desktop Entry");
        QTest::newRow("Dolphin") << QStringLiteral("file-managers/dolphin/velbrook-share.desktop")
                                 << QStringLiteral("Desktop Entry") << QStringLiteral("MimeType")
                                 << QStringLiteral("Desktop Action sendToVelbrook");
        QTest::newRow("Nemo") << QStringLiteral("file-managers/nemo/velbrook-share.nemo_action")
                              << QStringLiteral("Nemo Action") << QStringLiteral("Mimetypes")
                              << QStringLiteral("Nemo Action");
    }

    void entriesOfferEverySessionFileType()
    {
        QFETCH(QString, file);
        QFETCH(QString, group);
        QFETCH(QString, typesKey);
        QFETCH(QString, nameGroup);
        const QString path = packagingFile(file);
        QVERIFY2(QFileInfo::exists(path), qPrintable(path));

        // SkipEmptyParts drops the blank left by the usual trailing ";".
        const QStringList offered = entry(path, group, typesKey).split(u';', Qt::SkipEmptyParts);
        const QMimeDatabase database;
        for (const FileTypes::Entry &type : FileTypes::table()) {
            for (const QMimeType &mime :
                 database.mimeTypesForFileName(QStringLiteral("take.") + type.extension)) {
                QVERIFY2(offered.contains(mime.name()), qPrintable(type.extension + u' ' + mime.name()));
            }
        }
        // The Dolphin file keeps its Name and Exec in its action group, not in Desktop Entry,
        // hence the separate nameGroup column.
        QCOMPARE(entry(path, nameGroup, QStringLiteral("Name")), QStringLiteral("Send to Velbrook"));
        QCOMPARE(entry(path, nameGroup, QStringLiteral("Exec")), QStringLiteral("velbrook-share %F"));
    }

    void openWithEntryStaysOutOfMenus()
    {
        const QString path = packagingFile(QStringLiteral("velbrook-share.desktop"));
        QCOMPARE(entry(path, QStringLiteral("Desktop Entry"), QStringLiteral("NoDisplay")),
                 QStringLiteral("true"));
        QCOMPARE(entry(path, QStringLiteral("Desktop Entry"), QStringLiteral("Type")),
                 QStringLiteral("Application"));
    }

    void nautilusScriptIsNamedForItsMenuAndRuns()
    {
        const QFileInfo script(packagingFile(QStringLiteral("file-managers/nautilus/Send to Velbrook")));
        QVERIFY(script.exists());
        QVERIFY(script.isExecutable());
        QFile file(script.filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        // Compared as bytes, so the script must start with this exact line and a plain LF line
        // end.
        QVERIFY(text.startsWith("#!/bin/sh\n"));
        QVERIFY(text.contains("exec velbrook-share -- \"$@\"\n"));
    }
};

QTEST_GUILESS_MAIN(TestSharePackaging)
#include "TestSharePackaging.moc"
