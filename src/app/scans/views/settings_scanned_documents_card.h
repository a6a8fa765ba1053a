// The settings screen's card "10": one row that leads to the list of scanned documents. The card
// holds no state and shows no document data; the settings screen hands it the action that opens
// the list page.
#pragma once

#include <QWidget>
#include <functional>

class FieldRow;
class SettingsCard;

class SettingsScannedDocumentsCard : public QWidget {
  Q_OBJECT
 public:
  static constexpr const char* kNumber = "10";

  explicit SettingsScannedDocumentsCard(std::function<void()> onOpen, QWidget* parent = nullptr);

  SettingsCard* card() const { return _card; }
  FieldRow* row() const { return _row; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void applyTexts();

  std::function<void()> _onOpen;
  SettingsCard* _card = nullptr;
  FieldRow* _row = nullptr;
};
