// The card that lists the on-device recognition models of one language: each model's size and
// state, a download button, progress while it downloads, and a menu to use, download again or
// delete a downloaded model. A failed download says why in the row, in the user's language, with
// a "Retry" button beside it (in the row, so that it covers nothing of the page or dialog around
// the card). The setup guide and the settings plan card embed it.
#pragma once

#include <QMenu>
#include <QPointer>
#include <QWidget>
#include <optional>

#include "base/async/task.h"
#include "onboarding/local_model_download_controller.h"

class QVBoxLayout;

class LocalModelDownloadCard : public QWidget {
  Q_OBJECT
 public:
  explicit LocalModelDownloadCard(std::optional<QString> language,
                                  LocalModelDownloadController::Services services =
                                      LocalModelDownloadController::defaultServices(),
                                  QWidget* parent = nullptr);

  LocalModelDownloadController& controller() const { return *_controller; }
  // Lists the models of another language and checks the disks again.
  void setLanguage(std::optional<QString> language) { _controller->setLanguage(std::move(language)); }
  // The menu of the row last opened, while it is open.
  QMenu* openMenu() const { return _menu; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void rebuild();
  // Only the progress of the row changed: its bar and status line take it in place.
  void showProgress(const QString& id);
  QString statusText(const WhisperModel& model) const;
  QWidget* makeRow(const WhisperModel& model);
  void showMenu(const WhisperModel& model, QWidget* anchor);
  void download(const WhisperModel& model, bool force);
  Task<void> confirmDelete(WhisperModel model);

  LocalModelDownloadController* _controller;
  QVBoxLayout* _rows;
  QPointer<QMenu> _menu;
};
