// The views of a cloud recording's detail page: the app bar with its menu, the collapsible card
// that holds each section, the patient header, the summary configuration with its regenerate
// button, and the scrolling column that stacks the sections. All of them show what they are given
// and run the given actions; the page rebuilds them when its state changes.
//
// The summary is HTML written by the backend. It is shown as read-only rich text that loads no
// resource (no image, no style sheet, local or remote) and follows no link.
#pragma once

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTextBrowser>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "accounts/tolbek_records.h"
#include "odontogram/transcript_mark.h"

class AudioPanel;
class HighlightedTranscriptText;
class KvButton;
class KvIconButton;
class KvTextController;
class KvTextInput;
class OdontogramOverviewSection;
class QComboBox;
class QLabel;
class QMenu;
class QScrollArea;
class QVBoxLayout;
class RecordingDetailAudioController;
class TranscriptAnchorKey;

// Rich text from outside: shown, selectable, never fetched from or navigated. Its document answers
// every resource itself (an image becomes a transparent pixel), so neither the document nor the
// image loader falls back to reading a file the text names.
class SummaryHtmlView : public QTextBrowser {
  Q_OBJECT
 public:
  explicit SummaryHtmlView(QWidget* parent = nullptr);
  // The HTML with its line breaks removed, at `fontSize` px with a line height of 1.35.
  void setSummaryHtml(const QString& html, double fontSize);
  // How many resources the text asked for (each was refused).
  int refusedResources() const;

  QVariant loadResource(int type, const QUrl& name) override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
};

// A rounded card with a header row (title and an arrow) that opens and closes it. Open, it shows
// the given view, else the text (as HTML when asked), else "<title> not available".
class DetailSection : public QWidget {
  Q_OBJECT
 public:
  struct Props {
    QString title;
    std::optional<QString> text;
    QWidget* content = nullptr;  // taken over
    bool open = false;
    std::function<void()> onToggle;
    bool html = false;
  };

  explicit DetailSection(Props props, QWidget* parent = nullptr);

  bool isOpen() const { return _open; }
  QWidget* header() const { return _header; }
  // The view under the header; nullptr while closed.
  QWidget* body() const { return _body; }
  // The text shown when there is neither a view nor a text.
  QString placeholderText() const { return _placeholder; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QWidget* _header = nullptr;
  QWidget* _body = nullptr;
  QString _placeholder;
  bool _open = false;
};

class RecordingDetailAppBar : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = 56;

  struct Props {
    QString title;
    bool hasSummary = false;
    bool hasTranscript = false;
    std::function<void()> onBack;  // none: no back arrow
    std::function<void()> onDelete;
    std::function<void()> onExportSummary;
    std::function<void()> onExportTranscript;
  };

  explicit RecordingDetailAppBar(Props props, QWidget* parent = nullptr);

  QString title() const;
  KvIconButton* menuButton() const { return _menuButton; }
  // The menu as it opens: export summary, export transcript, a separator, delete.
  QMenu* buildMenu();
  void openMenu();

 private:
  Props _props;
  QLabel* _title = nullptr;
  KvIconButton* _menuButton = nullptr;
  QPointer<QMenu> _menu;
};

class RecordingDetailPatientHeader : public QWidget {
  Q_OBJECT
 public:
  struct Props {
    QString patientName;
    QString dateLine;
    std::function<void()> onPickPatient;
    std::function<void()> onOpenOdontogram;  // none while no patient is linked
  };

  explicit RecordingDetailPatientHeader(Props props, QWidget* parent = nullptr);

  QString nameText() const;
  QString dateText() const;
  KvIconButton* editButton() const { return _edit; }
  KvButton* odontogramButton() const { return _odontogram; }
  // The hint beside a disabled chart button; nullptr when the button works.
  QLabel* hint() const { return _hint; }

 private:
  QLabel* _name = nullptr;
  QLabel* _date = nullptr;
  KvIconButton* _edit = nullptr;
  KvButton* _odontogram = nullptr;
  QLabel* _hint = nullptr;
};

class RegenerateSummaryButton : public QWidget {
  Q_OBJECT
 public:
  struct Props {
    bool insideConfiguration = false;
    bool journalMode = false;
    bool regenerating = false;
    std::optional<QString> selectedTemplateId;
    std::function<void()> onRegenerate;
  };

  explicit RegenerateSummaryButton(Props props, QWidget* parent = nullptr);
  KvButton* button() const { return _button; }

 private:
  KvButton* _button = nullptr;
};

// The journal template and its text for this recording, then the regenerate button.
class SummaryConfigSection : public QWidget {
  Q_OBJECT
 public:
  struct Props {
    bool loading = false;
    std::optional<QString> error;
    std::function<void()> onRetry;
    QList<TolbekTemplate> templates;
    std::optional<QString> selectedTemplateId;
    KvTextController* editor = nullptr;  // owned by the page
    std::function<void(std::optional<QString>)> onSelectTemplate;
    std::function<void(QString)> onTextChanged;
    std::function<void()> onReset;
    bool regenerating = false;
    std::function<void()> onRegenerate;
  };

  explicit SummaryConfigSection(Props props, QWidget* parent = nullptr);

  // Present only when the templates are loaded.
  QComboBox* templateBox() const { return _box; }
  KvTextInput* textInput() const { return _text; }
  KvButton* resetButton() const { return _reset; }
  KvButton* retryButton() const { return _retry; }
  RegenerateSummaryButton* regenerateButton() const { return _regenerate; }
  bool showsLoading() const { return _showsLoading; }

 private:
  QComboBox* _box = nullptr;
  KvTextInput* _text = nullptr;
  KvButton* _reset = nullptr;
  KvButton* _retry = nullptr;
  RegenerateSummaryButton* _regenerate = nullptr;
  bool _showsLoading = false;
};

// The page's scrolling column of sections.
class RecordingDetailContent : public QWidget {
  Q_OBJECT
 public:
  struct Props {
    // Patient header.
    RecordingDetailPatientHeader::Props header;
    // Which summary block: the configuration in the journal mode, else the lone button with
    // developer mode, else none.
    bool journalMode = false;
    bool developerMode = false;
    // Summary configuration.
    bool configOpen = false;
    std::function<void()> onToggleConfig;
    SummaryConfigSection::Props config;
    // Summary.
    bool summaryOpen = true;
    std::function<void()> onToggleSummary;
    std::optional<QString> summary;
    // Chart marks.
    bool marksOpen = true;
    std::function<void()> onToggleMarks;
    QList<TranscriptMark> visibleMarks;
    std::optional<QString> selectedMarkKey;
    std::function<void(const TranscriptMark&)> onMarkTap;
    std::function<void(const TranscriptMark&)> onDismissMark;
    std::function<void()> onSaveMarks;  // none: no save action
    QSet<QString> savedMarkKeys;
    QStringList marksKeptForNoAccount;  // where dismissals are kept for no account
    // Transcript.
    bool transcriptOpen = false;
    std::function<void()> onToggleTranscript;
    std::optional<QString> transcript;
    bool hasMarks = false;
    std::shared_ptr<TranscriptAnchorKey> anchorKey;
    // Audio.
    bool audioOpen = false;
    std::function<void()> onToggleAudio;
    RecordingDetailAudioController* audio = nullptr;
  };

  explicit RecordingDetailContent(Props props, QWidget* parent = nullptr);

  QScrollArea* scrollArea() const { return _scroll; }
  RecordingDetailPatientHeader* header() const { return _header; }
  DetailSection* configSection() const { return _config; }
  SummaryConfigSection* config() const { return _configView; }
  RegenerateSummaryButton* loneRegenerate() const { return _loneRegenerate; }
  DetailSection* summarySection() const { return _summary; }
  SummaryHtmlView* summaryView() const { return _summaryView; }
  DetailSection* marksSection() const { return _marks; }
  OdontogramOverviewSection* overview() const { return _overview; }
  DetailSection* transcriptSection() const { return _transcript; }
  HighlightedTranscriptText* highlightedTranscript() const { return _highlighted; }
  DetailSection* audioSection() const { return _audio; }

 private:
  QScrollArea* _scroll = nullptr;
  RecordingDetailPatientHeader* _header = nullptr;
  DetailSection* _config = nullptr;
  SummaryConfigSection* _configView = nullptr;
  RegenerateSummaryButton* _loneRegenerate = nullptr;
  DetailSection* _summary = nullptr;
  SummaryHtmlView* _summaryView = nullptr;
  DetailSection* _marks = nullptr;
  OdontogramOverviewSection* _overview = nullptr;
  DetailSection* _transcript = nullptr;
  HighlightedTranscriptText* _highlighted = nullptr;
  DetailSection* _audio = nullptr;
};
