/*
 * Checks that FileTypes::mimeType maps a file's extension to a MIME type, ignoring case and using
 * only the text after the last dot of the final path component. Anything else must throw a
 * validation VelbrookError with a fixed message.
 */
#include "foundation/base/FileTypes.h"
#include "foundation/base/VelbrookError.h"

#include <QTest>

using namespace velbrook;

class TestFileTypes : public QObject {
    Q_OBJECT

private slots:
    void mimeType_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        // Each extension becomes a row name and is tested on a file name containing a space.
        const QList<std::pair<const char *, const char *>> table{
            {"wav", "audio/wav"},       {"wave", "audio/wav"},      {"aif", "audio/aiff"},
            {"aiff", "audio/aiff"},     {"flac", "audio/flac"},     {"mp3", "audio/mpeg"},
            {"m4a", "audio/mp4"},       {"ogg", "audio/ogg"},       {"png", "image/png"},
            {"jpg", "image/jpeg"},      {"jpeg", "image/jpeg"},     {"gif", "image/gif"},
            {"webp", "image/webp"},     {"heic", "image/heic"},     {"heif", "image/heif"},
            {"pdf", "application/pdf"}, {"zip", "application/zip"}, {"mp4", "video/mp4"},
        };
        for (const auto &[extension, type] : table) {
            QTest::newRow(extension) << QStringLiteral("Take 3.%1").arg(QLatin1String(extension))
                                     << QString::fromLatin1(type);
        }
        QTest::newRow("capitals") << "MIX.WAV"
                                  << "audio/wav";
        QTest::newRow("mixed case") << "mix.Wave"
                                    << "audio/wav";
        QTest::newRow("JPEG") << "cover.JPEG"
                              << "image/jpeg";
        // Dots in folder names, and a folder named like an audio file, are ignored; only the final
        // component counts.
        QTest::newRow("full path") << "/home/ana/Mixes.v2/final.flac/song.mp3"
                                   << "audio/mpeg";
        QTest::newRow("dots in name") << "mix.final.v3.aiff"
                                      << "audio/aiff";
    }

    void mimeType()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(FileTypes::mimeType(path), expected);
    }

    void unsupported_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("unknown") << "notes.txt";
        // Only "gz" is considered, so a double extension is refused.
        QTest::newRow("last extension only") << "stems.tar.gz";
        QTest::newRow("no extension") << "Makefile";
        QTest::newRow("trailing dot") << "mix.";
        QTest::newRow("dot only in a folder") << "/tmp/mix.wav.d/readme";
        QTest::newRow("empty") << "";
        // The trailing space is not trimmed, so "wav " does not match.
        QTest::newRow("extension with space") << "mix.wav ";
    }

    void unsupported()
    {
        QFETCH(QString, path);
        // QFAIL is reached only if no exception is thrown; an exception of another type is not
        // caught here and still fails the test.
        try {
            FileTypes::mimeType(path);
            QFAIL("an unsupported type must be refused");
        } catch (const VelbrookError &error) {
            QCOMPARE(error.errorCase(), VelbrookError::Case::validation);
            QCOMPARE(error.message(), QStringLiteral("That session file type is not supported."));
        }
    }
};

QTEST_GUILESS_MAIN(TestFileTypes)
#include "TestFileTypes.moc"
