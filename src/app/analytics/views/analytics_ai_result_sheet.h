// The AI answer sheet: the question with a star that saves the answer, the two mode chips ("On
// device", "Cloud") when the on-device model is downloaded, a scrolling card with the progress,
// the error or the answer (its chart under "Last 30 days", then the explanation after a dashed
// rule), and the pills "Save", "Share" and "Redo". Its logic is an AnalyticsAiResultController,
// made when the sheet is made and started at once; the sheet only draws it.
//
// Closing the sheet (a tap outside it, a drag down, or "Share", which does nothing else) destroys
// it: the listener goes first, then the controller is disposed, so a running agent stops before
// its next model turn and a late answer or save outcome shows nothing.
#pragma once

#include <QString>
#include <QWidget>
#include <memory>

#include "analytics/analytics_ai_result_controller.h"
#include "ui/theme/material_symbols.h"

class AnalyticsActionPill;
class AnalyticsChartRenderer;
class AnalyticsModeChip;
class AnalyticsSquareIconButton;
class AnalyticsSurfaceCard;
class GemmaReportAgent;
class KvLabel;
class ModalOverlay;
class QVBoxLayout;

// What the sheet is opened with.
struct AnalyticsAiResultSheetProps {
  QString question;
  AnalyticsAiResultInputs::CloudQuery cloudQuery;
  AnalyticsAiResultInputs::SaveReport saveReport;
  // Shared with the page, so a sheet left open after its page went can still run it.
  std::shared_ptr<GemmaReportAgent> agent;
  AnalyticsAiResultInputs::ContextBuilder contextBuilder;
  AnalyticsAiResultInputs::AvailabilityTest isAvailable;
  bool preferOnDevice = false;
};

class AnalyticsAiResultSheet : public QWidget {
  Q_OBJECT
 public:
  // Object name of the overlay that `open` shows.
  static constexpr const char* kOverlayName = "analyticsAiResultSheet";
  static constexpr SymbolIcon kSparkleIcon{0xE65F};  // auto_awesome
  static constexpr SymbolIcon kStarIcon{0xE838};     // star
  static constexpr SymbolIcon kPhoneIcon{0xE325};    // phone_iphone
  static constexpr SymbolIcon kCloudIcon{0xE2BD};    // cloud
  static constexpr SymbolIcon kShareIcon{0xE80D};    // share
  static constexpr SymbolIcon kRedoIcon{0xE5D5};     // refresh
  static constexpr SymbolIcon kErrorIcon{0xE000};    // error

  // What the card shows.
  enum class Shown { nothing, loading, error, result };

  explicit AnalyticsAiResultSheet(AnalyticsAiResultSheetProps props, QWidget* parent = nullptr);
  ~AnalyticsAiResultSheet() override;

  // Shows the sheet as a bottom sheet over the window of `context` and gives its overlay.
  static ModalOverlay* open(QWidget* context, AnalyticsAiResultSheetProps props);

  AnalyticsAiResultController* controller() const { return _controller.get(); }
  // Whether the sheet is still shown: not closing and not gone.
  bool isMounted() const;

  Shown shown() const { return _shown; }
  KvLabel* questionLabel() const { return _question; }
  AnalyticsSquareIconButton* starButton() const { return _star; }
  // Both none until the controller knows that the model is downloaded.
  AnalyticsModeChip* onDeviceChip() const { return _onDeviceChip; }
  AnalyticsModeChip* cloudChip() const { return _cloudChip; }
  AnalyticsActionPill* savePill() const { return _save; }
  AnalyticsActionPill* sharePill() const { return _share; }
  AnalyticsActionPill* redoPill() const { return _redo; }
  // The text beside the spinner while loading, the error text, or the answer's parts; empty or
  // none when not shown.
  QString loadingText() const;
  QString errorText() const;
  QString resultTitle() const;
  QString resultCaption() const;
  AnalyticsChartRenderer* chart() const { return _chart; }
  bool hasDivider() const { return _divider != nullptr; }
  QString explanationText() const;

 private:
  void _handleControllerChanged();
  Task<void> _toggleSave();
  void _startSave();
  void _closeSheet();
  void _refreshHeader();
  void _refreshChips();
  void _refreshContent();
  void _refreshPills();
  void _clearContent();
  void _buildLoading();
  void _buildResult();
  void _buildError();

  std::unique_ptr<AnalyticsAiResultController> _controller;
  KvLabel* _question = nullptr;
  AnalyticsSquareIconButton* _star = nullptr;
  QWidget* _chips = nullptr;
  AnalyticsModeChip* _onDeviceChip = nullptr;
  AnalyticsModeChip* _cloudChip = nullptr;
  QWidget* _content = nullptr;
  QVBoxLayout* _contentColumn = nullptr;
  AnalyticsActionPill* _save = nullptr;
  AnalyticsActionPill* _share = nullptr;
  AnalyticsActionPill* _redo = nullptr;

  Shown _shown = Shown::nothing;
  KvLabel* _loadingLabel = nullptr;
  KvLabel* _errorLabel = nullptr;
  QString _resultTitle;
  QString _resultCaption;
  AnalyticsChartRenderer* _chart = nullptr;
  QWidget* _divider = nullptr;
  KvLabel* _explanation = nullptr;
};
