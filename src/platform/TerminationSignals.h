#pragma once

#include <QObject>

class QSocketNotifier;

namespace velbrook {

// SIGTERM, SIGINT and SIGHUP (a logout, `kill`, Ctrl-C in a terminal) as a request to
// end the program, delivered in the event loop between two pieces of work: the handler
// only writes the signal's number into a pipe that the loop reads, so nothing is cut
// off half-way and the program ends as through its Quit command. One instance per
// process; the default handling comes back when it goes.
class TerminationSignals final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TerminationSignals)

public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

    // False when the pipe or a handler could not be installed.
    bool isWatching() const { return m_notifier != nullptr; }

signals:
    void terminationRequested(int signalNumber);

private:
    void readSignals();

    QSocketNotifier *m_notifier = nullptr;
};

} // namespace velbrook
