#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <QUuid>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace velbrook {

// A JSON document read in one pass into a flat list of its tokens, in document order:
// no tree of objects is built, and a string is decoded only when it is asked for. The
// state file is read this way because it is read every second and before every change,
// and grows with every delivery.
//
// Reads JSON's grammar whole, with a leading byte-order mark and up to 1024 levels of
// nesting as Qt's parser allows, and refuses with JSONDecodingError, saying where, what
// that parser lets through: numbers such as "1." and ".5", control characters and NUL
// raw inside strings, unknown escapes (Qt reads "\q" as "q"), a key written twice in
// one object (Qt keeps the last one, so `"jobs":[…],"jobs":[]` would read as no jobs) and
// an integer outside the signed 64-bit range (Qt turns those just below -2^63 into
// -2^63). A document read leniently and written back would not be the one on disk.
class JSONTape {
public:
    class Object;
    class Array;

    // One value of the document; valid while its tape lives.
    class Value {
    public:
        bool isNull() const { return kind() == Kind::null; }
        bool isBool() const { return kind() == Kind::trueValue || kind() == Kind::falseValue; }
        bool isDouble() const { return kind() == Kind::integer || kind() == Kind::real; }
        bool isString() const { return kind() == Kind::string; }
        bool isObject() const { return kind() == Kind::object; }
        bool isArray() const { return kind() == Kind::array; }

        bool toBool() const { return kind() == Kind::trueValue; }
        double toDouble() const;
        // The number as a 64-bit integer when it is a whole number written without a
        // fraction or exponent, or one that Qt would read as a whole number.
        std::optional<qint64> toInteger() const;
        QString toString() const;
        Object toObject() const;
        Array toArray() const;

    private:
        friend class JSONTape;
        friend class Object;
        friend class Array;
        enum class Kind : quint8 { null, trueValue, falseValue, integer, real, string, object, array };
        Value(const JSONTape *tape, qsizetype index) : m_tape(tape), m_index(index) {}
        Kind kind() const;

        const JSONTape *m_tape;
        qsizetype m_index;
    };

    class Object {
    public:
        using mapped_type = Value;

        Object() = default;
        // The value of `key`, looked up by its decoded text.
        std::optional<Value> find(QStringView key) const;
        // The object's text as written, from "{" to "}"; valid while the tape lives.
        QByteArrayView text() const;
        // The id given with a known object (below), which the reader stepped over; nothing
        // for every other object.
        std::optional<QUuid> knownID() const;

    private:
        friend class Value;
        Object(const JSONTape *tape, qsizetype index) : m_tape(tape), m_index(index) {}

        const JSONTape *m_tape = nullptr;
        qsizetype m_index = 0;
    };

    class Array {
    public:
        class const_iterator {
        public:
            Value operator*() const { return Value(m_tape, m_index); }
            const_iterator &operator++();
            bool operator==(const const_iterator &other) const { return m_index == other.m_index; }

        private:
            friend class Array;
            const_iterator(const JSONTape *tape, qsizetype index) : m_tape(tape), m_index(index) {}
            const JSONTape *m_tape;
            qsizetype m_index;
        };

        qsizetype size() const;
        const_iterator begin() const;
        const_iterator end() const;

    private:
        friend class Value;
        Array(const JSONTape *tape, qsizetype index) : m_tape(tape), m_index(index) {}

        const JSONTape *m_tape;
        qsizetype m_index;
    };

    // An object of the text that is known to be whole, valid JSON before it is read, and
    // the id of the record it holds: the text of a record that its writer wrote from
    // memory, in a document read back unchanged. The caller vouches for it: the reader
    // steps over it as one token and reads it (with every check) only when something looks
    // inside, so that a reader who remembers the record by its id and text need not go
    // through it at all.
    struct KnownObject {
        quint32 begin = 0; // the "{"
        quint32 end = 0;   // the byte after the "}"
        QUuid id;
    };

    // Throws JSONDecodingError when the text is not a JSON object or array, or holds
    // one of the refusals above. `known`: the known objects of the text, in the order of
    // their places; any that does not begin a value where the reader expects one, or does
    // not end in "}", is read as usual.
    explicit JSONTape(QByteArray text, std::vector<KnownObject> known = {});

    ~JSONTape();

    JSONTape(const JSONTape &) = delete;
    JSONTape &operator=(const JSONTape &) = delete;

    Value root() const { return Value(this, 0); }

private:
    class Reader;
    // 24 bytes: the state file holds about one token per 25 bytes of text.
    struct Token {
        quint32 begin = 0;  // strings: the first byte after the quote; objects: the "{"
        quint32 length = 0; // strings: bytes before the closing quote; containers: members
        quint32 next = 0;   // the index of the token after this value, nested ones included
        Value::Kind kind = Value::Kind::null;
        bool escaped = false; // strings: holds a backslash
        bool known = false;   // objects: stepped over; `length` is its index in m_known
        union {
            qint64 integer; // objects: the byte after the "}"
            double real;
        } number{0};
    };

    static QString textOf(const char *text, const Token &token);
    static std::vector<Token> &spareTokens();
    bool sameKey(const Token &key, QStringView text) const;
    // The tape of the known object at `index`, read on first use.
    const JSONTape &inside(qsizetype index) const;

    QByteArray m_text;
    std::vector<Token> m_tokens;
    std::vector<KnownObject> m_known;
    mutable std::map<qsizetype, std::unique_ptr<JSONTape>> m_insides;
};

} // namespace velbrook
