#pragma once

#include "foundation/base/GenerationalCache.h"
#include "foundation/base/JSONTextWriter.h"

#include <QByteArray>
#include <QByteArrayView>

namespace velbrook {

// Remembers what the records of a long list were read from and written as. The state file
// is read and rewritten whole at every change while all but one or two of its jobs (the
// delivery receipts among them) stay as they were: those are read and written again from
// memory. Exact, not a guess: a text reads as what reading that very text gave before, and
// a record is written as what writing an equal record (same id, operator==) gave before.
//
// Bounded by use (GenerationalCache); one memo per thread and record type.
template <typename Record>
class RecordMemo {
public:
    explicit RecordMemo(qsizetype capacity) : m_read(capacity), m_written(capacity) {}

    // The record `text` reads as; `decode` reads it when it is not remembered (and its
    // refusal passes through, remembering nothing).
    template <typename Decode>
    Record read(QByteArrayView text, Decode decode)
    {
        // A key over the text without a copy, for looking up only.
        const QByteArray key = QByteArray::fromRawData(text.data(), text.size());
        if (const Record *known = m_read.find(key)) {
            return *known;
        }
        Record record = decode();
        m_read.insert(QByteArray(text.data(), text.size()), record);
        return record;
    }

    // Writes `record` as the next value of the writer's array.
    void write(JSONTextWriter &writer, const Record &record)
    {
        if (const Written *known = m_written.find(record.id); known && known->record == record) {
            writer.raw(known->text);
            return;
        }
        const qsizetype from = writer.size();
        record.writeJson(writer);
        m_written.insert(record.id, Written{record, writer.written(from).toByteArray()});
    }

    static RecordMemo &forThisThread()
    {
        // Some thousands of receipts: a state file of some megabytes.
        thread_local RecordMemo memo(8192);
        return memo;
    }

private:
    struct Written {
        Record record;
        QByteArray text;
    };

    GenerationalCache<QByteArray, Record> m_read;
    GenerationalCache<decltype(Record::id), Written> m_written;
};

} // namespace velbrook
