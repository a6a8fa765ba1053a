// The views of the voice enrolment's steps. Each is rebuilt from the page's state whenever it
// changes; only the progress view of a running take follows the recorder's reports by itself.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "base/async/subscription.h"
#include "base/async/value_notifier.h"
#include "recording/enrollment_recorder.h"

class KvLabel;
class QCheckBox;
class QProgressBar;

// The text of an error box in the catalogue's language.
class AppLocalizations;
struct EnrollmentError;
QString enrollmentErrorText(const EnrollmentError& error, const AppLocalizations& l10n);

// The failure's text in the error-container colours.
class VoiceEnrollmentErrorBox : public QWidget {
  Q_OBJECT
 public:
  explicit VoiceEnrollmentErrorBox(const QString& text, QWidget* parent = nullptr);
  QString text() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  KvLabel* _label;
};

class VoiceEnrollmentConsentStep : public QWidget {
  Q_OBJECT
 public:
  struct Props {
    bool cloudBackup = false;
    std::optional<QString> error;
    bool retry = false;  // the error is a failed model download: the accept button retries it
    std::function<void(bool)> onBackupChanged;
    std::function<void()> onConsent;
    std::function<void()> onCancel;
  };
  explicit VoiceEnrollmentConsentStep(Props props, QWidget* parent = nullptr);
};

class VoiceEnrollmentPreparingStep : public QWidget {
  Q_OBJECT
 public:
  VoiceEnrollmentPreparingStep(qint64 downloadBytes, double progress, QWidget* parent = nullptr);
  // The model's size in whole megabytes (bytes ÷ 1 048 576, rounded).
  static int megabytes(qint64 bytes);
};

// Net speech against the target and the input level with its warnings.
class VoiceEnrollmentProgress : public QWidget {
  Q_OBJECT
 public:
  VoiceEnrollmentProgress(double targetSeconds, ValueNotifier<EnrollmentTakeProgress>& progress,
                          QWidget* parent = nullptr);

 private:
  void present(const EnrollmentTakeProgress& report);

  double _target;
  QProgressBar* _speech;
  KvLabel* _speechLine;
  QProgressBar* _level;
  KvLabel* _warning;
  Subscription _subscription;
};

class VoiceEnrollmentTakeStep : public QWidget {
  Q_OBJECT
 public:
  struct Props {
    QString title;
    QString instruction;
    QString prompt;
    std::optional<QString> tip;
    double targetSeconds = 12;
    bool recording = false;
    std::optional<QString> error;
    ValueNotifier<EnrollmentTakeProgress>* progress = nullptr;
    std::function<void()> onStart;
    std::function<void()> onFinish;
    std::function<void()> onRedo;
  };
  explicit VoiceEnrollmentTakeStep(Props props, QWidget* parent = nullptr);
};

class VoiceEnrollmentBuildingStep : public QWidget {
  Q_OBJECT
 public:
  explicit VoiceEnrollmentBuildingStep(QWidget* parent = nullptr);
};

class VoiceEnrollmentDoneStep : public QWidget {
  Q_OBJECT
 public:
  VoiceEnrollmentDoneStep(std::optional<double> score, std::optional<double> threshold, std::function<void()> onClose,
                          QWidget* parent = nullptr);
  // The verdict line for a score (none counts as 0).
  static QString verdict(std::optional<double> score, const AppLocalizations& l10n);
};
