// The full-screen chart of one patient: the mini mouth to pick a quadrant, the arch of that
// quadrant, live dictation of findings with a review step before they are saved, and manual entry
// per tooth through the tooth sheet.
//
// Opened from a recording, the page shows the recording's chart marks as drafts: drawn dashed and
// not stored until saved. A draft has the id its mark is saved under from the recording, so a mark
// that is stored already shows as its stored finding.
//
// The page owns its chart repository and its dictation; both go with the page. A tooth stays
// selected after its sheet has closed, so the edit button reopens it, until another tooth is
// tapped or another quadrant is chosen.
#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "accounts/actor_repo.h"
#include "base/async/task.h"
#include "odontogram/dictation_controller.h"
#include "odontogram/findings_repository.h"
#include "odontogram/tooth.h"
#include "odontogram/transcript_mark.h"

class AppLocalizations;
class BigArchView;
class DictationStatusPill;
class EntryChip;
class KvButton;
class LivePartialCard;
class MiniMouth;
class ModalOverlay;
class QAbstractButton;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class Waveform;

class OdontogramPage : public QWidget {
  Q_OBJECT
 public:
  // What the opener hands over.
  struct Inputs {
    QString patientName;  // may be empty
    QString patientPersonalId;
    QList<TranscriptMark> draftMarks;
    std::optional<QString> recordingId;
    // The tooth the chart opens on: its quadrant is shown and the tooth selected; none: the first
    // quadrant, nothing selected.
    std::optional<int> tooth;
  };

  // The collaborators; an empty member takes the product's.
  struct Services {
    FindingsRepository::Options repository;
    DictationController::Services dictation;
    std::shared_ptr<ActorRepo> actors;        // default: the signed-in account and its signature name
    std::optional<QString> languageCode;      // default: the device's language
    std::function<void()> onBack;             // the back button
    // Shows a snack bar; default: the messenger of the page's window.
    std::function<void(const QString&)> showSnack;
  };

  explicit OdontogramPage(Inputs inputs, Services services = {}, QWidget* parent = nullptr);
  ~OdontogramPage() override;

  // The drafts the page shows for the marks of a recording: each mark becomes the finding it is
  // saved as, made by "ai-draft" at `now`.
  static QList<Finding> draftsFromMarks(const QList<TranscriptMark>& marks, const std::optional<QString>& recordingId,
                                        const PreciseDateTime& now);
  // "Save 1 finding", "Save 3 findings", in the language of `l10n` (the page's own).
  static QString saveLabel(int count, const AppLocalizations& l10n);

  // The microphone button: listening turns to review, anything else starts listening.
  Task<void> toggleListen();
  // The save button: writes the dictation's entries to the chart.
  Task<void> saveAllFromDictation();
  // A tap on a tooth (and the edit button): opens the tooth's sheet; completes when it closed.
  Task<void> openSheet(int fdi);

  FindingsRepository& repository() const { return *_repository; }
  DictationController& dictation() const { return *_dictation; }
  Quadrant selectedQuadrant() const { return _quadrant; }
  std::optional<int> selectedTooth() const { return _selectedTooth; }

  // The views, for the screen's tests.
  QString titleText() const;
  // The patient name line as shown; empty when hidden.
  QString patientNameText() const;
  // The draft banner's text; empty when hidden.
  QString bannerText() const;
  // The error panel's text; empty when the panel is not shown.
  QString errorText() const;
  bool showsProgress() const;
  bool showsChart() const;
  DictationStatusPill* statusPill() const { return _pill; }
  MiniMouth* miniMouth() const { return _miniMouth; }
  BigArchView* archView() const { return _arch; }
  QAbstractButton* micButton() const;
  QAbstractButton* backButton() const { return _back; }
  // None when not shown.
  KvButton* saveButton() const;
  QAbstractButton* editButton() const;
  Waveform* waveform() const { return _waveform; }
  LivePartialCard* partialCard() const;
  QList<EntryChip*> entryChips() const;

 private:
  class MicButton;
  class EditButton;

  void _refreshBody();
  void _refreshDictation();
  void _rebuildEntries();
  void _selectQuadrant(Quadrant quadrant);
  void _selectTooth(std::optional<int> fdi);
  // A duration of 0 takes the messenger's own.
  void _showSnack(const QString& text, int durationMs);
  QWidget* _buildChart();
  QWidget* _buildBottomBar();

  Inputs _inputs;
  Services _services;
  std::unique_ptr<FindingsRepository> _repository;
  std::unique_ptr<DictationController> _dictation;
  Quadrant _quadrant = Quadrant::upperRight;
  std::optional<int> _selectedTooth;
  QPointer<ModalOverlay> _sheet;

  QAbstractButton* _back = nullptr;
  QLabel* _patientName = nullptr;
  QLabel* _title = nullptr;
  DictationStatusPill* _pill = nullptr;
  QStackedWidget* _body = nullptr;
  QWidget* _progress = nullptr;
  QWidget* _errorPanel = nullptr;
  QLabel* _errorLabel = nullptr;
  QScrollArea* _chartScroll = nullptr;
  QWidget* _banner = nullptr;
  QLabel* _bannerLabel = nullptr;
  MiniMouth* _miniMouth = nullptr;
  BigArchView* _arch = nullptr;
  LivePartialCard* _partial = nullptr;
  QWidget* _sessionHeader = nullptr;
  QLabel* _sessionCount = nullptr;
  QVBoxLayout* _entryColumn = nullptr;
  QList<EntryChip*> _chips;
  QStringList _chipIds;
  MicButton* _mic = nullptr;
  KvButton* _save = nullptr;
  Waveform* _waveform = nullptr;
  EditButton* _edit = nullptr;
};

// Pushes the chart page over the window of `context` as a page of its own; its back button pops it.
// Completes when the page has gone.
Task<void> openOdontogramPage(QWidget* context, OdontogramPage::Inputs inputs);
