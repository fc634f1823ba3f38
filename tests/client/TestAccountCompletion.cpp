/*
 * Checks how the client completes a sign-in. It fetches /api/mac/account with the new token as a
 * bearer credential, refuses a reply naming another user, and checks the roles the authentication
 * context asks for. On success it stores a fresh account record, puts the token in the vault and
 * makes the account active. Every failure path leaves the store and vault empty. The last test
 * covers requireInteractiveUnlock, which admits an account only while its unlock window is open or
 * when it needs no password on switch. ClientRig supplies the scripted service, auth server,
 * clock, store and memory vault shared by the tests.
 */
#include "doubles/ScriptedAnswer.h"
#include "support/ClientRig.h"
#include "support/Outcome.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace velbrook;
using namespace velbrook::doubles;
using test::failure;
using test::outcome;
using C = VelbrookError::Case;

namespace {
// Every engineer entry sits in studio 7. When canEnroll is set, ownedStudios lists studio 7 too,
// so that flag also decides whether the account owns a studio.
QByteArray accountJson(const QString &userId, bool canUpload, bool canEnroll,
                       const QList<qint64> &engineerIds)
{
    QJsonArray engineers;
    for (qint64 id : engineerIds) {
        engineers.append(QJsonObject{{"id", id},
                                     {"studioId", 7},
                                     {"studioName", "North Room"},
                                     {"name", "Ada"},
                                     {"role", "Mix engineer"}});
    }
    const QJsonObject object{
        {"user", QJsonObject{{"id", userId}, {"email", "eng@example.com"}, {"displayName", "Ada L."}}},
        {"engineers", engineers},
        {"ownedStudios",
         canEnroll ? QJsonArray{QJsonObject{{"id", 7}, {"name", "North Room"}}} : QJsonArray{}},
        {"canUploadSessionFiles", canUpload},
        {"canEnrollSharedStudioMac", canEnroll}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}
} // namespace

class TestAccountCompletion : public QObject {
    Q_OBJECT

private slots:
    void checksTheRoles_data()
    {
        QTest::addColumn<bool>("needsEngineer");
        QTest::addColumn<bool>("needsStudio");
        // An empty optional means no engineer was selected, so the roster is not checked.
        QTest::addColumn<std::optional<qint64>>("expectedEngineer");
        QTest::addColumn<bool>("canUpload");
        QTest::addColumn<bool>("canEnroll");
        QTest::addColumn<QString>("expected"); // the stored kind, or the failure

        // Left empty so that rows with no selected engineer skip the roster check.
        const std::optional<qint64> any;
        // The engineers array is filled in every row (ids 7 and 9), so the Engineer role follows
        // canUploadSessionFiles here, not whether the roster is empty.
        QTest::newRow("engineer required, only an owner")
            << true << false << any << false << true
            << failure(C::authorization, "That account does not have an active Engineer profile.");
        QTest::newRow("studio required, only an engineer")
            << false << true << any << true << false
            << failure(C::authorization, "That account does not own an active Studio.");
        // With both roles required and both missing, the Engineer message is the one reported.
        QTest::newRow("both required, neither role")
            << true << true << any << false << false
            << failure(C::authorization, "That account does not have an active Engineer profile.");
        // The scripted roster is 7 and 9, so selecting 8 fails even though the account can upload.
        QTest::newRow("roster engineer 8 among 7 and 9")
            << true << false << std::optional<qint64>(8) << true << false
            << failure(C::authorization, "That sign-in does not belong to the selected Engineer.");
        QTest::newRow("nothing required, neither role")
            << false << false << any << false << false
            << failure(C::authorization,
                       "This account does not have an active Engineer profile or an owned Studio.");
        QTest::newRow("roster engineer 9")
            << true << false << std::optional<qint64>(9) << true << false << "engineer";
        // An account that only enrols is stored as a studioOwner, while one that both uploads and
        // enrols is stored as an engineer.
        QTest::newRow("only enrols") << false << false << any << false << true << "studioOwner";
        QTest::newRow("uploads and enrols") << false << true << any << true << true << "engineer";
    }

    void checksTheRoles()
    {
        QFETCH(bool, needsEngineer);
        QFETCH(bool, needsStudio);
        QFETCH(std::optional<qint64>, expectedEngineer);
        QFETCH(bool, canUpload);
        QFETCH(bool, canEnroll);
        QFETCH(QString, expected);

        test::ClientRig rig;
        const QString id = rig.auth.addUser("eng@example.com", "secret1");
        rig.service.script("GET", "/api/mac/account",
                           ScriptedAnswer::reply(200, accountJson(id, canUpload, canEnroll, {7, 9})));
        MacAuthenticationContext context;
        context.requiresEngineerProfile = needsEngineer;
        context.requiresOwnedStudio = needsStudio;
        context.expectedEngineerID = expectedEngineer;

        // outcome gives "ok" or the failure string, so one comparison covers both kinds of row.
        const QString result = outcome(rig.client->completeSignIn(rig.issue(id), context));
        const auto stored = rig.stored(id);
        if (result != "ok") {
            QCOMPARE(result, expected);
            // A refused sign-in must store nothing, neither the account record nor the vault
            // token.
            QVERIFY(!stored);
            QVERIFY(rig.memoryVault.items.isEmpty());
            return;
        }
        QVERIFY(stored);
        QCOMPARE(rawValue(stored->kind), expected);
    }

    void storesAFreshRecord()
    {
        test::ClientRig rig;
        const QString id = rig.auth.addUser("eng@example.com", "secret1");
        StoredAccount earlier = rig.account(id);
        earlier.needsReauthentication = true;
        // This earlier record is flagged and dated three days back, so the checks below show
        // completion writing new values rather than keeping these.
        earlier.addedAt = rig.clock.now().addDays(-3);
        rig.store->upsertAccount(earlier, true);
        rig.store->upsertAccount(rig.account(QStringLiteral("other")), true);
        // Moves the clock 60 s past the earlier record, so the new timestamps differ from anything
        // set before.
        rig.clock.advance(60);
        rig.service.script("GET", "/api/mac/account",
                           ScriptedAnswer::reply(200, accountJson(id, true, false, {11})));
        MacAuthenticationContext context;
        context.requiresPasswordOnSwitch = true;
        context.signInMethod = AccountSignInMethod::google;
        // A pending MFA state is set here so the test can show that completion clears it.
        rig.client->setPendingMfa(PendingMacAuthentication{});
        const AuthTokenBundle token = rig.issue(id);

        const StoredAccount account = test::runSync(rig.client->completeSignIn(token, context));
        const QDateTime now = rig.clock.now();
        QCOMPARE(account.displayName, QStringLiteral("Ada L."));
        QCOMPARE(account.lastAuthenticatedAt, std::optional(now));
        // The unlock window runs 300 s from the moment of sign-in.
        QCOMPARE(account.interactiveUnlockExpiresAt, std::optional(now.addSecs(300)));
        QCOMPARE(account.addedAt, now);
        // The earlier reauthentication flag is cleared to empty, not set to false.
        QCOMPARE(account.needsReauthentication, std::nullopt);
        QCOMPARE(account.requiresPasswordOnSwitch, true);
        QCOMPARE(account.signInMethod, std::optional(AccountSignInMethod::google));
        QCOMPARE(*rig.stored(id), account);
        const CompanionState state = rig.store->loadState();
        QCOMPARE(state.activeAccountID, std::optional(id));
        // The account list ends with the signed-in account, after "other", which was stored later.
        QCOMPARE(state.accounts.last().id, id);
        QCOMPARE(*rig.memoryVault.token(id), token);
        QVERIFY(!rig.client->pendingMfa());
        // The account request carries the issued access token as a Bearer credential.
        QCOMPARE(*rig.service.requests("GET", "/api/mac/account").first().header("Authorization"),
                 "Bearer " + token.accessToken.toUtf8());
    }

    void refusesAnotherAccountOrAToken_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("serviceUser");
        QTest::addColumn<QString>("expected");
        QTest::newRow("service names another user")
            << 200 << "someone-else"
            << failure(C::authentication, "Secure sign-in returned a different account.");
        // A 401 comes back as "unauthorized" without a refresh; the empty auth request log below
        // shows that.
        QTest::newRow("401 is passed on without a refresh") << 401 << ""
                                                            << "unauthorized";
    }

    void refusesAnotherAccountOrAToken()
    {
        QFETCH(int, status);
        QFETCH(QString, serviceUser);
        QFETCH(QString, expected);

        test::ClientRig rig;
        const QString id = rig.auth.addUser("eng@example.com", "secret1");
        rig.service.script("GET", "/api/mac/account",
                           ScriptedAnswer::reply(status, accountJson(serviceUser, true, false, {11})));
        QCOMPARE(outcome(rig.client->completeSignIn(rig.issue(id), MacAuthenticationContext{})), expected);
        QVERIFY(rig.store->loadState().accounts.isEmpty());
        QVERIFY(rig.memoryVault.items.isEmpty());
        // No request reached the auth server, so the client neither refreshed nor retried.
        QVERIFY(rig.auth.requests().isEmpty());
    }

    void requiresAnUnlockedAccount_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("not stored") << "missing" << false;
        QTest::newRow("no password on switch") << "plain" << true;
        QTest::newRow("flagged for sign-in") << "flagged" << false;
        QTest::newRow("protected, within its window") << "open" << true;
        QTest::newRow("protected, window over") << "expired" << false;
        QTest::newRow("protected, locked") << "locked" << false;
    }

    void requiresAnUnlockedAccount()
    {
        QFETCH(QString, state);
        QFETCH(bool, allowed);

        test::ClientRig rig;
        StoredAccount account = rig.account(QStringLiteral("acct"));
        // Only the three protected states require a password on switch.
        account.requiresPasswordOnSwitch = state == "open" || state == "expired" || state == "locked";
        account.needsReauthentication = state == "flagged" ? std::optional(true) : std::nullopt;
        // A locked account's window lies in the distant past. The other states get a window ending
        // 300 s after now.
        account.interactiveUnlockExpiresAt =
            state == "locked" ? StoredAccount::distantPast() : rig.clock.now().addSecs(300);
        if (state != "missing") {
            rig.store->upsertAccount(account, true);
        }
        // Advancing 299 s stays inside the 300 s window, while 300 s reaches its end, which
        // already counts as expired.
        rig.clock.advance(state == "expired" ? 300 : 299);
        QCOMPARE(outcome(rig.client->requireInteractiveUnlock(QStringLiteral("acct"))),
                 allowed
                     ? QStringLiteral("ok")
                     : failure(C::authentication, "Unlock this account again to open its private files."));
    }
};

// These tests use no widgets, so no GUI application is created.
QTEST_GUILESS_MAIN(TestAccountCompletion)
#include "TestAccountCompletion.moc"
