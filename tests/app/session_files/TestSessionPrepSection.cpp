#include "GatedSessionFiles.h"
#include "RecordingPreviewEngine.h"
#include "app/session_files/model/SessionAudioPreview.h"
#include "app/session_files/views/ArtistLinkOpener.h"
#include "app/session_files/views/AudioPreviewButton.h"
#include "app/session_files/views/AudioPreviewDetail.h"
#include "app/session_files/views/PrepDownloadButton.h"
#include "app/session_files/views/SessionPrepSection.h"
#include "foundation/base/VelbrookError.h"
#include "support/WidgetChecks.h"
#include "ui_kit/ClampedLabel.h"
#include "ui_kit/KitLook.h"
#include "ui_kit/SymbolLabel.h"
#include "support/RunSync.h"
#include "support/XdgOpenStandIn.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolTip>

using namespace velbrook;
using namespace velbrook::test;

namespace {

SessionPrepItem fileItem(qint64 id, const QString &name,
                         std::optional<QString> format = QStringLiteral("WAV"),
                         std::optional<bool> canPreview = std::nullopt)
{
    SessionPrepItem item;
    item.id = id;
    item.name = name;
    item.format = std::move(format);
    item.size = 1200;
    item.canPreview = canPreview;
    return item;
}

SessionPrepItem linkItem(qint64 id, const QString &name, std::optional<QString> source, const QString &url)
{
    SessionPrepItem item;
    item.id = id;
    item.kind = SessionPrepItem::Kind::link;
    item.name = name;
    item.source = std::move(source);
    if (!url.isEmpty()) {
        item.url = QUrl(url, QUrl::StrictMode);
    }
    return item;
}

// The section over one prep list, with a preview that plays nothing and actions that
// only write down what they were asked.
struct Section {
    GatedSessionFiles links;
    SessionAudioPreview preview{std::make_unique<RecordingPreviewEngine>()};
    std::unique_ptr<SessionPrepSection> widget;
    QList<qint64> downloads;
    QList<QUrl> opened;

    explicit Section(const std::optional<QList<SessionPrepItem>> &prep,
                     std::optional<qint64> downloadingPrepID = std::nullopt)
    {
        SessionPrepSection::Actions actions;
        actions.toggle = [this](const SessionPrepItem &item) {
            return AudioPreviewButton::Toggle([this, fileID = item.previewFileID()] {
                return preview.toggle(fileID, QStringLiteral("ada"), 501, links);
            });
        };
        actions.download = [this](const SessionPrepItem &item) {
            downloads << item.id;
        };
        actions.open = [this](const QUrl &url) {
            opened << url;
        };
        widget = std::make_unique<SessionPrepSection>(preview, actions);
        widget->present(prep, downloadingPrepID);
    }

    ~Section() { preview.stop(); }

    SessionPrepRow *row(int index) const { return widget->rows().at(index); }
    template <typename Widget> Widget *in(int index, const QString &name) const
    {
        return row(index)->findChild<Widget *>(name);
    }
    bool shows(const QWidget *shown) const { return shown && shown->isVisibleTo(widget.get()); }
    int visibleDividers() const
    {
        int shown = 0;
        for (const QWidget *divider : widget->findChildren<QWidget *>(QStringLiteral("divider"))) {
            shown += shows(divider) ? 1 : 0;
        }
        return shown;
    }
};

} // namespace

class TestSessionPrepSection : public QObject {
    Q_OBJECT

public:
    static void initMain() { prepareScreenshotLook(); }

private slots:
    void initTestCase() { applyScreenshotFont(); }

    void absentAndEmptyListsSayDifferentThings_data()
    {
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("text");
        QTest::newRow("no list") << false << QStringLiteral("Session prep is currently unavailable.");
        QTest::newRow("empty list") << true
                                    << QStringLiteral(
                                           "The artist hasn’t shared any prep for this session yet.");
    }

    void absentAndEmptyListsSayDifferentThings()
    {
        QFETCH(bool, present);
        QFETCH(QString, text);
        Section section(present ? std::optional(QList<SessionPrepItem>{}) : std::nullopt);
        const QLabel *empty = section.widget->findChild<QLabel *>(QStringLiteral("prepEmpty"));
        QVERIFY(section.shows(empty));
        QCOMPARE(empty->text(), text);
        QVERIFY(!section.shows(section.widget->findChild<QWidget *>(QStringLiteral("prepList"))));
        QVERIFY(section.widget->rows().isEmpty());
    }

    void dividersFollowEveryRowButTheLast_data()
    {
        QTest::addColumn<int>("items");
        QTest::addColumn<int>("dividers");
        QTest::newRow("one item") << 1 << 0;
        QTest::newRow("three items") << 3 << 2;
    }

    void dividersFollowEveryRowButTheLast()
    {
        QFETCH(int, items);
        QFETCH(int, dividers);
        QList<SessionPrepItem> prep;
        for (int id = 1; id <= items; ++id) {
            prep << fileItem(id, QStringLiteral("take %1.wav").arg(id));
        }
        Section section(prep);
        QCOMPARE(section.widget->rows().size(), items);
        QCOMPARE(section.visibleDividers(), dividers);
        QVERIFY(!section.shows(section.widget->findChild<QLabel *>(QStringLiteral("prepEmpty"))));
    }

    void aLinkOffersToOpenOnlyWhenSafe_data()
    {
        QTest::addColumn<std::optional<QString>>("source");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("title"); // empty: no button
        const QString https = QStringLiteral("https://www.youtube.com/watch?v=night-drive");
        const std::optional<QString> youTube = QStringLiteral("YouTube");
        QTest::newRow("YouTube") << youTube << https << QStringLiteral("Open YouTube");
        QTest::newRow("youtube in lower case")
            << std::optional<QString>(QStringLiteral("youtube")) << https << QStringLiteral("Open Link");
        QTest::newRow("no source") << std::optional<QString>() << https << QStringLiteral("Open Link");
        QTest::newRow("plain http") << youTube << QStringLiteral("http://boards.example.com/mara")
                                    << QStringLiteral("Open YouTube");
        QTest::newRow("file link") << youTube << QStringLiteral("file:///home/mara/notes.txt") << QString();
        QTest::newRow("another scheme") << youTube << QStringLiteral("mailto:mara@example.com") << QString();
        QTest::newRow("no host") << youTube << QStringLiteral("https:///watch") << QString();
        QTest::newRow("credentials") << youTube << QStringLiteral("https://mara:secret@example.com/")
                                     << QString();
        QTest::newRow("no address") << youTube << QString() << QString();
    }

    void aLinkOffersToOpenOnlyWhenSafe()
    {
        QFETCH(std::optional<QString>, source);
        QFETCH(QString, url);
        QFETCH(QString, title);
        Section section(
            QList<SessionPrepItem>{linkItem(8, QStringLiteral("Night Drive reference"), source, url)});
        QCOMPARE(section.in<SymbolLabel>(0, QStringLiteral("prepIcon"))->name(), QStringLiteral("link"));
        QVERIFY(!section.shows(section.in<PrepDownloadButton>(0, QStringLiteral("download"))));
        QVERIFY(!section.shows(section.in<AudioPreviewButton>(0, QStringLiteral("audioPreviewButton"))));
        auto *open = section.in<QPushButton>(0, QStringLiteral("openLink"));
        QCOMPARE(section.shows(open), !title.isEmpty());
        if (title.isEmpty()) {
            return;
        }
        QCOMPARE(open->text(), title);
        QCOMPARE(open->toolTip(), QStringLiteral("Open Night Drive reference in your browser"));
        open->click();
        QCOMPARE(section.opened, QList<QUrl>{QUrl(url)});
    }

    void theSecondLine_data()
    {
        QTest::addColumn<SessionPrepItem>("item");
        QTest::addColumn<QString>("line"); // empty and hidden: none
        QTest::addColumn<bool>("shown");
        const QString url = QStringLiteral("https://example.com/ref");
        QTest::newRow("link source differs")
            << linkItem(1, QStringLiteral("Ref"), QStringLiteral("Vimeo"), url) << QStringLiteral("Vimeo")
            << true;
        QTest::newRow("link source is the name")
            << linkItem(1, QStringLiteral("Ref"), QStringLiteral("Ref"), url) << QString() << false;
        QTest::newRow("link without source")
            << linkItem(1, QStringLiteral("Ref"), std::nullopt, url) << QString() << false;
        QTest::newRow("file") << fileItem(1, QStringLiteral("beat")) << fileItem(1, QString()).detailText()
                              << true;
        QTest::newRow("file with nothing to tell") << [] {
            SessionPrepItem bare = fileItem(1, QStringLiteral("beat"), std::nullopt);
            bare.size = std::nullopt;
            return bare;
        }() << QString() << true;
    }

    void theSecondLine()
    {
        QFETCH(SessionPrepItem, item);
        QFETCH(QString, line);
        QFETCH(bool, shown);
        Section section(QList<SessionPrepItem>{item});
        const QLabel *second = section.in<QLabel>(0, QStringLiteral("prepDetail"));
        QCOMPARE(section.shows(second), shown);
        QCOMPARE(second->text(), line);
        QCOMPARE(section.in<ClampedLabel>(0, QStringLiteral("prepName"))->toolTip(), item.name);
    }

    // Prep items are previewed only when the service says so; delivered files fall back
    // to their format, prep does not.
    // A name from outside is text in every tooltip that names it, never markup.
    void tooltipsShowTheNameAsItIs()
    {
        const QString name = QStringLiteral("<b>beat</b> &amp; co.wav");
        Section section(QList<SessionPrepItem>{fileItem(7, name, QStringLiteral("WAV"), true)});
        QCOMPARE(shownToolTip(section.in<ClampedLabel>(0, QStringLiteral("prepName"))), name);
        QCOMPARE(shownToolTip(section.in<PrepDownloadButton>(0, QStringLiteral("download"))),
                 QStringLiteral("Save ") + name + QStringLiteral(" to your Mac"));
        QCOMPARE(shownToolTip(section.in<AudioPreviewButton>(0, QStringLiteral("audioPreviewButton"))),
                 QStringLiteral("Play ") + name);
        QToolTip::hideText();
    }

    void aFileIsPreviewedOnlyWhenTheServiceSaysSo_data()
    {
        QTest::addColumn<std::optional<bool>>("canPreview");
        QTest::addColumn<QString>("symbol");
        QTest::newRow("can preview") << std::optional<bool>(true) << QStringLiteral("waveform");
        QTest::newRow("not said") << std::optional<bool>() << QStringLiteral("doc");
        QTest::newRow("cannot") << std::optional<bool>(false) << QStringLiteral("doc");
    }

    void aFileIsPreviewedOnlyWhenTheServiceSaysSo()
    {
        QFETCH(std::optional<bool>, canPreview);
        QFETCH(QString, symbol);
        Section section(QList<SessionPrepItem>{
            fileItem(7, QStringLiteral("beat.wav"), QStringLiteral("WAV"), canPreview)});
        QCOMPARE(section.in<SymbolLabel>(0, QStringLiteral("prepIcon"))->name(), symbol);
        QCOMPARE(section.shows(section.in<AudioPreviewButton>(0, QStringLiteral("audioPreviewButton"))),
                 canPreview == true);
        auto *download = section.in<PrepDownloadButton>(0, QStringLiteral("download"));
        QVERIFY(section.shows(download));
        QCOMPARE(download->toolTip(), QStringLiteral("Save beat.wav to your Mac"));
        download->click();
        QCOMPARE(section.downloads, QList<qint64>{7});
        QVERIFY(!section.shows(section.in<QPushButton>(0, QStringLiteral("openLink"))));
    }

    void aRunningDownloadTurnsEveryDownloadOffButNoPreview()
    {
        const QList<SessionPrepItem> prep{
            fileItem(7, QStringLiteral("beat.wav"), QStringLiteral("WAV"), true),
            fileItem(8, QStringLiteral("vocals.wav"), QStringLiteral("WAV"), true)};
        Section section(prep, 7);
        auto *own = section.in<PrepDownloadButton>(0, QStringLiteral("download"));
        auto *other = section.in<PrepDownloadButton>(1, QStringLiteral("download"));
        QVERIFY(own->isDownloading());
        QVERIFY(own->text().isEmpty());
        QVERIFY(section.shows(own->findChild<QWidget *>(QStringLiteral("downloadSpinner"))));
        QVERIFY(own->sizeHint().width() >= 82 && own->sizeHint().height() >= 24);
        QCOMPARE(own->accessibleName(), QStringLiteral("Downloading beat.wav"));
        QVERIFY(!other->isDownloading());
        QCOMPARE(other->text(), QStringLiteral("Download"));
        QCOMPARE(other->accessibleName(), QStringLiteral("Download vocals.wav"));
        for (int index : {0, 1}) {
            QVERIFY(!section.in<PrepDownloadButton>(index, QStringLiteral("download"))->isEnabled());
            QVERIFY(section.in<AudioPreviewButton>(index, QStringLiteral("audioPreviewButton"))->isEnabled());
        }

        // The download ends: the same rows, every button on again.
        const QList<SessionPrepRow *> rows = section.widget->rows();
        section.widget->present(prep, std::nullopt);
        QCOMPARE(section.widget->rows(), rows);
        QVERIFY(own->isEnabled() && !own->isDownloading());
        QCOMPARE(own->accessibleName(), QStringLiteral("Download beat.wav"));
        QVERIFY(other->isEnabled());
    }

    void thePreviewDetailShowsUnderThePreviewingItemOnly()
    {
        Section section(
            QList<SessionPrepItem>{fileItem(7, QStringLiteral("beat.wav"), QStringLiteral("WAV"), true),
                                   fileItem(8, QStringLiteral("vocals.wav"), QStringLiteral("WAV"), true)});
        QVERIFY(!section.shows(section.row(0)->findChild<AudioPreviewDetail *>()));
        section.in<AudioPreviewButton>(0, QStringLiteral("audioPreviewButton"))->click();
        QTRY_COMPARE(section.links.links.size(), 1);
        QCOMPARE(section.links.links.first()->fileID, QStringLiteral("prep:7"));
        QCOMPARE(section.preview.fileID(), QStringLiteral("prep:7"));
        QVERIFY(section.shows(section.row(0)->findChild<AudioPreviewDetail *>()));
        QVERIFY(!section.shows(section.row(1)->findChild<AudioPreviewDetail *>()));
        section.preview.stop();
        section.links.links.first()->fail(VelbrookError::server(QStringLiteral("gone")));
    }

    void theArtistLinkOpenerHandsOnlySafeLinksToTheDesktop_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("xdgOpen");
        QTest::addColumn<bool>("handed");
        QTest::addColumn<bool>("opened");
        QTest::newRow("https") << QStringLiteral("https://www.youtube.com/watch?v=1") << 0 << true << true;
        QTest::newRow("plain http to any host")
            << QStringLiteral("http://boards.example.com/mara") << 0 << true << true;
        QTest::newRow("https, no browser to take it")
            << QStringLiteral("https://www.youtube.com/watch?v=1") << 3 << true << false;
        QTest::newRow("file") << QStringLiteral("file:///home/mara/notes.txt") << 0 << false << false;
        QTest::newRow("mailto") << QStringLiteral("mailto:mara@example.com") << 0 << false << false;
        QTest::newRow("ftp") << QStringLiteral("ftp://files.example.com/beat.wav") << 0 << false << false;
        QTest::newRow("no host") << QStringLiteral("http:///beat.wav") << 0 << false << false;
        QTest::newRow("credentials") << QStringLiteral("https://mara:secret@example.com/") << 0 << false << false;
    }

    void theArtistLinkOpenerHandsOnlySafeLinksToTheDesktop()
    {
        QFETCH(QString, url);
        QFETCH(int, xdgOpen);
        QFETCH(bool, handed);
        QFETCH(bool, opened);
        XdgOpenStandIn desktop(xdgOpen);
        ArtistLinkOpener opener(std::chrono::seconds(60));

        QCOMPARE(runSync(opener.open(QUrl(url, QUrl::StrictMode))), opened);

        if (handed) {
            QTRY_VERIFY(desktop.arguments().has_value());
            QCOMPARE(*desktop.arguments(), QStringList{QString::fromLatin1(QUrl(url).toEncoded())});
        } else {
            QTest::qWait(100);
            QVERIFY(!desktop.arguments().has_value());
        }
    }
};

QTEST_MAIN(TestSessionPrepSection)
#include "TestSessionPrepSection.moc"
