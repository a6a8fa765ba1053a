// The storage fake as a process, for the local cloud: storage_fake [--host 127.0.0.1] [--port N].
// It listens on a loopback address only and prints "storage fake listening on HOST:PORT" once it
// does; point the app at it with FIREBASE_STORAGE_EMULATOR_HOST=HOST:PORT. Objects live in memory.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHostAddress>
#include <cstdio>

#include "support/storage_fake_server.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("storage_fake"));
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Loopback fake of the object-storage REST v0 interface."));
  parser.addHelpOption();
  parser.addOption({QStringLiteral("host"), QStringLiteral("Loopback address to listen on."), QStringLiteral("address"),
                    QStringLiteral("127.0.0.1")});
  parser.addOption({QStringLiteral("port"), QStringLiteral("Port (0 picks a free one)."), QStringLiteral("port"),
                    QStringLiteral("0")});
  parser.process(app);

  const QHostAddress address(parser.value(QStringLiteral("host")));
  bool portOk = false;
  const uint port = parser.value(QStringLiteral("port")).toUInt(&portOk);
  if (address.isNull() || !address.isLoopback() || !portOk || port > 65535) {
    std::fprintf(stderr, "storage_fake: --host must be a loopback address and --port a port number\n");
    return 2;
  }
  StorageFakeServer server;
  if (!server.listen(address, static_cast<quint16>(port))) {
    std::fprintf(stderr, "storage_fake: cannot listen on %s:%u\n", qPrintable(address.toString()), port);
    return 1;
  }
  std::printf("storage fake listening on %s\n", qPrintable(server.hostPort()));
  std::fflush(stdout);
  return app.exec();
}
