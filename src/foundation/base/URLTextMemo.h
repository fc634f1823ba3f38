#pragma once

#include "foundation/base/GenerationalCache.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace velbrook {

// Remembers the strict reading of URL texts and the fully encoded text of URLs. The state
// file is read every second and rewritten at every step of a delivery, and each of its
// delivery receipts holds URLs that never change: reading one in strict mode costs more
// than reading the rest of its record. Both answers depend on their input alone, so a
// remembered answer is the answer.
//
// Bounded by use (GenerationalCache). One memo per thread; URLs are shared safely.
class URLTextMemo {
public:
    explicit URLTextMemo(qsizetype capacity) : m_capacity(capacity) {}

    // The URL `text` spells in strict mode; nothing for an empty or invalid text.
    std::optional<QUrl> parse(const QString &text);
    // url.toString(QUrl::FullyEncoded).
    QString text(const QUrl &url);

    static URLTextMemo &forThisThread();

private:
    struct Written {
        // Holds the URL's shared data, so no other URL can be given its address.
        QUrl url;
        QString text;
    };

    qsizetype m_capacity;
    GenerationalCache<QString, std::optional<QUrl>> m_parsed{m_capacity};
    GenerationalCache<const void *, Written> m_written{m_capacity};
};

} // namespace velbrook
