#pragma once

#include "foundation/base/CancellationToken.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

namespace velbrook {

// Runs one check, waits, runs the next: each check starts only after the one before it
// has finished and the interval has passed since, however long a check takes, so two
// never overlap (a timer would start the next one on time, over a slow one). The loop
// ends with its owner; a check in flight then finishes on its own.
class ShareRevalidationLoop final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ShareRevalidationLoop)

public:
    using Check = std::function<QCoro::Task<>()>;

    ShareRevalidationLoop(Check check, std::chrono::milliseconds interval, QObject *parent = nullptr);
    ~ShareRevalidationLoop() override;

    // Once; a second call does nothing.
    void start();

private:
    static QCoro::Task<> run(Check check, std::chrono::milliseconds interval,
                             std::shared_ptr<CancellationToken> stop);

    Check m_check;
    std::chrono::milliseconds m_interval;
    std::shared_ptr<CancellationToken> m_stop = CancellationToken::create();
    bool m_started = false;
};

} // namespace velbrook
