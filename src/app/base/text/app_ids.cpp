#include "base/text/app_ids.h"

#include <QUuid>

QString AppIds::uuidV4() {
  // createUuid draws from the system's secure random source and sets version 4 and the variant.
  return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}
