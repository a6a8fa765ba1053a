// A walk over the whole application as a clinic meets it in its first hour: the product's root
// view, signed in for real on the Auth emulator, over a clinic like the local cloud's demo clinic
// (its patients, bookings, chart and cloud recording, written by the same seeding script, and a
// patient and a booking with long names and notes). At each window size it goes through the setup
// guide's steps, the guided tour's steps and its voice step, every tab (with the detail of a
// recording and of a patient, the Schedule's week, the Forms builder's tabs) and the app's dialogs,
// and at every stop it collects what is drawn short: a text cut or ended with an ellipsis where its
// view does not cut it by design, a scroll bar inside a dialog or card that is meant to fit, and an
// element of the tour's step that the step's card covers. It goes to the tabs with the keyboard
// where it takes the keys and in every narrow window (through the drawer, which Escape closes too),
// and checks the focus in the page after each; under each dialog it checks that the window's go-to
// shortcuts rest, that the focus comes back to the control that opened it, and that a change of
// language with it open leaves the dialog in one language and the page beneath drawn. Each finding
// names the stop, the text, the language and the size.
//
// With DIZODU_WALK_SHOTS set to a folder (and a real X display), each stop is also saved as a
// picture of the whole screen, named by language, size and stop.
#pragma once

#include <QSize>
#include <QString>
#include <QStringList>
#include <memory>

namespace app_walk {

// Walks the app in `language`: all of it at each of `wholeSizes` (the keyboard at the first), and
// the tour and the tabs at each of `fittingSizes`; the findings, one per line.
QStringList walk(const QString& language, const QList<QSize>& wholeSizes, const QList<QSize>& fittingSizes);

// Why the walk cannot run here (a peer missing), or nothing.
std::optional<QString> missingPeer();

}  // namespace app_walk
