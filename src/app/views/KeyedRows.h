#pragma once

#include <QBoxLayout>
#include <QHash>
#include <QList>
#include <QSet>
#include <QWidget>

namespace velbrook {

// The rows of one list, each kept by the key of what it shows. A new list adds rows for
// new keys, hands the rows it has their new item, moves them where the order changed and
// takes away the rows whose key is gone: a reload never rebuilds a row, so hover, focus
// and an open tooltip stay where they are. The layout holds these rows and nothing else.
template <typename Key, typename Row> class KeyedRows final {
public:
    explicit KeyedRows(QBoxLayout *layout) : m_layout(layout) {}

    // `keyOf(item)` gives an item's key, `make(item)` a new row, `update(row, item)` hands
    // an item to the row it already has.
    template <typename Item, typename KeyOf, typename Make, typename Update>
    void show(const QList<Item> &items, KeyOf keyOf, Make make, Update update)
    {
        QSet<Key> kept;
        for (const Item &item : items) {
            kept.insert(keyOf(item));
        }
        for (auto it = m_rows.begin(); it != m_rows.end();) {
            if (kept.contains(it.key())) {
                ++it;
                continue;
            }
            Row *gone = it.value();
            it = m_rows.erase(it);
            m_layout->removeWidget(gone);
            gone->hide();
            // Later: the row's own button may be what led here.
            gone->deleteLater();
        }
        for (int index = 0; index < items.size(); ++index) {
            const Item &item = items[index];
            Row *row = m_rows.value(keyOf(item));
            if (!row) {
                row = make(item);
                m_rows.insert(keyOf(item), row);
                m_layout->insertWidget(index, row);
                continue;
            }
            update(row, item);
            if (m_layout->indexOf(row) != index) {
                m_layout->removeWidget(row);
                m_layout->insertWidget(index, row);
            }
        }
    }

    Row *row(const Key &key) const { return m_rows.value(key); }

    // In the order shown.
    QList<Row *> rows() const
    {
        QList<Row *> ordered;
        for (int index = 0; index < m_layout->count(); ++index) {
            if (auto *row = qobject_cast<Row *>(m_layout->itemAt(index)->widget())) {
                ordered.append(row);
            }
        }
        return ordered;
    }

private:
    QBoxLayout *m_layout;
    QHash<Key, Row *> m_rows;
};

} // namespace velbrook
