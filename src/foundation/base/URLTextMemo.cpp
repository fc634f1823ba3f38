#include "foundation/base/URLTextMemo.h"

namespace velbrook {

std::optional<QUrl> URLTextMemo::parse(const QString &text)
{
    if (text.isEmpty()) {
        return std::nullopt;
    }
    if (const auto *known = m_parsed.find(text)) {
        return *known;
    }
    const QUrl url(text, QUrl::StrictMode);
    return m_parsed.insert(text, url.isValid() ? std::optional<QUrl>(url) : std::nullopt);
}

QString URLTextMemo::text(const QUrl &url)
{
    // Only read, never changed through it: data_ptr() does not detach.
    const void *shared = const_cast<QUrl &>(url).data_ptr();
    if (!shared) {
        return QString();
    }
    if (const auto *known = m_written.find(shared)) {
        return known->text;
    }
    return m_written.insert(shared, Written{url, url.toString(QUrl::FullyEncoded)}).text;
}

URLTextMemo &URLTextMemo::forThisThread()
{
    // Enough for every URL of a state file of some megabytes.
    thread_local URLTextMemo memo(16384);
    return memo;
}

} // namespace velbrook
