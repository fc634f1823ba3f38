#pragma once

#include "share_extension/IntakeSource.h"

#include <functional>

namespace velbrook::test {

// An item that names a file of the test's choosing and counts how often the intake
// loads it; `onLoad` runs at each load, `onCopying` between two reads of its copy (on the
// copying thread).
class FakeIntakeSource : public IntakeSource {
public:
    FakeIntakeSource(QString name, QByteArray path, QStringList types = {QStringLiteral("audio/x-wav")})
        : m_name(std::move(name)), m_path(std::move(path)), m_types(std::move(types))
    {}

    QStringList typeIdentifiers() const override { return m_types; }
    QString fileName() const override { return m_name; }
    QByteArray filePath() override
    {
        ++loads;
        if (onLoad) {
            onLoad();
        }
        return m_path;
    }
    void copying(qint64 bytes) override
    {
        if (onCopying) {
            onCopying(bytes);
        }
    }

    int loads = 0;
    std::function<void()> onLoad;
    std::function<void(qint64 bytes)> onCopying;

private:
    QString m_name;
    QByteArray m_path;
    QStringList m_types;
};

} // namespace velbrook::test
