// The settings card "06" of the hosted health form and its QR code: a square button to generate
// the form again, a lock box while no form is selected, and either the buttons that generate the
// first form or the QR image with its print, preview and open buttons. The card keeps no state:
// the settings screen hands it the selection, the busy flag and the two addresses of the latest
// form, and runs what the callbacks report.
#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "base/async/task.h"
#include "forms/views/qr_image_box.h"
#include "ui/settings_kit/pill_button.h"

class KvSpinner;
class SettingsCard;

// The 32 × 32 outlined square at the right of the card's title: a progress ring while busy, else
// a refresh icon. It reports a tap only while it has an action.
class RegenerateSquare : public QAbstractButton {
  Q_OBJECT
 public:
  static constexpr int kSide = 32;

  explicit RegenerateSquare(QWidget* parent = nullptr);

  // None: taps do nothing.
  void setAction(std::function<void()> action) { _action = std::move(action); }
  void setBusy(bool busy);
  bool isBusy() const { return _busy; }
  KvSpinner* ring() const { return _ring; }

  QSize sizeHint() const override { return {kSide, kSide}; }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::function<void()> _action;
  KvSpinner* _ring;
  bool _busy = false;
};

// The buttons shown before the first form exists: "Generate form" (only with a form selected and
// nothing busy) and, with a form selected, "Preview".
class BuildActions : public QWidget {
  Q_OBJECT
 public:
  struct Props {
    bool hasForm = false;
    bool busy = false;
    std::function<void()> onGenerate;
    std::function<void()> onPreview;
  };

  explicit BuildActions(Props props, QWidget* parent = nullptr);

  PillButton* generateButton() const { return _generate; }
  // None without a selected form.
  PillButton* previewButton() const { return _preview; }

 private:
  PillButton* _generate;
  PillButton* _preview = nullptr;
};

class SettingsQrCard : public QWidget {
  Q_OBJECT
 public:
  struct Props {
    bool hasForm = false;
    bool busy = false;
    std::optional<QString> qrImageUrl;
    std::optional<QString> formUrl;
    std::function<Task<void>()> onGenerate;
    std::function<void()> onPreview;
    std::function<Task<void>()> onPrint;
    std::function<Task<void>()> onOpenLiveForm;
    // Which image addresses may be loaded; none: the form addresses' policy of this process.
    qr_image::AddressCheck imageAddressAllowed;
  };

  explicit SettingsQrCard(Props props, QWidget* parent = nullptr);

  const Props& props() const { return _props; }
  void setProps(Props props);

  SettingsCard* card() const { return _card; }
  RegenerateSquare* regenerateButton() const { return _regenerate; }
  // Each is none while the card does not show it.
  QWidget* lockBox() const { return _lock; }
  BuildActions* buildActions() const { return _build.data(); }
  QrImageBox* imageBox() const { return _image; }
  PillButton* printButton() const { return _print; }
  PillButton* previewButton() const { return _preview; }
  PillButton* openLiveButton() const { return _openLive; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void rebuild();
  void generate();

  Props _props;
  SettingsCard* _card;
  RegenerateSquare* _regenerate;
  QrImageBox* _image;  // kept across rebuilds, so that the picture is not loaded again
  QWidget* _imageRow;
  QPointer<QWidget> _lock;
  QPointer<BuildActions> _build;
  QPointer<PillButton> _print;
  QPointer<PillButton> _preview;
  QPointer<PillButton> _openLive;
};
