#pragma once

#include <QHash>

#include <utility>

namespace velbrook {

// A cache bounded by use: once the entries made in the current round cost `capacity`,
// the entries not used since the round before are dropped. What is used every round (the
// URLs and jobs of a state file read again and again) stays; what is no longer used goes
// within two rounds. Each entry's cost is given when it is made (one by default, so the
// capacity counts entries): the cache holds at most twice its capacity, or twice its
// largest entry when that costs more. A key holds one entry: a new value replaces the old
// one in whichever round it is.
template <typename Key, typename Value>
class GenerationalCache {
public:
    explicit GenerationalCache(qsizetype capacity) : m_capacity(capacity) {}

    // Valid until the next insertion; the value may be changed in place (its cost stays).
    Value *find(const Key &key)
    {
        if (const auto found = m_current.find(key); found != m_current.end()) {
            return &found->value;
        }
        if (const auto found = m_previous.constFind(key); found != m_previous.constEnd()) {
            // A copy: the insertion may drop the round it came from.
            const Entry entry = *found;
            return &insert(key, entry.value, entry.cost);
        }
        return nullptr;
    }

    Value &insert(const Key &key, const Value &value, qsizetype cost = 1)
    {
        drop(m_current, m_currentCost, key);
        drop(m_previous, m_previousCost, key);
        if (!m_current.isEmpty() && m_currentCost + cost > m_capacity) {
            m_previous = std::exchange(m_current, {});
            m_previousCost = std::exchange(m_currentCost, 0);
        }
        m_currentCost += cost;
        return m_current.insert(key, Entry{value, cost})->value;
    }

    // What the entries held cost together.
    qsizetype cost() const { return m_currentCost + m_previousCost; }

private:
    struct Entry {
        Value value;
        qsizetype cost;
    };

    static void drop(QHash<Key, Entry> &round, qsizetype &roundCost, const Key &key)
    {
        if (const auto found = round.find(key); found != round.end()) {
            roundCost -= found->cost;
            round.erase(found);
        }
    }

    qsizetype m_capacity;
    QHash<Key, Entry> m_current;
    QHash<Key, Entry> m_previous;
    qsizetype m_currentCost = 0;
    qsizetype m_previousCost = 0;
};

} // namespace velbrook
