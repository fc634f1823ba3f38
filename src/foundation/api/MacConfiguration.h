#pragma once

#include "foundation/api/OAuthProvider.h"

#include <QJsonObject>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace velbrook {

// The service's configuration for this app: which Auth service to use and which
// files it accepts.
struct MacConfiguration {
    qint64 version = 0;
    QUrl supabaseUrl;
    QString supabaseAnonKey;
    // Absent means both providers; an empty list stays empty.
    std::optional<QList<OAuthProvider>> oauthProviders;
    QStringList supportedFileExtensions;
    qint64 maxWavBytes = 0;
    qint64 maxOtherBytes = 0;

    QJsonObject toJson() const;
    static MacConfiguration fromJson(const QJsonObject &object);
};

} // namespace velbrook
