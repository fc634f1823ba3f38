#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace velbrook::test {

// The messages logged under one category while it lives; one at a time per process, as
// the message handler it installs is the process's.
class LoggedLines {
public:
    explicit LoggedLines(QByteArray category)
    {
        current() = {std::move(category), {}};
        m_previous = qInstallMessageHandler(record);
    }
    ~LoggedLines() { qInstallMessageHandler(m_previous); }
    LoggedLines(const LoggedLines &) = delete;
    LoggedLines &operator=(const LoggedLines &) = delete;

    const QStringList &lines() const { return current().lines; }

private:
    struct Record {
        QByteArray category;
        QStringList lines;
    };
    static Record &current()
    {
        static Record record;
        return record;
    }
    static void record(QtMsgType, const QMessageLogContext &context, const QString &message)
    {
        if (QByteArray(context.category) == current().category) {
            current().lines.append(message);
        }
    }

    QtMessageHandler m_previous = nullptr;
};

} // namespace velbrook::test
