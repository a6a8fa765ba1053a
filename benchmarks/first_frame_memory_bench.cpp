// Peak resident memory of the application at its first frame, beside a bare Qt window of the same
// size built in the same run (bench_bare_window), both on the offscreen platform. Each program is
// started several times; the figure is the median of the peak resident set (VmHWM) that it reports
// itself at its first frame (read from outside, it would already have grown).
#include <QCoreApplication>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

// The median peak of `runs` starts of `program`, in MiB; nothing when a start saw no first frame.
std::optional<double> medianPeakMiB(const QString& program, int runs) {
  std::vector<double> peaks;
  for (int i = 0; i < runs; ++i) {
    QProcess p;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("DIZODU_TRACE_FIRST_FRAME"), QStringLiteral("1"));
    p.setProcessEnvironment(env);
    p.start(program, {});
    std::optional<long> kib;
    while (!kib && p.waitForReadyRead(30000)) {
      while (p.canReadLine()) {
        const QByteArray line = p.readLine().trimmed();
        const QByteArray key = "first-frame peak-rss-kib=";
        if (line.startsWith(key)) kib = line.mid(key.size()).toLong();
      }
    }
    p.kill();
    p.waitForFinished();
    if (!kib || *kib <= 0) {
      std::fprintf(stderr, "%s, run %d: no first frame\n", qPrintable(program), i);
      return std::nullopt;
    }
    peaks.push_back(*kib / 1024.0);
  }
  std::sort(peaks.begin(), peaks.end());
  return peaks[peaks.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
  const auto appPeak = medianPeakMiB(QStringLiteral(DR_BIN_DIR "/notara"), runs);
  const auto barePeak = medianPeakMiB(QStringLiteral(DR_BARE_WINDOW), runs);
  if (!appPeak || !barePeak) return 1;
  std::printf("first-frame peak resident memory (offscreen, median of %d): app %.1f MiB, bare Qt window %.1f MiB, "
              "%.2fx\n",
              runs, *appPeak, *barePeak, *appPeak / *barePeak);
  return 0;
}
