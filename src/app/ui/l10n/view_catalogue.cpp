#include "ui/l10n/view_catalogue.h"

#include <QApplication>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "ui/l10n/app_localizations.h"
#include "ui/l10n/locale_resolution.h"
#include "ui/l10n/locale_service.h"
#include "ui/widgets/modal_overlay.h"

namespace l10n {
namespace {

// The scope of the application's root view, preferring one on screen.
// The root last found on screen is asked first: a view made before it joins its window looks its
// texts up one by one, and a walk over every widget for each text grows with the screen.
const AppLocalizationsScope* rootScope() {
  static QPointer<QWidget> lastShownRoot;
  if (QWidget* root = lastShownRoot.data(); root && root->isVisible() &&
                                            root->property(ModalOverlay::kApplicationRootProperty).toBool()) {
    if (const AppLocalizationsScope* scope = AppLocalizationsScope::on(root)) return scope;
  }
  const AppLocalizationsScope* found = nullptr;
  for (QWidget* w : QApplication::allWidgets()) {
    if (!w->property(ModalOverlay::kApplicationRootProperty).toBool()) continue;
    if (const AppLocalizationsScope* scope = AppLocalizationsScope::on(w)) {
      if (w->isVisible()) {
        lastShownRoot = w;
        return scope;
      }
      if (!found) found = scope;
    }
  }
  return found;
}

// One catalogue per language for views that no scope reaches; kept for the life of the process.
const AppLocalizations& sharedCatalogue(const QLocale& locale) {
  static auto* catalogues = new QHash<QString, std::shared_ptr<const AppLocalizations>>();
  const QString key = locale.bcp47Name();
  auto it = catalogues->find(key);
  if (it == catalogues->end()) it = catalogues->insert(key, AppLocalizationsDelegate::instance().load(locale));
  return **it;
}

}  // namespace

const AppLocalizations& catalogueFor(const QWidget* view) {
  if (const AppLocalizations* own = AppLocalizations::of(view)) return *own;
  if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
    if (const AppLocalizationsScope* root = rootScope()) return root->catalogue();
  }
  return sharedCatalogue(resolveAppLocale(LocaleService::instance().locale().value()));
}

}  // namespace l10n
