#pragma once

#include "foundation/base/GenerationalCache.h"
#include "foundation/base/JSONCoding.h"
#include "foundation/base/JSONTape.h"
#include "foundation/base/JSONTextWriter.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QUuid>

#include <type_traits>

namespace velbrook {

// Remembers what the records of a long list were read from and written as. The state file
// is read and rewritten whole at every change while all but one or two of its records (the
// delivery receipts among them) stay as they were: those are read and written again from
// memory. Exact, not a guess: a text reads as what reading that very text gave before, and
// a record is written as what writing an equal record (same id, operator==) gave before.
// The writer notes each record written from memory, so that a reader of those very bytes
// can step over it (JSONTape::KnownObject) and take it from here by its id and text.
//
// One text read and one written per record id: a job rewritten at every step of its
// delivery leaves only its newest text, not one per step. Bounded by use and by bytes
// (GenerationalCache, each entry costing its text): at most twice `capacity` bytes of text
// each way, or twice the largest record's text when that is more. One memo per thread and
// record type.
template <typename Record>
class RecordMemo {
    static_assert(std::is_same_v<decltype(Record::id), QUuid>, "records are remembered by their UUID");

public:
    explicit RecordMemo(qsizetype capacity) : m_read(capacity), m_written(capacity) {}

    // The record `object` reads as; `decode` reads it when it is not remembered (and its
    // refusal passes through, remembering nothing).
    template <typename Decode>
    Record read(const JSONTape::Object &object, Decode decode)
    {
        // A known object names its id without being read.
        std::optional<QUuid> id = object.knownID();
        if (!id) {
            id = idOf(object);
        }
        if (!id) {
            return decode();
        }
        const QByteArrayView text = object.text();
        if (const Read *known = m_read.find(*id); known && QByteArrayView(known->text) == text) {
            return known->record;
        }
        Record record = decode();
        m_read.insert(*id, Read{QByteArray(text.data(), text.size()), record}, text.size());
        return record;
    }

    // Writes `record` as the next value of the writer's array.
    void write(JSONTextWriter &writer, const Record &record)
    {
        if (Written *known = m_written.find(record.id); known && known->record == record) {
            // The equal record just given is kept: it shares its texts with what reading
            // gives, so that the next comparison finds the same data and ends quickly.
            known->record = record;
            writer.rawRecord(record.id, known->text);
            return;
        }
        const qsizetype from = writer.size();
        record.writeJson(writer);
        const QByteArrayView text = writer.written(from);
        m_written.insert(record.id, Written{record, text.toByteArray()}, text.size());
    }

    // The bytes of the texts held, read and written.
    qsizetype textBytes() const { return m_read.cost() + m_written.cost(); }

    static RecordMemo &forThisThread()
    {
        // Some thousands of receipts: a state file of some megabytes.
        thread_local RecordMemo memo(capacityBytes);
        return memo;
    }

    static constexpr qsizetype capacityBytes = qsizetype(8) << 20;

private:
    struct Read {
        QByteArray text;
        Record record;
    };
    struct Written {
        Record record;
        QByteArray text;
    };

    // Nothing when the id is not a UUID string: decoding then says why.
    static std::optional<QUuid> idOf(const JSONTape::Object &object)
    {
        const std::optional<JSONTape::Value> value = object.find(u"id");
        return value && value->isString() ? JSONValue::parseUuid(value->toString()) : std::nullopt;
    }

    GenerationalCache<QUuid, Read> m_read;
    GenerationalCache<QUuid, Written> m_written;
};

} // namespace velbrook
