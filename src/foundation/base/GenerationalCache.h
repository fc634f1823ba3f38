#pragma once

#include <QHash>

#include <utility>

namespace velbrook {

// A cache bounded by use: once `capacity` entries have been made in the current round,
// the entries not used since the round before are dropped. What is used every round (the
// URLs and jobs of a state file read again and again) stays; what is no longer used goes
// within two rounds.
template <typename Key, typename Value>
class GenerationalCache {
public:
    explicit GenerationalCache(qsizetype capacity) : m_capacity(capacity) {}

    // Valid until the next insertion.
    const Value *find(const Key &key)
    {
        if (const auto found = m_current.constFind(key); found != m_current.constEnd()) {
            return &*found;
        }
        if (const auto found = m_previous.constFind(key); found != m_previous.constEnd()) {
            // A copy: the insertion may drop the round it came from.
            const Value value = *found;
            return &insert(key, value);
        }
        return nullptr;
    }

    const Value &insert(const Key &key, const Value &value)
    {
        if (m_current.size() >= m_capacity) {
            m_previous = std::exchange(m_current, {});
        }
        return *m_current.insert(key, value);
    }

private:
    qsizetype m_capacity;
    QHash<Key, Value> m_current;
    QHash<Key, Value> m_previous;
};

} // namespace velbrook
