#pragma once

#include "foundation/base/JSONTape.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>
#include <vector>

namespace velbrook {

// Writes a record's JSON straight into bytes, without an intermediate document, in the
// store's one format: byte for byte what Qt's compact writer gives for the same object
// after JSONEncoder's "/" escaping (keys sorted, non-ASCII as UTF-8, lone surrogates and
// control characters as lower-case \u escapes, integers in decimal, other numbers in
// their shortest form, whole-second UTC timestamps, upper-case UUIDs).
//
// Callers write each object's members in key order (the byte order of the ASCII keys).
// A value that would not read back is refused as it is written: a number that is not
// finite with JSONEncodingError; a timestamp outside years 1 to 9999 or a URL with no
// valid text with JSONDecodingError, naming the record and key as reading would.
class JSONTextWriter {
public:
    explicit JSONTextWriter(qsizetype capacity = 0);

    // `recordName` names the object in refusals.
    void beginObject(const char *recordName);
    void endObject();
    void beginArray(const char *key);
    void endArray();

    void string(const char *key, const QString &value);
    void integer(const char *key, qint64 value);
    void number(const char *key, double value);
    void boolean(const char *key, bool value);
    void timestamp(const char *key, const QDateTime &value);
    void url(const char *key, const QUrl &value);
    void uuid(const char *key, const QUuid &value);
    // An enumeration's raw text: empty for a value outside the enumeration, refused.
    void enumeration(const char *key, const QString &raw);

    // An optional without a value is left out, never written as null.
    void string(const char *key, const std::optional<QString> &value);
    void boolean(const char *key, const std::optional<bool> &value);
    void timestamp(const char *key, const std::optional<QDateTime> &value);
    void url(const char *key, const std::optional<QUrl> &value);

    template <typename Record>
    void record(const char *key, const Record &value)
    {
        member(key);
        value.writeJson(*this);
    }

    template <typename Record>
    void record(const char *key, const std::optional<Record> &value)
    {
        if (value) {
            record(key, *value);
        }
    }

    template <typename Record>
    void list(const char *key, const QList<Record> &records)
    {
        beginArray(key);
        for (const Record &element : records) {
            element.writeJson(*this);
        }
        endArray();
    }

    // Appends `text`, a whole value written by a writer before, as the next value.
    void raw(QByteArrayView text);
    // Appends `text`, the object a writer wrote before for the record `id`, as the next
    // value, and notes where it stands: a reader of these very bytes may step over it.
    void rawRecord(const QUuid &id, QByteArrayView text);
    // The records appended by rawRecord(), in the order of their places.
    std::vector<JSONTape::KnownObject> takeKnownObjects() { return std::exchange(m_known, {}); }
    qsizetype size() const { return m_used; }
    // The value written since size() was `from`, without the comma before it.
    QByteArrayView written(qsizetype from) const;

    // Refuses, naming the current record, a value no reader accepts.
    [[noreturn]] void fail(const char *key, const char *problem) const;

    QByteArray take();

private:
    void member(const char *key);
    // Room for `bytes` more; the returned pointer is valid until the next call.
    char *reserve(qsizetype bytes);
    void append(char c) { *reserve(1) = c, ++m_used; }
    void append(const char *text, qsizetype length);
    void quoted(QStringView text);
    void separator();

    QByteArray m_bytes;
    qsizetype m_used = 0;
    bool m_needsComma = false;
    QList<const char *> m_records;
    std::vector<JSONTape::KnownObject> m_known;
};

} // namespace velbrook
