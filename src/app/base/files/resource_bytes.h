// The bytes of a bundled resource (":/…") as a QByteArray. An uncompressed resource is handed out as
// it lies in the module's memory, without a copy: only the pages a reader touches become resident. A
// compressed one is unpacked into a copy. A path that names no resource (or a folder) gives an empty
// array.
#pragma once

#include <QByteArray>
#include <QString>

QByteArray resourceBytes(const QString& path);
