/*
 * Checks how AuthTokenBundle decodes a token grant from JSON, writes itself back out, and how
 * OAuthTokenExchangeResponse wraps one. Each *_data function builds rows that its matching test
 * runs. Relative expiries are measured against a ManualClock fixed at decodedAt, so each expected
 * instant is exact. Decoding rows pin down which expiry key wins, the floor on short lifetimes and
 * the default when no lifetime is given. Refusal rows expect JSONDecodingError, and encoding rows
 * compare exact bytes before decoding them again under a much later clock.
 */
#include "foundation/keychain/AuthTokenBundle.h"
#include "foundation/base/JSONCoding.h"
#include "foundation/keychain/OAuthTokenExchangeResponse.h"
#include "support/ManualClock.h"

#include <QJsonDocument>
#include <QTest>

using namespace velbrook;

namespace {

// The fixed "now" that the manual clock reports, so an expires_in row resolves to decodedAt plus
// that many seconds.
const QDateTime decodedAt(QDate(2026, 3, 14), QTime(12, 0), Qt::UTC);

// Builds a grant with tokens "acc" and "ref" and user id "u-1". A non-empty expiryKeys is appended
// as further members before the closing brace, so R"("expires_in":60)" gives
// {...,"user":{"id":"u-1"},"expires_in":60}. An empty one gives a grant with no expiry key at all.
QByteArray grant(const QByteArray &expiryKeys)
{
    QByteArray json = R"({"access_token":"acc","refresh_token":"ref","user":{"id":"u-1"})";
    if (!expiryKeys.isEmpty()) {
        json += ',' + expiryKeys;
    }
    return json + '}';
}

} // namespace

class TestAuthTokenBundle : public QObject {
    Q_OBJECT

private slots:
    void expiry_data()
    {
        QTest::addColumn<QByteArray>("keys");
        QTest::addColumn<QDateTime>("expected");
        // One absolute instant, used both as the expires_at value written into the rows and as
        // their expected result.
        const QDateTime at = QDateTime::fromSecsSinceEpoch(1773489600, Qt::UTC);

        // expires_at takes precedence over expires_in whenever it is present, even when it is 0.
        // Only a null expires_at falls through to expires_in.
        QTest::newRow("both keys: expires_at wins")
            << QByteArray(R"("expires_at":1773489600,"expires_in":120)") << at;
        QTest::newRow("expires_at keeps its fraction")
            << QByteArray(R"("expires_at":1773489600.25)") << at.addMSecs(250);
        QTest::newRow("expires_at zero is 1970, not a fallback")
            << QByteArray(R"("expires_at":0,"expires_in":120)") << QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
        QTest::newRow("null expires_at, expires_in 120")
            << QByteArray(R"("expires_at":null,"expires_in":120)") << decodedAt.addSecs(120);
        QTest::newRow("only expires_in") << QByteArray(R"("expires_in":7200)") << decodedAt.addSecs(7200);
        QTest::newRow("fractional expires_in")
            << QByteArray(R"("expires_in":90.5)") << decodedAt.addMSecs(90500);
        // With neither key present, or with a null expires_in, the expiry is expected to be one
        // hour after decoding.
        QTest::newRow("neither key") << QByteArray() << decodedAt.addSecs(3600);
        QTest::newRow("null expires_in") << QByteArray(R"("expires_in":null)") << decodedAt.addSecs(3600);
        QTest::newRow("expires_in 60") << QByteArray(R"("expires_in":60)") << decodedAt.addSecs(60);
        // Lifetimes under 60 seconds, including zero and negative ones, are raised to 60. For
        // example, 10 gives decodedAt + 60 s.
        QTest::newRow("expires_in 10 raised to 60")
            << QByteArray(R"("expires_in":10)") << decodedAt.addSecs(60);
        QTest::newRow("expires_in 0 raised to 60")
            << QByteArray(R"("expires_in":0)") << decodedAt.addSecs(60);
        QTest::newRow("expires_in -5 raised to 60")
            << QByteArray(R"("expires_in":-5)") << decodedAt.addSecs(60);
    }

    void expiry()
    {
        QFETCH(QByteArray, keys);
        QFETCH(QDateTime, expected);
        const test::ManualClock clock(decodedAt);
        const AuthTokenBundle bundle = AuthTokenBundle::decode(grant(keys), clock);
        QCOMPARE(bundle.expiresAt, expected);
        QCOMPARE(bundle.accessToken, QStringLiteral("acc"));
        QCOMPARE(bundle.refreshToken, QStringLiteral("ref"));
        // Expected with no e-mail, because grant's user object carries only an id.
        QCOMPARE(bundle.user, (SupabaseAuthUser{QStringLiteral("u-1"), std::nullopt}));
    }

    void refused_data()
    {
        QTest::addColumn<QByteArray>("json");
        // Expiry keys of the wrong JSON type are expected to be refused, not ignored or replaced
        // by the default.
        QTest::newRow("string expires_at") << grant(R"("expires_at":"1773489600")");
        QTest::newRow("string expires_in") << grant(R"("expires_in":"3600")");
        QTest::newRow("boolean expires_at") << grant(R"("expires_at":true)");
        // 1e300 seconds lies outside what a QDateTime can hold, so decoding must throw instead of
        // producing a date.
        QTest::newRow("expires_at past any date") << grant(R"("expires_at":1e300)");
        QTest::newRow("expires_in past any date") << grant(R"("expires_in":1e300)");
        // A missing user, a user without an id, null or non-string tokens, text that is not JSON
        // and a top-level array all count as refusals.
        QTest::newRow("no user") << QByteArray(
            R"({"access_token":"acc","refresh_token":"ref","expires_in":60})");
        QTest::newRow("user without id")
            << QByteArray(R"({"access_token":"a","refresh_token":"r","user":{}})");
        QTest::newRow("null access_token")
            << QByteArray(R"({"access_token":null,"refresh_token":"r","user":{"id":"u"}})");
        QTest::newRow("numeric refresh_token")
            << QByteArray(R"({"access_token":"a","refresh_token":7,"user":{"id":"u"}})");
        QTest::newRow("not JSON") << QByteArray("access_token=a");
        QTest::newRow("an array") << QByteArray("[]");
    }

    void refused()
    {
        QFETCH(QByteArray, json);
        QVERIFY_THROWS_EXCEPTION(JSONDecodingError, AuthTokenBundle::decode(json));
    }

    void encoding_data()
    {
        QTest::addColumn<AuthTokenBundle>("bundle");
        QTest::addColumn<QByteArray>("expected");
        const QDateTime at = QDateTime::fromSecsSinceEpoch(1773489600, Qt::UTC);

        // The expected bytes list keys in alphabetical order and give expires_at as seconds since
        // the epoch. A 250 ms fraction appears as .25, a time before the epoch as a negative
        // number, and "/" is written as "\/".
        QTest::newRow("with e-mail")
            << AuthTokenBundle{"acc", "ref", at, {"u-1", QStringLiteral("ana@example.com")}}
            << QByteArray(R"({"access_token":"acc","expires_at":1773489600,"refresh_token":"ref",)"
                          R"("user":{"email":"ana@example.com","id":"u-1"}})");
        QTest::newRow("without e-mail, with fraction")
            << AuthTokenBundle{"acc", "ref", at.addMSecs(250), {"u-1", std::nullopt}}
            << QByteArray(R"({"access_token":"acc","expires_at":1773489600.25,"refresh_token":"ref",)"
                          R"("user":{"id":"u-1"}})");
        QTest::newRow("before 1970")
            << AuthTokenBundle{"a/b", "r", QDateTime::fromSecsSinceEpoch(-90, Qt::UTC), {"u", std::nullopt}}
            << QByteArray(
                   R"({"access_token":"a\/b","expires_at":-90,"refresh_token":"r","user":{"id":"u"}})");
    }

    // Written exactly, never with "expires_in", and read back to the same record.
    void encoding()
    {
        QFETCH(AuthTokenBundle, bundle);
        QFETCH(QByteArray, expected);
        QCOMPARE(bundle.encoded(), expected);
        // A clock five years on would shift any relative expiry. An equal round trip therefore
        // shows that decoding reads the absolute expires_at.
        const test::ManualClock farAway(decodedAt.addYears(5));
        QCOMPARE(AuthTokenBundle::decode(bundle.encoded(), farAway), bundle);
    }

    void encodingRefusesInvalidExpiry()
    {
        // A default-constructed QDateTime is invalid, and encoding it is expected to throw
        // JSONEncodingError rather than write some value.
        const AuthTokenBundle bundle{"a", "r", QDateTime(), {"u", std::nullopt}};
        QVERIFY_THROWS_EXCEPTION(JSONEncodingError, bundle.encoded());
    }

    void exchangeResponse_data()
    {
        QTest::addColumn<QByteArray>("providerKey");
        QTest::addColumn<std::optional<QString>>("expected");
        QTest::newRow("present") << QByteArray(R"("provider_refresh_token":"prt")")
                                 << std::optional<QString>(QStringLiteral("prt"));
        QTest::newRow("null") << QByteArray(R"("provider_refresh_token":null)") << std::optional<QString>();
        QTest::newRow("missing") << QByteArray() << std::optional<QString>();
    }

    void exchangeResponse()
    {
        QFETCH(QByteArray, providerKey);
        QFETCH(std::optional<QString>, expected);
        // provider_token appears in every row but is not among the fields checked. expires_in 120
        // makes the wrapped bundle expire at decodedAt + 120 s.
        QByteArray keys = R"("expires_in":120,"provider_token":"ignored")";
        if (!providerKey.isEmpty()) {
            keys += ',' + providerKey;
        }
        const test::ManualClock clock(decodedAt);
        const auto response = OAuthTokenExchangeResponse::fromJson(parseJSONObject(grant(keys)), clock);
        QCOMPARE(response.providerRefreshToken, expected);
        QCOMPARE(response.token,
                 (AuthTokenBundle{"acc", "ref", decodedAt.addSecs(120), {"u-1", std::nullopt}}));
    }

    void exchangeResponseNeedsTheBundle()
    {
        // Token fields without a user must make fromJson throw, even though a provider refresh
        // token is present.
        const QByteArray json = R"({"access_token":"a","refresh_token":"r","provider_refresh_token":"p"})";
        QVERIFY_THROWS_EXCEPTION(JSONDecodingError,
                                 OAuthTokenExchangeResponse::fromJson(parseJSONObject(json)));
    }
};

QTEST_GUILESS_MAIN(TestAuthTokenBundle)
#include "TestAuthTokenBundle.moc"
