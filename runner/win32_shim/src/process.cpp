// Console, COM, modules and resources: what the runner asks of the process.

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtGui/QIcon>
#include <QtGui/QImageReader>
#include <QtGui/QPixmap>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <io.h>
#include <objbase.h>
#include <unistd.h>

#include "shim.h"

namespace win32shim {

// Icons come from the program's Qt resources: ":/win32/icons/<id>/" holds one picture per size.
QIcon* iconFor(HICON handle);

namespace {

// One icon: its files, read at its first use.
struct ShimIcon {
  QStringList files;
  std::optional<QIcon> icon;
};

std::map<int, std::unique_ptr<ShimIcon>>& icons() {
  static std::map<int, std::unique_ptr<ShimIcon>> cache;
  return cache;
}

char moduleTag;
char arrowCursorTag;

}  // namespace

QIcon* iconFor(HICON handle) {
  if (!handle) return nullptr;
  for (auto& [id, icon] : icons()) {
    if (reinterpret_cast<HICON>(icon.get()) != handle) continue;
    if (!icon->icon) {
      icon->icon.emplace();
      for (const QString& f : icon->files) {
        // Read as the PNGs they are: a reader left to guess (QIcon::addFile) asks every image
        // plugin first, loading them all and their libraries.
        QImageReader reader(f, "png");
        reader.setAutoDetectImageFormat(false);
        const QImage image = reader.read();
        if (!image.isNull()) icon->icon->addPixmap(QPixmap::fromImage(image));
      }
    }
    return icon->icon->isNull() ? nullptr : &*icon->icon;
  }
  return nullptr;
}

}  // namespace win32shim

using namespace win32shim;

extern "C" {

HRESULT WINAPI CoInitializeEx(LPVOID, DWORD) { return S_OK; }

void WINAPI CoUninitialize(void) {}

BOOL WINAPI AttachConsole(DWORD process_id) {
  // Started from a terminal, the process already writes to it.
  if (process_id != ATTACH_PARENT_PROCESS) return FALSE;
  return (isatty(STDOUT_FILENO) || isatty(STDERR_FILENO)) ? TRUE : FALSE;
}

BOOL WINAPI AllocConsole(void) {
  return FALSE;  // there is no console to open on this system
}

BOOL WINAPI IsDebuggerPresent(void) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("TracerPid:", 0) == 0) return std::atoi(line.c_str() + 10) != 0 ? TRUE : FALSE;
  }
  return FALSE;
}

errno_t freopen_s(FILE** result, const char* path, const char* mode, FILE* stream) {
  const char* target = (path && std::strcmp(path, "CONOUT$") == 0) ? "/dev/tty" : path;
  FILE* f = std::freopen(target, mode, stream);
  if (result) *result = f;
  return f ? 0 : errno;
}

int _dup2(int fd1, int fd2) { return dup2(fd1, fd2) < 0 ? -1 : 0; }

int _fileno(FILE* stream) { return fileno(stream); }

HMODULE WINAPI GetModuleHandleW(LPCWSTR module_name) {
  return module_name ? nullptr : reinterpret_cast<HMODULE>(&moduleTag);
}

HICON WINAPI LoadIconW(HINSTANCE, LPCWSTR name) {
  if (!IS_INTRESOURCE(name)) return nullptr;
  ensureApplication();
  const int id = LOWORD(name);
  auto& cache = icons();
  auto it = cache.find(id);
  if (it == cache.end()) {
    const QDir dir(QStringLiteral(":/win32/icons/%1").arg(id));
    QStringList files = dir.entryList(QDir::Files, QDir::Name);
    if (files.isEmpty()) return nullptr;
    for (QString& f : files) f = dir.filePath(f);
    auto icon = std::make_unique<ShimIcon>();
    icon->files = std::move(files);
    it = cache.emplace(id, std::move(icon)).first;
  }
  return reinterpret_cast<HICON>(it->second.get());
}

HCURSOR WINAPI LoadCursorW(HINSTANCE, LPCWSTR name) {
  // Qt widgets carry the arrow by default; the handle only has to be real.
  return name == IDC_ARROW ? reinterpret_cast<HCURSOR>(&arrowCursorTag) : nullptr;
}

HMODULE WINAPI LoadLibraryA(LPCSTR) {
  return nullptr;  // no system libraries to offer: callers take their fallback
}

FARPROC WINAPI GetProcAddress(HMODULE, LPCSTR) { return nullptr; }

BOOL WINAPI FreeLibrary(HMODULE) { return FALSE; }

}  // extern "C"
