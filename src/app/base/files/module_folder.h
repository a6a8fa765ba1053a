// Where the application module's own files lie on disk: the folder of the binary that holds the
// module's code, and the data folder beside it that the build fills (fonts, speech libraries).
#pragma once

#include <QString>
#include <QStringList>

// The folder of the binary that holds this code: the module library in the product and the tests,
// the executable itself where the code is linked in statically. Empty when it cannot be told.
QString moduleFolder();

// The folders a bundled data file is looked for in, first match wins: "<module folder>/data" and
// "<application folder>/data".
QStringList moduleDataFolders();

// The first existing "<folder>/<relativePath>" of `moduleDataFolders()`, or an empty string.
QString moduleDataFile(const QString& relativePath);
