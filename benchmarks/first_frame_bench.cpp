// Time from process start to the engine's first frame, with the offscreen platform: starts the
// host repeatedly and prints the median and the spread.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <vector>

// One run without a frame ends the program with 1 and prints no figures. An argument that is not a
// number counts as 0, which gives one run.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 15;
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    QProcess p;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("DIZODU_TRACE_FIRST_FRAME", "1");
    p.setProcessEnvironment(env);
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral(DR_BIN_DIR "/notara"), {});
    bool seen = false;
    // Each wait, not the whole run, may last 20 s; it also fails when the host exits.
    while (!seen && p.waitForReadyRead(20000)) {
      while (p.canReadLine()) {
        if (p.readLine().startsWith("first-frame")) seen = true;
      }
    }
    // Read before the kill, so that shutdown is not counted.
    const double elapsed = t.nsecsElapsed() / 1e6;
    p.kill();
    p.waitForFinished();
    if (!seen) {
      std::fprintf(stderr, "run %d: no first frame\n", i);
      return 1;
    }
    ms.push_back(elapsed);
  }
  // Sorted, 15 runs have their median at index 7; an even count takes the upper middle value.
  std::sort(ms.begin(), ms.end());
  std::printf("first frame (offscreen), %d runs: median %.1f ms, min %.1f ms, max %.1f ms\n", runs, ms[ms.size() / 2],
              ms.front(), ms.back());
  return 0;
}
