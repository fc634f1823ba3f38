/*
 * Checks AccountAvatar and AvatarPictureLoader against a loopback PictureServer: the placeholder
 * initials and their font size, a single fetch per address shared between avatars, answers and
 * addresses that must leave the initials showing, and the disc in the light and dark palettes.
 * Each test builds its own server, network manager and loader, so no cached picture or request log
 * carries over from one test to the next. The helpers at the top build a PNG by hand, so a tiny
 * body can declare a picture too large to decode.
 */
#include "KitLook.h"
#include "PictureServer.h"

#include "doubles/PlainHttp.h"
#include "ui_kit/AccountAvatar.h"
#include "ui_kit/AvatarPictureLoader.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

using namespace velbrook;
using namespace velbrook::doubles;

namespace {

// Bitwise CRC-32 as PNG chunks carry it: each byte is folded into the low bits, then eight shifts
// follow; 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
// polynomial is XORed in only then.
quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xffffffffu;
    for (const char byte : bytes) {
        crc ^= static_cast<quint8>(byte);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

// Lays out one chunk as length, type, data and CRC; the big-endian length counts the data only,
// while the CRC covers type and data, so the empty IEND chunk is four zero bytes, its type and its
// CRC.
QByteArray pngChunk(const QByteArray &type, const QByteArray &data)
{
    QByteArray chunk(4, '\0');
    qToBigEndian<quint32>(data.size(), chunk.data());
    const QByteArray body = type + data;
    QByteArray crc(4, '\0');
    qToBigEndian<quint32>(crc32(body), crc.data());
    return chunk + body + crc;
}

// A valid black PNG of side × side one-bit pixels: a few kilobytes that decode to a
// picture of side² pixels. 5000 is past the loader's limit and within Qt's own.
QByteArray hugeBlackPng(quint32 side)
{
    // The 13-byte IHDR body: big-endian width and height, then depth and colour type; the bytes
    // left at zero choose the default compression and filter and no interlace.
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(side, header.data());
    qToBigEndian<quint32>(side, header.data() + 4);
    header[8] = 1; // bit depth
    header[9] = 0; // greyscale
    // Each row is one filter byte plus one bit per pixel, rounded up to whole bytes: for 5000 that
    // is 1 + 625 = 626 bytes, 3,130,000 zero bytes in all, which compress to a few kilobytes.
    const QByteArray rows(qsizetype(side) * (1 + (side + 7) / 8), '\0');
    // qCompress puts a four-byte length before the zlib stream, so mid(4) leaves only the stream
    // that IDAT holds.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) +
           pngChunk("IDAT", qCompress(rows, 9).mid(4)) + pngChunk("IEND", {});
}

} // namespace

class TestAccountAvatar : public QObject {
    Q_OBJECT

public:
    // Runs before QTEST_MAIN creates the application, the only moment the scaling variables and
    // the style can still be set.
    static void initMain() { test::prepareScreenshotLook(); }

private slots:
    void initTestCase() { test::applyScreenshotFont(); }

    void initialsTakeTheFirstCharacterOfTwoWords_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        QTest::newRow("two words") << QStringLiteral("jo bell") << QStringLiteral("JB");
        QTest::newRow("three words") << QStringLiteral("Mix engineer three") << QStringLiteral("ME");
        QTest::newRow("one word") << QStringLiteral("ada") << QStringLiteral("A");
        QTest::newRow("empty") << QString() << QStringLiteral("VB");
        QTest::newRow("spaces only") << QStringLiteral("   ") << QStringLiteral("VB");
        QTest::newRow("extra spaces") << QStringLiteral("  jo   bell ") << QStringLiteral("JB");
        // Only a plain space splits words, so a tab or a no-break space leaves a single word and a
        // single initial.
        QTest::newRow("a tab is not a word break") << QStringLiteral("jo\tbell") << QStringLiteral("J");
        QTest::newRow("a no-break space neither") << QStringLiteral("jo\u00a0bell") << QStringLiteral("J");
        // An initial is a whole character as drawn: a surrogate pair, a joined emoji sequence, or
        // a letter with its combining mark, with letters upper-cased.
        QTest::newRow("emoji outside the BMP") << QStringLiteral("🎧 mix") << QStringLiteral("🎧M");
        QTest::newRow("joined emoji") << QStringLiteral("👩\u200d🎤 bell") << QStringLiteral("👩\u200d🎤B");
        QTest::newRow("e and a combining accent")
            << QStringLiteral("e\u0301mile zola") << QStringLiteral("E\u0301Z");
    }

    void initialsTakeTheFirstCharacterOfTwoWords()
    {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        QCOMPARE(AccountAvatar::placeholderText(name), shown);
    }

    void initialsFontHasAFloorOfTenPixels_data()
    {
        QTest::addColumn<int>("side");
        QTest::addColumn<qreal>("pixels");
        // The expected sizes follow 0.31 × side with a floor of 10: 20 gives 6.2 and 32 gives
        // 9.92, both raised to 10, while 80 gives 24.8.
        QTest::newRow("20") << 20 << 10.0; // 6.2 is below the floor
        QTest::newRow("32") << 32 << 10.0; // 9.92 too
        QTest::newRow("80") << 80 << 24.8;
    }

    void initialsFontHasAFloorOfTenPixels()
    {
        QFETCH(int, side);
        QFETCH(qreal, pixels);
        QCOMPARE(AccountAvatar::initialsPixelSize(side), pixels);
        AccountAvatar avatar(nullptr, side);
        const QFont font = avatar.initialsFont();
        QCOMPARE(font.weight(), QFont::DemiBold);
        // The font holds a point size, so it is turned back into pixels using the widget's logical
        // DPI over 72 and compared within 0.01.
        QVERIFY(qAbs(font.pointSizeF() * avatar.logicalDpiY() / 72.0 - pixels) < 0.01);
    }

    void pictureShowsOnceLoadedAndOnlyOneFetchPerAddress()
    {
        test::PictureServer server;
        QVERIFY(server.start());
        server.servePicture(QStringLiteral("/jo.png"), test::pngBytes(64, QColor(0x20, 0xa0, 0x60)));
        QNetworkAccessManager network;
        AvatarPictureLoader loader(network);
        const QUrl url = server.url(QStringLiteral("/jo.png"));

        AccountAvatar first(&loader, 40);
        AccountAvatar second(&loader, 80);
        first.setPerson(QStringLiteral("Jo Bell"), url);
        second.setPerson(QStringLiteral("Jo Bell"), url);
        // Checked straight after setPerson, before the event loop has run, so the fetch cannot
        // have finished yet.
        QVERIFY(!first.showsPicture()); // the initials until the picture is there
        QTRY_VERIFY(first.showsPicture());
        QTRY_VERIFY(second.showsPicture());
        // The picture is one flat colour, so the 40-pixel avatar's centre pixel must match it
        // exactly.
        QCOMPARE(first.grab().toImage().pixelColor(20, 20), QColor(0x20, 0xa0, 0x60));

        AccountAvatar later(&loader, 40);
        later.setPerson(QStringLiteral("Jo Bell"), url);
        // There is no wait here: a third avatar on the same address shows the picture at once, and
        // the single GET on the server shows the loader kept the first answer rather than fetching
        // once per avatar.
        QVERIFY(later.showsPicture());
        QCOMPARE(server.requests("GET").size(), 1);

        // Back to no picture: the initials again.
        later.setPerson(QStringLiteral("Jo Bell"), std::nullopt);
        QVERIFY(!later.showsPicture());
    }

    void answersThatAreNotASafePictureKeepTheInitials_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<ScriptedAnswer>("answer");
        const QByteArray picture = test::pngBytes(32, Qt::blue);
        QTest::newRow("a redirect") << QStringLiteral("/moved.png")
                                    << ScriptedAnswer::reply(302, {}, {{"Location", "/jo.png"}});
        // A decoder would stop at the PNG's end and show it; the body is over 5 MB all the same.
        QTest::newRow("a 6 MB body") << QStringLiteral("/big.png")
                                     << ScriptedAnswer::reply(200,
                                                              picture + QByteArray(6 * 1024 * 1024, '\0'),
                                                              {{"Content-Type", "image/png"}});
        QTest::newRow("too many pixels to decode")
            << QStringLiteral("/huge.png")
            << ScriptedAnswer::reply(200, hugeBlackPng(5000), {{"Content-Type", "image/png"}});
        QTest::newRow("not a picture")
            << QStringLiteral("/page.png")
            << ScriptedAnswer::reply(200, "<html></html>", {{"Content-Type", "image/png"}});
        QTest::newRow("an error status with a picture")
            << QStringLiteral("/gone.png")
            << ScriptedAnswer::reply(404, picture, {{"Content-Type", "image/png"}});
    }

    void answersThatAreNotASafePictureKeepTheInitials()
    {
        QFETCH(QString, path);
        QFETCH(ScriptedAnswer, answer);
        test::PictureServer server;
        QVERIFY(server.start());
        server.servePicture(QStringLiteral("/jo.png"), test::pngBytes(32, Qt::blue));
        // Scripted after /jo.png, so a redirect has a real picture to point at; the single logged
        // request, for `path`, shows the redirect was not followed.
        server.script("GET", path, answer, test::PictureServer::always);
        QNetworkAccessManager network;
        AvatarPictureLoader loader(network);
        QSignalSpy finished(&loader, &AvatarPictureLoader::finished);
        AccountAvatar avatar(&loader, 40);
        avatar.setPerson(QStringLiteral("Jo Bell"), server.url(path));
        // Waiting for the loader's finished signal settles the outcome first; without it the
        // initials would show merely because nothing had arrived yet.
        QTRY_COMPARE(finished.size(), 1);
        QVERIFY(!avatar.showsPicture());
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(server.requests().first().path, path);
    }

    void refusedAddressesAreNeverRequested_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("file") << QStringLiteral("file");
        QTest::newRow("data") << QStringLiteral("data:image/png;base64,") +
                                     QString::fromLatin1(test::pngBytes(8, Qt::blue).toBase64());
        QTest::newRow("qrc") << QStringLiteral("qrc:/velbrook/artwork/AppIcon.svg");
        QTest::newRow("http to another host") << QStringLiteral("http://pictures.example.net/jo.png");
        QTest::newRow("http to a name that starts like loopback")
            << QStringLiteral("http://127.0.0.1.example.net/jo.png");
        QTest::newRow("http to localhost of another domain")
            << QStringLiteral("http://localhost.example.net/jo.png");
    }

    void refusedAddressesAreNeverRequested()
    {
        QFETCH(QString, address);
        QTemporaryDir folder;
        QUrl url(address);
        // The file row is swapped for a local file holding a valid PNG, so only the scheme can be
        // the reason for the refusal.
        if (address == u"file") {
            QFile file(folder.filePath(QStringLiteral("jo.png")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(test::pngBytes(8, Qt::blue));
            file.close();
            url = QUrl::fromLocalFile(file.fileName());
        }
        test::PictureServer server;
        QVERIFY(server.start());
        // Every http request of this manager, to any host, lands in the double's log.
        QNetworkAccessManager network;
        network.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), server.port()));
        // This control request proves the proxy routing works before the log is cleared, so an
        // empty result later cannot come from requests that never reach the double.
        plainRequest(network, "GET", QUrl(QStringLiteral("http://control.example.net/before")));
        QCOMPARE(server.requests().size(), 1);
        server.clearLog();

        AvatarPictureLoader loader(network);
        AccountAvatar avatar(&loader, 40);
        avatar.setPerson(QStringLiteral("Jo Bell"), url);
        // Sent after the avatar asked, so it arrives after anything the avatar might have sent.
        plainRequest(network, "GET", QUrl(QStringLiteral("http://control.example.net/after")));
        QCOMPARE(server.requests().size(), 1);
        QVERIFY(!avatar.showsPicture());
        // The loader's own request also answers false, so the refusal does not depend on going
        // through the avatar.
        QVERIFY(!loader.request(url));
    }

    void placeholderAndPictureLightAndDark()
    {
        test::PictureServer server;
        QVERIFY(server.start());
        server.servePicture(QStringLiteral("/ada.png"),
                            test::pngBytes(120, QColor(0xe0, 0x8a, 0x5a), QColor(0x4a, 0x5f, 0xc1)));
        QNetworkAccessManager network;
        AvatarPictureLoader loader(network);
        AccountAvatar placeholder(&loader, 80);
        placeholder.setPerson(QStringLiteral("Mix engineer three"), std::nullopt);
        AccountAvatar picture(&loader, 80);
        picture.setPerson(QStringLiteral("Ada Lane"), server.url(QStringLiteral("/ada.png")));
        QTRY_VERIFY(picture.showsPicture());
        for (const auto &[palette, look] : {std::pair{test::lightPalette(), QStringLiteral("light")},
                                            std::pair{test::darkPalette(), QStringLiteral("dark")}}) {
            placeholder.setPalette(palette);
            picture.setPalette(palette);
            // The disc's colour away from the letters, and nothing drawn outside the circle.
            const QImage disc = placeholder.grab().toImage();
            // (40, 8) is near the top of the 80-pixel disc, inside the circle and above the
            // letters; only red is compared, within 2 to allow for antialiasing.
            const QColor expected = palette.color(QPalette::Mid);
            QVERIFY(qAbs(disc.pixelColor(40, 8).red() - expected.red()) <= 2);
            // The corner (2, 2) lies outside the circle and must show the window colour exactly.
            QCOMPARE(disc.pixelColor(2, 2), palette.color(QPalette::Window));
            test::saveScreenshot(placeholder, QStringLiteral("ui-kit-avatar-initials-") + look);
            test::saveScreenshot(picture, QStringLiteral("ui-kit-avatar-picture-") + look);
        }
    }
};

QTEST_MAIN(TestAccountAvatar)
#include "TestAccountAvatar.moc"
