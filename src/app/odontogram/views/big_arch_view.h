// One quadrant of the chart as a row of eight large teeth under the direction ruler. The view
// reads the patient's chart and draws; a tapped tooth is reported through `onToothTap`.
//
// The row is a picture of the mouth seen facing the patient, so quadrant 1 runs 18 … 11 from left
// to right with the midline at its right, whatever the layout direction.
#pragma once

#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>

#include "odontogram/findings_read_model.h"
#include "odontogram/tooth.h"

class BigTooth;
class DirectionCompass;
class FindingsRepository;

class BigArchView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kRowHeight = 124;
  static constexpr int kToothHeight = 96;
  static constexpr int kMinToothWidth = 44;
  static constexpr int kMaxToothWidth = 58;
  static constexpr int kRulerGap = 8;

  struct Props {
    Quadrant quadrant = Quadrant::upperRight;
    std::optional<int> selectedTooth;
    std::function<void(int fdi)> onToothTap;
    int height = kRowHeight;
  };

  // Follows the repository: redraws whenever it changes.
  BigArchView(FindingsRepository& repository, Props props, QWidget* parent = nullptr);
  // Over a read model that tells no changes: the owner calls `refresh` after each.
  BigArchView(const FindingsRepositoryReadModel& findings, Props props, QWidget* parent = nullptr);

  void setProps(Props props);
  const Props& props() const { return _props; }
  // Reads the chart again.
  void refresh();

  // The teeth of a quadrant from left to right on the screen.
  static const std::array<int, 8>& teethOf(Quadrant quadrant);
  // The width of one tooth in a row of `rowWidth` pixels.
  static int toothWidthFor(int rowWidth);

  BigTooth* tooth(int index) const { return _teeth[static_cast<size_t>(index)]; }
  DirectionCompass* ruler() const { return _ruler; }

 private:
  class Row;

  void _layoutTeeth();

  const FindingsRepositoryReadModel& _findings;
  Props _props;
  DirectionCompass* _ruler = nullptr;
  Row* _row = nullptr;
  std::array<BigTooth*, 8> _teeth{};
};
