#pragma once

#include <QMap>
#include <QString>
#include <QUrl>

#include <optional>

namespace velbrook {

// Configuration from the information file plus the built-in deployment settings.
// Reading never fails: a bad or missing value gives the built-in default.
class VelbrookConfiguration {
public:
    // Built-in settings of the hosted deployment.
    static QUrl defaultAPIBaseURL();
    static QUrl forgotPasswordURL();
    // The service's sign-in host -> the backend's direct storage host (bare host names).
    static QMap<QString, QString> storageHostMap();

    static QString builtInAppGroupIdentifier() { return QStringLiteral("group.com.velbrook.mac"); }

    static QUrl apiBaseURL();
    static QString appGroupIdentifier();
    static std::optional<QString> keychainAccessGroup();

    // $XDG_DATA_HOME/<app group>/; throws VelbrookError::configuration when no
    // usable folder can be named.
    static QString sharedContainerURL();
};

} // namespace velbrook
