// The catalogue a view shows its texts from, wherever the view was opened.
#pragma once

class AppLocalizations;
class QWidget;

namespace l10n {

// The catalogue of the nearest localisation scope above (or at) `view`. A view outside the root
// view (a window of its own, or one not yet placed) gets the root view's catalogue; with no root
// view, the catalogue of the language the root view would show (the chosen one, else the
// device's, else English). Never null; valid until the next change of language.
const AppLocalizations& catalogueFor(const QWidget* view);

}  // namespace l10n
