// The parts of the compliance tab: its palette, the score card with the count dots, one card per
// check, the BigQuery banner and the error card. Each part is built from its values once; the tab
// makes them anew when what it shows changes.
#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>

#include "audits/compliance_model.h"

class KvButton;
class KvIconButton;
class KvLabel;
class QLabel;

// The tab's palette, one per theme brightness. The status colours carry meaning (fail is the
// accent); the rest is styling.
struct CompTheme {
  QColor muted;  // also the colour of unknown
  QColor accent;
  QColor pass;
  QColor warn;
  QColor fail;

  static const CompTheme& light();
  static const CompTheme& dark();
  // The palette of the theme that applies to `context`.
  static const CompTheme& of(const QWidget* context);

  QColor statusColor(ComplianceStatus status) const;
  // Pass from 80, warn from 50, fail below.
  QColor scoreColor(int score) const;
};

// A small filled circle in a colour, then a text.
class ComplianceCountDot : public QWidget {
  Q_OBJECT
 public:
  ComplianceCountDot(QColor color, QString text, QWidget* parent = nullptr);
  QColor color() const { return _color; }
  QString text() const;

 private:
  QColor _color;
  KvLabel* _label;
};

class ComplianceScoreCard : public QWidget {
  Q_OBJECT
 public:
  struct Props {
    ComplianceReport report;
    std::function<void()> onReload;
    std::function<void()> onAuditReport;
    std::function<void()> onExport;
  };
  explicit ComplianceScoreCard(Props props, QWidget* parent = nullptr);

  // "<score>/100".
  QString scoreText() const;
  QColor scoreColor() const { return _scoreColor; }
  const QList<ComplianceCountDot*>& countDots() const { return _dots; }
  KvIconButton* exportButton() const { return _export; }
  KvIconButton* refreshButton() const { return _refresh; }
  KvButton* auditReportButton() const { return _auditReport; }

 private:
  Props _props;
  QColor _scoreColor;
  KvLabel* _score;
  KvIconButton* _export;
  KvIconButton* _refresh;
  KvButton* _auditReport;
  QList<ComplianceCountDot*> _dots;
};

// One check: title and status chip, message, details, legal reference with the attest button where
// one applies, and the check text.
class ComplianceItemCard : public QWidget {
  Q_OBJECT
 public:
  struct Props {
    ComplianceCheckResult result;
    std::function<void(const ComplianceItemDef&)> onAttest;
  };
  explicit ComplianceItemCard(Props props, QWidget* parent = nullptr);

  const ComplianceCheckResult& result() const { return _props.result; }
  // Only attestations that do not pass have one: "Renew" for a failing one with a due date.
  KvButton* attestButton() const { return _attest; }
  QString chipText() const { return _chipText; }
  QColor chipColor() const { return _chipColor; }
  QString legalText() const;

 private:
  Props _props;
  QString _chipText;
  QColor _chipColor;
  QLabel* _legal;
  KvButton* _attest = nullptr;
};

// An info icon and a text on the soft surface.
class ComplianceInfoBanner : public QWidget {
  Q_OBJECT
 public:
  explicit ComplianceInfoBanner(QString text, QWidget* parent = nullptr);
  QString text() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  KvLabel* _label;
};

// "Could not read clinic data." with a button that tries again.
class ComplianceErrorCard : public QWidget {
  Q_OBJECT
 public:
  explicit ComplianceErrorCard(std::function<void()> onRetry, QWidget* parent = nullptr);
  KvButton* retryButton() const { return _retry; }

 private:
  KvButton* _retry;
};
