#include "audits/visit_audit_markdown.h"

#include <QRegularExpression>
#include <QStringList>

#include "base/text/ecma_text.h"

namespace {

// Each pattern is matched against one whole line (no line feed inside). They are written with
// ECMAScript's classes: \s is any white space or line terminator, \d an ASCII digit, "." anything
// but a line terminator, and "$" the very end.
struct LinePatterns {
  QRegularExpression h1;         // "# Title"
  QRegularExpression h2;         // "## Rule" … "###### Rule"
  QRegularExpression bullet;     // "- Rule", "* [x] Rule", "1. Rule", "2) Rule", indented by at most one
  QRegularExpression subBullet;  // the same, indented by two or more

  LinePatterns() {
    const QString s = QStringLiteral("[") + ecma::kWhitespaceClass + QStringLiteral("]");
    const QString any = QStringLiteral("([^\\n\\r\\x{2028}\\x{2029}]+)\\z");
    const QString item = QStringLiteral("(?:[-*+]|[0-9]+[.)])") + s + QStringLiteral("+(?:\\[[ xX]\\]") + s +
                         QStringLiteral("*)?") + any;
    h1.setPattern(QStringLiteral("^#") + s + QStringLiteral("+") + any);
    h2.setPattern(QStringLiteral("^#{2,6}") + s + QStringLiteral("+") + any);
    bullet.setPattern(QStringLiteral("^") + s + QStringLiteral("?") + item);
    subBullet.setPattern(QStringLiteral("^") + s + QStringLiteral("{2,}") + item);
    for (QRegularExpression* re : {&h1, &h2, &bullet, &subBullet}) re->optimize();
  }
};

const LinePatterns& patterns() {
  static const LinePatterns shared;
  return shared;
}

// Capture 1 of a match of the whole line; none when the line does not match.
std::optional<QString> capture(const QRegularExpression& re, const QString& line) {
  const QRegularExpressionMatch m = re.match(line);
  if (!m.hasMatch()) return std::nullopt;
  return m.captured(1);
}

// Appends the line and a line feed. Two plain appends: a string builder appended with += reserves
// only the exact size, which makes a long text's growth quadratic.
void appendLine(QString& text, const QString& line) {
  text += line;
  text += QLatin1Char('\n');
}

QString ruleId(qsizetype position) { return QStringLiteral("r%1").arg(position); }

// At most 78 UTF-16 code units; a longer text keeps 77 (76 rather than split a surrogate pair)
// and ends in "…".
QString shortTitle(const QString& text) {
  constexpr qsizetype kMax = 78;
  if (text.size() <= kMax) return text;
  qsizetype keep = kMax - 1;
  if (text.at(keep - 1).isHighSurrogate()) --keep;
  return text.left(keep) + QChar(0x2026);
}

}  // namespace

VisitAuditChecklist parseVisitAuditMarkdown(const QString& markdown) {
  const LinePatterns& re = patterns();
  QString normalized = markdown;
  normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  const QStringList lines = normalized.split(QLatin1Char('\n'));

  // Headings first: "##" … "######" open a rule; what follows up to the next one is its detail.
  VisitAuditChecklist out;
  std::optional<QString> pendingTitle;
  QString intro;
  QString pendingDetail;
  const auto closeRule = [&] {
    if (!pendingTitle) return;
    if (out.rules.size() < kMaxVisitAuditRules)
      out.rules.append(VisitAuditRule{ruleId(out.rules.size() + 1), ecma::trimmed(*pendingTitle), ecma::trimmed(pendingDetail)});
    else
      out.truncated = true;
    pendingTitle.reset();
    pendingDetail.clear();
  };
  for (const QString& line : lines) {
    if (auto h2 = capture(re.h2, line)) {
      closeRule();
      pendingTitle = std::move(h2);
      continue;
    }
    if (!out.title && !pendingTitle) {
      if (auto h1 = capture(re.h1, line)) {
        out.title = ecma::trimmed(*h1);
        continue;
      }
    }
    appendLine(pendingTitle ? pendingDetail : intro, line);
  }
  closeRule();
  if (!out.rules.isEmpty()) {
    out.instructions = ecma::trimmed(intro);
    return out;
  }

  // Bullets next: each makes a rule, and deeper-indented bullets under it make its detail.
  QList<VisitAuditRule> rules;
  QList<QString> subDetails;
  QString instructions;
  bool truncated = false;
  for (const QString& line : lines) {
    if (out.title && re.h1.match(line).hasMatch()) continue;
    if (!rules.isEmpty()) {
      if (auto sub = capture(re.subBullet, line)) {
        appendLine(subDetails.last(), ecma::trimmed(*sub));
        continue;
      }
    }
    if (auto bullet = capture(re.bullet, line)) {
      if (rules.size() < kMaxVisitAuditRules) {
        const QString title = ecma::trimmed(*bullet);
        if (!title.isEmpty()) {
          rules.append(VisitAuditRule{ruleId(rules.size() + 1), title, QString()});
          subDetails.append(QString());
        }
      } else {
        truncated = true;
      }
      continue;
    }
    appendLine(instructions, line);
  }
  if (!rules.isEmpty()) {
    for (qsizetype i = 0; i < rules.size(); ++i) rules[i].detail = ecma::trimmed(subDetails[i]);
    out.instructions = ecma::trimmed(instructions);
    out.rules = std::move(rules);
    out.truncated = truncated;
    return out;
  }

  // Neither: the whole text but its title is one requirement, named by its first line.
  const QString body = ecma::trimmed(intro);
  out.truncated = false;
  if (!body.isEmpty())
    out.rules.append(VisitAuditRule{QStringLiteral("r1"), shortTitle(ecma::trimmed(body.section(QLatin1Char('\n'), 0, 0))), body});
  return out;
}
