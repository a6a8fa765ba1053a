// A library a test preloads (LD_PRELOAD) into a child process to kill it with SIGKILL at a chosen
// file operation, before the operation happens: DR_KILL_AT="<operation>:<name pattern>:<n>" kills
// at the n-th operation of that kind (counted from 1) whose path's file name matches the pattern
// (fnmatch). Operations: "rename" (rename, renameat, renameat2; the target's name), "link" (link,
// linkat; the new name), "unlink" (unlink, unlinkat, remove), "open" (open, open64, openat,
// openat64), "write" (write, pwrite, pwrite64 to a file), "sync" (fsync, fdatasync) and
// "truncate" (ftruncate, ftruncate64). Without the variable nothing changes.
// DR_FAIL_AT, in the same form, makes the n-th such operation fail instead (EPERM, as a file another
// program holds), and says so on the standard error ("DR_FAIL_AT <path>"); the others go on.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <stdarg.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

// One armed operation: the n-th of a kind on a file whose name matches a pattern.
struct At {
  char operation[32];
  char pattern[256];
  long remaining;
  int parsed;
};

static struct At killAt = {{0}, {0}, -1, 0};
static struct At failAt = {{0}, {0}, -1, 0};

// Reads "<operation>:<name pattern>:<n>" from the variable, once.
static void parse(struct At* at, const char* variable) {
  if (at->parsed) return;
  at->parsed = 1;
  const char* wanted = getenv(variable);
  if (!wanted) return;
  const char* first = strchr(wanted, ':');
  const char* last = strrchr(wanted, ':');
  if (!first || last == first) return;
  size_t opLength = (size_t)(first - wanted);
  size_t patternLength = (size_t)(last - first - 1);
  if (opLength >= sizeof at->operation || patternLength >= sizeof at->pattern) return;
  memcpy(at->operation, wanted, opLength);
  at->operation[opLength] = 0;
  memcpy(at->pattern, first + 1, patternLength);
  at->pattern[patternLength] = 0;
  at->remaining = atol(last + 1);
}

// Whether this operation is the armed one (the n-th that matches).
static int reached(struct At* at, const char* variable, const char* kind, const char* path) {
  parse(at, variable);
  if (at->remaining <= 0 || !path || strcmp(kind, at->operation) != 0) return 0;
  const char* slash = strrchr(path, '/');
  const char* name = slash ? slash + 1 : path;
  if (fnmatch(at->pattern, name, 0) != 0) return 0;
  return __atomic_sub_fetch(&at->remaining, 1, __ATOMIC_SEQ_CST) == 0;
}

static void maybeKill(const char* kind, const char* path) {
  if (reached(&killAt, "DR_KILL_AT", kind, path)) kill(getpid(), SIGKILL);
}

// Whether this operation is the one to fail.
static int shouldFail(const char* kind, const char* path) {
  if (!reached(&failAt, "DR_FAIL_AT", kind, path)) return 0;
  fprintf(stderr, "DR_FAIL_AT %s\n", path);
  fflush(stderr);
  errno = EPERM;
  return 1;
}

// The same for an operation on an open file, named by the file it is open on.
static void maybeKillFd(const char* kind, int fd) {
  parse(&killAt, "DR_KILL_AT");
  if (killAt.remaining <= 0 || strcmp(kind, killAt.operation) != 0) return;
  char link[64];
  char path[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t length = readlink(link, path, sizeof path - 1);
  if (length <= 0) return;
  path[length] = 0;
  maybeKill(kind, path);
}

#define REAL(name, type) ((type)dlsym(RTLD_NEXT, name))

int rename(const char* from, const char* to) {
  maybeKill("rename", to);
  return REAL("rename", int (*)(const char*, const char*))(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
  maybeKill("rename", to);
  return REAL("renameat", int (*)(int, const char*, int, const char*))(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags) {
  maybeKill("rename", to);
  return REAL("renameat2", int (*)(int, const char*, int, const char*, unsigned int))(fromDir, from, toDir, to, flags);
}

int link(const char* from, const char* to) {
  maybeKill("link", to);
  return REAL("link", int (*)(const char*, const char*))(from, to);
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
  maybeKill("link", to);
  return REAL("linkat", int (*)(int, const char*, int, const char*, int))(fromDir, from, toDir, to, flags);
}

int unlink(const char* path) {
  maybeKill("unlink", path);
  if (shouldFail("unlink", path)) return -1;
  return REAL("unlink", int (*)(const char*))(path);
}

int unlinkat(int dir, const char* path, int flags) {
  maybeKill("unlink", path);
  if (shouldFail("unlink", path)) return -1;
  return REAL("unlinkat", int (*)(int, const char*, int))(dir, path, flags);
}

int remove(const char* path) {
  maybeKill("unlink", path);
  if (shouldFail("unlink", path)) return -1;
  return REAL("remove", int (*)(const char*))(path);
}

// The mode is there when the flags make a file.
static mode_t modeOf(int flags, va_list args) {
  return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t)va_arg(args, int) : 0;
}

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = modeOf(flags, args);
  va_end(args);
  maybeKill("open", path);
  return REAL("open", int (*)(const char*, int, ...))(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = modeOf(flags, args);
  va_end(args);
  maybeKill("open", path);
  return REAL("open64", int (*)(const char*, int, ...))(path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = modeOf(flags, args);
  va_end(args);
  maybeKill("open", path);
  return REAL("openat", int (*)(int, const char*, int, ...))(dir, path, flags, mode);
}

int openat64(int dir, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = modeOf(flags, args);
  va_end(args);
  maybeKill("open", path);
  return REAL("openat64", int (*)(int, const char*, int, ...))(dir, path, flags, mode);
}

ssize_t write(int fd, const void* buffer, size_t count) {
  maybeKillFd("write", fd);
  return REAL("write", ssize_t (*)(int, const void*, size_t))(fd, buffer, count);
}

ssize_t pwrite(int fd, const void* buffer, size_t count, off_t offset) {
  maybeKillFd("write", fd);
  return REAL("pwrite", ssize_t (*)(int, const void*, size_t, off_t))(fd, buffer, count, offset);
}

ssize_t pwrite64(int fd, const void* buffer, size_t count, off64_t offset) {
  maybeKillFd("write", fd);
  return REAL("pwrite64", ssize_t (*)(int, const void*, size_t, off64_t))(fd, buffer, count, offset);
}

int fsync(int fd) {
  maybeKillFd("sync", fd);
  return REAL("fsync", int (*)(int))(fd);
}

int fdatasync(int fd) {
  maybeKillFd("sync", fd);
  return REAL("fdatasync", int (*)(int))(fd);
}

int ftruncate(int fd, off_t length) {
  maybeKillFd("truncate", fd);
  return REAL("ftruncate", int (*)(int, off_t))(fd, length);
}

int ftruncate64(int fd, off64_t length) {
  maybeKillFd("truncate", fd);
  return REAL("ftruncate64", int (*)(int, off64_t))(fd, length);
}
