// A module planted in the working directory: the host must never load it.
#include <QApplication>
#include <cstdio>

extern "C" __attribute__((visibility("default"))) int app_main(int, const char* const*) {
  std::printf("PLANTED\n");
  std::fflush(stdout);
  QApplication::exit(3);
  return 0;
}
