/*
 * Tests KeychainVault against a Secret Service on a private session bus. The keyring namespace is
 * a separate libsecret client that reads the stored attributes and secret bytes independently of
 * the vault. init gives each test a fresh random account, and cleanup deletes every item of it, so
 * tests and rows never see each other's items. A test::TemporaryContainer supplies the info
 * dictionary whose VelbrookKeychainAccessGroup value decides the access-group attribute, and
 * writeInfo changes it mid-test. Cases cover save, load, replace and delete, exact group matching,
 * the app's one-time copy of an ungrouped older item, decoding failures, a missing default
 * collection, and a locked one where a bus monitor shows no unlock was requested.
 */
#include "foundation/base/JSONCoding.h"
#include "foundation/keychain/KeychainVault.h"
#include "foundation/base/VelbrookError.h"
#include "support/PrivateBus.h"
#include "support/RunSync.h"
#include "support/TemporaryContainer.h"

#include <QAtomicInt>
#include <QMap>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>
#include <QUuid>

#undef signals
#include <libsecret/secret.h>

using namespace velbrook;

namespace {

// Service attribute of every vault item; identity() puts it in every query and every added item.
const QString sessionsService = QStringLiteral("com.velbrook.mac.sessions");
// The configured access group in most tests.
const QString teamGroup = QStringLiteral("T3AM.com.velbrook.shared");

// Direct access to the keyring, written apart from the vault so the tests see
// the items as any other Secret Service client would.
namespace keyring {

// One keyring item as any outside client sees it; a locked item keeps its attributes but has no
// secret.
struct RawItem {
    QMap<QString, QString> attributes; // without libsecret's own "xdg:" bookkeeping
    QByteArray secret;                 // empty when locked
    bool locked = false;
};

// Opens a libsecret connection with a session for transferring secrets. It aborts the whole run
// when no Secret Service answers, since no test could proceed. Every caller unrefs the returned
// object.
SecretService *service()
{
    GError *error = nullptr;
    SecretService *connected = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    if (!connected) {
        qFatal("no Secret Service on this bus: %s", error->message);
    }
    return connected;
}

// Builds the string-to-string table libsecret takes for attributes. The table owns duplicated keys
// and values and frees them itself, so callers only unref it.
GHashTable *attributeTable(const QMap<QString, QByteArray> &attributes)
{
    GHashTable *table = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
    for (auto it = attributes.begin(); it != attributes.end(); ++it) {
        g_hash_table_insert(table, g_strdup(it.key().toUtf8().constData()), g_strdup(it.value().constData()));
    }
    return table;
}

// Attributes of one account's item: service and account always, access-group only when a group is
// given. Without a group, the result is also the search query that finds every item of the
// account.
QMap<QString, QByteArray> identity(const QString &account, const std::optional<QString> &group)
{
    QMap<QString, QByteArray> attributes{{QStringLiteral("service"), sessionsService.toUtf8()},
                                         {QStringLiteral("account"), account.toUtf8()}};
    if (group) {
        attributes.insert(QStringLiteral("access-group"), group->toUtf8());
    }
    return attributes;
}

// Every item of the account, whatever its other attributes.
QList<RawItem> items(const QString &account)
{
    SecretService *connected = service();
    GHashTable *query = attributeTable(identity(account, std::nullopt));
    GError *error = nullptr;
    // SEARCH_ALL returns every match, not just the first. LOAD_SECRETS fetches secrets in the same
    // call, but without an unlock flag locked items come back without a secret and nothing
    // prompts.
    GList *found = secret_service_search_sync(
        connected, nullptr, query,
        static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS), nullptr, &error);
    g_hash_table_unref(query);
    QList<RawItem> result;
    for (GList *node = found; node; node = node->next) {
        auto *item = static_cast<SecretItem *>(node->data);
        RawItem raw;
        raw.locked = secret_item_get_locked(item);
        GHashTable *attributes = secret_item_get_attributes(item);
        GHashTableIter iter;
        gpointer key = nullptr;
        gpointer value = nullptr;
        g_hash_table_iter_init(&iter, attributes);
        while (g_hash_table_iter_next(&iter, &key, &value)) {
            const QString name = QString::fromUtf8(static_cast<const char *>(key));
            // Drops libsecret's own xdg: attributes, such as its schema name, so comparisons see
            // only the vault's attributes.
            if (!name.startsWith(QStringLiteral("xdg:"))) {
                raw.attributes.insert(name, QString::fromUtf8(static_cast<const char *>(value)));
            }
        }
        g_hash_table_unref(attributes);
        // Null for a locked item, which leaves secret empty.
        if (SecretValue *secret = secret_item_get_secret(item)) {
            gsize length = 0;
            const gchar *data = secret_value_get(secret, &length);
            raw.secret = QByteArray(data, static_cast<qsizetype>(length));
            secret_value_unref(secret);
        }
        result.append(raw);
    }
    // The search list holds one reference per item, released here.
    g_list_free_full(found, g_object_unref);
    g_clear_error(&error);
    g_object_unref(connected);
    return result;
}

// The item with exactly this access group (or none), if there is one.
std::optional<RawItem> item(const QString &account, const std::optional<QString> &group)
{
    // Both checks are needed. value() gives an empty string for a missing key, so the first check
    // alone would not tell an ungrouped item from one whose group is empty.
    for (const RawItem &raw : items(account)) {
        if (raw.attributes.value(QStringLiteral("access-group")) == group.value_or(QString()) &&
            raw.attributes.contains(QStringLiteral("access-group")) == group.has_value()) {
            return raw;
        }
    }
    return std::nullopt;
}

// A new item beside any others; never replaces one.
void add(const QString &account, const std::optional<QString> &group, const QByteArray &secret,
         const char *collectionAlias = SECRET_COLLECTION_DEFAULT)
{
    // Uses SECRET_ITEM_CREATE_NONE rather than replace, which keeps any item with the same
    // attributes. collectionAlias lets lockedCollection put an item into the session collection
    // instead of the default one.
    SecretService *connected = service();
    GError *error = nullptr;
    SecretCollection *collection =
        secret_collection_for_alias_sync(connected, collectionAlias, SECRET_COLLECTION_NONE, nullptr, &error);
    // On failure QVERIFY returns from this helper only; the test function goes on with the failure
    // recorded.
    QVERIFY(collection);
    GHashTable *attributes = attributeTable(identity(account, group));
    SecretValue *value = secret_value_new(secret.constData(), secret.size(), "text/plain");
    SecretItem *created = secret_item_create_sync(collection, nullptr, attributes, "test item", value,
                                                  SECRET_ITEM_CREATE_NONE, nullptr, &error);
    QVERIFY2(created, error ? error->message : "");
    g_object_unref(created);
    secret_value_unref(value);
    g_hash_table_unref(attributes);
    g_object_unref(collection);
    g_object_unref(connected);
}

// Deletes every item of the account in every collection and group, so cleanup also removes items
// added directly to the keyring. A per-item error is cleared and the loop goes on, so one failing
// item does not stop the rest.
void removeAll(const QString &account)
{
    SecretService *connected = service();
    GHashTable *query = attributeTable(identity(account, std::nullopt));
    GError *error = nullptr;
    GList *found = secret_service_search_sync(connected, nullptr, query, SECRET_SEARCH_ALL, nullptr, &error);
    for (GList *node = found; node; node = node->next) {
        secret_item_delete_sync(static_cast<SecretItem *>(node->data), nullptr, &error);
        g_clear_error(&error);
    }
    g_list_free_full(found, g_object_unref);
    g_hash_table_unref(query);
    g_object_unref(connected);
}

// Returns the collection behind the default alias, or null when no collection holds the alias; the
// caller owns the reference.
SecretCollection *defaultCollection(SecretService *connected)
{
    return secret_collection_for_alias_sync(connected, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE,
                                            nullptr, nullptr);
}

// Locking needs no prompt. The call returns how many objects it locked, so exactly 1 means the
// single collection passed was locked.
bool lockDefault()
{
    SecretService *connected = service();
    SecretCollection *collection = defaultCollection(connected);
    GList *objects = g_list_append(nullptr, collection);
    const gint locked = secret_service_lock_sync(connected, objects, nullptr, nullptr, nullptr);
    g_list_free(objects);
    g_object_unref(collection);
    g_object_unref(connected);
    return locked == 1;
}

// Makes the collection given the default one; none leaves the service without a default.
bool setDefault(SecretCollection *collection)
{
    SecretService *connected = service();
    // Passing null clears the alias; noDefaultCollection uses both directions and checks each
    // result.
    const bool done = secret_service_set_alias_sync(connected, SECRET_COLLECTION_DEFAULT, collection, nullptr, nullptr);
    g_object_unref(connected);
    return done;
}

// unlockDefault uses this to confirm that its unlock actually took effect.
bool defaultIsLocked()
{
    SecretService *connected = service();
    SecretCollection *collection = defaultCollection(connected);
    const bool locked = secret_collection_get_locked(collection);
    g_object_unref(collection);
    g_object_unref(connected);
    return locked;
}

// Unlocking through the Secret Service API needs a prompt, and none can be shown
// here: use the daemon's own unlock call with the password the test session's
// keyring was created with (the line that scripts/test.sh echoes).
bool unlockDefault()
{
    SecretService *connected = service();
    SecretCollection *collection = defaultCollection(connected);
    const QByteArray path = g_dbus_proxy_get_object_path(G_DBUS_PROXY(collection));
    GDBusConnection *bus = g_dbus_proxy_get_connection(G_DBUS_PROXY(connected));
    GError *error = nullptr;
    // Opens a plain, unencrypted session so the password can travel as raw bytes in the secret
    // struct the unlock call takes.
    GVariant *opened = g_dbus_connection_call_sync(
        bus, "org.freedesktop.secrets", "/org/freedesktop/secrets", "org.freedesktop.Secret.Service",
        "OpenSession", g_variant_new("(sv)", "plain", g_variant_new_string("")), G_VARIANT_TYPE("(vo)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    bool unlocked = false;
    if (opened) {
        GVariant *output = nullptr;
        const char *session = nullptr;
        g_variant_get(opened, "(v&o)", &output, &session);
        // Tries two candidate passwords in turn and stops at the first one the daemon accepts.
        for (const QByteArray &password : {QByteArray("\n"), QByteArray()}) {
            // The secret struct holds the session path, empty parameters, the password bytes and a
            // content type.
            GVariant *secret = g_variant_new(
                "(o@ay@ays)", session, g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
                g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, password.constData(), password.size(), 1),
                "text/plain");
            GVariant *reply = g_dbus_connection_call_sync(
                bus, "org.freedesktop.secrets", "/org/freedesktop/secrets",
                "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface", "UnlockWithMasterPassword",
                g_variant_new("(o@(oayays))", path.constData(), secret), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                nullptr, &error);
            g_clear_error(&error);
            if (reply) {
                g_variant_unref(reply);
                unlocked = true;
                break;
            }
        }
        g_variant_unref(output);
        g_variant_unref(opened);
    }
    g_clear_error(&error);
    g_object_unref(collection);
    g_object_unref(connected);
    // An accepted call is not enough; the collection must also report itself unlocked.
    return unlocked && !defaultIsLocked();
}

// Sees every unlock request and prompt on the session bus, from any client.
class PromptMonitor {
public:
    // Opens its own connection instead of the shared one, because a connection that becomes a
    // monitor can no longer make ordinary calls. The filter is installed before BecomeMonitor so
    // no matched message is missed. The rules select Unlock calls on the service and any call on a
    // prompt object, and any setup failure aborts the run.
    PromptMonitor()
    {
        GError *error = nullptr;
        gchar *address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        m_connection = g_dbus_connection_new_for_address_sync(
            address,
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        g_free(address);
        if (!m_connection) {
            qFatal("cannot open a monitor connection: %s", error->message);
        }
        g_dbus_connection_add_filter(m_connection, &PromptMonitor::filter, &m_seen, nullptr);
        const char *rules[] = {
            "type='method_call',interface='org.freedesktop.Secret.Service',member='Unlock'",
            "type='method_call',interface='org.freedesktop.Secret.Prompt'", nullptr};
        GVariant *reply = g_dbus_connection_call_sync(
            m_connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.Monitoring",
            "BecomeMonitor", g_variant_new("(^asu)", rules, 0u), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
            &error);
        if (!reply) {
            qFatal("cannot monitor the session bus: %s", error->message);
        }
        g_variant_unref(reply);
    }
    // Closing ends the monitoring; the connection must be closed before m_seen, which the filter
    // writes, is destroyed.
    ~PromptMonitor()
    {
        g_dbus_connection_close_sync(m_connection, nullptr, nullptr);
        g_object_unref(m_connection);
    }

    // Monitored messages reach the monitor before the reply reaches the caller.
    int seen() const { return m_seen.loadAcquire(); }

private:
    // GDBus runs filters on its worker thread, hence the atomic counter. Each incoming method call
    // is counted and then swallowed by dropping its reference and returning null; every other
    // message passes through unchanged.
    static GDBusMessage *filter(GDBusConnection *, GDBusMessage *message, gboolean incoming, gpointer seen)
    {
        if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
            return message;
        }
        static_cast<QAtomicInt *>(seen)->fetchAndAddOrdered(1);
        g_object_unref(message);
        return nullptr;
    }

    GDBusConnection *m_connection = nullptr;
    QAtomicInt m_seen;
};

// Sends an Unlock for the default collection through libsecret's normal API, ignoring the result,
// so lockedCollection can confirm that the monitor counts such requests.
void requestUnlockWithPrompt()
{
    SecretService *connected = service();
    SecretCollection *collection = defaultCollection(connected);
    GList *objects = g_list_append(nullptr, collection);
    secret_service_unlock_sync(connected, objects, nullptr, nullptr, nullptr);
    g_list_free(objects);
    g_object_unref(collection);
    g_object_unref(connected);
}

} // namespace keyring

// Derives the refresh token from the access token and uses a fixed expiry, so each access token
// names one full bundle. That expiry value reappears as expires_at in the JSON checked by
// saveLoadReplaceDelete.
AuthTokenBundle token(const QString &accessToken)
{
    return {accessToken,
            QStringLiteral("refresh-") + accessToken,
            QDateTime::fromSecsSinceEpoch(1773489600, Qt::UTC),
            {QStringLiteral("user-1"), std::nullopt}};
}

// Info dictionary for TemporaryContainer; with no group the key is left out entirely rather than
// set empty.
QJsonObject infoWithGroup(const std::optional<QString> &group)
{
    QJsonObject info;
    if (group) {
        info.insert(QStringLiteral("VelbrookKeychainAccessGroup"), *group);
    }
    return info;
}

std::optional<AuthTokenBundle> load(KeychainVault &vault, const QString &account)
{
    return test::runSync(vault.loadToken(account));
}

// Runs the task and requires it to throw a storage-case VelbrookError carrying exactly this
// message; finishing normally fails the test.
void expectStorageError(QCoro::Task<> task, const QString &message)
{
    try {
        test::runSync(std::move(task));
        QFAIL("the operation should have failed");
    } catch (const VelbrookError &error) {
        QCOMPARE(error.errorCase(), VelbrookError::Case::storage);
        QCOMPARE(error.message(), message);
    }
}

} // namespace

class TestKeychainVault : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Every test needs the private bus, so a missing one fails the class before any keyring is
        // touched.
        if (!test::onPrivateBus()) {
            QFAIL(test::privateBusMissing);
        }
    }
    void init()
    {
        // A fresh account per test function and data row keeps items from other rows or runs out
        // of every search.
        m_account = QStringLiteral("account-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    }
    void cleanup() { keyring::removeAll(m_account); }

    void saveLoadReplaceDelete_data()
    {
        QTest::addColumn<std::optional<QString>>("group");
        QTest::newRow("no access group") << std::optional<QString>();
        QTest::newRow("access group") << std::optional<QString>(teamGroup);
    }

    void saveLoadReplaceDelete()
    {
        QFETCH(std::optional<QString>, group);
        test::TemporaryContainer container(infoWithGroup(group));
        KeychainVault vault(KeychainVault::Process::app);
        // Loading before any save yields nullopt, not an error.
        QCOMPARE(load(vault, m_account), std::nullopt);

        test::runSync(vault.saveToken(token("first"), m_account));
        QCOMPARE(load(vault, m_account), token("first"));
        QMap<QString, QString> expectedAttributes{{QStringLiteral("service"), sessionsService},
                                                  {QStringLiteral("account"), m_account}};
        if (group) {
            expectedAttributes.insert(QStringLiteral("access-group"), *group);
        }
        QList<keyring::RawItem> stored = keyring::items(m_account);
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().attributes, expectedAttributes);
        // The secret is compact JSON with keys in alphabetical order, and the user's empty
        // optional is left out rather than written as null.
        QCOMPARE(
            stored.first().secret,
            QByteArray(R"({"access_token":"first","expires_at":1773489600,"refresh_token":"refresh-first",)"
                       R"("user":{"id":"user-1"}})"));

        test::runSync(vault.saveToken(token("second"), m_account));
        QCOMPARE(load(vault, m_account), token("second"));
        stored = keyring::items(m_account);
        // A second save replaces the item instead of adding one beside it.
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().attributes, expectedAttributes);

        test::runSync(vault.deleteToken(m_account));
        QCOMPARE(load(vault, m_account), std::nullopt);
        QVERIFY(keyring::items(m_account).isEmpty());
        // Deleting a token that no longer exists completes without error.
        test::runSync(vault.deleteToken(m_account));
    }

    // The Secret Service matches items on the attributes a query names and ignores
    // the rest, and replaces any item that has at least the stored attributes.
    void accessGroupIsMatchedExactly()
    {
        test::TemporaryContainer container(infoWithGroup(QStringLiteral("other.group")));
        KeychainVault vault(KeychainVault::Process::shareTool);
        // The grouped item this save leaves must stay invisible once the configured group changes.
        test::runSync(vault.saveToken(token("grouped"), m_account));

        // From here no group is configured, so the item carrying other.group must be ignored.
        container.writeInfo(infoWithGroup(std::nullopt));

        QCOMPARE(load(vault, m_account), std::nullopt);
        test::runSync(vault.saveToken(token("plain-1"), m_account));
        test::runSync(vault.saveToken(token("plain-2"), m_account));
        QCOMPARE(load(vault, m_account), token("plain-2"));
        // The two plain saves made a single ungrouped item beside the untouched grouped one.
        QCOMPARE(keyring::items(m_account).size(), 2);
        QCOMPARE(keyring::item(m_account, QStringLiteral("other.group"))->secret, token("grouped").encoded());

        container.writeInfo(infoWithGroup(teamGroup));
        // With teamGroup configured neither item matches, so load finds nothing and delete removes
        // nothing.
        QCOMPARE(load(vault, m_account), std::nullopt);
        test::runSync(vault.deleteToken(m_account));
        QCOMPARE(keyring::items(m_account).size(), 2);

        container.writeInfo(infoWithGroup(std::nullopt));
        // With no group again, delete removes only the ungrouped item.
        test::runSync(vault.deleteToken(m_account));
        const QList<keyring::RawItem> left = keyring::items(m_account);
        QCOMPARE(left.size(), 1);
        QCOMPARE(left.first().attributes.value(QStringLiteral("access-group")),
                 QStringLiteral("other.group"));
    }

    void appCopiesOlderItemOnceAndLeavesIt()
    {
        test::TemporaryContainer container(infoWithGroup(teamGroup));
        // An ungrouped item stands for the older token the vault may copy from.
        keyring::add(m_account, std::nullopt, token("older").encoded());

        KeychainVault shareTool(KeychainVault::Process::shareTool);
        // The share tool neither reads the older item nor copies it.
        QCOMPARE(load(shareTool, m_account), std::nullopt);
        QCOMPARE(keyring::items(m_account).size(), 1);

        KeychainVault app(KeychainVault::Process::app);
        // The app finds no grouped item, reads the older one and writes a grouped copy, leaving
        // the original in place.
        QCOMPARE(load(app, m_account), token("older"));
        QCOMPARE(keyring::item(m_account, teamGroup)->secret, token("older").encoded());
        QCOMPARE(keyring::item(m_account, std::nullopt)->secret, token("older").encoded());

        // Once copied, the older item is not read again.
        keyring::removeAll(m_account);
        keyring::add(m_account, teamGroup, token("copy").encoded());
        keyring::add(m_account, std::nullopt, token("changed").encoded());
        QCOMPARE(load(app, m_account), token("copy"));
        // The share tool reads the grouped copy as well.
        QCOMPARE(load(shareTool, m_account), token("copy"));
        QCOMPARE(keyring::item(m_account, std::nullopt)->secret, token("changed").encoded());
    }

    void deleteRemovesOlderItemOnlyInTheApp_data()
    {
        QTest::addColumn<KeychainVault::Process>("process");
        QTest::addColumn<bool>("olderLeft");
        QTest::newRow("app") << KeychainVault::Process::app << false;
        QTest::newRow("share tool") << KeychainVault::Process::shareTool << true;
    }

    void deleteRemovesOlderItemOnlyInTheApp()
    {
        QFETCH(KeychainVault::Process, process);
        QFETCH(bool, olderLeft);
        test::TemporaryContainer container(infoWithGroup(teamGroup));
        keyring::add(m_account, std::nullopt, token("older").encoded());
        keyring::add(m_account, teamGroup, token("current").encoded());

        KeychainVault vault(process);
        // The grouped item goes in both rows; only the app also removes the ungrouped older item.
        test::runSync(vault.deleteToken(m_account));
        QVERIFY(!keyring::item(m_account, teamGroup));
        QCOMPARE(keyring::item(m_account, std::nullopt).has_value(), olderLeft);
    }

    void storedValueThatIsNotATokenFailsDecoding_data()
    {
        QTest::addColumn<std::optional<QString>>("itemGroup");
        QTest::addColumn<QByteArray>("secret");
        const std::optional<QString> older;
        // Rows cover a secret that is not JSON, an expires_at of the wrong type, and an older
        // ungrouped item lacking user and expires_at. Here older is the empty optional, meaning no
        // group.
        QTest::newRow("not JSON") << std::optional<QString>(teamGroup) << QByteArray("secret-token");
        QTest::newRow("string expires_at")
            << std::optional<QString>(teamGroup)
            << QByteArray(
                   R"({"access_token":"a","expires_at":"soon","refresh_token":"r","user":{"id":"u"}})");
        QTest::newRow("older item without user")
            << older << QByteArray(R"({"access_token":"a","refresh_token":"r"})");
    }

    void storedValueThatIsNotATokenFailsDecoding()
    {
        QFETCH(std::optional<QString>, itemGroup);
        QFETCH(QByteArray, secret);
        test::TemporaryContainer container(infoWithGroup(teamGroup));
        keyring::add(m_account, itemGroup, secret);

        KeychainVault vault(KeychainVault::Process::app);
        // A stored value that fails to decode throws JSONDecodingError instead of reading as no
        // token, and the item is left in place.
        QVERIFY_THROWS_EXCEPTION(JSONDecodingError, load(vault, m_account));
        QCOMPARE(keyring::items(m_account).size(), 1);
    }

    // A keyring daemon started outside a desktop sign-in has no default collection: the
    // save fails with the window's text, and the log says why.
    void noDefaultCollection()
    {
        test::TemporaryContainer container;
        KeychainVault vault(KeychainVault::Process::app);
        SecretService *connected = keyring::service();
        SecretCollection *login = keyring::defaultCollection(connected);
        QVERIFY(login);
        // Restores the default alias and releases both references even when a check below fails,
        // so later tests keep their default collection.
        auto restore = qScopeGuard([&] {
            QVERIFY(keyring::setDefault(login));
            g_object_unref(login);
            g_object_unref(connected);
        });
        // The collection still exists but is no longer reachable as the default.
        QVERIFY(keyring::setDefault(nullptr));

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^The Secret Service has no default keyring collection: ")));
        expectStorageError(vault.saveToken(token("new"), m_account),
                           QStringLiteral("The account session could not be saved securely."));
        // The failed save wrote nothing into any other collection either.
        QCOMPARE(keyring::items(m_account).size(), 0);
    }

    // Kept last: it locks the test session's keyring and unlocks it again.
    void lockedCollection()
    {
        test::TemporaryContainer container(infoWithGroup(teamGroup));
        KeychainVault vault(KeychainVault::Process::app);
        test::runSync(vault.saveToken(token("kept"), m_account));
        // An ungrouped older item beside the saved one; both sit in the default collection that is
        // about to be locked.
        keyring::add(m_account, std::nullopt, token("older").encoded());
        // Created before the lock so that every later Unlock call or prompt is counted.
        keyring::PromptMonitor prompts;

        QVERIFY(keyring::lockDefault());
        // Unlocks the keyring even when a check fails, so later runs do not find it locked.
        auto unlockAgain = qScopeGuard([] { QVERIFY(keyring::unlockDefault()); });

        // Both the item and the older one are locked: none, and nothing asked of the user.
        QCOMPARE(load(vault, m_account), std::nullopt);
        // The load must not have asked for an unlock: no Unlock call and no prompt appeared on the
        // bus.
        QCOMPARE(prompts.seen(), 0);
        expectStorageError(vault.deleteToken(m_account),
                           QStringLiteral("The saved account session could not be removed."));

        // A save that cannot write its new item leaves the previous one readable,
        // here the same account's item in an unlocked collection.
        keyring::add(m_account, teamGroup, token("elsewhere").encoded(), SECRET_COLLECTION_SESSION);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^The Secret Service's default keyring collection is locked: ")));
        expectStorageError(vault.saveToken(token("new"), m_account),
                           QStringLiteral("The account session could not be saved securely."));
        // With both default-collection items locked, the load finds the session-collection item.
        QCOMPARE(load(vault, m_account), token("elsewhere"));
        QCOMPARE(prompts.seen(), 0);

        keyring::requestUnlockWithPrompt();
        QTRY_VERIFY_WITH_TIMEOUT(prompts.seen() > 0, 5000); // the monitor does see prompts

        // The unlock runs here instead, where its result is checked before the items are counted.
        unlockAgain.dismiss();
        QVERIFY(keyring::unlockDefault());
        // All three items remain, the saved one, the older one and the one elsewhere, and the
        // older item still holds its original secret.
        QCOMPARE(keyring::items(m_account).size(), 3);
        QCOMPARE(keyring::item(m_account, std::nullopt)->secret, token("older").encoded());
    }

private:
    QString m_account;
};

QTEST_GUILESS_MAIN(TestKeychainVault)
#include "TestKeychainVault.moc"
