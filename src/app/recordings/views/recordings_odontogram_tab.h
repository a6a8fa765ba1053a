// The teeth tab of a recording's detail pane: the patient's permanent dentition as two arches of
// square tooth cells, each coloured by the tooth's most important finding, a legend, and a panel
// for one selected tooth whose button opens the full chart. The recording's chart marks are laid
// over the stored chart as unsaved session drafts, so the user sees what saving them would add;
// the tab itself never writes the chart.
//
// The arches are a picture of the mouth seen from the front: the patient's right is on the screen's
// left in every language, so they (and their two side captions) stay left to right in a
// right-to-left layout. The legend and the panel follow the layout direction.
//
// The tab owns its chart repository (none without a linked patient); it starts loading after the
// first frame and goes with the tab. New marks reach the tab only when it is built again.
#pragma once

#include <QList>
#include <QSizeF>
#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "odontogram/finding.h"
#include "odontogram/findings_repository.h"
#include "odontogram/transcript_mark.h"
#include "odontogram/views/odontogram_page.h"
#include "ui/widgets/rounded_outline.h"

class AppLocalizations;
class KvButton;
class KvEyebrow;
class KvLabel;
class KvSpinner;
class QPainter;

class RecordingsOdontogramTab : public QWidget {
  Q_OBJECT
 public:
  // What the pane hands over.
  struct Inputs {
    QString patientName;
    QString patientPersonalId;  // empty when no patient is linked
    QList<TranscriptMark> marks;
    QString recordingId;
  };

  // The collaborators; an empty member takes the product's.
  struct Services {
    FindingsRepository::Options repository;
    // "Edit tooth": default, the chart page over the tab's window.
    std::function<void(OdontogramPage::Inputs)> openChart;
  };

  // A rounded outline stroked in dashes, inset by half its stroke so that the whole stroke lies
  // inside the painted size: dashes of 4 every 7 logical pixels along the outline, the last one cut
  // where the outline ends.
  class DashedRRectPainter {
   public:
    static constexpr double kStrokeWidth = 1.5;
    static constexpr double kDash = 4;
    static constexpr double kPeriod = 7;

    using Dash = OutlineDash;

    DashedRRectPainter(QColor color, double radius) : _color(std::move(color)), _radius(radius) {}

    // The dashes along an outline of `length`.
    static QList<Dash> dashes(double length);
    // Paints over the rectangle (0, 0, size) of the painter's coordinates.
    void paint(QPainter& painter, const QSizeF& size) const;
    bool shouldRepaint(const DashedRRectPainter& old) const {
      return old._color != _color || old._radius != _radius;
    }

   private:
    QColor _color;
    double _radius;
  };

  // One tooth of an arch: its square, and 4 px under it the tooth number. The widget reaches
  // `kGlowMargin` beyond the square on every side so that the selection glow is not cut off.
  class ToothCell : public QWidget {
   public:
    static constexpr int kGlowMargin = 3;
    static constexpr double kRadius = 9;
    static constexpr double kBorder = 1.5;
    static constexpr int kNumberGap = 4;
    static constexpr double kNumberSize = 10.5;

    struct Props {
      int fdi = 0;
      double size = 0;
      std::optional<Finding> primary;
      bool selected = false;
      std::function<void()> onTap;
    };

    explicit ToothCell(Props props, QWidget* parent = nullptr);

    const Props& props() const { return _props; }
    void setProps(Props props);
    // The square in the cell's coordinates.
    QRectF square() const;
    // The height of the number line below the square.
    int numberHeight() const;

   protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

   private:
    Props _props;
  };

  static constexpr int kInitialTooth = 46;
  static constexpr double kCellGap = 5;
  static constexpr double kMidlineWidth = 17;
  static constexpr double kMidlineExtra = 20;
  static constexpr std::array<int, 16> kUpperTeeth{18, 17, 16, 15, 14, 13, 12, 11, 21, 22, 23, 24, 25, 26, 27, 28};
  static constexpr std::array<int, 16> kLowerTeeth{48, 47, 46, 45, 44, 43, 42, 41, 31, 32, 33, 34, 35, 36, 37, 38};

  explicit RecordingsOdontogramTab(Inputs inputs, Services services = {}, QWidget* parent = nullptr);
  ~RecordingsOdontogramTab() override;

  // The side of a tooth cell for an arch `width` wide: sixteen cells, fourteen gaps of 5 and the
  // midline of 17 between the eighth and the ninth cell.
  static double cellSizeFor(double width) { return (width - 14 * kCellGap - kMidlineWidth) / 16; }
  // The finding a tooth is drawn by: the first listed finding of the first type present in the
  // order missing, caries, endo, crown, restoration, watch.
  static std::optional<Finding> primaryFinding(const QList<Finding>& findings);
  // "Lower right · 1st molar".
  static QString toothName(const AppLocalizations& l10n, int fdi);
  // "No findings recorded", "Caries · surfaces MO", "Crown".
  static QString findingLine(const AppLocalizations& l10n, const std::optional<Finding>& primary);

  // The chart, none without a linked patient.
  FindingsRepository* repository() const { return _repository.get(); }
  int selectedTooth() const { return _selected; }
  void selectTooth(int fdi);

  // The views, for the tab's tests.
  // The centred message (no patient, load failure), empty when not shown.
  QString messageText() const;
  bool showsSpinner() const;
  bool showsChart() const;
  ToothCell* cell(int fdi) const;
  // The midline between the two halves of the upper (true) or lower arch.
  QWidget* midline(bool upper) const;
  QString panelName() const;
  QString panelFinding() const;
  KvButton* editButton() const { return _edit; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  class Arch;
  class CentredMessage;
  class Legend;
  class OcclusalLine;
  class Panel;
  class PanelTile;

  bool _hasPatient() const { return !_inputs.patientPersonalId.trimmed().isEmpty(); }
  void _applyDrafts(FindingsRepository& repository);
  void _onRepoChanged();
  void _refresh();
  std::optional<Finding> _primaryOf(int fdi) const;
  QWidget* _buildChart();

  Inputs _inputs;
  Services _services;
  std::unique_ptr<FindingsRepository> _repository;
  int _selected = kInitialTooth;

  CentredMessage* _message = nullptr;
  QWidget* _spinnerBox = nullptr;
  KvSpinner* _spinner = nullptr;
  QWidget* _chart = nullptr;
  KvEyebrow* _rightCaption = nullptr;
  KvEyebrow* _leftCaption = nullptr;
  Arch* _upper = nullptr;
  Arch* _lower = nullptr;
  OcclusalLine* _occlusal = nullptr;
  Legend* _legend = nullptr;
  Panel* _panel = nullptr;
  PanelTile* _tile = nullptr;
  KvLabel* _panelName = nullptr;
  KvLabel* _panelFinding = nullptr;
  KvButton* _edit = nullptr;
};
