// The module's one exported entry point. The host passes its command-line arguments (UTF-8,
// without the program name); nothing else crosses from the host into the module.
#include <QString>
#include <QStringList>

#if defined(__linux__)
#include <dlfcn.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#endif

#include "app/startup.h"

namespace {

// What only the dynamic loader reads, and only while it loads the module, stays resident afterwards:
// the segment that holds the module's symbol tables and its relocations (most of them bind the
// virtual tables of the module's widget classes to the toolkit's functions), some 950 KB. The module
// is bound when it is loaded (linked with -z now), so nothing reads that segment again; its pages are
// clean pages of the file and are handed back (were they ever read again, they would be read from
// the file). The page with the program headers stays: the unwinder reads them.
#if defined(__linux__)
int releaseLoadOnlySegment(dl_phdr_info* info, size_t, void* self) {
  if (info->dlpi_addr != reinterpret_cast<link_map*>(self)->l_addr) return 0;
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto headersEnd = reinterpret_cast<std::uintptr_t>(info->dlpi_phdr + info->dlpi_phnum);
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_LOAD || segment.p_offset != 0 || segment.p_flags != PF_R) continue;
    const std::uintptr_t start = info->dlpi_addr + segment.p_vaddr;
    const std::uintptr_t first = (std::max<std::uintptr_t>(start, headersEnd) + page - 1) & ~(page - 1);
    const std::uintptr_t end = (start + segment.p_filesz) & ~(page - 1);
    if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED);
  }
  return 1;
}
#endif

void releaseLoadOnlyPages() {
#if defined(__linux__)
  Dl_info info;
  link_map* self = nullptr;
  if (dladdr1(reinterpret_cast<void*>(&releaseLoadOnlyPages), &info, reinterpret_cast<void**>(&self), RTLD_DL_LINKMAP) &&
      self)
    dl_iterate_phdr(releaseLoadOnlySegment, self);
#endif
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int app_main(int argc, const char* const* argv) {
  releaseLoadOnlyPages();
  QStringList args;
  for (int i = 0; i < argc; ++i) args << QString::fromUtf8(argv[i]);
  startApplication(args);
  return 0;
}
