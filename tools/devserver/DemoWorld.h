#pragma once

#include "doubles/ServiceDoubles.h"

#include <QTextStream>

namespace velbrook::devserver {

// The service doubles filled with demo accounts, a Studio and its sessions.
class DemoWorld {
public:
    static inline const QString password = QStringLiteral("velbrook-demo");

    DemoWorld();

    // Starts the three servers on 127.0.0.1 (the service on `servicePort` and the storage on
    // `storagePort`, 0 = any).
    bool start(quint16 servicePort, quint16 storagePort) { return m_world.start(servicePort, storagePort); }
    void describe(QTextStream &out) const;
    // The current one-time code of the demo account with a second factor.
    QString currentCode() const { return m_world.auth.totpCode(m_totpFactor); }

    doubles::FakeVelbrookService &service() { return m_world.service; }

private:
    void fill();

    doubles::ServiceDoubles m_world;
    QString m_totpFactor;
};

} // namespace velbrook::devserver
