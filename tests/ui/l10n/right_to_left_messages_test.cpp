// Every Arabic text of the catalogue reads from right to left: a sentence that opens with a word
// written the other way (the product's name, "OCR", "SEK") keeps that word isolated, so that the
// sentence does not take its direction and read out of order (the name at the wrong end of the
// line). Each plural form is read on its own; the parameters are left out (the views isolate what
// they insert).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include "base/text/bidi_text.h"
#include "support/test_paths.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace right_to_left_messages_test {

namespace {

bool hasArabic(const QString& text) {
  for (const char32_t c : text.toUcs4())
    if (QChar::direction(c) == QChar::DirAL || QChar::direction(c) == QChar::DirR) return true;
  return false;
}

// The texts of a message as a reader meets them: each plural form on its own, without the
// parameters and the syntax around them.
QStringList formsOf(QString message) {
  static const QRegularExpression parameter(QStringLiteral(R"(\{\w+\})"));
  static const QRegularExpression pluralHead(QStringLiteral(R"(\{\w+,\s*plural,)"));
  static const QRegularExpression formStart(QStringLiteral(R"((=\d+|zero|one|two|few|many|other)\s*\{)"));
  message.replace(parameter, QString());
  message.replace(pluralHead, QStringLiteral("\n"));
  message.replace(formStart, QStringLiteral("\n"));
  message.replace(QLatin1Char('}'), QLatin1Char('\n'));
  return message.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

}  // namespace

TEST(RightToLeftMessages, EveryArabicTextStartsFromTheRight) {
  const QDir messages(QStringLiteral(DR_SOURCE_DIR "/src/app/ui/l10n/messages"));
  int read = 0;
  QStringList wrong;
  for (const QString& feature : messages.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile file(messages.filePath(feature + QStringLiteral("/ar.json")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << feature.toStdString();
    const QJsonObject texts = QJsonDocument::fromJson(file.readAll()).object();
    for (auto it = texts.begin(); it != texts.end(); ++it) {
      if (it.key().startsWith(QLatin1Char('@')) || !it.value().isString()) continue;
      ++read;
      for (const QString& form : formsOf(it.value().toString())) {
        if (!hasArabic(form)) continue;
        if (bidi_text::paragraphDirection(form, Qt::RightToLeft) != Qt::RightToLeft)
          wrong << feature + QLatin1Char('/') + it.key() + QStringLiteral(": ") + form;
      }
    }
  }
  EXPECT_GT(read, 1000) << "the Arabic catalogue was read";
  EXPECT_TRUE(wrong.isEmpty()) << wrong.join(QLatin1Char('\n')).toStdString();
}

}  // namespace right_to_left_messages_test
