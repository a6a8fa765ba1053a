#include "base/text/recording_name.h"

#include <QRegularExpression>

const QStringList& RecordingName::audioExtensions() {
  static const QStringList extensions{QStringLiteral("aac"), QStringLiteral("wav"), QStringLiteral("webm"),
                                      QStringLiteral("m4a"), QStringLiteral("mp4")};
  return extensions;
}

QString RecordingName::parse(const QString& name) {
  // Suffix comparisons rather than a "$"-anchored pattern, which would also match before a final
  // line feed.
  QString base = name;
  if (base.endsWith(QLatin1String(".json"))) base.chop(5);
  for (const QString& ext : audioExtensions()) {
    if (base.endsWith(QLatin1Char('.') + ext)) {
      base.chop(ext.size() + 1);
      break;
    }
  }
  return base;
}

std::optional<QDateTime> RecordingName::timestamp(const QString& baseName) {
  static const QRegularExpression pattern(QStringLiteral("recording_([0-9]{8})_([0-9]{6})"));
  const auto m = pattern.match(baseName);
  if (!m.hasMatch()) return std::nullopt;
  const QString date = m.captured(1);
  const QString time = m.captured(2);
  const int year = date.left(4).toInt();
  const int month = date.mid(4, 2).toInt();
  const int day = date.mid(6, 2).toInt();
  const int seconds = time.left(2).toInt() * 3600 + time.mid(2, 2).toInt() * 60 + time.mid(4, 2).toInt();
  // Fields that overflow roll over into the next unit as on a wall clock (month 13 is January of
  // the next year, day 0 the last day of the previous month); year 0 is the year before 1.
  const QDate normalized = QDate(1, 1, 1)
                               .addMonths((year - 1) * 12 + (month - 1))
                               .addDays(day - 1 + seconds / 86400);
  const int rest = seconds % 86400;
  return QDateTime(normalized, QTime(rest / 3600, rest / 60 % 60, rest % 60), Qt::LocalTime);
}

QStringList RecordingName::audioCandidates(const QString& baseName) {
  QStringList names;
  for (const QString& ext : audioExtensions()) names.append(baseName + QLatin1Char('.') + ext);
  return names;
}
