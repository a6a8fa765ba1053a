// The sentence that tells the user why a model download failed, in the catalogue's language.
#pragma once

#include <QString>

#include "recording/model_download_failure.h"

class AppLocalizations;

QString modelDownloadFailureText(ModelDownloadFailure failure, const AppLocalizations& l10n);
