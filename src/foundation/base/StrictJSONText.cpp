/*
 * Walks the text of a JSON document Qt has already accepted, once, from its first value, to refuse
 * a repeated key within one object and an integer outside the signed 64-bit range. JSONTextWalker
 * keeps only a read position into the caller's bytes. value dispatches on the first character to
 * object, array, string, number or literal, and object and array call value back for each member.
 * The grammar is trusted, so separators are stepped over without being checked.
 */
#include "foundation/base/StrictJSONText.h"

#include "foundation/base/JSONCoding.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <cmath>

namespace velbrook {

namespace {

// 2^63 as a double, held exactly; an integral value at or beyond it, of either sign, does not fit
// a qint64.
constexpr double twoToThe63 = 9223372036854775808.0;

// Walks a document that Qt's parser has accepted, so its grammar needs no checking here.
class JSONTextWalker {
public:
    // Holds only a reference to the bytes, so the text must outlive the walker;
    // requireStrictJSONText uses it within one expression.
    explicit JSONTextWalker(const QByteArray &json) : m_text(json) {}

    void value()
    {
        skipSpace();
        if (atEnd()) {
            return;
        }
        switch (m_text[m_at]) {
        case '{':
            object();
            break;
        case '[':
            array();
            break;
        case '"':
            stringToken();
            break;
        case '-':
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9':
        case '.':
            number();
            break;
        default:
            // true, false and null fall here; they only need to be stepped over.
            literal();
        }
    }

private:
    bool atEnd() const { return m_at >= m_text.size(); }

    void skipSpace()
    {
        while (!atEnd() && (m_text[m_at] == ' ' || m_text[m_at] == '\t' || m_text[m_at] == '\n' ||
                            m_text[m_at] == '\r')) {
            ++m_at;
        }
    }

    void object()
    {
        ++m_at; // '{'
        // A fresh set for each object, so the same key in sibling or nested objects is allowed.
        QSet<QString> keys;
        for (;;) {
            skipSpace();
            // The end of the text is treated like a close, so a walk never reads past the bytes.
            if (atEnd() || m_text[m_at] == '}') {
                ++m_at;
                return;
            }
            if (m_text[m_at] == ',') {
                ++m_at;
                continue;
            }
            const QString key = decodedKey(stringToken());
            if (keys.contains(key)) {
                throw JSONDecodingError(
                    QStringLiteral("the key \"%1\" appears twice in one object").arg(key));
            }
            keys.insert(key);
            skipSpace();
            // Steps over the colon, which Qt's acceptance guarantees follows the key after any
            // space.
            ++m_at; // ':'
            value();
        }
    }

    void array()
    {
        ++m_at; // '['
        for (;;) {
            skipSpace();
            if (atEnd() || m_text[m_at] == ']') {
                ++m_at;
                return;
            }
            if (m_text[m_at] == ',') {
                ++m_at;
                continue;
            }
            value();
        }
    }

    // The token with its quotes.
    QByteArray stringToken()
    {
        const qsizetype start = m_at++;
        while (!atEnd() && m_text[m_at] != '"') {
            // A backslash skips the escaped character too, so an escaped quote does not end the
            // token.
            m_at += m_text[m_at] == '\\' ? 2 : 1;
        }
        ++m_at;
        return m_text.mid(start, m_at - start);
    }

    static QString decodedKey(const QByteArray &token)
    {
        if (!token.contains('\\')) {
            return QString::fromUtf8(token.mid(1, token.size() - 2));
        }
        // Escapes ("\u006a") can spell a key that is already there.
        return QJsonDocument::fromJson('[' + token + ']').array().first().toString();
    }

    void number()
    {
        const qsizetype start = m_at;
        while (!atEnd() && isNumberCharacter(m_text[m_at])) {
            ++m_at;
        }
        const QByteArray token = m_text.mid(start, m_at - start);
        // Only a token of digits and a sign counts as a plain integer; "1e3" or "2.0" goes through
        // the double test instead.
        const bool plainInteger = !token.contains('.') && !token.contains('e') && !token.contains('E');
        if (plainInteger ? !fitsIn64Bits(token) : isIntegralOutside64Bits(token)) {
            throw JSONDecodingError(QStringLiteral("an integer outside the 64-bit range"));
        }
    }

    static bool isNumberCharacter(char c)
    {
        return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
    }

    static bool fitsIn64Bits(const QByteArray &integer)
    {
        const bool negative = integer.startsWith('-');
        QByteArray digits = negative ? integer.mid(1) : integer;
        // Leading zeros are dropped so that the digit count can be compared with the limit's.
        while (digits.size() > 1 && digits.startsWith('0')) {
            digits.remove(0, 1);
        }
        const QByteArray limit = negative ? "9223372036854775808" : "9223372036854775807";
        // Digit strings of equal length compare like numbers. "9223372036854775808" is above the
        // positive limit ending in 807 and throws, but with a minus sign it equals the negative
        // limit and passes.
        return digits.size() < limit.size() || (digits.size() == limit.size() && digits <= limit);
    }

    // Written with a fraction or an exponent, -2^63 itself cannot be told from a value Qt
    // rounded up to it, so it is refused with the values below it.
    static bool isIntegralOutside64Bits(const QByteArray &number)
    {
        const double value = number.toDouble();
        // Only integral values are tested: 1.5e19 is integral and at least 2^63, so it is refused,
        // while 0.5 passes.
        return std::trunc(value) == value && (value <= -twoToThe63 || value >= twoToThe63);
    }

    void literal()
    {
        while (!atEnd() && m_text[m_at] >= 'a' && m_text[m_at] <= 'z') {
            ++m_at;
        }
    }

    const QByteArray &m_text;
    qsizetype m_at = 0;
};

} // namespace

void requireStrictJSONText(const QByteArray &json)
{
    JSONTextWalker(json).value();
}

} // namespace velbrook
