#pragma once

#include <QJsonObject>
#include <QString>
#include <QTemporaryDir>

namespace velbrook::test {

// A private data home and information file for one test: points XDG_DATA_HOME and
// VELBROOK_INFO_FILE at a fresh temporary folder and restores both when destroyed.
class TemporaryContainer {
public:
    explicit TemporaryContainer(const QJsonObject &info = {});
    ~TemporaryContainer();

    TemporaryContainer(const TemporaryContainer &) = delete;
    TemporaryContainer &operator=(const TemporaryContainer &) = delete;

    QString root() const { return m_dir.path(); }
    QString dataHome() const;
    // The app-group container folder the program will use (not created here).
    QString containerPath() const;
    // Replaces the information file's contents.
    void writeInfo(const QJsonObject &info) const;
    QString infoFilePath() const;

private:
    QTemporaryDir m_dir;
    QByteArray m_previousDataHome;
    QByteArray m_previousInfoFile;
    bool m_hadDataHome = false;
    bool m_hadInfoFile = false;
};

} // namespace velbrook::test
