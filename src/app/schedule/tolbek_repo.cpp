/*
 * Builds the request addresses for the journal services and turns their answers into records,
 * apart from any network traffic. The constructor fills in the defaults that the builders rely on.
 * Service bodies pass through decodeBody into DocValue trees, while the callables' answers arrive
 * as QVariant and are unpacked by _payloadList. The two selection namespaces then work on the
 * parsed template and clinic lists by id. The parsers are static and touch no repository state, so
 * they can run on another thread.
 */
#include "schedule/tolbek_repo.h"

#include <cstdlib>

#include "base/errors/format_error.h"
#include "cloud/auth/cloud_auth.h"
#include "cloud/cloud_endpoints.h"
#include "cloud/firestore/json_text_reader.h"
#include "cloud/http/authed_http.h"

namespace {

QString padded(int value, int width) { return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0')); }

// The body as JSON in its member order; FormatError when it is not JSON. Bytes that are not UTF-8
// read as the text they show, each bad sequence a replacement character.
DocValue decodeBody(const QByteArray& body) {
  std::optional<DocValue> value = json_text::parseDocValue(body);
  if (!value) {
    // Decoding and encoding again swaps bad byte sequences for replacement characters. If that
    // changes nothing, the body was valid UTF-8 already and a second parse would fail in the same
    // way, so it is skipped.
    const QByteArray repaired = QString::fromUtf8(body).toUtf8();
    if (repaired != body) value = json_text::parseDocValue(repaired);
  }
  if (!value) throw FormatError(QStringLiteral("the answer is not valid JSON"));
  return std::move(*value);
}

}  // namespace

TolbekHttpStatusException::TolbekHttpStatusException(int statusCode, QString body)
    : AppException(QStringLiteral("TolbekHttpStatusException(%1): %2").arg(statusCode).arg(body)),
      _statusCode(statusCode),
      _body(std::move(body)) {}

TolbekRepo::TolbekRepo() : TolbekRepo(Options{}) {}

// After this constructor no option is empty, which is why currentUid() calls its function without
// a test.
TolbekRepo::TolbekRepo(Options options) : _options(std::move(options)) {
  if (!_options.http) _options.http = &AuthedHttp::instance();
  if (!_options.currentUid) {
    // The user is looked up at each call and not stored, so a repository that outlives a sign-in
    // change sees the new user.
    _options.currentUid = []() -> std::optional<QString> {
      if (auto user = CloudAuth::currentUser()) return user->uid;
      return std::nullopt;
    };
  }
  if (_options.patientsTodayUrl.isEmpty())
    _options.patientsTodayUrl = CloudEndpoints::instance().cloudRunServiceUrl(QStringLiteral("getpatientstoday"));
  if (_options.allPatientsUrl.isEmpty())
    _options.allPatientsUrl = CloudEndpoints::instance().cloudRunServiceUrl(QStringLiteral("getallpatients"));
}

QUrl TolbekRepo::withQuery(QUrl root, const QList<std::pair<QString, QString>>& parameters) {
  QString query;
  for (const auto& [name, value] : parameters) {
    if (!query.isEmpty()) query += QLatin1Char('&');
    // Only the value is encoded, so names must already be fit for a query. The offset "+01:00"
    // becomes "%2B01%3A00"; a bare plus sign is commonly read as a space in a query.
    query += name + QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(value));
  }
  // The text is encoded already, and strict mode takes it without trying to correct it. A query
  // that the root address had is replaced.
  root.setQuery(query, QUrl::StrictMode);
  return root;
}

QUrl TolbekRepo::patientsTodayUri(const PreciseDateTime& time, const QString& userId) const {
  return withQuery(_options.patientsTodayUrl,
                   {{QStringLiteral("currentTimestamp"), isoWithOffset(time)}, {QStringLiteral("userAuth"), userId}});
}

QUrl TolbekRepo::allPatientsUri(const QString& userId) const {
  return withQuery(_options.allPatientsUrl, {{QStringLiteral("userAuth"), userId}});
}

QString TolbekRepo::isoWithOffset(const PreciseDateTime& time) {
  const QDateTime dt = time.dateTime();
  const QDate d = dt.date();
  const QTime t = dt.time();
  QString text = padded(d.year(), 4) + QLatin1Char('-') + padded(d.month(), 2) + QLatin1Char('-') + padded(d.day(), 2) +
                 QLatin1Char('T') + padded(t.hour(), 2) + QLatin1Char(':') + padded(t.minute(), 2) + QLatin1Char(':') +
                 padded(t.second(), 2) + QLatin1Char('.') + padded(t.msec(), 3);
  // The microseconds follow the three millisecond digits directly: 123 ms and 45 µs give
  // ".123045".
  if (time.microsWithinMilli() != 0) text += padded(time.microsWithinMilli(), 3);
  const int offset = dt.offsetFromUtc();
  // The sign is taken off first, because dividing a negative offset would put minus signs into the
  // digits. An offset of -12600 s is 210 minutes and gives "-03:30".
  const int minutes = std::abs(offset) / 60;
  text += (offset < 0 ? QLatin1Char('-') : QLatin1Char('+')) + padded(minutes / 60, 2) + QLatin1Char(':') +
          padded(minutes % 60, 2);
  return text;
}

TolbekPatientsTodayResult TolbekRepo::parsePatientsTodayResponse(const QByteArray& body) {
  return parsePatientsTodayPayload(decodeBody(body));
}

TolbekPatientsTodayResult TolbekRepo::parsePatientsTodayPayload(const DocValue& payload) {
  TolbekPatientsTodayResult result;
  // An answer of the wrong shape counts as a day without patients, whereas
  // parseAllPatientsResponse raises an error for it.
  if (!payload.isMap()) return result;
  const DocValue* data = payload.toMap().find(QStringLiteral("data"));
  if (!data || !data->isList()) return result;
  for (const DocValue& item : data->toList()) {
    if (item.isMap()) result.patients << Patient::fromTolbekJson(item.toMap());
  }
  // The first patient marked as selected wins; if none is marked, the first of the list is taken
  // below. The result holds a copy, so later changes to the list do not reach it.
  for (const Patient& p : result.patients) {
    if (p.selected) {
      result.selectedPatient = p;
      break;
    }
  }
  if (!result.selectedPatient && !result.patients.isEmpty()) result.selectedPatient = result.patients.first();
  return result;
}

QList<PatientSelectionRecord> TolbekRepo::parseAllPatientsResponse(const QByteArray& body) {
  const DocValue payload = decodeBody(body);
  const DocValue* data = payload.isMap() ? payload.toMap().find(QStringLiteral("data")) : nullptr;
  // Raising an error keeps a malformed answer apart from a valid but empty list, which gives no
  // records.
  if (!data || !data->isList()) throw FormatError(QStringLiteral("Invalid Tolbek patients payload"));
  QList<PatientSelectionRecord> records;
  records.reserve(static_cast<qsizetype>(data->toList().size()));
  for (const DocValue& item : data->toList()) {
    if (item.isMap()) records << PatientSelectionRecord::fromTolbekMap(item.toMap());
  }
  return records;
}

QVariantList TolbekRepo::_payloadList(const QVariant& value, const QString& key) {
  // The exact type is tested, so a value that QVariant could merely convert is not accepted. A
  // missing key yields an invalid QVariant, which fails the list test below in the same way.
  if (value.typeId() != QMetaType::QVariantMap) return {};
  const QVariant entry = value.toMap().value(key);
  if (entry.typeId() != QMetaType::QVariantList) return {};
  return entry.toList();
}

QList<TolbekTemplate> TolbekRepo::parseTemplatesPayload(const QVariant& data) {
  QList<TolbekTemplate> out;
  for (const QVariant& item : _payloadList(data, QStringLiteral("templates"))) {
    if (item.typeId() != QMetaType::QVariantMap) continue;
    TolbekTemplate t = TolbekTemplate::fromMap(item.toMap());
    // With records without an id left out, an empty id can match nothing when byId searches this
    // list.
    if (!t.id.isEmpty()) out << std::move(t);
  }
  return out;
}

QList<TolbekClinic> TolbekRepo::parseClinicsPayload(const QVariant& data) {
  QList<TolbekClinic> out;
  for (const QVariant& item : _payloadList(data, QStringLiteral("clinics"))) {
    if (item.typeId() != QMetaType::QVariantMap) continue;
    TolbekClinic c = TolbekClinic::fromMap(item.toMap());
    // Clinics follow the same rule as templates: entries that are no map and records without an id
    // are left out.
    if (!c.id.isEmpty()) out << std::move(c);
  }
  return out;
}

namespace TolbekTemplateSelection {

std::optional<TolbekTemplate> byId(const QList<TolbekTemplate>& templates, const QString& id) {
  for (const TolbekTemplate& t : templates) {
    if (t.id == id) return t;
  }
  return std::nullopt;
}

std::optional<QString> preferredId(const QList<std::optional<QString>>& candidateIds,
                                   const QList<TolbekTemplate>& templates, bool fallbackToFirst) {
  // The order of the candidates decides, not that of the templates: with candidates none, "x",
  // "b", "a" and templates "a", "b", the result is "b", as none and the unknown "x" are passed
  // over.
  for (const std::optional<QString>& candidate : candidateIds) {
    if (!candidate) continue;
    if (auto found = byId(templates, *candidate)) return found->id;
  }
  if (fallbackToFirst && !templates.isEmpty()) return templates.first().id;
  return std::nullopt;
}

QString labelFor(const QString& selectLabel, const QString& noneLabel, const std::optional<QString>& selectedId,
                 const QList<TolbekTemplate>& templates) {
  // No selection is settled before the search, so the select label is left for an id that the list
  // does not hold.
  if (!selectedId) return noneLabel;
  if (auto found = byId(templates, *selectedId)) return found->name;
  return selectLabel;
}

}  // namespace TolbekTemplateSelection

namespace TolbekClinicSelection {

QString labelFor(const QList<TolbekClinic>& clinics, const QString& fallbackLabel,
                 const std::optional<QString>& selectedId) {
  if (selectedId) {
    for (const TolbekClinic& c : clinics) {
      if (c.id == *selectedId) return c.label();
    }
  }
  // Unlike the template label, this one makes no difference between no selection and an id missing
  // from the list.
  return fallbackLabel;
}

}  // namespace TolbekClinicSelection
