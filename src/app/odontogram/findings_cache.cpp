#include "odontogram/findings_cache.h"

#include <nlohmann/json.hpp>

#include "base/errors/format_error.h"
#include "base/prefs/preferences.h"
#include "base/prefs/prefs_keys.h"
#include "odontogram/odontogram_log.h"

QString FindingsRepositoryCache::_cacheKey(const std::optional<QString>& uid,
                                           const std::optional<QString>& patientId) {
  return PrefsKeys::odoFindings(uid.value_or(QStringLiteral("noauth")), patientId.value_or(QStringLiteral("nopatient")));
}

std::optional<QList<Finding>> FindingsRepositoryCache::read(const Preferences& prefs, const QString& key) {
  const std::optional<QVariant> stored = prefs.value(key);
  if (!stored) return std::nullopt;
  // A line of the file that no longer reads as one text comes back as a list: damage, dropped
  // here; the chart's cloud copy brings the findings back.
  if (stored->typeId() != QMetaType::QString) throw FormatError(QStringLiteral("the cached chart is not stored as a text"));
  const std::optional<QString> text = stored->toString();

  const auto json = nlohmann::ordered_json::parse(text->toStdString(), nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded()) throw FormatError(QStringLiteral("the cached chart is not JSON"));
  if (!json.is_array()) throw FormatError(QStringLiteral("the cached chart is not a list"));
  for (const auto& element : json)
    if (!element.is_object()) throw FormatError(QStringLiteral("the cached chart holds an element that is not an object"));

  QList<Finding> out;
  int skipped = 0;
  for (const auto& element : json) {
    try {
      out.append(Finding::fromJson(element));
    } catch (const std::exception& e) {
      ++skipped;
      qCDebug(lcOdontogram).noquote() << QStringLiteral("cached finding skipped: ") + QString::fromUtf8(e.what());
    }
  }
  // An entry of an older or damaged form: the first snapshot of the chart brings the finding back.
  if (skipped > 0)
    qCWarning(lcOdontogram).noquote() << QStringLiteral("%1 cached findings of the chart could not be read and are left "
                                                        "out; the chart's cloud copy brings them back")
                                             .arg(skipped);
  return out;
}

void FindingsRepositoryCache::write(Preferences& prefs, const QString& key, const QList<Finding>& findings) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const Finding& f : findings) list.push_back(f.toJson());
  prefs.write(key, QString::fromStdString(list.dump()));
}
