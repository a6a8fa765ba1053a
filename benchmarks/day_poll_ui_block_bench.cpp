// The UI thread's longest block while a day of bookings is read and watched through the real REST
// client, when one booking carries a large map (a document the service accepts, under 1 MiB).
//
// A loopback peer on its own thread answers every query with the day's 16 bookings, one of them
// with an extra map of N keys (and, as a third case, all 16 with 5,000 keys each); the answer
// alternates one field so that every poll gives a new list. On the UI thread a 1 ms timer records
// the longest gap between its ticks while the day's patients are fetched (fetchDayPatientsForClinic)
// and while the day is watched (watchDay, polled every 250 ms). Prints, per case: the answer's
// size, the longest gap of each phase, and how many gaps passed 16 ms (one frame). Beside the
// longest gap it prints the most CPU time the UI thread itself spent between two ticks: on a busy
// machine a gap also holds the time the thread waited for a core.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <time.h>

#include "base/async/task.h"
#include "cloud/firestore/firestore_rest_client.h"
#include "cloud/firestore/fs_database.h"
#include "cloud/http/authed_http.h"
#include "schedule/bookings_repo.h"

namespace {

using namespace std::chrono_literals;

const QDateTime kDay(QDate(2026, 3, 10), QTime(0, 0));

// One booking document of the query's answer, with `extraKeys` keys in an extra map.
std::string bookingRow(int index, int extraKeys, int variant) {
  const std::string name = "projects/demo-bench/databases/(default)/documents/clinics/c1/bookings/b" + std::to_string(index);
  const QDateTime start = kDay.addSecs(8 * 3600 + index * 1800);
  std::string fields = R"({"patientId":{"stringValue":"p)" + std::to_string(index) + R"("},)" +
                       R"("patientName":{"stringValue":"Patient )" + std::to_string(index) + R"( Name"},)" +
                       R"("personalId":{"stringValue":"19800101-)" + std::to_string(1000 + index) + R"("},)" +
                       R"("start":{"timestampValue":")" + start.toUTC().toString(Qt::ISODate).toStdString() + R"("},)" +
                       R"("durationMin":{"integerValue":")" + std::to_string(30 + (index == 0 ? variant : 0)) + R"("},)" +
                       R"("notes":{"stringValue":"Check-up"},"active":{"booleanValue":true})";
  if (extraKeys > 0) {
    fields += R"(,"extra":{"mapValue":{"fields":{)";
    for (int k = extraKeys; k > 0; --k) {
      fields += "\"key" + std::to_string(k) + R"(":{"stringValue":"v)" + std::to_string(k) + "\"}";
      if (k > 1) fields += ',';
    }
    fields += "}}}";
  }
  fields += '}';
  return R"({"document":{"name":")" + name + R"(","fields":)" + fields +
         R"(,"createTime":"2026-03-01T10:00:00.000000Z","updateTime":"2026-03-01T10:00:00.000000Z"},)" +
         R"("readTime":"2026-03-10T07:00:00.000000Z"})";
}

QByteArray dayAnswer(int bigKeys, bool allBig, int variant) {
  std::string body = "[";
  for (int i = 0; i < 16; ++i) {
    if (i > 0) body += ',';
    body += bookingRow(i, allBig || i == 5 ? bigKeys : 0, variant);
  }
  body += ']';
  return QByteArray::fromStdString(body);
}

// A loopback HTTP/1.1 peer on its own thread: every request gets the next of two bodies in turn.
class DayPeer : public QThread {
 public:
  DayPeer(QByteArray first, QByteArray second) : _bodies{std::move(first), std::move(second)} {}
  quint16 waitForPort() {
    while (_port.load() == 0) QThread::msleep(1);
    return _port.load();
  }

 protected:
  void run() override {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
      while (QTcpSocket* socket = server.nextPendingConnection()) {
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
          buffer->append(socket->readAll());
          for (;;) {
            const qsizetype headEnd = buffer->indexOf("\r\n\r\n");
            if (headEnd < 0) return;
            qsizetype length = 0;
            const QByteArray head = buffer->left(headEnd).toLower();
            if (const qsizetype at = head.indexOf("content-length:"); at >= 0)
              length = head.mid(at + 15, head.indexOf("\r\n", at) - at - 15).trimmed().toLongLong();
            if (buffer->size() < headEnd + 4 + length) return;
            buffer->remove(0, headEnd + 4 + length);
            const QByteArray& body = _bodies[_answered++ % 2];
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                          QByteArray::number(body.size()) + "\r\n\r\n" + body);
          }
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
    _port = server.serverPort();
    exec();
  }

 private:
  QByteArray _bodies[2];
  std::atomic<quint16> _port{0};
  std::atomic<int> _answered{0};
};

// The longest gap between the ticks of a 1 ms timer on the UI thread, and the gaps past a frame.
class GapMeter {
 public:
  GapMeter() {
    _timer.setTimerType(Qt::PreciseTimer);
    _timer.setInterval(1);
    QObject::connect(&_timer, &QTimer::timeout, [this] { tick(); });
  }
  void start() {
    _longest = 0;
    _longestCpu = 0;
    _overFrame = 0;
    _clock.start();
    _last = 0;
    _lastCpu = threadCpuNs();
    _timer.start();
  }
  void stop() {
    tick();
    _timer.stop();
  }
  double longestMs() const { return double(_longest) / 1e6; }
  double longestCpuMs() const { return double(_longestCpu) / 1e6; }
  int overFrame() const { return _overFrame; }

 private:
  static qint64 threadCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
  }
  void tick() {
    const qint64 now = _clock.nsecsElapsed();
    const qint64 cpu = threadCpuNs();
    const qint64 gap = now - _last;
    _longest = std::max(_longest, gap);
    _longestCpu = std::max(_longestCpu, cpu - _lastCpu);
    _last = now;
    _lastCpu = cpu;
    if (gap > 16'000'000) ++_overFrame;
  }
  QTimer _timer;
  QElapsedTimer _clock;
  qint64 _last = 0;
  qint64 _lastCpu = 0;
  qint64 _longest = 0;
  qint64 _longestCpu = 0;
  int _overFrame = 0;
};

void spinUntil(const std::function<bool()>& done) {
  QElapsedTimer limit;
  limit.start();
  while (!done() && limit.elapsed() < 120'000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

void runCase(const char* label, int bigKeys, bool allBig) {
  const QByteArray first = dayAnswer(bigKeys, allBig, 0);
  const QByteArray second = dayAnswer(bigKeys, allBig, 1);
  // The peer and the clients live to the end of the process: a poll may still be out when a case ends.
  auto* peer = new DayPeer(first, second);
  peer->start();
  const quint16 port = peer->waitForPort();

  auto* http = new AuthedHttp(AuthedHttp::Options{[](bool) -> Task<std::optional<QString>> { co_return std::nullopt; },
                                                  []() -> Task<std::optional<QString>> { co_return std::nullopt; },
                                                  [](const QUrl&) { return false; }, 60s});
  auto* rest = new FirestoreRestClient(FirestoreRestClient::Options{
      http, [] { return QStringLiteral("demo-bench"); },
      [port] { return QStringLiteral("http://127.0.0.1:%1/v1/").arg(port); }});
  auto* database = new FsDatabase(FsDatabase::Options{rest, 250ms, {}});
  BookingsRepo repo(BookingsRepo::Options{[] { return std::optional<QString>(QStringLiteral("c1")); }, database});

  GapMeter meter;
  // The day's patients, read five times one after another.
  constexpr int kFetches = 5;
  int fetched = 0;
  int patients = 0;
  meter.start();
  detach(
      [](BookingsRepo* repo, int* fetched, int* patients) -> Task<void> {
        for (int i = 0; i < kFetches; ++i) {
          const QList<Patient> day = co_await repo->fetchDayPatientsForClinic(QStringLiteral("c1"), kDay, {});
          *patients = int(day.size());
          ++*fetched;
        }
      }(&repo, &fetched, &patients),
      "bench.fetchDay");
  spinUntil([&] { return fetched == kFetches; });
  meter.stop();
  const double fetchLongest = meter.longestMs();
  const double fetchLongestCpu = meter.longestCpuMs();
  const int fetchOver = meter.overFrame();

  // The day watched: ten polls that each give a new list.
  constexpr int kLists = 10;
  int lists = 0;
  meter.start();
  Subscription watch = repo.watchDay(kDay).listen([&](const QList<Booking>&) { ++lists; });
  spinUntil([&] { return lists >= kLists; });
  meter.stop();
  watch.cancel();

  std::printf("%-34s answer %4.2f MB\n"
              "    fetchDayPatients x%d (%d patients): longest block %6.1f ms (UI thread's own work %6.1f ms), "
              "%d gaps > 16 ms\n"
              "    watchDay, %2d polls:                 longest block %6.1f ms (UI thread's own work %6.1f ms), "
              "%d gaps > 16 ms\n",
              label, double(first.size()) / 1e6, kFetches, patients, fetchLongest, fetchLongestCpu, fetchOver, lists,
              meter.longestMs(), meter.longestCpuMs(), meter.overFrame());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  std::printf("UI thread's longest block (1 ms timer) while a day of 16 bookings is fetched and polled\n");
  // An argument runs one case only: the number of keys of the one large booking.
  if (argc > 1) {
    runCase("one booking with N keys", std::atoi(argv[1]), false);
    return 0;
  }
  runCase("one booking with 20,000 keys", 20'000, false);
  runCase("one booking with 40,000 keys", 40'000, false);
  runCase("16 bookings with 5,000 keys each", 5'000, true);
  runCase("16 plain bookings", 0, false);
  return 0;
}
