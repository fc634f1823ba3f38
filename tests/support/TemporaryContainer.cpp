/*
 * Gives one test its own data home and information file: the constructor records two environment
 * variables, points them into the temporary folder and writes the JSON, and the destructor puts
 * back exactly what it recorded.
 */
#include "TemporaryContainer.h"

#include "foundation/base/VelbrookConfiguration.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

namespace velbrook::test {

// Both variables are read in the initializer list, before the body overwrites them, so the
// destructor gets the caller's values back.
TemporaryContainer::TemporaryContainer(const QJsonObject &info)
    : m_previousDataHome(qgetenv("XDG_DATA_HOME")), m_previousInfoFile(qgetenv("VELBROOK_INFO_FILE")),
      m_hadDataHome(qEnvironmentVariableIsSet("XDG_DATA_HOME")),
      m_hadInfoFile(qEnvironmentVariableIsSet("VELBROOK_INFO_FILE"))
{
    QDir().mkpath(dataHome());
    qputenv("XDG_DATA_HOME", dataHome().toLocal8Bit());
    qputenv("VELBROOK_INFO_FILE", infoFilePath().toLocal8Bit());
    writeInfo(info);
}

TemporaryContainer::~TemporaryContainer()
{
    // The set flags tell an unset variable from one set to empty, which qgetenv returns alike; a
    // variable that was unset is unset again.
    if (m_hadDataHome) {
        qputenv("XDG_DATA_HOME", m_previousDataHome);
    } else {
        qunsetenv("XDG_DATA_HOME");
    }
    if (m_hadInfoFile) {
        qputenv("VELBROOK_INFO_FILE", m_previousInfoFile);
    } else {
        qunsetenv("VELBROOK_INFO_FILE");
    }
}

QString TemporaryContainer::dataHome() const
{
    return m_dir.filePath(QStringLiteral("data"));
}

QString TemporaryContainer::containerPath() const
{
    return VelbrookConfiguration::sharedContainerURL();
}

QString TemporaryContainer::infoFilePath() const
{
    return m_dir.filePath(QStringLiteral("velbrook-info.json"));
}

void TemporaryContainer::writeInfo(const QJsonObject &info) const
{
    QFile file(infoFilePath());
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(QJsonDocument(info).toJson());
    }
}

} // namespace velbrook::test
