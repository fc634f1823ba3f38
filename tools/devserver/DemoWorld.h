#pragma once

#include "doubles/FakeAuthService.h"
#include "doubles/FakeStorageServer.h"
#include "doubles/FakeVelbrookService.h"

#include <QTextStream>

namespace velbrook::devserver {

// The three doubles filled with demo accounts, a Studio and its sessions.
class DemoWorld {
public:
    static inline const QString password = QStringLiteral("velbrook-demo");

    DemoWorld();

    // Starts the three servers on 127.0.0.1 (the service on `servicePort`, 0 = any).
    bool start(quint16 servicePort);
    void describe(QTextStream &out) const;
    // The current one-time code of the demo account with a second factor.
    QString currentCode() const { return m_auth.totpCode(m_totpFactor); }

    doubles::FakeVelbrookService &service() { return m_service; }

private:
    void fill();

    doubles::FakeAuthService m_auth;
    doubles::FakeStorageServer m_storage;
    doubles::FakeVelbrookService m_service{m_auth, m_storage};
    QString m_totpFactor;
};

// A short mono 16-bit PCM WAV tone.
QByteArray makeTone(double frequency, double seconds, int sampleRate = 8000);

} // namespace velbrook::devserver
