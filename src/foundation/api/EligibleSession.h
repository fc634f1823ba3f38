#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QLocale>
#include <QString>
#include <QUrl>

#include <optional>

namespace velbrook {

// One booking to which the signed-in Engineer may deliver files.
struct EligibleSession {
    enum class Status { live, upcoming, completed };

    // What the artist attached as prep.
    struct PrepCounts {
        qint64 beats = 0;
        qint64 referenceTracks = 0;
        qint64 links = 0;

        bool operator==(const PrepCounts &) const = default;

        QJsonObject toJson() const;
        static PrepCounts fromJson(const QJsonObject &object);
    };

    qint64 id = 0;
    QString artistName;
    std::optional<QUrl> artistAvatarUrl;
    QString studioName;
    std::optional<QString> roomName;
    QString service;
    // Calendar date as "yyyy-MM-dd"; shown through formattedSessionDate().
    QString sessionDate;
    QString startTime;
    std::optional<QDateTime> startAt;
    double durationHours = 0;
    Status status = Status::upcoming;
    bool heldForPayment = false;
    qint64 fileCount = 0;
    std::optional<PrepCounts> prepCounts;

    bool operator==(const EligibleSession &) const = default;

    // "1 beat · 2 links · 3 delivered files"; "No attachments" when prep counts are
    // known and all is zero; nothing when prep counts are absent and no file was delivered.
    std::optional<QString> attachmentSummary() const;
    // Formatted date, start time and room, each only when not empty, joined by " · ". A
    // start time too long to be a time is cut short as such a date is.
    QString scheduleSummary(const QLocale &locale = QLocale()) const;

    QJsonObject toJson() const;
    static EligibleSession fromJson(const QJsonObject &object);
};

QString rawValue(EligibleSession::Status status);

std::optional<EligibleSession::Status> eligibleSessionStatusFromRaw(const QString &raw);

size_t qHash(const EligibleSession::PrepCounts &counts, size_t seed = 0);

size_t qHash(const EligibleSession &session, size_t seed = 0);

// A "yyyy-MM-dd" date in the locale's medium date style, showing the day as written
// whatever the local time zone; any other text comes back as written, a text too long to
// be a date cut to its first characters and "…".
QString formattedSessionDate(const QString &text, const QLocale &locale = QLocale());

} // namespace velbrook
