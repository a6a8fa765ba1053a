// The module's one exported entry point. The host passes its command-line arguments (UTF-8,
// without the program name); nothing else crosses from the host into the module.
#include <QString>
#include <QStringList>

#if defined(__linux__)
#include <dlfcn.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#endif

#include "app/startup.h"

namespace {

// The module's table of relocations is read once, by the dynamic loader while it loads the module,
// and its pages stay resident afterwards although nothing reads them again: most of it binds the
// virtual tables of the module's widget classes to the toolkit's functions, some 800 KB. The pages
// are clean pages of the file, so they are handed back; were they ever read again, they would be
// read from the file.
void releaseRelocationTable() {
#if defined(__linux__)
  Dl_info info;
  link_map* self = nullptr;
  if (!dladdr1(reinterpret_cast<void*>(&releaseRelocationTable), &info, reinterpret_cast<void**>(&self),
               RTLD_DL_LINKMAP) ||
      !self || !self->l_ld)
    return;
  ElfW(Addr) table = 0;
  ElfW(Xword) size = 0;
  for (const ElfW(Dyn)* entry = self->l_ld; entry->d_tag != DT_NULL; ++entry) {
    if (entry->d_tag == DT_RELA) table = entry->d_un.d_ptr;
    if (entry->d_tag == DT_RELASZ) size = entry->d_un.d_val;
  }
  if (!table || !size) return;
  // The loader may have made the address absolute in place; otherwise it is relative to the base.
  if (table < self->l_addr) table += self->l_addr;
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const std::uintptr_t first = (table + page - 1) & ~(page - 1);
  const std::uintptr_t end = (table + size) & ~(page - 1);
  if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED);
#endif
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int app_main(int argc, const char* const* argv) {
  releaseRelocationTable();
  QStringList args;
  for (int i = 0; i < argc; ++i) args << QString::fromUtf8(argv[i]);
  startApplication(args);
  return 0;
}
