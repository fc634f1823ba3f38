#include "foundation/base/URLTextMemo.h"

namespace velbrook {

template <typename Key, typename Value>
const Value *URLTextMemo::Generations<Key, Value>::find(const Key &key)
{
    if (const auto found = m_current.constFind(key); found != m_current.constEnd()) {
        return &*found;
    }
    if (const auto found = m_previous.constFind(key); found != m_previous.constEnd()) {
        // A copy: the insertion may drop the generation it came from.
        const Value value = *found;
        return &insert(key, value);
    }
    return nullptr;
}

template <typename Key, typename Value>
const Value &URLTextMemo::Generations<Key, Value>::insert(const Key &key, const Value &value)
{
    if (m_current.size() >= m_capacity) {
        m_previous = std::exchange(m_current, {});
    }
    return *m_current.insert(key, value);
}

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
