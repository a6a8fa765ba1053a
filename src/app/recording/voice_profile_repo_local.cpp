#include "recording/voice_profile_repo_local.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

#include "base/errors/app_exception.h"
#include "base/errors/format_error.h"
#include "base/files/app_dirs.h"
#include "base/files/owner_only_file.h"
#include "base/files/owner_only_folder.h"
#include "base/time/app_clock.h"

Q_LOGGING_CATEGORY(lcVoiceProfileFiles, "app.recording")

const QString VoiceProfileRepoLocal::kProfileFileName = QStringLiteral("profile.json");

namespace {

QString join(const QString& folder, const QString& name) { return folder + QLatin1Char('/') + name; }

QString cloudDeletionMarkPath(const QString& profileDir) {
  return profileDir + QStringLiteral(".cloud_deletion_pending");
}

// The file at a path as it was before a new one replaces it, to be put back should what goes with
// the new one fail. A second name for the same file where the system has them (no copy, and no room
// needed to put it back, as on a full disk), else a copy of its bytes. The second name goes with
// this object; one a crash left is replaced by the next.
class PreviousFile {
 public:
  explicit PreviousFile(QString path) : _path(std::move(path)), _link(_path + QStringLiteral(".previous")) {
    QFile::remove(_link);
    if (!QFileInfo::exists(_path)) return;
#ifndef Q_OS_WIN
    _linked = ::link(QFile::encodeName(_path).constData(), QFile::encodeName(_link).constData()) == 0;
#endif
    if (_linked) return;
    QFile file(_path);
    if (!file.open(QIODevice::ReadOnly))
      throw AppException(QStringLiteral("Cannot read %1: %2").arg(_path, file.errorString()));
    _bytes = file.readAll();
  }
  ~PreviousFile() { QFile::remove(_link); }
  PreviousFile(const PreviousFile&) = delete;
  PreviousFile& operator=(const PreviousFile&) = delete;

  const QString& path() const { return _path; }

  // The previous file in its place again, or no file when there was none; AppException when not.
  void putBack() {
#ifndef Q_OS_WIN
    if (_linked) {
      if (::rename(QFile::encodeName(_link).constData(), QFile::encodeName(_path).constData()) != 0)
        throw AppException(QStringLiteral("Cannot rename %1: %2").arg(_link, QString::fromLocal8Bit(std::strerror(errno))));
      return;
    }
#endif
    if (_bytes) owner_only_file::write(_path, *_bytes);
    else if (QFile::exists(_path) && !QFile::remove(_path)) throw AppException(QStringLiteral("Cannot delete %1").arg(_path));
  }

 private:
  QString _path;
  QString _link;
  bool _linked = false;
  std::optional<QByteArray> _bytes;
};

// A name that stays inside the profile folder and does not stand for profile.json.
bool isPlainWavName(const QString& name) {
  return !name.isEmpty() && name != QStringLiteral(".") && name != QStringLiteral("..") &&
         !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0)) &&
         name.compare(VoiceProfileRepoLocal::kProfileFileName, Qt::CaseInsensitive) != 0;
}

}  // namespace

VoiceProfileRepoLocal::VoiceProfileRepoLocal(Folder documents, Folder temporary)
    : _documents(documents ? std::move(documents) : Folder(&AppDirs::documents)),
      _temporary(temporary ? std::move(temporary) : Folder(&AppDirs::temporary)) {}

Task<QString> VoiceProfileRepoLocal::localProfileDir() {
  const QString documents = co_await _documents();
  co_return join(documents, QStringLiteral("voice_profile"));
}

Task<QString> VoiceProfileRepoLocal::ensureLocalProfileDir() {
  const QString dir = co_await localProfileDir();
  if (!owner_only_folder::make(dir)) throw AppException(QStringLiteral("Cannot create %1").arg(dir));
  co_return dir;
}

Task<std::optional<VoiceProfile>> VoiceProfileRepoLocal::readLocalProfile() {
  const QString dir = co_await localProfileDir();
  co_return readLocalProfileIn(dir);
}

std::optional<VoiceProfile> VoiceProfileRepoLocal::readLocalProfileIn(const QString& dir) {
  QFile file(join(dir, kProfileFileName));
  if (!file.exists()) return std::nullopt;
  if (!file.open(QIODevice::ReadOnly))
    throw AppException(QStringLiteral("Cannot read %1: %2").arg(file.fileName(), file.errorString()));
  const QByteArray bytes = file.readAll();
  std::optional<VoiceProfile> profile = VoiceProfile::fromJsonBytes(bytes);
  profile->ensureFits();
  return profile;
}

std::optional<QString> VoiceProfileRepoLocal::readCloudDeletionMarkIn(const QString& dir) {
  QFile file(cloudDeletionMarkPath(dir));
  if (!file.exists()) return std::nullopt;
  if (!file.open(QIODevice::ReadOnly)) return QString();
  const QJsonDocument json = QJsonDocument::fromJson(file.readAll());
  return json.object().value(QStringLiteral("profileId")).toString();
}

Task<void> VoiceProfileRepoLocal::markCloudDeletionPending(std::optional<QString> profileId) {
  const QString dir = co_await localProfileDir();
  QJsonObject mark;
  if (profileId) mark.insert(QStringLiteral("profileId"), *profileId);
  if (!owner_only_folder::create(QFileInfo(dir).path())) throw AppException(QStringLiteral("Cannot create %1").arg(dir));
  owner_only_file::write(cloudDeletionMarkPath(dir), QJsonDocument(mark).toJson(QJsonDocument::Compact));
}

Task<void> VoiceProfileRepoLocal::clearCloudDeletionMark() {
  const QString dir = co_await localProfileDir();
  QFile file(cloudDeletionMarkPath(dir));
  if (file.exists() && !file.remove())
    throw AppException(QStringLiteral("Cannot delete %1: %2").arg(file.fileName(), file.errorString()));
}

Task<void> VoiceProfileRepoLocal::saveLocalProfile(QByteArray wavBytes, VoiceProfile profile) {
  if (!isPlainWavName(profile.enrollmentWavFile))
    throw FormatError(QStringLiteral("the enrolment audio's file name is not a plain file name"));
  const QString dir = co_await ensureLocalProfileDir();
  // The audio first, the profile that names it last: a write that fails (a full disk fails the
  // large audio first) leaves the old pair as it was. Should the profile then fail, the old audio
  // goes back, so that the profile and its audio stay each other's.
  PreviousFile previousWav(join(dir, profile.enrollmentWavFile));
  owner_only_file::write(previousWav.path(), wavBytes);
  try {
    owner_only_file::write(join(dir, kProfileFileName), profile.toJsonBytes());
  } catch (const AppException&) {
    try {
      previousWav.putBack();
    } catch (const AppException& e) {
      qCWarning(lcVoiceProfileFiles).noquote() << QStringLiteral("The previous enrolment audio could not be put back: ") +
                                                      e.message();
    }
    throw;
  }
}

Task<void> VoiceProfileRepoLocal::deleteLocalProfile() {
  const QString dir = co_await localProfileDir();
  QDir folder(dir);
  if (!folder.exists()) co_return;
  if (!folder.removeRecursively()) throw AppException(QStringLiteral("Cannot delete %1").arg(dir));
}

Task<QString> VoiceProfileRepoLocal::enrollmentTakeWavPath() {
  const QString temporary = co_await _temporary();
  co_return join(temporary, enrollmentTakeFileName(AppClock::now()));
}

Task<void> VoiceProfileRepoLocal::deleteEnrollmentTakeWavPath(std::optional<QString> path) {
  if (!path || path->isEmpty()) co_return;
  if (QFileInfo::exists(*path)) QFile::remove(*path);  // a take left behind is harmless
}

QString VoiceProfileRepoLocal::enrollmentTakeFileName(const QDateTime& time) {
  return QStringLiteral("enroll_take_%1.wav").arg(time.toMSecsSinceEpoch());
}
