/*
 * Checks how the share command line turns argv into raw byte items: the program name is dropped,
 * one leading -- is removed, and every other argument is kept as it is. That includes Qt-style
 * options and bytes that are not UTF-8. Each row feeds argv through ShareCommandLine::arguments
 * and compares the byte lists, then checks that items() gives one entry per argument.
 */
#include "share_extension/ShareCommandLine.h"

#include <QTest>

using namespace velbrook;

class TestShareCommandLine : public QObject {
    Q_OBJECT

private slots:
    void everyArgumentIsAnItem_data()
    {
        QTest::addColumn<QList<QByteArray>>("argv");
        QTest::addColumn<QList<QByteArray>>("items");

        QTest::newRow("files") << QList<QByteArray>{"velbrook-share", "/a.wav", "b c.wav"}
                               << QList<QByteArray>{"/a.wav", "b c.wav"};
        QTest::newRow("nothing") << QList<QByteArray>{"velbrook-share"} << QList<QByteArray>{};
        QTest::newRow("a leading -- goes")
            << QList<QByteArray>{"velbrook-share", "--", "-a.wav"} << QList<QByteArray>{"-a.wav"};
        // Only the first -- after the program name is taken as a separator; later ones, even one
        // straight after it, stay as items, so four arguments give three.
        QTest::newRow("only the leading one")
            << QList<QByteArray>{"velbrook-share", "--", "--", "a.wav", "--"}
            << QList<QByteArray>{"--", "a.wav", "--"};
        // Options a Qt application would normally read for itself are kept here as plain items.
        QTest::newRow("Qt's options are files")
            << QList<QByteArray>{"velbrook-share", "-platform", "offscreen", "-style", "-reverse"}
            << QList<QByteArray>{"-platform", "offscreen", "-style", "-reverse"};
        QTest::newRow("bytes that are not UTF-8")
            << QList<QByteArray>{"velbrook-share", "/take\xff.wav"} << QList<QByteArray>{"/take\xff.wav"};
    }

    void everyArgumentIsAnItem()
    {
        QFETCH(QList<QByteArray>, argv);
        QFETCH(QList<QByteArray>, items);
        // The QByteArrays in argv own the bytes; this list only borrows pointers to them, which
        // stay valid while argv lives for the rest of the test.
        QList<const char *> pointers;
        for (const QByteArray &argument : argv) {
            pointers.append(argument.constData());
        }

        const QList<QByteArray> arguments =
            ShareCommandLine::arguments(int(pointers.size()), pointers.constData());

        QCOMPARE(arguments, items);
        // items() is checked only for its count, one item per argument.
        QCOMPARE(ShareCommandLine::items(arguments).size(), items.size());
    }
};

QTEST_GUILESS_MAIN(TestShareCommandLine)
#include "TestShareCommandLine.moc"
