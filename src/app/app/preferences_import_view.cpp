/*
 * Builds the whole window in its constructor and keeps no pointers to the parts, which are
 * children of the dialog and go with it. Language and brightness come from the options, while
 * frame, labels and layout come from the start_dialog helpers. Nothing here runs or watches the
 * import; the code that creates the window also shows and closes it.
 */
#include "app/preferences_import_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/start_dialog.h"
#include "ui/l10n/app_localizations.h"
#include "ui/widgets/circular_progress_indicator.h"

PreferencesImportView::PreferencesImportView(Options options, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("PreferencesImportView"));
  // A title bar without a close button: there is nothing to cancel.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  // Has to come before AppLocalizations::of(this) below, which looks the texts up from this
  // dialog.
  AppLocalizationsScope::install(this, AppLocalizationsDelegate::instance().load(options.locale));
  const AppTheme& theme = AppTheme::forBrightness(options.brightness);
  start_dialog::frame(this, theme, options.locale);
  const AppLocalizations& l10n = *AppLocalizations::of(this);
  // Read only after frame() has set it from the locale; before that it would not yet follow
  // options.locale.
  const Qt::LayoutDirection direction = layoutDirection();

  auto* text = new QVBoxLayout();
  QLabel* title = start_dialog::textLabel(this, "preferencesImportTitle", theme.textTheme.titleLarge);
  start_dialog::setParagraph(title, l10n.preferencesImport_title(), direction);
  QLabel* body = start_dialog::textLabel(this, "preferencesImportBody",
                                         theme.textTheme.bodyMedium.withColor(theme.colorScheme.onSurfaceVariant));
  start_dialog::setParagraph(body, l10n.preferencesImport_body(), direction);
  text->addWidget(title);
  text->addWidget(body);
  auto* busy = new CircularProgressIndicator(this);
  busy->setObjectName(QStringLiteral("preferencesImportBusy"));
  text->addSpacing(6);
  text->addWidget(busy, 0, Qt::AlignLeading);
  start_dialog::messageLayout(this, text, nullptr);
}
