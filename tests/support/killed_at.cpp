#include "support/killed_at.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

#include "support/test_paths.h"

namespace killed_at {

Outcome run(const QString& gtestFilter, const Operation& at, const QProcessEnvironment& env) {
  QProcess child;
  QProcessEnvironment all = QProcessEnvironment::systemEnvironment();
  for (const QString& key : env.keys()) all.insert(key, env.value(key));
  // The loader splits LD_PRELOAD at spaces and colons, so the hook goes by its bare file name and
  // is found through LD_LIBRARY_PATH, which takes a folder whose path holds spaces.
  const QFileInfo hook(QStringLiteral(DR_KILL_AT_LIBRARY));
  const QString libraryPath = all.value(QStringLiteral("LD_LIBRARY_PATH"));
  all.insert(QStringLiteral("LD_LIBRARY_PATH"),
             hook.absolutePath() + (libraryPath.isEmpty() ? QString() : QLatin1Char(':') + libraryPath));
  all.insert(QStringLiteral("LD_PRELOAD"), hook.fileName());
  all.insert(QStringLiteral("DR_KILL_AT"), QStringLiteral("%1:%2:%3").arg(at.kind, at.pattern).arg(at.nth));
  // The sanitizers' runtime is then no longer the first library loaded.
  all.insert(QStringLiteral("ASAN_OPTIONS"),
             all.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":verify_asan_link_order=0"));
  all.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  child.setProcessEnvironment(all);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + gtestFilter});
  Outcome out;
  if (!child.waitForStarted(60000)) return out;
  child.waitForFinished(-1);
  out.output = child.readAll();
  out.killed = child.exitStatus() == QProcess::CrashExit;
  out.exitCode = child.exitCode();
  // A hook the loader refused kills nothing, and a sweep that ends at the first child left alive
  // would pass having checked nothing.
  if (out.output.contains("from LD_PRELOAD cannot be preloaded"))
    ADD_FAILURE() << "the kill hook was not loaded into the child: " << out.output.toStdString();
  return out;
}

}  // namespace killed_at
