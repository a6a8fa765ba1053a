/*
 * Maps a finding type to its label in the given catalogue, so the caller chooses the language by
 * the catalogue it passes.
 */
#include "odontogram/views/finding_type_label.h"

#include "ui/l10n/app_localizations.h"

QString findingTypeLabel(const AppLocalizations& l10n, FindingType type) {
  switch (FindingType::Value(type)) {
    case FindingType::caries:
      return l10n.odo_findingType_caries();
    case FindingType::restoration:
      return l10n.odo_findingType_restoration();
    case FindingType::crown:
      return l10n.odo_findingType_crown();
    case FindingType::endo:
      return l10n.odo_findingType_endo();
    case FindingType::missing:
      return l10n.odo_findingType_missing();
    case FindingType::watch:
      return l10n.odo_findingType_watch();
  }
  // A value that matches no case falls back to the type's own name, which does not come from the
  // catalogue.
  return type.name();
}
