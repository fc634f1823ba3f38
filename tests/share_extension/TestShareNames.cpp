/*
 * Tests ShareIntake's pure naming and typing helpers. cleanDisplayName is checked against exact
 * expected results. storageFileName is checked against fixed rules that every result must keep,
 * and its names are round-tripped through SharedStore::resolveStagedFileURL with a UUID prefix.
 * preferredType is checked on lists of type identifiers.
 */
#include "foundation/base/JSONCoding.h"
#include "foundation/store/SharedStore.h"
#include "share_extension/ShareIntake.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTextBoundaryFinder>

using namespace velbrook;

namespace {

qsizetype characters(const QString &text)
{
    // Counts grapheme clusters, so "e" followed by U+0301 counts as one.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() >= 0) {
        ++count;
    }
    return count;
}

bool safeScalar(char32_t c)
{
    // A storage name may contain only letters, numbers, combining marks, '.', '_' and '-'.
    return QChar::isLetterOrNumber(c) || QChar::isMark(c) || c == U'.' || c == U'_' || c == U'-';
}

} // namespace

class TestShareNames : public QObject {
    Q_OBJECT

private slots:
    void displayNames_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("last path component") << "Mixes/final.wav"
                                             << "final.wav";
        QTest::newRow("trailing slash") << "Mixes/"
                                        << "Mixes";
        QTest::newRow("white space trimmed") << " \tTake 1.wav \n"
                                             << "Take 1.wav";
        QTest::newRow("control and format characters, direction override included")
            << QStringLiteral("a\u0007b\u200Bc\u202Ewav.exe") << "abcwav.exe";
        // Once whitespace, format characters and NUL are removed nothing is left, so the name
        // falls back to "Session file".
        QTest::newRow("nothing left") << QStringLiteral(" \u200B\u0000 ") << "Session file";
        QTest::newRow("empty") << ""
                               << "Session file";
        QTest::newRow("230 characters keep 220, the extension with them")
            << QStringLiteral("x").repeated(226) + QStringLiteral(".wav")
            << QStringLiteral("x").repeated(220);
        QTest::newRow("an accent written as a second code point counts once")
            << QStringLiteral("e\u0301").repeated(230) << QStringLiteral("e\u0301").repeated(220);
    }

    void displayNames()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(ShareIntake::cleanDisplayName(input), expected);
    }

    void storageNames_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected"); // empty: only the rules every name keeps
        QTest::newRow("brackets and space") << "Mix (final).WAV"
                                            << "Mix__final_.WAV";
        // A leading dot becomes "file.", so the result is never a hidden name.
        QTest::newRow("hidden file") << ".hidden"
                                     << "file.hidden";
        // A run of dots collapses to a single '_'.
        QTest::newRow("two dots in a row") << "a..b.wav"
                                           << "a_b.wav";
        QTest::newRow("extension keeps letters and digits") << "track.m-p3"
                                                            << "track.mp3";
        QTest::newRow("no extension") << "notes"
                                      << "notes";
        QTest::newRow("white space only") << "  \n "
                                          << "Session_file";
        // ".." alone becomes "file", not a name that refers to a folder.
        QTest::newRow("parent folder") << ".."
                                       << "file";
        // Only the last path component survives, so the name cannot climb out of the folder.
        QTest::newRow("a path climbing out") << "../../etc/passwd"
                                             << "passwd";
        QTest::newRow("not UTF-8, decoded with replacement characters")
            << QStringLiteral("take\uFFFD.wav") << "take_.wav";
        // 196 + 4 = 200 characters; 160 are kept, so 156 "x" plus ".wav".
        QTest::newRow("200 characters keep 160 with the extension")
            << QStringLiteral("x").repeated(196) + QStringLiteral(".wav")
            << QStringLiteral("x").repeated(156) + QStringLiteral(".wav");
        QTest::newRow("a cut that ends at a dot drops it")
            << QStringLiteral("a").repeated(155) + QStringLiteral(".") + QStringLiteral("b").repeated(40) +
                   QStringLiteral(".wav")
            << QStringLiteral("a").repeated(155) + QStringLiteral(".wav");
        QTest::newRow("13-character extension keeps 12") << "song.abcdefghijklm"
                                                         << "song.abcdefghijkl";
        QTest::newRow("80 CJK characters cut to fit 255 bytes")
            << QStringLiteral("音").repeated(80) + QStringLiteral(".wav")
            << QStringLiteral("音").repeated(71) + QStringLiteral(".wav");
        QTest::newRow("cut between characters, never inside one")
            << QStringLiteral("e\u0301").repeated(120) + QStringLiteral(".wav")
            << QStringLiteral("e\u0301").repeated(71) + QStringLiteral(".wav");
        QTest::newRow("extension of very wide characters")
            << QStringLiteral("x.") +
                   (QStringLiteral("a") + QStringLiteral("\u0301").repeated(60)).repeated(12)
            << QString();
        QTest::newRow("first character wider than the room left")
            << QStringLiteral("a") + QStringLiteral("\u0301").repeated(150) + QStringLiteral(".b") +
                   QStringLiteral("\u0301").repeated(99)
            << QString();
        QTest::newRow("dots and symbols only") << "....!!!.wav"
                                               << "_____.wav";
    }

    void storageNames()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        const QString name = ShareIntake::storageFileName(input);
        // An empty expected value checks only the rules below.
        if (!expected.isEmpty()) {
            QCOMPARE(name, expected);
        }

        QVERIFY(!name.isEmpty());
        QVERIFY(!name.startsWith(u'.'));
        QVERIFY(!name.contains(QStringLiteral("..")));
        // At most 160 grapheme clusters.
        QVERIFY(characters(name) <= 160);
        for (const char32_t c : name.toUcs4()) {
            QVERIFY2(safeScalar(c), qPrintable(QString::number(uint(c), 16)));
        }
        const QString fileName = JSONValue::uuidText(QUuid::createUuid()) + u'-' + name;
        // The full name, UUID prefix included, must fit in 255 UTF-8 bytes.
        QVERIFY(fileName.toUtf8().size() <= 255);

        QTemporaryDir dir;
        SharedStore store(dir.path());
        const QString job = JSONValue::uuidText(QUuid::createUuid());
        // The store must resolve the staged path without changing the file name.
        QCOMPARE(store.resolveStagedFileURL(job + u'/' + fileName).fileName(), fileName);
    }

    void preferredTypes_data()
    {
        QTest::addColumn<QStringList>("identifiers");
        QTest::addColumn<QString>("expected"); // null: none
        QTest::newRow("unknown type skipped for audio")
            << QStringList{"x-unknown/thing", "audio/x-wav"} << "audio/x-wav";
        // The first known type in the item's own order wins.
        QTest::newRow("the item's order decides, not the candidates'")
            << QStringList{"application/octet-stream", "audio/x-wav"} << "application/octet-stream";
        // The identifier is returned as the item spelled it, even when it is an alias.
        QTest::newRow("an alias names its type")
            << QStringList{"application/pdf-x", "audio/wav"} << "audio/wav";
        QTest::newRow("other content is data") << QStringList{"text/plain"} << "text/plain";
        QTest::newRow("nothing known: the first")
            << QStringList{"x-unknown/a", "x-unknown/b"} << "x-unknown/a";
        // An empty list gives no type at all.
        QTest::newRow("none") << QStringList{} << QString();
    }

    void preferredTypes()
    {
        QFETCH(QStringList, identifiers);
        QFETCH(QString, expected);
        const std::optional<QString> chosen = ShareIntake::preferredType(identifiers);
        // A null expected value stands for no result.
        QCOMPARE(chosen.has_value(), !expected.isNull());
        if (chosen) {
            QCOMPARE(*chosen, expected);
        }
    }
};

QTEST_GUILESS_MAIN(TestShareNames)
#include "TestShareNames.moc"
