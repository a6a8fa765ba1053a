/*
 * Signs users in and up with e-mail and password over HTTP, keeps the one current session in
 * memory, and stores a verified one so that the next start can restore it. Requests go through
 * call(), which turns transport and server failures into IdentityException codes. A sign-in ends
 * in install() and a sign-out or refused session in endSession(); both raise _generation, tell the
 * listeners and bring the store in line through persist(). Coroutines note the generation before
 * they wait and compare it afterwards, so a late answer cannot change a newer session. ID tokens
 * are cached in the session and renewed through one shared refresh.
 */
#include "cloud/auth/identity_client.h"

#include <QDebug>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkRequest>

#include "base/async/later.h"
#include "cloud/http/http_exchange.h"
#include "base/time/app_clock.h"
#include "cloud/cloud_log.h"

namespace {

const QByteArray kJson = QByteArrayLiteral("application/json");
const QByteArray kForm = QByteArrayLiteral("application/x-www-form-urlencoded");

// Answers of the token endpoint that mean the session is over (as opposed to a passing failure).
bool refusesSession(const QString& code) {
  // The codes tested here are those codeForServerError() produces, not the server's own. With any
  // other code, such as network-request-failed or quota-exceeded, refresh() leaves the session in
  // place.
  return code == QStringLiteral("user-token-expired") || code == QStringLiteral("invalid-user-token") ||
         code == QStringLiteral("user-disabled");
}

// Reads a lifetime sent either as text or as a number: "1800" at 12:00:00 gives 12:30:00, and so
// does 1800. A missing or unreadable value counts as 3600 seconds.
QDateTime expiryFrom(const QJsonValue& expiresIn) {
  bool ok = false;
  qint64 seconds = expiresIn.toString().toLongLong(&ok);
  if (!ok) seconds = expiresIn.toInteger(3600);
  return AppClock::now().addSecs(seconds);
}

}  // namespace

IdentityException::IdentityException(QString code, QString message)
    : AppException(QStringLiteral("IdentityException(%1): %2").arg(code, message)),
      _code(std::move(code)),
      _detail(std::move(message)) {}

// Maps a server message to the client's code by the part before " : ", so "WEAK_PASSWORD : Too
// short" gives weak-password. A message that is not in the table becomes internal-error.
QString IdentityException::codeForServerError(const QString& serverError) {
  // Several server codes share one client code. USER_NOT_FOUND maps to user-token-expired, which
  // refusesSession() treats as the end of the session, while EMAIL_NOT_FOUND is a failed sign-in
  // and maps to user-not-found.
  static const QHash<QString, QString> codes{
      {QStringLiteral("EMAIL_EXISTS"), QStringLiteral("email-already-in-use")},
      {QStringLiteral("INVALID_PASSWORD"), QStringLiteral("wrong-password")},
      {QStringLiteral("INVALID_LOGIN_CREDENTIALS"), QStringLiteral("invalid-credential")},
      {QStringLiteral("EMAIL_NOT_FOUND"), QStringLiteral("user-not-found")},
      {QStringLiteral("USER_DISABLED"), QStringLiteral("user-disabled")},
      {QStringLiteral("TOO_MANY_ATTEMPTS_TRY_LATER"), QStringLiteral("too-many-requests")},
      {QStringLiteral("WEAK_PASSWORD"), QStringLiteral("weak-password")},
      {QStringLiteral("INVALID_EMAIL"), QStringLiteral("invalid-email")},
      {QStringLiteral("MISSING_EMAIL"), QStringLiteral("missing-email")},
      {QStringLiteral("MISSING_PASSWORD"), QStringLiteral("missing-password")},
      {QStringLiteral("TOKEN_EXPIRED"), QStringLiteral("user-token-expired")},
      {QStringLiteral("USER_NOT_FOUND"), QStringLiteral("user-token-expired")},
      {QStringLiteral("INVALID_REFRESH_TOKEN"), QStringLiteral("invalid-user-token")},
      {QStringLiteral("INVALID_ID_TOKEN"), QStringLiteral("invalid-user-token")},
      {QStringLiteral("CREDENTIAL_TOO_OLD_LOGIN_AGAIN"), QStringLiteral("requires-recent-login")},
      {QStringLiteral("OPERATION_NOT_ALLOWED"), QStringLiteral("operation-not-allowed")},
      {QStringLiteral("PASSWORD_LOGIN_DISABLED"), QStringLiteral("operation-not-allowed")},
      {QStringLiteral("QUOTA_EXCEEDED"), QStringLiteral("quota-exceeded")},
      {QStringLiteral("INVALID_API_KEY"), QStringLiteral("invalid-api-key")},
  };
  const QString head = serverError.section(QStringLiteral(" : "), 0, 0).trimmed();
  if (codes.contains(head)) return codes.value(head);
  // This message is a sentence rather than a code, so it is matched by its beginning.
  if (head.startsWith(QStringLiteral("API key not valid"))) return QStringLiteral("invalid-api-key");
  return QStringLiteral("internal-error");
}

IdentityClient::IdentityClient(Options options)
    : _options(std::move(options)) {}

// A refresh or restore still running cannot finish once the client is gone (its requests go with
// the network manager): their waiters are told now.
IdentityClient::~IdentityClient() {
  *_alive = false;
  const auto closed = [](const char* what) {
    return std::make_exception_ptr(
        IdentityException(QStringLiteral("client-closed"), QStringLiteral("The identity client closed during %1.").arg(QLatin1String(what))));
  };
  // _refreshes also holds refreshes that install() or endSession() dropped from _refresh, so
  // callers waiting on an older session's token are told too.
  for (const auto& refresh : _refreshes) refresh.fail(closed("the token refresh"));
  if (_restore) _restore->fail(closed("the session restore"));
}

IdentityClient& IdentityClient::instance() {
  static IdentityClient* client = [] {
    // Allocated once and not deleted here, so the process-wide client lives until the process
    // ends.
    auto* c = new IdentityClient(
        Options{CloudEndpoints::instance(), std::make_shared<KeychainCredentialStore>(QStringLiteral("DizoduRorari"))});
    // Starts reading the stored session without waiting for it. Until that is done currentUser()
    // gives none, even when a session is stored.
    detach(c->restoreSession(), "Restoring the sign-in session");
    return c;
  }();
  return *client;
}

// The project id is part of the key, so sessions of different projects do not overwrite each
// other: project "demo" uses "signin-session:demo".
QString IdentityClient::storeKey() const {
  return QStringLiteral("signin-session:") + _options.endpoints.options().projectId;
}

IdentityClient::UserState IdentityClient::currentUser() const {
  if (!_session) return std::nullopt;
  return _session->user;
}

// ---- requests ----------------------------------------------------------------------------------

Task<QJsonObject> IdentityClient::call(QUrl url, QByteArray body, QByteArray contentType) {
  // Posts one body and returns the JSON object of a successful answer. Every other outcome handled
  // below leaves as an IdentityException, which is the type refresh() catches to tell a refused
  // session from a passing failure.
  QNetworkRequest request(url);
  request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
  HttpResponse response;
  try {
    const QByteArray verb = QByteArrayLiteral("POST");
    // The network manager is made for the first request, not with the client: the client is asked
    // for the sign-in state at start-up, before the first frame, which needs no network.
    if (!_network) _network = std::make_unique<QNetworkAccessManager>();
    response = co_await http_exchange::send(*_network, request, verb, body,
                                            _options.inactivityTimeout);
  } catch (const HttpTransportException& e) {
    throw IdentityException(QStringLiteral("network-request-failed"), e.message());
  }
  // Parsed before the status is looked at, because a failed request carries its reason as JSON
  // too. A body that is not JSON gives an empty document, which both branches below handle.
  const QJsonDocument document = QJsonDocument::fromJson(response.bodyBytes);
  if (response.isSuccess()) {
    if (!document.isObject())
      throw IdentityException(QStringLiteral("internal-error"), QStringLiteral("Unexpected answer of the identity service"));
    co_return document.object();
  }
  // The reason sits at error.message. Each missing or wrongly typed level yields an empty value,
  // so the chain ends in an empty string instead of failing, and the status code is reported
  // instead.
  const QString serverError = document.object().value(QStringLiteral("error")).toObject().value(QStringLiteral("message")).toString();
  if (serverError.isEmpty()) {
    throw IdentityException(QStringLiteral("internal-error"),
                            QStringLiteral("The identity service answered %1").arg(response.statusCode));
  }
  // The text after the first " : " is the explanation, with any later separators kept: "A : b : c"
  // gives "b : c". Without a separator the whole message serves as the detail.
  const QString detail = serverError.contains(QStringLiteral(" : "))
                             ? serverError.section(QStringLiteral(" : "), 1).trimmed()
                             : serverError;
  throw IdentityException(IdentityException::codeForServerError(serverError), detail);
}

Task<QJsonObject> IdentityClient::callJson(const QString& method, QJsonObject body) {
  // The method name is held by reference, so the caller's string must still exist when this line
  // runs.
  const QUrl url = _options.endpoints.identityUrl(method);
  const QByteArray bytes = QJsonDocument(body).toJson(QJsonDocument::Compact);
  QJsonObject answer = co_await call(url, bytes, kJson);
  co_return answer;
}

// ---- sign-in and sign-out -----------------------------------------------------------------------

namespace {
// What a sign-up or sign-in answer carries. Fields missing from the answer are empty strings, and
// requireUserTokens() decides which of them may be.
struct Tokens {
  QString uid;
  QString email;
  QString displayName;
  QString idToken;
  QString refreshToken;
  QDateTime expiry;
};

Tokens tokensFrom(const QJsonObject& json) {
  return Tokens{json.value(QStringLiteral("localId")).toString(),
                json.value(QStringLiteral("email")).toString(),
                json.value(QStringLiteral("displayName")).toString(),
                json.value(QStringLiteral("idToken")).toString(),
                json.value(QStringLiteral("refreshToken")).toString(),
                expiryFrom(json.value(QStringLiteral("expiresIn")))};
}

// The request of a password sign-up or sign-in.
QJsonObject passwordBody(const QString& email, const QString& password) {
  QJsonObject body;
  body.insert(QStringLiteral("email"), email);
  body.insert(QStringLiteral("password"), password);
  body.insert(QStringLiteral("returnSecureToken"), true);
  return body;
}

// The tokens of an answer that must name a user; `failure` describes an answer without one.
Tokens requireUserTokens(const QJsonObject& json, const QString& failure) {
  Tokens tokens = tokensFrom(json);
  // A missing refresh token is let through: such a session works until its ID token runs out, and
  // persist() does not store it.
  if (tokens.uid.isEmpty() || tokens.idToken.isEmpty())
    throw IdentityException(QStringLiteral("internal-error"), failure);
  return tokens;
}
}  // namespace

Task<IdentitySignInResult> IdentityClient::signUp(QString email, QString password) {
  const QJsonObject body = passwordBody(email, password);
  const QString endpoint = QStringLiteral("accounts:signUp");
  const QJsonObject json = co_await callJson(endpoint, body);
  const Tokens tokens = requireUserTokens(json, QStringLiteral("Sign-up returned no user"));

  Session session;
  // A new account starts with an unverified address, so persist() stores nothing for it and
  // removes an entry left by an earlier session.
  session.user = IdentityUser{tokens.uid, tokens.email, tokens.displayName, QString(), false};
  session.idToken = tokens.idToken;
  session.idTokenExpiry = tokens.expiry;
  session.refreshToken = tokens.refreshToken;
  // Copied before the move below, which leaves `session` without its contents. The result also
  // stays that of this sign-up if the current user changes while install() waits for the store.
  const IdentityUser user = session.user;
  co_await install(std::move(session));
  co_return IdentitySignInResult{user, true};
}

// Makes two requests, the sign-in and then the account look-up, and installs the session only
// after both succeed. If either fails, the previous session stays as it was.
Task<IdentitySignInResult> IdentityClient::signInWithPassword(QString email, QString password) {
  const QJsonObject body = passwordBody(email, password);
  const QString endpoint = QStringLiteral("accounts:signInWithPassword");
  const QJsonObject json = co_await callJson(endpoint, body);
  const Tokens tokens = requireUserTokens(json, QStringLiteral("Sign-in returned no user"));

  // The sign-in answer does not tell whether the address is verified; the account record does.
  QJsonObject lookupBody;
  lookupBody.insert(QStringLiteral("idToken"), tokens.idToken);
  const QString lookupEndpoint = QStringLiteral("accounts:lookup");
  const QJsonObject lookup = co_await callJson(lookupEndpoint, lookupBody);
  const QJsonArray accounts = lookup.value(QStringLiteral("users")).toArray();
  if (accounts.isEmpty() || !accounts.first().isObject())
    throw IdentityException(QStringLiteral("internal-error"), QStringLiteral("The account look-up returned no user"));
  const QJsonObject account = accounts.first().toObject();

  Session session;
  session.user.uid = tokens.uid;
  // The account record wins over the sign-in answer. The answer's value is used only when the
  // record has no such text field; an empty text in the record is kept as empty.
  session.user.email = account.value(QStringLiteral("email")).toString(tokens.email);
  session.user.displayName = account.value(QStringLiteral("displayName")).toString(tokens.displayName);
  session.user.photoUrl = account.value(QStringLiteral("photoUrl")).toString();
  // An absent flag counts as unverified, which keeps the session out of the credential store.
  session.user.emailVerified = account.value(QStringLiteral("emailVerified")).toBool(false);
  session.idToken = tokens.idToken;
  session.idTokenExpiry = tokens.expiry;
  session.refreshToken = tokens.refreshToken;
  const IdentityUser user = session.user;
  co_await install(std::move(session));
  co_return IdentitySignInResult{user, false};
}

Task<IdentitySignInResult> IdentityClient::signInWithProvider(QString providerId) {
  throw IdentityException(QStringLiteral("operation-not-supported-in-this-environment"),
                          QStringLiteral("Sign-in with %1 is not supported on this platform.").arg(providerId));
  // Never reached, but a co_return makes this function a coroutine, so the exception reaches the
  // caller through the Task.
  co_return IdentitySignInResult{};
}

Task<void> IdentityClient::signOut() { co_await endSession(); }

// Makes `session` the current one. The generation rises first, so that work begun for the previous
// session finds itself outdated: a refresh started at generation 4 sees 5 when its answer arrives
// and drops it. Listeners are notified before the store is written, so a slow store does not hold
// back the new state.
Task<void> IdentityClient::install(Session session) {
  ++_generation;
  // Without this, getIdToken() for the new user could join a refresh still running for the
  // previous one and return that user's token.
  _refresh.reset();
  _session = std::move(session);
  emitState();
  co_await persist();
}

Task<void> IdentityClient::endSession() {
  const bool hadSession = _session.has_value();
  // Raised even when nobody is signed in, so that a sign-out during the restore keeps runRestore()
  // from installing the session it is reading.
  ++_generation;
  _refresh.reset();
  _session.reset();
  if (hadSession) emitState();
  // Runs without a session as well, so that an entry left in the store is removed.
  co_await persist();
}

// Brings the credential store in line with the session: a verified session is kept, anything
// else removes the stored one.
Task<void> IdentityClient::persist() {
  // The coroutine keeps its own hold on the flag, which the destructor sets to false. After each
  // wait the flag has to be read before any member, since the client may be gone.
  auto alive = _alive;
  const quint64 generation = _generation;
  const QString key = storeKey();
  // An unverified session, or one without a refresh token, could not be restored: runRestore()
  // demands both.
  if (!_session || !_session->user.emailVerified || _session->refreshToken.isEmpty()) {
    co_await _options.store->remove(key);
  } else {
    // The ID token and its expiry are left out; after a restore the refresh token fetches a new
    // one.
    QJsonObject record;
    record.insert(QStringLiteral("uid"), _session->user.uid);
    record.insert(QStringLiteral("email"), _session->user.email);
    record.insert(QStringLiteral("displayName"), _session->user.displayName);
    record.insert(QStringLiteral("photoUrl"), _session->user.photoUrl);
    record.insert(QStringLiteral("emailVerified"), true);
    record.insert(QStringLiteral("refreshToken"), _session->refreshToken);
    const QByteArray secret = QJsonDocument(record).toJson(QJsonDocument::Compact);
    const bool kept = co_await _options.store->write(key, secret);
    if (!*alive) co_return;
    // A store that keeps nothing does not fail the sign-in. The warning appears once per client.
    if (!kept && !_warnedNoStore) {
      _warnedNoStore = true;
      qCWarning(lcCloud).noquote() << QStringLiteral("No credential store: the sign-in lasts until the application closes");
    }
  }
  // The session changed meanwhile: store its state instead.
  if (*alive && generation != _generation) co_await persist();
}

// ---- restore ------------------------------------------------------------------------------------

Task<void> IdentityClient::restoreSession() {
  // The first caller starts the restore and later callers join it, so the store is read once. The
  // local copy below keeps a handle in this frame while it waits.
  if (!_restore) _restore = SharedOperation<void>::start(runRestore());
  const SharedOperation<void> operation = *_restore;
  co_await operation.wait();
}

Task<void> IdentityClient::runRestore() {
  auto alive = _alive;
  const quint64 generation = _generation;
  const std::optional<QByteArray> stored = co_await _options.store->read(storeKey());
  if (!*alive) co_return;
  // A sign-in or sign-out made while the store was being read wins over the stored session.
  if (stored && generation == _generation) {
    const QJsonObject record = QJsonDocument::fromJson(*stored).object();
    Session session;
    session.user.uid = record.value(QStringLiteral("uid")).toString();
    session.user.email = record.value(QStringLiteral("email")).toString();
    session.user.displayName = record.value(QStringLiteral("displayName")).toString();
    session.user.photoUrl = record.value(QStringLiteral("photoUrl")).toString();
    session.user.emailVerified = record.value(QStringLiteral("emailVerified")).toBool(false);
    session.refreshToken = record.value(QStringLiteral("refreshToken")).toString();
    // Damaged content parses to an empty record and fails this test, so an unusable entry is
    // removed rather than read again at every start.
    if (!session.user.uid.isEmpty() && session.user.emailVerified && !session.refreshToken.isEmpty()) {
      // Counts as a session change, as in install(), but nothing is written back because the store
      // already holds this record.
      ++_generation;
      _session = std::move(session);  // the ID token is fetched when first asked for
    } else {
      co_await _options.store->remove(storeKey());
      if (!*alive) co_return;
    }
  }
  // From here on new listeners get their state at once. Those that subscribed earlier were passed
  // over by emitState(), so a sign-in made during the restore reaches them here as their first
  // state.
  _restored = true;
  for (auto& [id, entry] : _listeners) {
    if (entry.live) continue;
    entry.live = true;
    deliver(id, currentUser());
  }
}

// ---- listeners ----------------------------------------------------------------------------------

Stream<IdentityClient::UserState> IdentityClient::userChanges() {
  std::weak_ptr<bool> alive = _alive;
  return Stream<UserState>([this, alive](StreamListener<UserState> listener) -> Subscription {
    if (alive.expired()) return Subscription();
    // Ids only count up, so a delivery still queued for a cancelled listener cannot reach a later
    // one.
    const int id = ++_nextListenerId;
    _listeners.emplace(id, Listener{std::move(listener), false});
    if (_restored) {
      _listeners[id].live = true;
      deliver(id, currentUser());
    } else if (!_restore) {
      // If a restore is already running, nothing is started here, and its end makes the first
      // delivery.
      detach(restoreSession(), "Restoring the sign-in session");
    }
    return Subscription([this, alive, id] {
      if (alive.lock()) _listeners.erase(id);
    });
  });
}

void IdentityClient::emitState() {
  const UserState state = currentUser();
  for (auto& [id, entry] : _listeners) {
    if (entry.live) deliver(id, state);
  }
}

// Hands over the state as it was when this was called. The listener is looked up again when the
// delivery runs, so one cancelled in between hears nothing.
void IdentityClient::deliver(int id, UserState state) {
  std::weak_ptr<bool> alive = _alive;
  runLater([this, alive, id, state] {
    if (alive.expired()) return;
    auto it = _listeners.find(id);
    if (it == _listeners.end() || !it->second.listener.onData) return;
    auto onData = it->second.listener.onData;  // the listener may cancel itself
    onData(state);
  });
}

// ---- tokens and profile -------------------------------------------------------------------------

IdentityClient::Session& IdentityClient::requireSession() {
  if (!_session) throw IdentityException(QStringLiteral("no-current-user"), QStringLiteral("No user is signed in."));
  return *_session;
}

Task<QString> IdentityClient::getIdToken(bool forceRefresh) {
  Session& session = requireSession();
  const qint64 margin = _options.refreshMargin.count();
  // A token is served from the cache only while more than the margin remains. With a margin of 60,
  // a token with 61 seconds left is returned and one with 60 is renewed. After a restore the token
  // is empty, so the first request always refreshes.
  if (!forceRefresh && !session.idToken.isEmpty() && AppClock::now().secsTo(session.idTokenExpiry) > margin) {
    // A copy: QCoro's co_return moves from a non-const lvalue, which would empty the cache.
    const QString cached = session.idToken;
    co_return cached;
  }
  // Callers that arrive during a refresh share its request and its result, forced ones included.
  if (!_refresh || _refresh->isFinished()) {
    _refresh = SharedOperation<QString>::start(refresh(_generation, session.refreshToken));
    // Clears out finished refreshes so the list does not grow with every renewal. Unfinished ones
    // stay, because the destructor has to fail them.
    std::erase_if(_refreshes, [](const SharedOperation<QString>& r) { return r.isFinished(); });
    _refreshes.push_back(*_refresh);
  }
  // A copy, since install() or endSession() may reset _refresh during the wait.
  const SharedOperation<QString> operation = *_refresh;
  QString token = co_await operation.wait();
  co_return token;
}

// Trades the refresh token for a new ID token on behalf of the session with this generation. The
// result is written into the session only if that generation is still current.
Task<QString> IdentityClient::refresh(quint64 generation, QString refreshToken) {
  auto alive = _alive;
  // The body is a form, so characters with a meaning there must be escaped: a token "a+b&c" is
  // sent as "a%2Bb%26c".
  const QByteArray body = QByteArrayLiteral("grant_type=refresh_token&refresh_token=") + QUrl::toPercentEncoding(refreshToken);
  QJsonObject json;
  // A catch block may not contain co_await, so the refusal is saved there and the session is ended
  // after the block.
  std::exception_ptr refusal;
  QString refusalCode;
  try {
    json = co_await call(_options.endpoints.tokenRefreshUrl(), body, kForm);
  } catch (const IdentityException& e) {
    // A refusal ends the session only if it is still the one that asked; a user who has signed in
    // since then stays signed in. The flag is tested first, because the members may not be read
    // once the client is gone.
    if (!*alive || generation != _generation || !refusesSession(e.code())) throw;
    refusal = std::current_exception();
    refusalCode = e.code();
  }
  if (refusal) {
    qCInfo(lcCloud).noquote() << QStringLiteral("Signed out: the identity service refused the session (%1)").arg(refusalCode);
    co_await endSession();
    // The waiting callers get the refusal itself, such as user-disabled, rather than a general "no
    // user" error.
    std::rethrow_exception(refusal);
  }
  if (!*alive || generation != _generation || !_session)
    throw IdentityException(QStringLiteral("no-current-user"), QStringLiteral("The session ended during the token refresh."));

  // The token endpoint names its fields id_token and expires_in, unlike the account answers read
  // by tokensFrom().
  const QString idToken = json.value(QStringLiteral("id_token")).toString();
  if (idToken.isEmpty())
    throw IdentityException(QStringLiteral("internal-error"), QStringLiteral("The token refresh returned no token"));
  _session->idToken = idToken;
  _session->idTokenExpiry = expiryFrom(json.value(QStringLiteral("expires_in")));
  const QString rotated = json.value(QStringLiteral("refresh_token")).toString();
  // The service may hand out a new refresh token with the answer. It is stored at once, since the
  // next start would otherwise restore the old one; an unchanged token causes no write.
  if (!rotated.isEmpty() && rotated != _session->refreshToken) {
    _session->refreshToken = rotated;
    co_await persist();
  }
  co_return idToken;
}

// Only requests the mail. The session's emailVerified stays as it is until a later sign-in reads
// the account record again.
Task<void> IdentityClient::sendEmailVerification() {
  requireSession();
  const QString idToken = co_await getIdToken(false);
  QJsonObject body;
  body.insert(QStringLiteral("requestType"), QStringLiteral("VERIFY_EMAIL"));
  body.insert(QStringLiteral("idToken"), idToken);
  const QString endpoint = QStringLiteral("accounts:sendOobCode");
  co_await callJson(endpoint, body);
}

Task<void> IdentityClient::updateDisplayName(QString name) {
  requireSession();
  const QString idToken = co_await getIdToken(false);
  const quint64 generation = _generation;
  QJsonObject body;
  body.insert(QStringLiteral("idToken"), idToken);
  body.insert(QStringLiteral("displayName"), name);
  body.insert(QStringLiteral("returnSecureToken"), false);
  const QString endpoint = QStringLiteral("accounts:update");
  const QJsonObject json = co_await callJson(endpoint, body);
  // If the user signed out or changed during the request, the name belongs to another session and
  // is not written into this one. The call still completes without an error.
  if (generation != _generation || !_session) co_return;
  // The name in the answer is taken, or the requested one if the answer has none. The change shows
  // in currentUser() and the stored record; no state is sent to the listeners.
  _session->user.displayName = json.value(QStringLiteral("displayName")).toString(name);
  co_await persist();
}
