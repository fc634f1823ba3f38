/*
 * Fakes the application's own backend, built on top of a FakeAuthService and a FakeStorageServer
 * that the caller passes in. respond() routes "/media/" links, the native OAuth callback and the
 * "/api/" endpoints. api() checks method, headers, body and bearer token in a fixed order, then
 * dispatches to one handler per endpoint. Bearer tokens are resolved through the auth double, and
 * an account with a verified factor must present an "aal2" session. Bookings, engineers, studios
 * and profiles sit in member lists that the handlers read and edit. Uploads span three parties:
 * prepareUpload() records a Prepared entry and signs a storage upload; the client uploads to
 * storage; confirmUpload() checks the stored bytes and appends a DeliveredFile. Preview and prep
 * requests mint short-lived "/media/<token>" links, which media() serves with byte-range support.
 * OAuth runs in three steps: intent() issues a state, nativeCallback() forwards to the app's
 * scheme, and oauthSession() consumes the state once.
 */
#include "doubles/FakeVelbrookService.h"

#include "doubles/JsonBody.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrlQuery>
#include <QUuid>

namespace velbrook::doubles {

namespace {

// Every API error has the body {"error": text}. Only the "aal2_required" answers add a "code"
// field.
DoubleResponse error(int status, const QString &text)
{
    return DoubleResponse::json(status, QJsonObject{{"error", text}});
}

QString iso(const QDateTime &time)
{
    // Converts to UTC first, so a time given in any zone renders with a trailing "Z" and whole
    // seconds.
    return time.toUTC().toString(Qt::ISODate);
}

QString randomToken()
{
    // 32 hex characters taken from two 64-bit system-random values, each zero-padded to 16 digits.
    // These tokens serve both as OAuth states (after "st-") and as media link keys.
    return QStringLiteral("%1%2")
        .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'))
        .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
}

QByteArray contentTypeFor(const QString &format)
{
    // The match ignores case, so "WAV" and "wav" both give "audio/wav". Any unlisted format,
    // "wave" included, falls through to "application/octet-stream".
    const QString lower = format.toLower();
    if (lower == QLatin1String("wav")) {
        return "audio/wav";
    }
    if (lower == QLatin1String("mp3")) {
        return "audio/mpeg";
    }
    if (lower == QLatin1String("aiff") || lower == QLatin1String("aif")) {
        return "audio/aiff";
    }
    if (lower == QLatin1String("m4a")) {
        return "audio/mp4";
    }
    if (lower == QLatin1String("aac")) {
        return "audio/aac";
    }
    if (lower == QLatin1String("flac")) {
        return "audio/flac";
    }
    return "application/octet-stream";
}

// Like the storage double's parser, but accepts a leading "-". For example, "-3" gives -3, while
// "+3", " 3", "" and any 19-digit value are refused.
std::optional<qint64> decimal(const QString &text)
{
    static const QRegularExpression form(
        QRegularExpression::anchoredPattern(QStringLiteral("-?[0-9]{1,18}")));
    if (!form.match(text).hasMatch()) {
        return std::nullopt;
    }
    return text.toLongLong();
}

} // namespace

FakeVelbrookService::FakeVelbrookService(FakeAuthService &auth, FakeStorageServer &storage, QObject *parent)
    : DoubleHttpServer(parent), m_auth(auth), m_storage(storage)
{}

void FakeVelbrookService::setFileLimits(const QStringList &extensions, qint64 maxWavBytes,
                                        qint64 maxOtherBytes)
{
    m_extensions = extensions;
    m_maxWavBytes = maxWavBytes;
    m_maxOtherBytes = maxOtherBytes;
}

void FakeVelbrookService::setProfile(const QString &userId, const QString &displayName,
                                     const std::optional<QString> &avatarUrl)
{
    m_profiles.insert(userId, {displayName, avatarUrl});
}

void FakeVelbrookService::setStudioOwner(qint64 studioId, const QString &ownerUserId)
{
    // Updates every studio with this id. An unknown id changes nothing.
    for (Studio &studio : m_studios) {
        if (studio.id == studioId) {
            studio.ownerUserId = ownerUserId;
        }
    }
}

std::optional<FakeVelbrookService::Booking> FakeVelbrookService::booking(qint64 id) const
{
    for (const Booking &candidate : m_bookings) {
        if (candidate.id == id) {
            return candidate;
        }
    }
    return std::nullopt;
}

QString FakeVelbrookService::deliveredFileId(const QString &path)
{
    // Gives 64 lowercase hex characters. The same storage path always yields the same file id.
    return QString::fromLatin1(QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString FakeVelbrookService::studioName(qint64 studioId) const
{
    for (const Studio &studio : m_studios) {
        if (studio.id == studioId) {
            return studio.name;
        }
    }
    // Returns an empty name when no studio has this id.
    return {};
}

QList<qint64> FakeVelbrookService::engineerIdsOf(const QString &userId) const
{
    // A user may have several Engineer entries. All of their ids count when access to a booking is
    // decided.
    QList<qint64> ids;
    for (const Engineer &engineer : m_engineers) {
        if (engineer.userId == userId) {
            ids.append(engineer.id);
        }
    }
    return ids;
}

QJsonObject FakeVelbrookService::engineerJson(const Engineer &engineer) const
{
    QJsonObject object{{"id", engineer.id},
                       {"studioId", engineer.studioId},
                       {"studioName", studioName(engineer.studioId)},
                       {"name", engineer.name},
                       {"role", engineer.role}};
    if (engineer.photoUrl) {
        object.insert("photoUrl", *engineer.photoUrl);
    }
    return object;
}

QJsonObject FakeVelbrookService::sessionJson(const Booking &booking, bool includePrep) const
{
    QJsonObject object{{"id", booking.id},
                       {"artistName", booking.artistName},
                       {"studioName", studioName(booking.studioId)},
                       {"service", booking.service},
                       {"sessionDate", booking.sessionDate},
                       {"startTime", booking.startTime},
                       {"durationHours", booking.durationHours},
                       {"status", booking.status},
                       {"heldForPayment", booking.heldForPayment},
                       {"fileCount", booking.files.size()}};
    if (booking.artistAvatarUrl) {
        object.insert("artistAvatarUrl", *booking.artistAvatarUrl);
    }
    if (booking.roomName) {
        object.insert("roomName", *booking.roomName);
    }
    if (booking.startAt) {
        object.insert("startAt", iso(*booking.startAt));
    }
    if (includePrep) {
        qint64 beats = 0;
        qint64 references = 0;
        qint64 links = 0;
        // Any item of kind "link" counts as a link whatever its category. Other items count as
        // reference tracks when their category is "reference" and as beats otherwise, whatever
        // else their category is.
        for (const PrepItem &item : booking.prep) {
            if (item.kind == QLatin1String("link")) {
                ++links;
            } else if (item.category == QLatin1String("reference")) {
                ++references;
            } else {
                ++beats;
            }
        }
        object.insert("prepCounts",
                      QJsonObject{{"beats", beats}, {"referenceTracks", references}, {"links", links}});
    }
    return object;
}

// The first booking with this id decides. The result is 404 when no booking has the id, and 403
// when none of its engineer ids belongs to the user. refusal is written only when nullptr is
// returned.
FakeVelbrookService::Booking *FakeVelbrookService::accessibleBooking(qint64 id, const QString &userId,
                                                                     DoubleResponse &refusal)
{
    const QList<qint64> mine = engineerIdsOf(userId);
    for (Booking &candidate : m_bookings) {
        if (candidate.id != id) {
            continue;
        }
        for (const qint64 engineer : candidate.engineerIds) {
            if (mine.contains(engineer)) {
                return &candidate;
            }
        }
        refusal = error(403, QStringLiteral("You are not an Engineer on this session."));
        return nullptr;
    }
    refusal = error(404, QStringLiteral("That session could not be found."));
    return nullptr;
}

DoubleResponse FakeVelbrookService::respond(const RecordedRequest &request)
{
    // Media links are checked before the API rules, so they need no "Accept" header or token. The
    // callback accepts GET only.
    if (request.path.startsWith(QLatin1String("/media/"))) {
        return media(request);
    }
    if (request.path == QLatin1String("/api/auth/native-callback")) {
        return request.method == "GET" ? nativeCallback(request) : error(405, QStringLiteral("Not allowed."));
    }
    if (!request.path.startsWith(QLatin1String("/api/"))) {
        return error(404, QStringLiteral("Not found."));
    }
    return api(request);
}

DoubleResponse FakeVelbrookService::api(const RecordedRequest &request)
{
    struct Route {
        QByteArray method;
        QString pattern;
        bool token;
        bool body;
    };
    // token says whether a bearer access token is required; body says whether a JSON body is
    // required. Session routes capture the booking id in group 1.
    static const QList<Route> routes{
        {"GET", QStringLiteral("/api/mac/config"), false, false},
        {"POST", QStringLiteral("/api/auth/intent"), false, true},
        {"GET", QStringLiteral("/api/mac/account"), true, false},
        {"POST", QStringLiteral("/api/mac/oauth/session"), false, true},
        {"GET", QStringLiteral("/api/mac/sessions"), true, false},
        {"GET", QStringLiteral("/api/mac/studio-roster"), true, false},
        {"GET", QStringLiteral("/api/mac/sessions/(-?[0-9]+)/files"), true, false},
        {"DELETE", QStringLiteral("/api/engineer/session-files"), true, false},
        {"POST", QStringLiteral("/api/mac/sessions/(-?[0-9]+)/files/preview"), true, true},
        {"POST", QStringLiteral("/api/mac/sessions/(-?[0-9]+)/files/prep"), true, true},
        {"POST", QStringLiteral("/api/engineer/session-files/prepare-upload"), true, true},
        {"POST", QStringLiteral("/api/engineer/session-files/confirm-upload"), true, true},
    };
    const Route *route = nullptr;
    QRegularExpressionMatch match;
    bool pathKnown = false;
    // A path that matches under another method is remembered, so it yields 405 instead of 404. On
    // a match, the loop stops with match holding that route's captures, which are read later for
    // the booking id.
    for (const Route &candidate : routes) {
        match =
            QRegularExpression(QRegularExpression::anchoredPattern(candidate.pattern)).match(request.path);
        if (match.hasMatch()) {
            pathKnown = true;
            if (candidate.method == request.method) {
                route = &candidate;
                break;
            }
        }
    }
    if (!route) {
        return pathKnown ? error(405, QStringLiteral("Not allowed."))
                         : error(404, QStringLiteral("Not found."));
    }
    // The comparison is exact, so "application/json; charset=utf-8" or a missing header yields
    // 406. "Content-Type" on body routes is compared the same way.
    if (request.header("Accept") != QByteArray("application/json")) {
        return error(406, QStringLiteral("This endpoint answers JSON only."));
    }
    if (route->body && request.header("Content-Type") != QByteArray("application/json")) {
        return error(415, QStringLiteral("Send the request as JSON."));
    }
    // A bodyless route refuses even an empty "Content-Type" header, not only a non-empty body.
    if (!route->body && (request.hasHeader("Content-Type") || !request.body.isEmpty())) {
        return error(400, QStringLiteral("This request takes no body."));
    }
    if (!route->token) {
        if (request.hasHeader("Authorization")) {
            return error(400, QStringLiteral("This request takes no token."));
        }
        if (request.path == QLatin1String("/api/mac/config")) {
            return request.query.isEmpty() ? configuration()
                                           : error(400, QStringLiteral("Unexpected query."));
        }
        if (!request.query.isEmpty()) {
            return error(400, QStringLiteral("Unexpected query."));
        }
        return request.path == QLatin1String("/api/auth/intent") ? intent(request) : oauthSession(request);
    }

    const QByteArray authorization = request.header("Authorization").value_or(QByteArray());
    // Only the exact "Bearer " prefix is accepted, and the 7 characters after it start the token.
    // Unknown, expired and signed-out tokens all give 401.
    const auto principal = authorization.startsWith("Bearer ")
                               ? m_auth.resolveAccessToken(QString::fromUtf8(authorization.mid(7)))
                               : std::nullopt;
    if (!principal) {
        return error(401, QStringLiteral("Sign in again to continue."));
    }
    // A user without a verified factor passes at "aal1". With one, only a session verified to
    // "aal2" gets through, otherwise 403 with code "aal2_required".
    if (m_auth.hasVerifiedFactor(principal->userId) && principal->aal != QLatin1String("aal2")) {
        return DoubleResponse::json(
            403, QJsonObject{{"error", "Two-factor verification is required."}, {"code", "aal2_required"}});
    }
    const QString &userId = principal->userId;
    if (request.path == QLatin1String("/api/mac/account")) {
        return request.query.isEmpty() ? account(userId) : error(400, QStringLiteral("Unexpected query."));
    }
    if (request.path == QLatin1String("/api/mac/sessions")) {
        return sessions(request, userId);
    }
    if (request.path == QLatin1String("/api/mac/studio-roster")) {
        return roster(request, userId);
    }
    if (request.path == QLatin1String("/api/engineer/session-files")) {
        return deleteFile(request, userId);
    }
    // Both upload routes refuse any query. Any other path under this prefix is treated as
    // confirm-upload, and only the two route-table paths reach this point.
    if (request.path.startsWith(QLatin1String("/api/engineer/session-files/"))) {
        if (!request.query.isEmpty()) {
            return error(400, QStringLiteral("Unexpected query."));
        }
        return request.path.endsWith(QLatin1String("prepare-upload")) ? prepareUpload(request, userId)
                                                                      : confirmUpload(request, userId);
    }
    // The route pattern allows any number of digits, but decimal() takes at most 18. A longer id
    // therefore gets a 404 without any booking being looked up.
    const auto bookingId = decimal(match.captured(1));
    DoubleResponse refusal;
    Booking *found = bookingId ? accessibleBooking(*bookingId, userId, refusal) : nullptr;
    if (!found) {
        return bookingId ? refusal : error(404, QStringLiteral("That session could not be found."));
    }
    if (request.path.endsWith(QLatin1String("/files"))) {
        return sessionFiles(request, *found);
    }
    // Preview and prep refuse any query, while "/files" runs its own query check in
    // sessionFiles().
    if (!request.query.isEmpty()) {
        return error(400, QStringLiteral("Unexpected query."));
    }
    return request.path.endsWith(QLatin1String("/preview")) ? previewLink(request, *found)
                                                            : prepLink(request, *found);
}

DoubleResponse FakeVelbrookService::configuration() const
{
    QJsonObject object{{"version", m_version},
                       {"supabaseUrl", m_auth.baseUrl().toString()},
                       {"supabaseAnonKey", QString::fromUtf8(m_auth.apiKey())},
                       {"supportedFileExtensions", QJsonArray::fromStringList(m_extensions)},
                       {"maxWavBytes", m_maxWavBytes},
                       {"maxOtherBytes", m_maxOtherBytes}};
    // "oauthProviders" appears only after a provider list has been set. Without it, intent() falls
    // back to google and apple.
    if (m_providers) {
        object.insert("oauthProviders", QJsonArray::fromStringList(*m_providers));
    }
    return DoubleResponse::json(200, object);
}

DoubleResponse FakeVelbrookService::intent(const RecordedRequest &request)
{
    const auto body = JsonBody::parse(request.body, {"kind", "mode", "nativeTarget", "provider", "role"});
    // The intent must ask for native OAuth for the "mac" target. Any other kind, mode or target is
    // refused with the same 400.
    if (!body || body->string("kind") != QStringLiteral("oauth") ||
        body->string("mode") != QStringLiteral("native") ||
        body->string("nativeTarget") != QStringLiteral("mac")) {
        return error(400, QStringLiteral("That sign-in request is not valid."));
    }
    const QString provider = body->string("provider").value_or(QString());
    const QString role = body->string("role").value_or(QString());
    const QStringList allowed =
        m_providers.value_or(QStringList{QStringLiteral("google"), QStringLiteral("apple")});
    if (!allowed.contains(provider) ||
        (role != QLatin1String("engineer") && role != QLatin1String("studio_owner"))) {
        return error(400, QStringLiteral("That sign-in method is not available."));
    }
    // The state stays valid until oauthSession() marks it completed. nativeCallback() only checks
    // it.
    const QString state = QStringLiteral("st-") + randomToken();
    m_intents.insert(state, OAuthIntent{provider, role, false});
    return DoubleResponse::json(200, QJsonObject{{"state", state}});
}

DoubleResponse FakeVelbrookService::nativeCallback(const RecordedRequest &request) const
{
    const QUrlQuery query(request.query);
    // The state is looked up in decoded form, and then forwarded to the app in the form it arrived
    // in.
    const QString state = query.queryItemValue(QStringLiteral("auth_state"), QUrl::FullyDecoded);
    const QString page =
        QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"><title>Velbrook</title>"
                       "</head><body><p>%1</p>%2</body></html>");
    if (!m_intents.contains(state) ||
        query.queryItemValue(QStringLiteral("mac_oauth")) != QLatin1String("1")) {
        return {400,
                {{"Content-Type", "text/html; charset=utf-8"}},
                page.arg(QStringLiteral("This sign-in link is not valid."), QString()).toUtf8()};
    }
    QUrlQuery forward;
    // A provider error takes the place of the code. Either way, auth_state goes along so the app
    // can match the reply to its intent.
    if (query.hasQueryItem(QStringLiteral("error"))) {
        forward.addQueryItem(QStringLiteral("error"), query.queryItemValue(QStringLiteral("error")));
    } else {
        forward.addQueryItem(QStringLiteral("code"), query.queryItemValue(QStringLiteral("code")));
    }
    forward.addQueryItem(QStringLiteral("auth_state"), query.queryItemValue(QStringLiteral("auth_state")));
    QUrl target;
    target.setScheme(QStringLiteral("velbrook-mac"));
    target.setHost(QStringLiteral("oauth"));
    target.setPath(QStringLiteral("/callback"));
    target.setQuery(forward);
    // The same address appears as the redirect and as an HTML-escaped link. A browser that does
    // not follow the 302 can still reach the app through the link.
    const QString link = target.toString(QUrl::FullyEncoded).toHtmlEscaped();
    return {302,
            {{"Location", target.toEncoded()}, {"Content-Type", "text/html; charset=utf-8"}},
            page.arg(QStringLiteral("Returning to the Velbrook app…"),
                     QStringLiteral("<p><a href=\"%1\">Open the app</a></p>").arg(link))
                .toUtf8()};
}

DoubleResponse FakeVelbrookService::oauthSession(const RecordedRequest &request)
{
    const auto body = JsonBody::parse(request.body, {"access_token", "refresh_token", "auth_state"},
                                      {"provider_refresh_token"});
    // "provider_refresh_token" is optional, but when present it must be a string.
    if (!body || !body->string("access_token") || !body->string("refresh_token") ||
        !body->string("auth_state") ||
        (body->has("provider_refresh_token") && !body->string("provider_refresh_token"))) {
        return error(400, QStringLiteral("That sign-in could not be completed."));
    }
    const auto it = m_intents.find(*body->string("auth_state"));
    if (it == m_intents.end() || it->completed) {
        return error(400, QStringLiteral("That sign-in has expired. Start again."));
    }
    const auto principal = m_auth.resolveAccessToken(*body->string("access_token"));
    if (!principal) {
        return error(401, QStringLiteral("Sign in again to continue."));
    }
    if (m_auth.hasVerifiedFactor(principal->userId) && principal->aal != QLatin1String("aal2")) {
        return DoubleResponse::json(
            403, QJsonObject{{"error", "Two-factor verification is required."}, {"code", "aal2_required"}});
    }
    // The state is consumed only after the token and level checks pass, so a refused attempt can
    // be retried with the same state. A second successful use gets 400.
    it->completed = true;
    return account(principal->userId);
}

DoubleResponse FakeVelbrookService::account(const QString &userId) const
{
    const auto user = m_auth.user(userId);
    const auto profile =
        m_profiles.value(userId, {user->email.section(QLatin1Char('@'), 0, 0), std::nullopt});
    QJsonObject userObject{{"id", userId}, {"email", user->email}, {"displayName", profile.first}};
    if (profile.second) {
        userObject.insert("avatarUrl", *profile.second);
    }
    QJsonArray engineers;
    for (const Engineer &engineer : m_engineers) {
        if (engineer.userId == userId) {
            engineers.append(engineerJson(engineer));
        }
    }
    QJsonArray owned;
    for (const Studio &studio : m_studios) {
        if (studio.ownerUserId == userId) {
            owned.append(QJsonObject{{"id", studio.id}, {"name", studio.name}});
        }
    }
    // Having any Engineer entry allows uploads. Owning any studio allows enrolling a shared studio
    // Mac.
    return DoubleResponse::json(200, QJsonObject{{"user", userObject},
                                                 {"engineers", engineers},
                                                 {"ownedStudios", owned},
                                                 {"canUploadSessionFiles", !engineers.isEmpty()},
                                                 {"canEnrollSharedStudioMac", !owned.isEmpty()}});
}

DoubleResponse FakeVelbrookService::sessions(const RecordedRequest &request, const QString &userId) const
{
    // Only an empty query or exactly "includePrep=1" is accepted; the latter adds prepCounts to
    // each session.
    if (!request.query.isEmpty() && request.query != QLatin1String("includePrep=1")) {
        return error(400, QStringLiteral("Unexpected query."));
    }
    const QList<qint64> mine = engineerIdsOf(userId);
    // A user with no Engineer entry gets 403 even when bookings exist.
    if (mine.isEmpty()) {
        return error(403, QStringLiteral("This account has no Engineer profile."));
    }
    QJsonArray list;
    for (const Booking &candidate : m_bookings) {
        if (std::any_of(candidate.engineerIds.begin(), candidate.engineerIds.end(),
                        [&](qint64 id) { return mine.contains(id); })) {
            list.append(sessionJson(candidate, !request.query.isEmpty()));
        }
    }
    return DoubleResponse::json(200, QJsonObject{{"sessions", list}});
}

DoubleResponse FakeVelbrookService::roster(const RecordedRequest &request, const QString &userId) const
{
    const QList<QPair<QString, QString>> items = request.queryItems().queryItems(QUrl::FullyDecoded);
    // The query must consist of exactly one "studioId" item. Extra or misnamed items give 400.
    const auto studioId = items.size() == 1 && items[0].first == QLatin1String("studioId")
                              ? decimal(items[0].second)
                              : std::nullopt;
    if (!studioId) {
        return error(400, QStringLiteral("Choose a Studio."));
    }
    for (const Studio &studio : m_studios) {
        if (studio.id != *studioId) {
            continue;
        }
        if (studio.ownerUserId != userId) {
            return error(403, QStringLiteral("Only the Studio’s owner can see its roster."));
        }
        QJsonArray engineers;
        for (const Engineer &engineer : m_engineers) {
            if (engineer.studioId == studio.id) {
                engineers.append(engineerJson(engineer));
            }
        }
        return DoubleResponse::json(
            200, QJsonObject{{"studio", QJsonObject{{"id", studio.id}, {"name", studio.name}}},
                             {"engineers", engineers}});
    }
    return error(404, QStringLiteral("That Studio could not be found."));
}

DoubleResponse FakeVelbrookService::sessionFiles(const RecordedRequest &request, Booking &booking) const
{
    // This route requires exactly "includePrep=1". An empty query is refused here, unlike in
    // sessions().
    if (request.query != QLatin1String("includePrep=1")) {
        return error(400, QStringLiteral("Unexpected query."));
    }
    QJsonArray files;
    for (const DeliveredFile &file : booking.files) {
        QJsonObject object{{"id", file.id},
                           {"name", file.name},
                           {"format", file.format},
                           {"size", qint64(file.bytes.size())},
                           {"artistAccess", booking.artistAccess}};
        if (file.uploadedAt) {
            object.insert("uploadedAt", *file.uploadedAt);
        }
        if (file.canPreview) {
            object.insert("canPreview", *file.canPreview);
        }
        files.append(object);
    }
    QJsonArray prep;
    for (const PrepItem &item : booking.prep) {
        QJsonObject object{{"id", item.id}, {"kind", item.kind}, {"name", item.name}};
        if (item.format) {
            object.insert("format", *item.format);
        }
        if (item.kind == QLatin1String("file")) {
            // Only file items report a size, taken from the length of their stored bytes. Links
            // report none.
            object.insert("size", qint64(item.bytes.size()));
        }
        if (item.canPreview) {
            object.insert("canPreview", *item.canPreview);
        }
        if (item.source) {
            object.insert("source", *item.source);
        }
        if (item.url) {
            object.insert("url", *item.url);
        }
        prep.append(object);
    }
    return DoubleResponse::json(200, QJsonObject{{"session", sessionJson(booking, true)},
                                                 {"files", files},
                                                 {"checkedAt", iso(m_clock->now())},
                                                 {"prep", prep}});
}

DoubleResponse FakeVelbrookService::deleteFile(const RecordedRequest &request, const QString &userId)
{
    const QList<QPair<QString, QString>> items = request.queryItems().queryItems(QUrl::FullyDecoded);
    // The query must hold exactly two items, "booking_id" then "file_id", in that order. The
    // booking id must be a decimal, while the file id is matched as given.
    if (items.size() != 2 || items[0].first != QLatin1String("booking_id") ||
        items[1].first != QLatin1String("file_id") || !decimal(items[0].second)) {
        return error(400, QStringLiteral("Choose a file to delete."));
    }
    DoubleResponse refusal;
    Booking *found = accessibleBooking(*decimal(items[0].second), userId, refusal);
    if (!found) {
        return refusal;
    }
    const qsizetype removed =
        found->files.removeIf([&](const DeliveredFile &file) { return file.id == items[1].second; });
    if (removed == 0) {
        return error(404, QStringLiteral("That file is no longer in this session."));
    }
    return DoubleResponse::json(200, QJsonObject{{"ok", true}});
}

DoubleResponse FakeVelbrookService::link(qint64 bookingId, const QString &fileId, const QByteArray &bytes,
                                         const QString &format)
{
    const QString token = randomToken();
    // A link lives 600 seconds, 10 minutes, from the moment it is minted. Its key is a fresh
    // random token, so each request yields a new URL even for the same file.
    const QDateTime expiresAt = m_clock->now().addSecs(600);
    m_media.insert(token, MediaLink{bytes, contentTypeFor(format), expiresAt});
    return DoubleResponse::json(200, QJsonObject{{"bookingId", bookingId},
                                                 {"fileId", fileId},
                                                 {"url", url(QStringLiteral("/media/") + token).toString(QUrl::FullyEncoded)},
                                                 {"expiresAt", iso(expiresAt)}});
}

DoubleResponse FakeVelbrookService::previewLink(const RecordedRequest &request, const Booking &booking)
{
    const auto body = JsonBody::parse(request.body, {"fileId"});
    if (!body || !body->string("fileId")) {
        return error(400, QStringLiteral("Choose a file to play."));
    }
    // The first file with a matching id is used.
    for (const DeliveredFile &file : booking.files) {
        if (file.id == *body->string("fileId")) {
            return link(booking.id, file.id, file.bytes, file.format);
        }
    }
    return error(404, QStringLiteral("That file is no longer in this session."));
}

DoubleResponse FakeVelbrookService::prepLink(const RecordedRequest &request, const Booking &booking)
{
    const auto body = JsonBody::parse(request.body, {"action", "prepId"});
    const QString action = body ? body->string("action").value_or(QString()) : QString();
    // "play" and "download" are both accepted and produce the same kind of link.
    if (!body || !body->integer("prepId") ||
        (action != QLatin1String("play") && action != QLatin1String("download"))) {
        return error(400, QStringLiteral("Choose a prep file."));
    }
    for (const PrepItem &item : booking.prep) {
        // Link items are skipped even when their id matches, since they have no bytes to serve.
        // Prep ids are prefixed "prep:" in the answer, so they cannot be confused with delivered
        // file ids.
        if (item.id == *body->integer("prepId") && item.kind == QLatin1String("file")) {
            return link(booking.id, QStringLiteral("prep:%1").arg(item.id), item.bytes,
                        item.format.value_or(QString()));
        }
    }
    return error(404, QStringLiteral("That prep file is no longer shared."));
}

DoubleResponse FakeVelbrookService::prepareUpload(const RecordedRequest &request, const QString &userId)
{
    const auto body = JsonBody::parse(request.body, {"bookingId", "fileName", "fileSize"});
    if (!body || !body->integer("bookingId") || !body->string("fileName") || !body->integer("fileSize")) {
        return error(400, QStringLiteral("That upload request is not valid."));
    }
    DoubleResponse refusal;
    Booking *found = accessibleBooking(*body->integer("bookingId"), userId, refusal);
    if (!found) {
        return refusal;
    }
    const QString fileName = *body->string("fileName");
    const qint64 fileSize = *body->integer("fileSize");
    // The extension is the text after the last dot, lowercased, so "Mix.Final.WAV" gives "wav".
    // The contains-check exists because a name without a dot would otherwise count as its own
    // extension.
    const QString extension = fileName.section(QLatin1Char('.'), -1).toLower();
    if (!fileName.contains(QLatin1Char('.')) || !m_extensions.contains(extension)) {
        return error(400, QStringLiteral("This file type is not supported."));
    }
    // "wav" and "wave" fall under the WAV limit; every other extension falls under the other
    // limit. For example, a 3-byte file is refused with 413 if that limit is 2.
    const bool wave = extension == QLatin1String("wav") || extension == QLatin1String("wave");
    const qint64 limit = wave ? m_maxWavBytes : m_maxOtherBytes;
    if (fileSize < 1) {
        return error(400, QStringLiteral("The file is empty."));
    }
    if (fileSize > limit) {
        return error(413, QStringLiteral("This file is too large."));
    }
    // The path is "<bookingId>/<uuid>/<fileName>". The fresh UUID makes every prepared upload
    // distinct, even when the same name is prepared twice.
    const QString path = QStringLiteral("%1/%2/%3")
                             .arg(found->id)
                             .arg(QUuid::createUuid().toString(QUuid::WithoutBraces), fileName);
    m_prepared.insert(path, Prepared{found->id, userId, path, fileName, fileSize, false});
    const QString token = m_storage.signUpload(bucket, path);
    return DoubleResponse::json(
        200, QJsonObject{{"signedUrl", m_storage.signedStorageUrl(bucket, path, token).toString(QUrl::FullyEncoded)},
                         {"token", token},
                         {"bucket", bucket},
                         {"path", path},
                         {"fileName", fileName},
                         {"fileSize", fileSize},
                         {"maxBytes", limit},
                         {"heldForPayment", found->heldForPayment}});
}

DoubleResponse FakeVelbrookService::confirmUpload(const RecordedRequest &request, const QString &userId)
{
    const auto body =
        JsonBody::parse(request.body, {"bookingId", "fileName", "fileSize", "originalFileName", "path"});
    if (!body || !body->integer("bookingId") || !body->string("fileName") || !body->integer("fileSize") ||
        !body->string("originalFileName") || !body->string("path")) {
        return error(400, QStringLiteral("That confirmation is not valid."));
    }
    const auto it = m_prepared.find(*body->string("path"));
    // A path prepared by another user or for another booking looks the same as an unknown one and
    // gets 404.
    if (it == m_prepared.end() || it->userId != userId || it->bookingId != *body->integer("bookingId")) {
        return error(404, QStringLiteral("That upload was not prepared."));
    }
    if (it->fileName != *body->string("fileName") || it->fileSize != *body->integer("fileSize")) {
        return error(400, QStringLiteral("That confirmation does not match the prepared upload."));
    }
    const QByteArray stored = m_storage.storedObject(bucket, it->path);
    // The storage double stores an object only once its final PATCH completes. Until then, or when
    // the sizes differ, confirming yields 409, and the client may retry later.
    if (!m_storage.hasObject(bucket, it->path) || stored.size() != it->fileSize) {
        return error(409, QStringLiteral("The upload has not finished."));
    }
    DoubleResponse refusal;
    // Access is checked again here. Having prepared the upload is not enough if the user no longer
    // works on the booking.
    Booking *found = accessibleBooking(it->bookingId, userId, refusal);
    if (!found) {
        return refusal;
    }
    // A second confirmation of the same path appends nothing and reports replayed: true. Because
    // the file id derives from the path, a replay cannot produce a duplicate entry.
    const bool replayed = it->confirmed;
    if (!replayed) {
        it->confirmed = true;
        DeliveredFile file;
        file.id = deliveredFileId(it->path);
        file.name = *body->string("originalFileName");
        file.format = file.name.section(QLatin1Char('.'), -1).toLower();
        file.bytes = stored;
        file.uploadedAt = iso(m_clock->now());
        file.path = it->path;
        found->files.append(file);
    }
    return DoubleResponse::json(
        200,
        QJsonObject{{"uploaded", true},
                    {"replayed", replayed},
                    {"heldForPayment", found->heldForPayment},
                    {"file", QJsonObject{{"name", *body->string("originalFileName")}, {"path", it->path}}}});
}

DoubleResponse FakeVelbrookService::media(const RecordedRequest &request) const
{
    if (request.method != "GET" && request.method != "HEAD") {
        return error(405, QStringLiteral("Not allowed."));
    }
    if (request.hasHeader("Authorization")) {
        return error(400, QStringLiteral("Signed links take no token."));
    }
    // mid(7) strips "/media/". Unknown and expired tokens give the same 403, and the boundary
    // instant already counts as expired.
    const auto it = m_media.find(request.path.mid(7));
    if (it == m_media.end() || m_clock->now() >= it->expiresAt) {
        return error(403, QStringLiteral("This link has expired."));
    }
    const QByteArray &bytes = it->bytes;
    const qint64 size = bytes.size();
    QList<QPair<QByteArray, QByteArray>> headers{{"Content-Type", it->contentType},
                                                 {"Accept-Ranges", "bytes"}};
    const auto range = request.header("Range");
    if (!range) {
        return {200, headers, bytes};
    }
    static const QRegularExpression form(
        QRegularExpression::anchoredPattern(QStringLiteral("bytes=([0-9]*)-([0-9]*)")));
    const QRegularExpressionMatch match = form.match(QString::fromLatin1(*range));
    qint64 first = 0;
    qint64 last = size - 1;
    // With size 10: "bytes=2-5" serves bytes 2 to 5 as "bytes 2-5/10". "bytes=-3" serves the last
    // three, 7 to 9. "bytes=8-" serves 8 to 9, and "bytes=4-100" is clamped to 4 to 9. "bytes=-"
    // and multi-range forms fail the pattern.
    bool valid = match.hasMatch() && !(match.captured(1).isEmpty() && match.captured(2).isEmpty());
    if (valid && match.captured(1).isEmpty()) {
        first = qMax<qint64>(0, size - match.captured(2).toLongLong()); // suffix: the last N bytes
    } else if (valid) {
        first = match.captured(1).toLongLong();
        if (!match.captured(2).isEmpty()) {
            last = qMin(last, match.captured(2).toLongLong());
        }
        valid = first <= last;
    }
    if (!valid || first >= size) {
        headers.append({"Content-Range", "bytes */" + QByteArray::number(size)});
        return {416, headers, {}};
    }
    headers.append({"Content-Range", "bytes " + QByteArray::number(first) + '-' + QByteArray::number(last) +
                                         '/' + QByteArray::number(size)});
    return {206, headers, bytes.mid(first, last - first + 1)};
}

} // namespace velbrook::doubles
