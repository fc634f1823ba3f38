/*
 * Encodes and decodes the app's configuration. Decoding fills a default-constructed
 * MacConfiguration field by field. The provider list is read only when its key is present, so an
 * absent list stays unset and toJson leaves it out again. The extension list is always read, and
 * each element of either list is checked, with any offending element reported through fields.fail
 * under the list's key.
 */
#include "foundation/api/MacConfiguration.h"

#include "foundation/base/JSONCoding.h"

namespace velbrook {

namespace {

// Each element must be a string naming a known provider, and a bad element is reported under
// "oauthProviders". Providers keep array order, and duplicates are kept.
QList<OAuthProvider> providersFrom(const JSONFields &fields, const QJsonArray &values)
{
    QList<OAuthProvider> providers;
    for (const QJsonValue &value : values) {
        const auto provider = oauthProviderFromRaw(value.toString());
        if (!value.isString() || !provider) {
            fields.fail(QStringLiteral("oauthProviders"), QStringLiteral("an unknown provider"));
        }
        providers.append(*provider);
    }
    return providers;
}

// An empty array gives an empty list; any element that is not a string is reported under the given
// key.
QStringList stringsFrom(const JSONFields &fields, const QString &key)
{
    QStringList strings;
    for (const QJsonValue &value : fields.array(key)) {
        if (!value.isString()) {
            fields.fail(key, QStringLiteral("an element that is not a string"));
        }
        strings.append(value.toString());
    }
    return strings;
}

} // namespace

QJsonObject MacConfiguration::toJson() const
{
    // The URL is written as text through JSONValue::urlText, and the extensions as a plain string
    // array.
    QJsonObject object{
        {QStringLiteral("version"), version},
        {QStringLiteral("supabaseUrl"), JSONValue::urlText(supabaseUrl)},
        {QStringLiteral("supabaseAnonKey"), supabaseAnonKey},
        {QStringLiteral("supportedFileExtensions"), QJsonArray::fromStringList(supportedFileExtensions)},
        {QStringLiteral("maxWavBytes"), maxWavBytes},
        {QStringLiteral("maxOtherBytes"), maxOtherBytes}};
    // An unset list omits the key, while a set but empty list writes an empty array, so the two
    // stay distinct after a round trip.
    if (oauthProviders) {
        QJsonArray providers;
        for (OAuthProvider provider : *oauthProviders) {
            providers.append(rawValue(provider));
        }
        object.insert(QStringLiteral("oauthProviders"), providers);
    }
    return object;
}

MacConfiguration MacConfiguration::fromJson(const QJsonObject &object)
{
    const JSONFields fields(object, QStringLiteral("MacConfiguration"));
    MacConfiguration configuration;
    configuration.version = fields.integer(QStringLiteral("version"));
    configuration.supabaseUrl = fields.url(QStringLiteral("supabaseUrl"));
    configuration.supabaseAnonKey = fields.string(QStringLiteral("supabaseAnonKey"));
    if (const auto providers = fields.optionalArray(QStringLiteral("oauthProviders"))) {
        configuration.oauthProviders = providersFrom(fields, *providers);
    }
    configuration.supportedFileExtensions = stringsFrom(fields, QStringLiteral("supportedFileExtensions"));
    // Both byte limits are read with count(), as the session file counts are.
    configuration.maxWavBytes = fields.count(QStringLiteral("maxWavBytes"));
    configuration.maxOtherBytes = fields.count(QStringLiteral("maxOtherBytes"));
    return configuration;
}

} // namespace velbrook
