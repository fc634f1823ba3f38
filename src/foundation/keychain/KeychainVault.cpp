#include "foundation/keychain/KeychainVault.h"

#include "foundation/base/VelbrookConfiguration.h"
#include "foundation/base/VelbrookError.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QFileInfo>
#include <QList>
#include <QLoggingCategory>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

// GLib's headers use "signals" as an identifier.
#undef signals
#include <libsecret/secret.h>

namespace velbrook {

namespace {

// The window says only that the session could not be saved; the cause, and what the user
// can do about it, is here.
Q_LOGGING_CATEGORY(lcKeychain, "keychain")

const char *const serviceAttribute = "service";
const char *const accountAttribute = "account";
const char *const accessGroupAttribute = "access-group";

// The item is identified by its attributes alone, as a keychain item is.
const SecretSchema sessionSchema = {
    "com.velbrook.mac.sessions",
    SECRET_SCHEMA_DONT_MATCH_NAME,
    {
        {serviceAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING},
        {accountAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING},
        {accessGroupAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING},
        {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
    },
    0,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

struct GObjectUnref {
    // A shared_ptr calls its deleter even when it holds no object.
    void operator()(gpointer object) const
    {
        if (object) {
            g_object_unref(object);
        }
    }
};
struct HashTableUnref {
    void operator()(GHashTable *table) const { g_hash_table_unref(table); }
};
struct SecretValueUnref {
    void operator()(SecretValue *value) const { secret_value_unref(value); }
};
using ServicePtr = std::unique_ptr<SecretService, GObjectUnref>;
using CollectionPtr = std::unique_ptr<SecretCollection, GObjectUnref>;
using ItemPtr = std::shared_ptr<SecretItem>;
using HashTablePtr = std::unique_ptr<GHashTable, HashTableUnref>;
using SecretValuePtr = std::unique_ptr<SecretValue, SecretValueUnref>;

// One item's attributes. An absent access group is an item without the attribute.
struct ItemQuery {
    QByteArray account;
    std::optional<QByteArray> accessGroup;
};

struct ReadResult {
    bool failed = false;
    std::optional<QByteArray> bytes;
};

enum class WriteResult { done, failed };

QThreadPool *keychainThread()
{
    // One thread that never expires: keychain calls run in order and libsecret's
    // objects stay on the thread that made them. Never released, like the vault.
    static QThreadPool *pool = [] {
        auto *created = new QThreadPool;
        created->setMaxThreadCount(1);
        created->setExpiryTimeout(-1);
        return created;
    }();
    return pool;
}

ItemQuery makeQuery(const QString &accountID, const std::optional<QString> &accessGroup)
{
    ItemQuery query{accountID.toUtf8(), std::nullopt};
    if (accessGroup) {
        query.accessGroup = accessGroup->toUtf8();
    }
    return query;
}

// The daemon's own words on a failure: D-Bus names and paths, never an item's secret.
QString reason(const GError *error)
{
    return error ? QString::fromUtf8(error->message) : QStringLiteral("no reason given");
}

ServicePtr connectService()
{
    GError *error = nullptr;
    ServicePtr service(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error));
    if (!service) {
        qCWarning(lcKeychain).noquote()
            << "The Secret Service is not running on the session bus (" + reason(error) +
                   "): start a keyring daemon such as gnome-keyring in the desktop session.";
    }
    g_clear_error(&error);
    return service;
}

void forgetService()
{
    // A failure may come from a daemon that went away: the next call connects afresh.
    secret_service_disconnect();
}

// The strings must outlive the table; the query does.
HashTablePtr attributesOf(const ItemQuery &query)
{
    HashTablePtr table(g_hash_table_new(g_str_hash, g_str_equal));
    static const QByteArray service = KeychainVault::serviceName().toUtf8();
    g_hash_table_insert(table.get(), const_cast<char *>(serviceAttribute),
                        const_cast<char *>(service.constData()));
    g_hash_table_insert(table.get(), const_cast<char *>(accountAttribute),
                        const_cast<char *>(query.account.constData()));
    if (query.accessGroup) {
        g_hash_table_insert(table.get(), const_cast<char *>(accessGroupAttribute),
                            const_cast<char *>(query.accessGroup->constData()));
    }
    return table;
}

// The Secret Service matches on the attributes given and ignores the others, so
// an item with an access group would also answer a query without one.
bool isExactly(SecretItem *item, const ItemQuery &query)
{
    HashTablePtr attributes(secret_item_get_attributes(item));
    const auto *group =
        static_cast<const char *>(g_hash_table_lookup(attributes.get(), accessGroupAttribute));
    if (!query.accessGroup) {
        return group == nullptr;
    }
    return group != nullptr && *query.accessGroup == group;
}

struct SearchResult {
    bool failed = false;
    QList<ItemPtr> exact;
    qsizetype matchedInAll = 0;
};

SearchResult search(SecretService *service, const ItemQuery &query, SecretSearchFlags flags)
{
    GError *error = nullptr;
    const HashTablePtr attributes = attributesOf(query);
    // Without SECRET_SEARCH_UNLOCK: a locked item is returned locked, never prompted for.
    GList *found = secret_service_search_sync(service, &sessionSchema, attributes.get(),
                                              static_cast<SecretSearchFlags>(flags | SECRET_SEARCH_ALL),
                                              nullptr, &error);
    SearchResult result;
    if (error) {
        qCWarning(lcKeychain).noquote() << "The Secret Service did not answer a search (" + reason(error) + ").";
        g_clear_error(&error);
        g_list_free_full(found, g_object_unref);
        result.failed = true;
        return result;
    }
    for (GList *node = found; node; node = node->next) {
        auto *item = static_cast<SecretItem *>(node->data);
        ++result.matchedInAll;
        if (isExactly(item, query)) {
            result.exact.append(ItemPtr(SECRET_ITEM(g_object_ref(item)), GObjectUnref()));
        }
    }
    g_list_free_full(found, g_object_unref);
    return result;
}

QByteArray objectPath(SecretItem *item)
{
    return QByteArray(g_dbus_proxy_get_object_path(G_DBUS_PROXY(item)));
}

ReadResult readItem(const ItemQuery &query)
{
    const ServicePtr service = connectService();
    if (!service) {
        forgetService();
        return {true, std::nullopt};
    }
    const SearchResult found = search(service.get(), query, SECRET_SEARCH_LOAD_SECRETS);
    if (found.failed) {
        forgetService();
        return {true, std::nullopt};
    }
    // Two exact items can exist for a moment while another process saves: the
    // newer one is the current token.
    ReadResult result;
    guint64 newest = 0;
    for (const ItemPtr &item : found.exact) {
        if (secret_item_get_locked(item.get())) {
            continue;
        }
        const SecretValuePtr value(secret_item_get_secret(item.get()));
        if (!value) {
            continue;
        }
        const guint64 modified = secret_item_get_modified(item.get());
        if (!result.bytes || modified > newest) {
            gsize length = 0;
            const gchar *data = secret_value_get(value.get(), &length);
            result.bytes = QByteArray(data, static_cast<qsizetype>(length));
            newest = modified;
        }
    }
    return result;
}

WriteResult storeItem(const ItemQuery &query, const QByteArray &bytes)
{
    const ServicePtr service = connectService();
    if (!service) {
        forgetService();
        return WriteResult::failed;
    }
    const SearchResult previous = search(service.get(), query, SECRET_SEARCH_NONE);
    if (previous.failed) {
        forgetService();
        return WriteResult::failed;
    }
    GError *error = nullptr;
    const CollectionPtr collection(secret_collection_for_alias_sync(service.get(), SECRET_COLLECTION_DEFAULT,
                                                                    SECRET_COLLECTION_NONE, nullptr, &error));
    if (!collection) {
        qCWarning(lcKeychain).noquote()
            << (error ? "The Secret Service's default keyring collection could not be opened (" + reason(error) + ")."
                      : QStringLiteral("The Secret Service has no default keyring collection: create a keyring "
                                       "and make it the default (for example \"Login\" in the desktop's "
                                       "password and keys settings)."));
        g_clear_error(&error);
        return WriteResult::failed;
    }
    // Replacing is one step in the daemon, but it replaces any item that has at
    // least these attributes. When an item with more attributes (another access
    // group) matches, write a new item instead and remove the previous ones after.
    const bool replaceIsExact = previous.matchedInAll == previous.exact.size();
    const HashTablePtr attributes = attributesOf(query);
    const SecretValuePtr value(secret_value_new(bytes.constData(), bytes.size(), "text/plain"));
    const ItemPtr created(
        secret_item_create_sync(
            collection.get(), &sessionSchema, attributes.get(), "Velbrook account session", value.get(),
            replaceIsExact ? SECRET_ITEM_CREATE_REPLACE : SECRET_ITEM_CREATE_NONE, nullptr, &error),
        GObjectUnref());
    if (!created) {
        if (secret_collection_get_locked(collection.get())) {
            qCWarning(lcKeychain).noquote() << "The Secret Service's default keyring collection is locked: "
                                               "unlock it (for example by signing in to the desktop again).";
        } else {
            qCWarning(lcKeychain).noquote()
                << "The Secret Service did not store the account session (" + reason(error) + ").";
        }
        g_clear_error(&error);
        return WriteResult::failed;
    }
    // The new token is stored; a stale copy elsewhere that cannot be removed now
    // loses to it on read (it is older).
    const QByteArray createdPath = objectPath(created.get());
    for (const ItemPtr &item : previous.exact) {
        if (objectPath(item.get()) != createdPath) {
            secret_item_delete_sync(item.get(), nullptr, &error);
            g_clear_error(&error);
        }
    }
    return WriteResult::done;
}

WriteResult removeItems(const ItemQuery &query)
{
    const ServicePtr service = connectService();
    if (!service) {
        forgetService();
        return WriteResult::failed;
    }
    const SearchResult found = search(service.get(), query, SECRET_SEARCH_NONE);
    if (found.failed) {
        forgetService();
        return WriteResult::failed;
    }
    WriteResult result = WriteResult::done;
    for (const ItemPtr &item : found.exact) {
        GError *error = nullptr;
        if (!secret_item_delete_sync(item.get(), nullptr, &error)) {
            g_clear_error(&error);
            result = WriteResult::failed;
        }
    }
    return result;
}

VelbrookError openFailed()
{
    return VelbrookError::storage(QStringLiteral("The saved account session could not be opened."));
}

VelbrookError saveFailed()
{
    return VelbrookError::storage(QStringLiteral("The account session could not be saved securely."));
}

VelbrookError removeFailed()
{
    return VelbrookError::storage(QStringLiteral("The saved account session could not be removed."));
}

QCoro::Task<std::optional<QByteArray>> read(ItemQuery query)
{
    const ReadResult result = co_await QtConcurrent::run(keychainThread(), &readItem, query);
    if (result.failed) {
        throw openFailed();
    }
    co_return result.bytes;
}

QCoro::Task<> store(ItemQuery query, QByteArray bytes)
{
    const WriteResult result = co_await QtConcurrent::run(keychainThread(), &storeItem, query, bytes);
    if (result != WriteResult::done) {
        throw saveFailed();
    }
}

QCoro::Task<> remove(ItemQuery query)
{
    const WriteResult result = co_await QtConcurrent::run(keychainThread(), &removeItems, query);
    if (result != WriteResult::done) {
        throw removeFailed();
    }
}

} // namespace

KeychainVault::KeychainVault(Process process) : m_process(process)
{}

KeychainVault &KeychainVault::shared()
{
    static KeychainVault vault(currentProcess());
    return vault;
}

KeychainVault::Process KeychainVault::currentProcess()
{
    const QString executable = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    return executable == QStringLiteral("velbrook-share") ? Process::shareTool : Process::app;
}

QCoro::Task<std::optional<AuthTokenBundle>> KeychainVault::loadToken(QString accountID)
{
    const std::optional<QString> accessGroup = VelbrookConfiguration::keychainAccessGroup();
    const std::optional<QByteArray> bytes = co_await read(makeQuery(accountID, accessGroup));
    if (bytes) {
        co_return AuthTokenBundle::decode(*bytes);
    }
    // Without a configured group the older item is the item just read.
    if (m_process != Process::app || !accessGroup) {
        co_return std::nullopt;
    }
    const std::optional<QByteArray> older = co_await read(makeQuery(accountID, std::nullopt));
    if (!older) {
        co_return std::nullopt;
    }
    const AuthTokenBundle bundle = AuthTokenBundle::decode(*older);
    // The older item stays where it is; later loads find the copy.
    co_await store(makeQuery(accountID, accessGroup), bundle.encoded());
    co_return bundle;
}

QCoro::Task<> KeychainVault::saveToken(AuthTokenBundle token, QString accountID)
{
    const QByteArray bytes = token.encoded();
    co_await store(makeQuery(accountID, VelbrookConfiguration::keychainAccessGroup()), bytes);
}

QCoro::Task<> KeychainVault::deleteToken(QString accountID)
{
    const std::optional<QString> accessGroup = VelbrookConfiguration::keychainAccessGroup();
    co_await remove(makeQuery(accountID, accessGroup));
    if (m_process == Process::app && accessGroup) {
        co_await remove(makeQuery(accountID, std::nullopt));
    }
}

} // namespace velbrook
