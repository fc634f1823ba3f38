#include "app/views/sheets/SheetPresenter.h"

#include "app/views/sheets/ModalSheet.h"

#include <QTimer>
#include <QWidget>

namespace velbrook {

SheetPresenter::SheetPresenter(QWidget &window, QObject *parent) : QObject(parent), m_window(window)
{}

SheetPresenter::~SheetPresenter()
{
    m_waiting.clear();
    if (m_current) {
        ModalSheet *sheet = m_current;
        m_current = nullptr;
        // The sheet still tells the model it went; nobody here is left to hear more.
        disconnect(sheet, nullptr, this, nullptr);
        sheet->closeByCode();
        delete sheet;
    }
}

void SheetPresenter::present(const QString &key, Factory make, StillWanted stillWanted)
{
    if (m_current && m_currentKey == key) {
        return;
    }
    Request request{key, std::move(make), std::move(stillWanted)};
    if (m_current) {
        for (Request &waiting : m_waiting) {
            if (waiting.key == key) {
                waiting = std::move(request);
                return;
            }
        }
        m_waiting.append(std::move(request));
        return;
    }
    show(std::move(request));
}

void SheetPresenter::withdraw(const QString &key)
{
    m_waiting.removeIf([&key](const Request &request) { return request.key == key; });
    if (m_current && m_currentKey == key) {
        // Handled in the sheet's gone(): the presenter is free again at once, so a
        // replacement asked for next is shown straight away.
        m_current->closeByCode();
    }
}

QString SheetPresenter::currentKey() const
{
    return m_current ? m_currentKey : QString();
}

bool SheetPresenter::isWaiting(const QString &key) const
{
    for (const Request &request : m_waiting) {
        if (request.key == key) {
            return true;
        }
    }
    return false;
}

void SheetPresenter::show(Request request)
{
    ModalSheet *sheet = request.make(&m_window);
    if (!sheet) {
        return;
    }
    m_current = sheet;
    m_currentKey = request.key;
    const QString key = request.key;
    connect(sheet, &ModalSheet::gone, this, [this, sheet, key](bool byUser) {
        if (m_current == sheet) {
            m_current = nullptr;
            m_currentKey.clear();
        }
        sheet->deleteLater();
        emit sheetGone(key, byUser);
        // After the event that closed the sheet has run its course, so the next sheet is
        // never opened from inside the last one's close.
        if (!m_nextScheduled && !m_waiting.isEmpty()) {
            m_nextScheduled = true;
            QTimer::singleShot(0, this, &SheetPresenter::showNextWaiting);
        }
    });
    sheet->open();
    emit sheetPresented(key);
}

void SheetPresenter::showNextWaiting()
{
    m_nextScheduled = false;
    while (!m_current && !m_waiting.isEmpty()) {
        Request next = m_waiting.takeFirst();
        if (!next.stillWanted || next.stillWanted()) {
            show(std::move(next));
        }
    }
}

} // namespace velbrook
