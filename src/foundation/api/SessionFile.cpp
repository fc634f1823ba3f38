/*
 * Describes a delivered session file: converts its artist-access state and the record to and from
 * JSON, and derives from the format the symbol to show and whether it can be previewed. The format
 * is lower-cased before each lookup, so "WAV" and "wav" are treated alike; the service's
 * canPreview, when present, outranks the format.
 */
#include "foundation/api/SessionFile.h"

#include "foundation/base/JSONCoding.h"

#include <QSet>

namespace velbrook {

QString rawValue(SessionFile::ArtistAccess access)
{
    // Each enumerator has a case; a value outside them falls through to the empty string after the
    // switch.
    switch (access) {
    case SessionFile::ArtistAccess::available:
        return QStringLiteral("available");
    case SessionFile::ArtistAccess::waitingForPayment:
        return QStringLiteral("waiting_for_payment");
    case SessionFile::ArtistAccess::artistNotLinked:
        return QStringLiteral("artist_not_linked");
    }
    return {};
}

std::optional<SessionFile::ArtistAccess> artistAccessFromRaw(const QString &raw)
{
    using Access = SessionFile::ArtistAccess;
    // Matching through rawValue keeps each text in one place; unknown or differently cased text
    // such as "Available" yields nullopt.
    for (Access access : {Access::available, Access::waitingForPayment, Access::artistNotLinked}) {
        if (raw == rawValue(access)) {
            return access;
        }
    }
    return std::nullopt;
}

QString SessionFile::symbolName() const
{
    // The static sets are built once and shared by every call.
    static const QSet<QString> audio{QStringLiteral("wav"),  QStringLiteral("mp3"), QStringLiteral("m4a"),
                                     QStringLiteral("aac"),  QStringLiteral("aif"), QStringLiteral("aiff"),
                                     QStringLiteral("flac"), QStringLiteral("ogg")};
    static const QSet<QString> images{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                      QStringLiteral("heic"), QStringLiteral("webp")};
    // Checks run in order audio, zip, images, video, then the fallback: "FLAC" gives "waveform",
    // "MOV" gives "film", and "pdf" or an empty format gives "doc".
    const QString key = format.toLower();
    if (audio.contains(key)) {
        return QStringLiteral("waveform");
    }
    if (key == u"zip") {
        return QStringLiteral("doc.zipper");
    }
    if (images.contains(key)) {
        return QStringLiteral("photo");
    }
    if (key == u"mp4" || key == u"mov") {
        return QStringLiteral("film");
    }
    return QStringLiteral("doc");
}

bool SessionFile::isPreviewable() const
{
    // An explicit verdict wins either way: false makes even a "wav" file unpreviewable, true makes
    // a "zip" previewable.
    if (canPreview) {
        return *canPreview;
    }
    // "ogg" shows the audio symbol but is previewed only when the service says so.
    static const QSet<QString> playable{QStringLiteral("wav"), QStringLiteral("mp3"), QStringLiteral("m4a"),
                                        QStringLiteral("aac"), QStringLiteral("aif"), QStringLiteral("aiff"),
                                        QStringLiteral("flac")};
    // Without a verdict, "OGG" lower-cases to "ogg", which is not in the set, so the result is
    // false.
    return playable.contains(format.toLower());
}

QJsonObject SessionFile::toJson() const
{
    QJsonObject object{{QStringLiteral("id"), id},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("format"), format},
                       {QStringLiteral("size"), size},
                       {QStringLiteral("artistAccess"), rawValue(artistAccess)}};
    // The two optional members go through putOptional; the five others are always written,
    // artistAccess as its snake_case text.
    JSONValue::putOptional(object, QStringLiteral("uploadedAt"), uploadedAt);
    JSONValue::putOptional(object, QStringLiteral("canPreview"), canPreview);
    return object;
}

SessionFile SessionFile::fromJson(const QJsonObject &object)
{
    const JSONFields fields(object, QStringLiteral("SessionFile"));
    // Braces follow member declaration order, id through canPreview; artistAccess text is mapped
    // through artistAccessFromRaw and size is read through count.
    return {fields.string(QStringLiteral("id")),
            fields.string(QStringLiteral("name")),
            fields.string(QStringLiteral("format")),
            fields.count(QStringLiteral("size")),
            fields.optionalString(QStringLiteral("uploadedAt")),
            fields.enumeration<ArtistAccess>(QStringLiteral("artistAccess"), artistAccessFromRaw),
            fields.optionalBoolean(QStringLiteral("canPreview"))};
}

} // namespace velbrook
