#include "ui/l10n/view_catalogue.h"

#include <QApplication>
#include <QHash>
#include <QWidget>
#include <memory>

#include "ui/l10n/app_localizations.h"
#include "ui/l10n/locale_resolution.h"
#include "ui/l10n/locale_service.h"
#include "ui/widgets/modal_overlay.h"

namespace l10n {
namespace {

// The scope of the application's root view, preferring one on screen.
const AppLocalizationsScope* rootScope() {
  const AppLocalizationsScope* found = nullptr;
  for (QWidget* w : QApplication::allWidgets()) {
    if (!w->property(ModalOverlay::kApplicationRootProperty).toBool()) continue;
    if (const AppLocalizationsScope* scope = AppLocalizationsScope::on(w)) {
      if (w->isVisible()) return scope;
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
