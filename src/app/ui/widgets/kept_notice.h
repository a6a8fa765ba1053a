// A notice that names where the app kept what it could not read (set_aside, kept_values): each
// text a wrapped line in the error colour, and the places inside a text one a line, each a run of
// its own direction with the system's separators, so that a path reads whole in every language.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace kept_notice {

// The places as a text puts them: one a line.
QString places(const QStringList& places);

// A column of the texts; none when there is no text.
QWidget* make(const QStringList& texts, const QString& objectName, QWidget* parent);

}  // namespace kept_notice
