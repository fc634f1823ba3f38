/*
 * Turns a JSON text into a flat token list, a tape, that records read without building a tree. The
 * Reader walks the bytes once, checks the grammar and pushes one Token per key and value in
 * document order. Each container token keeps in `next` the index just past its subtree, so a
 * member or element is skipped with one jump. Objects in the known list, which must be in
 * ascending offset order, become single tokens and are parsed only when a lookup enters them, as a
 * separate tape over the same bytes. Strings keep their raw byte range and are decoded only when
 * read, and token vectors are reused per thread from one tape to the next.
 */
#include "foundation/base/JSONTape.h"

#include "foundation/base/JSONDecodingError.h"

#include <QByteArrayView>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace velbrook {

namespace {

// Counted once per object or array entered; the 1025th open level is refused.
constexpr int nestingLimit = 1024;
// Token offsets are 32 bits wide.
constexpr qsizetype sizeLimit = qsizetype(std::numeric_limits<quint32>::max());
// 2^63 is exact as a double; integral reals at or past plus or minus this do not fit a qint64.
constexpr double twoToThe63 = 9223372036854775808.0;

bool isSpace(char c)
{
    // Only JSON's four whitespace bytes; any other byte is left for the grammar to judge.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    // -1 marks a byte that is not hexadecimal; escape() refuses it, so decodeEscaped never meets
    // one.
    return -1;
}

// ASCII that a string holds as it is: no quote, backslash or control character.
constexpr auto plainBytes = [] {
    std::array<bool, 256> plain{};
    // Bytes below 0x20 and from 0x80 up stay false, so the fast loop in string() stops on control
    // bytes and on each UTF-8 lead byte.
    for (int c = 0x20; c < 0x80; ++c) {
        plain[size_t(c)] = c != '"' && c != '\\';
    }
    return plain;
}();

// The length of the UTF-8 sequence its first byte announces; 0 for a byte no sequence
// starts with. Overlong forms, surrogates and values past U+10FFFF are refused by the
// check of the whole sequence.
int sequenceLength(unsigned char lead)
{
    // 0xc0 and 0xc1 could only begin overlong two-byte forms, and 0xf5 and above only values past
    // U+10FFFF, so they fall through to 0.
    if (lead >= 0xc2 && lead <= 0xdf) {
        return 2;
    }
    if (lead >= 0xe0 && lead <= 0xef) {
        return 3;
    }
    if (lead >= 0xf0 && lead <= 0xf4) {
        return 4;
    }
    return 0;
}

} // namespace

// Follows JSON's grammar, and Qt's parser where JSON leaves a choice (a leading
// byte-order mark, 1024 levels of nesting).
class JSONTape::Reader {
public:
    // m_at is the cursor and always lies between m_begin and m_end; the token vector and known
    // list are borrowed and must outlive the Reader.
    Reader(const QByteArray &text, std::vector<Token> &tokens, const std::vector<KnownObject> &known)
        : m_at(text.constData()), m_begin(text.constData()), m_end(text.constData() + text.size()),
          m_tokens(tokens), m_known(known)
    {}

    // Every refusal says where, as an offset in bytes from the start of the text.
    [[noreturn]] void refuse(const char *problem, const char *at = nullptr) const
    {
        // `at` lets a refusal point back to where a number or escape began instead of where the
        // cursor stopped.
        const qsizetype offset = (at ? at : m_at) - m_begin;
        throw JSONDecodingError(
            QStringLiteral("invalid JSON at offset %1: %2").arg(offset).arg(QLatin1StringView(problem)));
    }

    void document()
    {
        // More than three bytes are required, so a text holding only the mark is not stepped over
        // and is then refused as an illegal value.
        if (m_end - m_at > 3 && uchar(m_at[0]) == 0xef && uchar(m_at[1]) == 0xbb && uchar(m_at[2]) == 0xbf) {
            m_at += 3;
        }
        // An empty text, a bare string or a scalar root gives 0 or '"' here and is refused.
        const char token = nextToken();
        if (token == '{') {
            object();
        } else if (token == '[') {
            array();
        } else {
            refuse("illegal value");
        }
        skipSpace();
        if (m_at < m_end) {
            refuse("garbage at the end of the document");
        }
    }

private:
    bool skipSpace()
    {
        while (m_at < m_end && isSpace(*m_at)) {
            ++m_at;
        }
        // True when a byte remains; callers use it to detect a document cut short.
        return m_at < m_end;
    }

    // The structural character next, consumed; 0 for anything else (consumed too).
    char nextToken()
    {
        if (!skipSpace()) {
            return 0;
        }
        // Consumed even when not structural, so a refusal after it reports the offset one past the
        // offending byte.
        const char c = *m_at++;
        switch (c) {
        case '[':
        case '{':
        case ':':
        case ',':
        case ']':
        case '}':
        case '"':
            return c;
        default:
            return 0;
        }
    }

    // Tokens are only appended, so an index stays valid while the vector grows but a reference
    // does not; callers re-index m_tokens[index] after nested calls.
    quint32 push(Value::Kind kind)
    {
        Token token;
        token.kind = kind;
        m_tokens.push_back(token);
        return quint32(m_tokens.size() - 1);
    }

    void enter()
    {
        if (++m_depth > nestingLimit) {
            refuse("too deeply nested document");
        }
    }

    // Called with '{' consumed. Fields: begin is the offset of '{', length the member count, next
    // the index past the last descendant, number.integer the offset just past '}'. Each member is
    // a key token followed by its value's tokens.
    void object()
    {
        enter();
        const quint32 index = push(Value::Kind::object);
        m_tokens[index].begin = quint32(m_at - 1 - m_begin);
        qsizetype members = 0;
        char token = nextToken();
        while (token == '"') {
            string();
            if (nextToken() != ':') {
                refuse("missing name separator");
            }
            // Guarantees value() has a byte to read.
            if (!skipSpace()) {
                refuse("unterminated object");
            }
            value();
            ++members;
            token = nextToken();
            if (token != ',') {
                break;
            }
            // After a comma, '}' is refused here; any byte other than a quote ends the loop and
            // fails the check below.
            token = nextToken();
            if (token == '}') {
                refuse("object is missing after a comma");
            }
        }
        if (token != '}') {
            refuse("unterminated object");
        }
        --m_depth;
        m_tokens[index].length = quint32(members);
        m_tokens[index].next = quint32(m_tokens.size());
        m_tokens[index].number.integer = m_at - m_begin;
        // Runs only once length and next are set, because it walks the members through `next`.
        refuseDuplicateKeys(index, members);
    }

    // Unlike objects, array tokens record no byte offsets: only the element count and next.
    void array()
    {
        enter();
        const quint32 index = push(Value::Kind::array);
        qsizetype elements = 0;
        if (!skipSpace()) {
            refuse("unterminated array");
        }
        // `[]` takes this path; `[,]` and `[1,]` reach value() with ',' or ']' and are refused
        // there.
        if (*m_at == ']') {
            ++m_at;
        } else {
            for (;;) {
                if (!skipSpace()) {
                    refuse("unterminated array");
                }
                value();
                ++elements;
                const char token = nextToken();
                if (token == ']') {
                    break;
                }
                if (token != ',') {
                    // Example: `[1 2]` is refused as a missing separator, `[1 2` as unterminated.
                    refuse(skipSpace() ? "missing value separator" : "unterminated array");
                }
            }
        }
        --m_depth;
        m_tokens[index].length = quint32(elements);
        m_tokens[index].next = quint32(m_tokens.size());
    }

    // Precondition: a byte remains at m_at, which callers check with skipSpace. The first byte
    // picks the kind; anything unlisted goes back to number(), which refuses what is not a number.
    void value()
    {
        const char c = *m_at++;
        switch (c) {
        case 'n':
            literal("ull", Value::Kind::null);
            return;
        case 't':
            literal("rue", Value::Kind::trueValue);
            return;
        case 'f':
            literal("alse", Value::Kind::falseValue);
            return;
        case '"':
            string();
            return;
        case '[':
            array();
            return;
        case '{':
            // Only a value position can hold a known object; the root and keys never do.
            if (!stepOverKnownObject()) {
                object();
            }
            return;
        case ',':
            refuse("illegal value");
        case ']':
        case '}':
            refuse("object is missing after a comma");
        default:
            --m_at;
            number();
        }
    }

    // The object whose "{" was just read, as one token, when it is the next known one.
    bool stepOverKnownObject()
    {
        const qsizetype begin = m_at - 1 - m_begin;
        // m_nextKnown only moves forward, so m_known must be sorted by begin; entries whose offset
        // was passed are dropped for good.
        while (m_nextKnown < m_known.size() && m_known[m_nextKnown].begin < begin) {
            ++m_nextKnown;
        }
        if (m_nextKnown == m_known.size() || m_known[m_nextKnown].begin != begin) {
            return false;
        }
        const KnownObject &known = m_known[m_nextKnown];
        // The range must be at least "{}" long, lie inside the text and end with '}', or the
        // object is parsed in full. Its contents are not checked now: inside() parses them when a
        // lookup first enters it.
        if (known.end <= known.begin + 1 || known.end > m_end - m_begin || m_begin[known.end - 1] != '}') {
            return false;
        }
        const quint32 index = push(Value::Kind::object);
        Token &token = m_tokens[index];
        token.known = true;
        token.begin = known.begin;
        // For a known object, length holds its index in m_known rather than a member count, and
        // next is index + 1 because no member tokens follow.
        token.length = quint32(m_nextKnown);
        token.next = index + 1;
        token.number.integer = known.end;
        // Depth is not entered for it; its own tape counts depth afresh.
        m_at = m_begin + known.end;
        ++m_nextKnown;
        return true;
    }

    void literal(const char *rest, Value::Kind kind)
    {
        const qsizetype length = qsizetype(std::char_traits<char>::length(rest));
        // Qt asks for one byte more than the word, so a document cannot end right after it.
        if (m_end - m_at < length + 1 || std::char_traits<char>::compare(m_at, rest, size_t(length)) != 0) {
            refuse("illegal value");
        }
        m_at += length;
        // Literals carry no offsets, only kind and next.
        const quint32 index = push(kind);
        m_tokens[index].next = index + 1;
    }

    // m_at is on the first byte. Traces: "12" is plain and stored as integer 12; "2.0" and "1e3"
    // are integral and stored as integers 2 and 1000; "0.5" becomes a real; "9223372036854775808"
    // is plain, does not fit and is refused.
    void number()
    {
        const char *start = m_at;
        bool plain = true;
        if (m_at < m_end && *m_at == '-') {
            ++m_at;
        }
        // A leading zero takes no more digits; in "01" the '1' is left for the caller, which
        // refuses it as a misplaced byte.
        if (m_at < m_end && *m_at == '0') {
            ++m_at;
        } else {
            requireDigits(start);
        }
        if (m_at < m_end && *m_at == '.') {
            plain = false;
            ++m_at;
            requireDigits(start);
        }
        if (m_at < m_end && (*m_at == 'e' || *m_at == 'E')) {
            plain = false;
            ++m_at;
            if (m_at < m_end && (*m_at == '-' || *m_at == '+')) {
                ++m_at;
            }
            requireDigits(start);
        }
        // A valid document always has a closing bracket after a number, so a number at the very
        // end is refused.
        if (m_at >= m_end) {
            refuse("invalid termination by number");
        }
        const quint32 index = push(Value::Kind::integer);
        Token &token = m_tokens[index];
        token.next = index + 1;
        if (plain && plainInteger(start, m_at, token.number.integer)) {
            return;
        }
        bool ok = false;
        // Reached only for fractions, exponents or plain integers too wide; fromRawData reads the
        // digits in place.
        const double real = QByteArray::fromRawData(start, m_at - start).toDouble(&ok);
        if (!ok) {
            refuse("illegal number", start);
        }
        const bool integral = std::trunc(real) == real;
        // Written with a fraction or an exponent, -2^63 itself cannot be told from a value
        // rounded up to it, so it is refused with the values below it.
        if (plain || (integral && (real <= -twoToThe63 || real >= twoToThe63))) {
            refuse("an integer outside the 64-bit range", start);
        }
        if (integral) {
            // The range check above keeps this conversion within qint64.
            token.number.integer = static_cast<qint64>(real);
        } else {
            token.kind = Value::Kind::real;
            token.number.real = real;
        }
    }

    // JSON wants a digit on each side of a decimal point and after an exponent mark:
    // "1.", ".5" and "1e" are not numbers.
    void requireDigits(const char *number)
    {
        if (m_at >= m_end || !isDigit(*m_at)) {
            refuse("illegal number", number);
        }
        while (m_at < m_end && isDigit(*m_at)) {
            ++m_at;
        }
    }

    // Digits with an optional minus sign; false when there are no digits or the value
    // lies outside the 64-bit range.
    static bool plainInteger(const char *begin, const char *end, qint64 &result)
    {
        const bool negative = *begin == '-';
        const char *digits = negative ? begin + 1 : begin;
        // Accumulated as a negative number: its range reaches one further.
        qint64 value = 0;
        constexpr qint64 lowest = std::numeric_limits<qint64>::min();
        for (const char *c = digits; c < end; ++c) {
            const int digit = *c - '0';
            // value * 10 - digit must stay at or above lowest; dividing a negative rounds toward
            // zero, that is up, so the test is exact. Example: with value -922337203685477580,
            // digit 8 passes and reaches the minimum, digit 9 fails.
            if (value < (lowest + digit) / 10) {
                return false;
            }
            value = value * 10 - digit;
        }
        if (!negative) {
            // Only the minimum has no positive counterpart: "9223372036854775808" reaches it and
            // is refused here, while "-9223372036854775808" is kept.
            if (value == lowest) {
                return false;
            }
            value = -value;
        }
        result = value;
        return true;
    }

    // Called with the opening quote consumed. begin and length span the raw bytes between the
    // quotes, escapes undecoded; escaped tells textOf to decode them.
    void string()
    {
        const quint32 index = push(Value::Kind::string);
        Token &token = m_tokens[index];
        token.begin = quint32(m_at - m_begin);
        token.next = index + 1;
        for (;;) {
            // Most of the state file's bytes: one look each.
            while (m_at < m_end && plainBytes[uchar(*m_at)]) {
                ++m_at;
            }
            if (m_at >= m_end) {
                refuse("unterminated string");
            }
            const unsigned char c = uchar(*m_at);
            if (c == '"') {
                break;
            }
            if (c == '\\') {
                token.escaped = true;
                escape();
            } else if (c < 0x20) {
                refuse("a control character inside a string");
            } else if (c < 0x80) {
                ++m_at;
            } else {
                const int length = sequenceLength(c);
                // A lone continuation byte (0x80 to 0xbf) has length 0, and a sequence cut off by
                // the end of the text is refused before it is read.
                if (length == 0 || m_end - m_at < length || !QByteArrayView(m_at, length).isValidUtf8()) {
                    refuse("invalid UTF8 string");
                }
                m_at += length;
            }
        }
        token.length = quint32(m_at - m_begin - token.begin);
        // Steps over the closing quote; a string can never end the text, as a container must still
        // close after it.
        ++m_at;
        if (m_at >= m_end) {
            refuse("unterminated string");
        }
    }

    void escape()
    {
        const char *backslash = m_at++;
        if (m_at >= m_end) {
            refuse("invalid escape sequence", backslash);
        }
        switch (*m_at++) {
        case '"':
        case '\\':
        case '/':
        case 'b':
        case 'f':
        case 'n':
        case 'r':
        case 't':
            return;
        case 'u':
            break;
        default:
            refuse("invalid escape sequence", backslash);
        }
        if (m_end - m_at < 4) {
            refuse("invalid escape sequence", backslash);
        }
        for (int i = 0; i < 4; ++i) {
            if (hexValue(*m_at++) < 0) {
                refuse("invalid escape sequence", backslash);
            }
        }
    }

    // Members are walked key by key: the key at `at`, its value at at + 1, the next key at that
    // value's next.
    void refuseDuplicateKeys(quint32 object, qsizetype members) const
    {
        if (members < 2) {
            return;
        }
        const JSONTape::Token *tokens = m_tokens.data();
        // Keys written in ascending byte order, as the store writes them, are distinct
        // (unescaped keys are equal exactly when their bytes are); any other order is
        // sorted to be sure.
        bool ascending = true;
        QByteArrayView previous;
        // Stops at the first escaped key or key not above the one before; then the slow check
        // below runs.
        for (quint32 at = object + 1; ascending && at < tokens[object].next; at = tokens[at + 1].next) {
            const QByteArrayView key(m_begin + tokens[at].begin, tokens[at].length);
            ascending = !tokens[at].escaped && (at == object + 1 || previous.compare(key) < 0);
            previous = key;
        }
        if (ascending) {
            return;
        }
        std::vector<QString> keys;
        keys.reserve(size_t(members));
        for (quint32 at = object + 1; at < tokens[object].next; at = tokens[at + 1].next) {
            keys.push_back(textOf(m_begin, tokens[at]));
        }
        std::sort(keys.begin(), keys.end());
        const auto twice = std::adjacent_find(keys.begin(), keys.end());
        if (twice != keys.end()) {
            // Reports the offset of the object's '{', not of the key.
            duplicate(*twice, tokens[object].begin);
        }
    }

    [[noreturn]] static void duplicate(const QString &key, quint32 objectOffset)
    {
        throw JSONDecodingError(QStringLiteral("the key \"%1\" appears twice in the object at offset %2")
                                    .arg(key)
                                    .arg(objectOffset));
    }

    const char *m_at;
    const char *m_begin;
    const char *m_end;
    std::vector<Token> &m_tokens;
    const std::vector<KnownObject> &m_known;
    // Index of the first known object not yet matched or passed.
    size_t m_nextKnown = 0;
    int m_depth = 0;

    friend class JSONTape;
};

namespace {

// The text of a string token that holds escapes, decoded as Qt's parser does: each escape
// is one UTF-16 unit, so "\ud83d\ude00" is one character and a lone surrogate stays.
QString decodeEscaped(const char *begin, const char *end)
{
    QString result;
    // The result never has more UTF-16 units than the range has bytes, so this reservation is
    // enough.
    result.reserve(end - begin);
    const char *run = begin;
    const auto flush = [&](const char *upTo) {
        if (upTo > run) {
            result.append(QString::fromUtf8(run, upTo - run));
        }
    };
    for (const char *at = begin; at < end;) {
        if (*at != '\\') {
            ++at;
            continue;
        }
        flush(at);
        // Reading at[1] and the four hex digits stays in range: the reader checked every escape
        // here.
        const char escaped = at[1];
        at += 2;
        switch (escaped) {
        case 'b':
            result.append(QChar(0x8));
            break;
        case 'f':
            result.append(QChar(0xc));
            break;
        case 'n':
            result.append(QChar(0xa));
            break;
        case 'r':
            result.append(QChar(0xd));
            break;
        case 't':
            result.append(QChar(0x9));
            break;
        case 'u': {
            char16_t unit = 0;
            for (int i = 0; i < 4; ++i) {
                unit = char16_t(unit << 4 | hexValue(at[i]));
            }
            result.append(QChar(unit));
            at += 4;
            break;
        }
        default:
            // '"', '\\' and '/': the reader refuses every other escape.
            result.append(QChar(uchar(escaped)));
        }
        run = at;
    }
    flush(end);
    return result;
}

} // namespace

// The token list of the last tape of this thread, kept for the next one: the state file
// is read again and again, and a fresh list of its size costs a page fault per page.
std::vector<JSONTape::Token> &JSONTape::spareTokens()
{
    // thread_local, so each thread keeps one list and needs no locking.
    thread_local std::vector<Token> spare;
    return spare;
}

// Takes the spare list and leaves the thread's spare empty, so a tape built while this one lives
// starts with a fresh list.
JSONTape::JSONTape(QByteArray text, std::vector<KnownObject> known)
    : m_text(std::move(text)), m_tokens(std::exchange(spareTokens(), {})), m_known(std::move(known))
{
    // Offsets are quint32, so a text of 2^32 - 1 bytes or more is refused before parsing.
    if (m_text.size() >= sizeLimit) {
        throw JSONDecodingError(QStringLiteral("invalid JSON: too large document"));
    }
    m_tokens.clear();
    // One token per 20 bytes plus 16: a 1,000,000-byte text reserves 50,016; the vector still
    // grows if that is short.
    m_tokens.reserve(size_t(m_text.size() / 20 + 16));
    // All parsing happens here, so a tape exists only for a text that parsed; a refusal leaves as
    // JSONDecodingError.
    Reader(m_text, m_tokens, m_known).document();
}

const JSONTape &JSONTape::inside(qsizetype index) const
{
    // Built on the first use of a known object and cached, so later lookups reuse it.
    std::unique_ptr<JSONTape> &tape = m_insides[index];
    if (!tape) {
        // The slice runs from '{' to just past '}', so the inner tape reads it as a root object;
        // no known list is passed, so objects nested inside it are parsed in full.
        const Token &token = m_tokens[size_t(index)];
        // Its own document: the text stays in this tape's, which outlives it.
        tape = std::make_unique<JSONTape>(
            QByteArray::fromRawData(m_text.constData() + token.begin, token.number.integer - token.begin));
    }
    return *tape;
}

JSONTape::~JSONTape()
{
    std::vector<Token> &spare = spareTokens();
    // Keeps the larger of the two lists, so the spare grows to the largest token list this thread
    // has needed.
    if (m_tokens.capacity() > spare.capacity()) {
        spare = std::move(m_tokens);
    }
}

// Decodes on every call; nothing is cached.
QString JSONTape::textOf(const char *text, const Token &token)
{
    const char *begin = text + token.begin;
    return token.escaped ? decodeEscaped(begin, begin + token.length)
                         : QString::fromUtf8(begin, token.length);
}

bool JSONTape::sameKey(const Token &key, QStringView text) const
{
    if (key.escaped) {
        return textOf(m_text.constData(), key) == text;
    }
    // Keys looked up are ASCII: a byte above 0x7f never equals one of their characters.
    if (key.length != text.size()) {
        return false;
    }
    const char *bytes = m_text.constData() + key.begin;
    for (qsizetype i = 0; i < key.length; ++i) {
        if (char16_t(uchar(bytes[i])) != text[i].unicode()) {
            return false;
        }
    }
    return true;
}

JSONTape::Value::Kind JSONTape::Value::kind() const
{
    return m_tape->m_tokens[size_t(m_index)].kind;
}

double JSONTape::Value::toDouble() const
{
    const Token &token = m_tape->m_tokens[size_t(m_index)];
    if (token.kind == Kind::integer) {
        // Integers beyond 2^53 in size lose precision here.
        return static_cast<double>(token.number.integer);
    }
    // Null, booleans, strings and containers read as 0.
    return token.kind == Kind::real ? token.number.real : 0;
}

std::optional<qint64> JSONTape::Value::toInteger() const
{
    // A fractional number is real and gives nothing; "2.0" or "1e3" were stored as integers and do
    // give a value.
    const Token &token = m_tape->m_tokens[size_t(m_index)];
    if (token.kind != Kind::integer) {
        return std::nullopt;
    }
    return token.number.integer;
}

QString JSONTape::Value::toString() const
{
    const Token &token = m_tape->m_tokens[size_t(m_index)];
    // A value that is not a string gives an empty QString, not an error.
    return token.kind == Kind::string ? textOf(m_tape->m_text.constData(), token) : QString();
}

JSONTape::Object JSONTape::Value::toObject() const
{
    // A default Object has no tape, and find() on it returns nothing.
    return isObject() ? Object(m_tape, m_index) : Object();
}

JSONTape::Array JSONTape::Value::toArray() const
{
    // A value that is no array reads as an empty one: its own index has no elements.
    return Array(m_tape, isArray() ? m_index : -1);
}

std::optional<JSONTape::Value> JSONTape::Object::find(QStringView key) const
{
    if (!m_tape) {
        return std::nullopt;
    }
    if (m_tape->m_tokens[size_t(m_index)].known) {
        // A known object is parsed on its first lookup, which can throw JSONDecodingError here
        // rather than when the tape was built.
        return m_tape->inside(m_index).root().toObject().find(key);
    }
    const std::vector<Token> &tokens = m_tape->m_tokens;
    // Walks key and value pairs and returns the first match; duplicate keys were already refused.
    for (qsizetype at = m_index + 1; at < tokens[size_t(m_index)].next; at = tokens[size_t(at + 1)].next) {
        if (m_tape->sameKey(tokens[size_t(at)], key)) {
            return Value(m_tape, at + 1);
        }
    }
    return std::nullopt;
}

std::optional<QUuid> JSONTape::Object::knownID() const
{
    if (!m_tape || !m_tape->m_tokens[size_t(m_index)].known) {
        return std::nullopt;
    }
    // For a known token, length is its index in m_known.
    return m_tape->m_known[m_tape->m_tokens[size_t(m_index)].length].id;
}

QByteArrayView JSONTape::Object::text() const
{
    if (!m_tape) {
        return {};
    }
    const Token &token = m_tape->m_tokens[size_t(m_index)];
    // For parsed and known objects alike, begin is the '{' and number.integer the offset just past
    // '}'.
    return QByteArrayView(m_tape->m_text.constData() + token.begin, token.number.integer - token.begin);
}

JSONTape::Array::const_iterator &JSONTape::Array::const_iterator::operator++()
{
    // Jumps past the whole element, nested containers included.
    m_index = m_tape->m_tokens[size_t(m_index)].next;
    return *this;
}

qsizetype JSONTape::Array::size() const
{
    return m_index < 0 ? 0 : m_tape->m_tokens[size_t(m_index)].length;
}

JSONTape::Array::const_iterator JSONTape::Array::begin() const
{
    // For a non-array both ends sit at index 0, giving an empty range.
    return m_index < 0 ? const_iterator(m_tape, 0) : const_iterator(m_tape, m_index + 1);
}

JSONTape::Array::const_iterator JSONTape::Array::end() const
{
    return m_index < 0 ? const_iterator(m_tape, 0) : const_iterator(m_tape, m_tape->m_tokens[size_t(m_index)].next);
}

} // namespace velbrook
