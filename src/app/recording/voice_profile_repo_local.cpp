#include "recording/voice_profile_repo_local.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <algorithm>
#include <optional>

#include "base/errors/app_exception.h"
#include "base/errors/format_error.h"
#include "base/files/app_dirs.h"
#include "base/files/owner_only_file.h"
#include "base/files/owner_only_folder.h"
#include "base/files/set_aside.h"
#include "base/json/json_whole.h"
#include "base/time/app_clock.h"

Q_LOGGING_CATEGORY(lcVoiceProfileFiles, "app.recording")

const QString VoiceProfileRepoLocal::kProfileFileName = QStringLiteral("profile.json");

namespace {

QString join(const QString& folder, const QString& name) { return folder + QLatin1Char('/') + name; }

QString cloudDeletionMarkPath(const QString& profileDir) {
  return profileDir + QStringLiteral(".cloud_deletion_pending");
}

// A name that stays inside the profile folder and does not stand for profile.json.
bool isPlainWavName(const QString& name) {
  return !name.isEmpty() && name != QStringLiteral(".") && name != QStringLiteral("..") &&
         !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0)) &&
         name.compare(VoiceProfileRepoLocal::kProfileFileName, Qt::CaseInsensitive) != 0;
}

// An audio file of a save: what a profile names ends so.
bool isAudioName(const QString& name) { return name.endsWith(QLatin1String(".wav"), Qt::CaseInsensitive); }

// A temporary copy of a save cut short between its write and its rename, by owner_only_file's
// mark: of the description or of an audio file.
bool isSaveCopyName(const QString& name) {
  const qsizetype mark = name.lastIndexOf(QLatin1String(".writing-"));
  if (mark <= 0) return false;
  const QString of = name.left(mark);
  return owner_only_file::isCutShortCopy(of, name) && (of == VoiceProfileRepoLocal::kProfileFileName || isAudioName(of));
}

// The name a save gives the audio while `name` is in use (see freeWavName): "-1" before the
// extension.
QString besideName(const QString& name) {
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  if (dot <= 0) return name + QStringLiteral("-1");
  return name.left(dot) + QStringLiteral("-1") + name.mid(dot);
}

// Whether the app may have given an audio file this name: the default one, the name a profile
// names, or either with the "-1" a save puts in while the other is in use.
bool isOwnAudioName(const QString& name, const QString& named) {
  QStringList own{VoiceProfile::kDefaultWavFile, besideName(VoiceProfile::kDefaultWavFile)};
  if (!named.isEmpty()) {
    own << named << besideName(named);
    const qsizetype dot = named.lastIndexOf(QLatin1Char('.'));
    if (dot > 2 && named.mid(dot - 2, 2) == QLatin1String("-1")) own << named.left(dot - 2) + named.mid(dot);
  }
  return std::any_of(own.cbegin(), own.cend(),
                     [&name](const QString& o) { return name.compare(o, Qt::CaseInsensitive) == 0; });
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
  const QByteArray bytes = file.readAll();
  const std::optional<nlohmann::ordered_json> json = json_whole::parse(bytes.toStdString());
  bool whole = json && json->is_object();
  if (whole)
    for (auto it = json->begin(); it != json->end(); ++it) whole = whole && it.key() == "profileId" && it->is_string();
  if (!whole) {
    // Still pending; what it named is kept as it stood, beside it, before a deletion that
    // succeeds removes it.
    try {
      const QString kept = set_aside::keep(set_aside::Source::file(cloudDeletionMarkPath(dir)), bytes);
      qCWarning(lcVoiceProfileFiles).noquote() << QStringLiteral("The pending cloud deletion's mark could not be read in "
                                                                 "full; kept as it was in %1")
                                                      .arg(kept);
    } catch (const AppException& e) {
      qCWarning(lcVoiceProfileFiles).noquote() << QStringLiteral("The pending cloud deletion's mark could not be read in "
                                                                 "full and could not be kept aside: %1")
                                                      .arg(e.message());
    }
    return QString();
  }
  const auto id = json->find("profileId");
  return id == json->end() ? QString() : QString::fromStdString(id->get<std::string>());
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

Task<VoiceProfile> VoiceProfileRepoLocal::saveLocalProfile(QByteArray wavBytes, VoiceProfile profile) {
  if (!isPlainWavName(profile.enrollmentWavFile))
    throw FormatError(QStringLiteral("the enrolment audio's file name is not a plain file name"));
  const QString dir = co_await ensureLocalProfileDir();
  // The new audio goes under a name the stored description does not use, so the stored pair stays
  // whole while it is written; the description naming it, replaced in one rename, switches from one
  // pair to the other. Whatever a kill or a failure stops before that switch is named by nothing
  // and goes, here or at the next start.
  // A stored profile.json that does not read whole is kept aside before anything replaces it; when
  // it cannot be, nothing is written.
  keepUnreadableIn(dir, _ownerKnown);
  // The audio the stored description names, when it reads whole: it goes once the new pair is in.
  const StoredRead before = readStoredIn(dir, _ownerKnown);
  const std::optional<QString> previous =
      before.whole && before.profile ? std::optional<QString>(before.profile->enrollmentWavFile) : std::nullopt;
  VoiceProfile stored = std::move(profile);
  stored.enrollmentWavFile = freeWavName(stored.enrollmentWavFile, storedWavName(dir));
  const QString wavPath = join(dir, stored.enrollmentWavFile);
  owner_only_file::write(wavPath, wavBytes);
  try {
    owner_only_file::write(join(dir, kProfileFileName), stored.toJsonBytes());
  } catch (const AppException&) {
    QFile::remove(wavPath);
    throw;
  }
  if (previous && isPlainWavName(*previous) && previous->compare(stored.enrollmentWavFile, Qt::CaseInsensitive) != 0)
    QFile::remove(join(dir, *previous));
  removeLeftoversIn(dir, _ownerKnown);
  co_return stored;
}

std::optional<QString> VoiceProfileRepoLocal::storedWavName(const QString& dir) {
  QFile file(join(dir, kProfileFileName));
  if (!file.exists()) return std::nullopt;
  try {
    if (!file.open(QIODevice::ReadOnly)) throw AppException(file.errorString());
    const QString name = VoiceProfile::fromJsonBytes(file.readAll()).enrollmentWavFile;
    if (isPlainWavName(name)) return name;
  } catch (const AppException&) {
  }
  // A description that cannot be read may still be mended by hand: the audio it most likely names
  // stays untouched.
  return VoiceProfile::kDefaultWavFile;
}

QString VoiceProfileRepoLocal::freeWavName(const QString& wanted, const std::optional<QString>& stored) {
  if (!stored || wanted.compare(*stored, Qt::CaseInsensitive) != 0) return wanted;
  const int dot = wanted.lastIndexOf(QLatin1Char('.'));
  if (dot <= 0) return wanted + QStringLiteral("-1");
  return wanted.left(dot) + QStringLiteral("-1") + wanted.mid(dot);
}

VoiceProfileRepoLocal::StoredRead VoiceProfileRepoLocal::readStoredIn(const QString& dir, const OwnerKnown& ownerKnown) {
  StoredRead read;
  QFile file(join(dir, kProfileFileName));
  if (!file.exists()) return read;
  read.present = true;
  read.whole = false;
  if (!file.open(QIODevice::ReadOnly)) return read;
  read.opened = true;
  read.bytes = file.readAll();
  const std::optional<nlohmann::ordered_json> json = json_whole::parse(read.bytes.toStdString());
  try {
    read.profile = VoiceProfile::fromJsonBytes(read.bytes);
  } catch (const AppException&) {
    return read;
  }
  const VoiceProfile& profile = *read.profile;
  read.whole = json && json_whole::covers(profile.toJson(), *json) && isPlainWavName(profile.enrollmentWavFile) &&
               QFileInfo(join(dir, profile.enrollmentWavFile)).isFile() &&
               (profile.consent.uid.isEmpty() || !ownerKnown || ownerKnown(profile.consent.uid));
  return read;
}

std::optional<QString> VoiceProfileRepoLocal::keepUnreadableIn(const QString& dir, const OwnerKnown& ownerKnown) {
  const StoredRead read = readStoredIn(dir, ownerKnown);
  if (!read.present || read.whole) return std::nullopt;
  if (!read.opened) throw AppException(QStringLiteral("Cannot read %1").arg(join(dir, kProfileFileName)));
  return set_aside::keep(set_aside::Source::file(join(dir, kProfileFileName)), read.bytes);
}

QStringList VoiceProfileRepoLocal::keptCopiesIn(const QString& dir) {
  QStringList out;
  for (const set_aside::Copy& copy : set_aside::copiesOf(set_aside::Source::file(join(dir, kProfileFileName))))
    out << copy.path;
  return out;
}

int VoiceProfileRepoLocal::removeLeftoversIn(const QString& dir, const OwnerKnown& ownerKnown) {
  QDir folder(dir);
  if (!folder.exists()) return 0;
  const StoredRead read = readStoredIn(dir, ownerKnown);
  // Which audio is its own is not known: all stays, for a repair by hand.
  if (read.present && !read.whole) return 0;
  const QString named = read.profile ? read.profile->enrollmentWavFile : QString();
  int removed = 0;
  for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
    if (name.compare(kProfileFileName, Qt::CaseInsensitive) == 0) continue;
    if (!named.isEmpty() && name.compare(named, Qt::CaseInsensitive) == 0) continue;  // a file system may ignore the case
    // Only what a save names: audio under a name the app gives, and a save's cut-short copies.
    if (set_aside::isCopyName(name) || !((isAudioName(name) && isOwnAudioName(name, named)) || isSaveCopyName(name)))
      continue;
    if (folder.remove(name)) ++removed;
  }
  return removed;
}

Task<void> VoiceProfileRepoLocal::deleteLocalProfile() {
  const QString dir = co_await localProfileDir();
  const QFileInfo info(dir);
  // The app's own folder only: a link of its name leads to a folder the app did not make, and
  // nothing there is removed.
  if (info.isSymLink()) throw AppException(QStringLiteral("Cannot delete %1: it is a link, not the app's folder").arg(dir));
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
