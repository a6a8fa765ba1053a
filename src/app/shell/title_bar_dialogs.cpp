/*
 * Builds the bodies of two modal dialogs and opens them over the application's navigator, or over
 * the caller when there is none. Each function first settles the context, then reads the texts
 * from the catalogue at that context, and hands showKvModal a builder that creates the body under
 * the route's context. The calls return without waiting for the dialog to close.
 */
#include "shell/title_bar_dialogs.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "shell/title_bar_menus.h"
#include "ui/kv/kv_label.h"
#include "ui/kv/kv_modal.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/view_catalogue.h"
#include "ui/theme/kv_text.h"
#include "ui/theme/kv_tokens.h"

namespace {

// Keys shown as a key cap: mono 11.5 in the muted-text colour on the raised surface, with a
// line-coloured border and corners of radius 6.
class KeyCap : public QWidget {
 public:
  // Fixes the size once from the text, with 8 px to each side and 4 px above and below. The font
  // must stay the one paintEvent uses, or the keys no longer fit their cap.
  KeyCap(QString keys, QWidget* parent) : QWidget(parent), _keys(std::move(keys)) {
    setObjectName(QStringLiteral("keyCap"));
    const QFontMetrics metrics(KVText::mono(11.5).font());
    setFixedSize(metrics.horizontalAdvance(_keys) + 16, metrics.height() + 8);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const KvTokens& t = KvTokens::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(t.line, 1));
    p.setBrush(t.raisedSurface);
    // The half-pixel inset centres the 1 px pen on whole pixels; without it the border would
    // straddle the widget's edge and be clipped.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    p.setFont(KVText::mono(11.5).font());
    p.setPen(t.mutedText);
    // Keys read left to right in every language.
    p.setLayoutDirection(Qt::LeftToRight);
    p.drawText(rect(), Qt::AlignCenter, _keys);
  }

 private:
  QString _keys;
};

// A one-pixel line that separates two shortcut rows and takes its colour at paint time, so it
// follows the theme.
class Hairline : public QWidget {
 public:
  explicit Hairline(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), KvTokens::of(this).line); }
};

}  // namespace

AppNavigatorKey& desktopAppNavigatorKey() {
  static auto* key = new AppNavigatorKey();  // never destroyed
  return *key;
}

namespace title_bar {

// Looks the navigator up on each call, so one that has been replaced or destroyed since the last
// dialog is noticed.
QWidget* dialogContext(QWidget* caller) {
  QWidget* navigator = desktopAppNavigatorKey().currentContext();
  return navigator ? navigator : caller;
}

}  // namespace title_bar

void showTitleBarShortcutsModal(QWidget* context) {
  QWidget* at = title_bar::dialogContext(context);
  const AppLocalizations& l10n = l10n::catalogueFor(at);
  const QList<std::pair<QString, QString>> rows = title_bar::shortcutRows(l10n);
  // The rows are captured by value, so the builder does not depend on this function's locals still
  // existing when it runs.
  std::function<QWidget*(const KvModalRoute<bool>&)> body = [rows](const KvModalRoute<bool>& route) {
    auto* list = new QWidget(route.context());
    list->setObjectName(QStringLiteral("shortcutRows"));
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (qsizetype i = 0; i < rows.size(); ++i) {
      // Lines go between rows only: three rows get two lines, with none above the first.
      if (i > 0) column->addWidget(new Hairline(list));
      auto* row = new QHBoxLayout();
      row->setContentsMargins(0, 9, 0, 9);
      // The stretch gives the label the spare width and lines the key caps up at the trailing
      // edge.
      row->addWidget(new KvLabel({.text = rows[i].first, .fontSize = 14}, list), 1);
      row->addWidget(new KeyCap(rows[i].second, list));
      column->addLayout(row);
    }
    return list;
  };
  KvModalOptions<bool> options;
  options.eyebrow = l10n.shell_menuHelp();
  detach(showKvModal<bool>(at, body, l10n.shell_menuKeyboardShortcuts(), options), "title bar: shortcuts dialog");
}

void showTitleBarAboutModal(QWidget* context) {
  QWidget* at = title_bar::dialogContext(context);
  const AppLocalizations& l10n = l10n::catalogueFor(at);
  const QString text = l10n.shell_aboutBody();
  // Captures the text itself and not the catalogue reference, so the builder needs nothing else
  // from this call.
  std::function<QWidget*(const KvModalRoute<bool>&)> body = [text](const KvModalRoute<bool>& route) -> QWidget* {
    return new KvLabel({.text = text, .fontSize = 14, .color = &KvTokens::mutedText, .maxLines = 12, .lineHeight = 1.6},
                       route.context());
  };
  KvModalOptions<bool> options;
  options.eyebrow = QStringLiteral("DizoduRorari");
  detach(showKvModal<bool>(at, body, l10n.shell_menuAbout(), options), "title bar: about dialog");
}
