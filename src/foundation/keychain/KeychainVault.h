#pragma once

#include "foundation/keychain/SessionTokenVault.h"

namespace velbrook {

// Keeps each account's token bundle as one Secret Service item in the default
// collection: attributes "service" = com.velbrook.mac.sessions, "account" = the
// account id and, when one is configured, "access-group". Nothing is kept in
// memory and there is no fallback store of any kind.
//
// Reads never prompt: a locked item counts as no item. The app also reads the
// older item (the same attributes without "access-group"), copies it into the
// configured group on first load and removes it with the account; the share tool
// never touches it.
//
// Keychain calls run one at a time on a single worker thread, so operations of
// one process never interleave and a slow keyring daemon does not block the caller.
class KeychainVault final : public SessionTokenVault {
public:
    enum class Process { app, shareTool };

    explicit KeychainVault(Process process);

    // The process's vault, built on first use for the running executable.
    static KeychainVault &shared();
    // The share tool is the executable named "velbrook-share"; anything else is the app.
    static Process currentProcess();

    static QString serviceName() { return QStringLiteral("com.velbrook.mac.sessions"); }

    QCoro::Task<std::optional<AuthTokenBundle>> loadToken(QString accountID) override;
    // Replaces the item in one step: when the new item cannot be written the
    // previous one stays as it was.
    QCoro::Task<> saveToken(AuthTokenBundle token, QString accountID) override;
    QCoro::Task<> deleteToken(QString accountID) override;

private:
    Process m_process;
};

} // namespace velbrook
