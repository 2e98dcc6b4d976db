/*
 * Mounts a small tmpfs over a temporary folder, writes a filler file into it until a write reports
 * no space, and detaches it at the end. A failed mount leaves its reason in why_, and fill() then
 * returns false at once.
 */
#include "tests/support/full_disk.h"

#include <QtCore/QByteArray>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

FullDisk::FullDisk() {
  if (!dir_.isValid()) {
    why_ = QStringLiteral("no temporary folder");
    return;
  }
  const QByteArray target = QFile::encodeName(dir_.path());
  // 64 KiB: room for the few small files a test puts there before filling the rest.
  if (::mount("tavrin-full-disk", target.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0700") != 0) {
    why_ = QStringLiteral("cannot mount a tmpfs here: ") + QString::fromLocal8Bit(std::strerror(errno));
    return;
  }
  mounted_ = true;
}

FullDisk::~FullDisk() {
  // Runs before dir_ is destroyed, so the folder is no longer a mount point when QTemporaryDir
  // removes it. MNT_DETACH works even while files there are open.
  if (mounted_) ::umount2(QFile::encodeName(dir_.path()).constData(), MNT_DETACH);
}

QString FullDisk::path(const QString& name) const { return QDir(dir_.path()).filePath(name); }

bool FullDisk::fill() {
  if (!mounted_) return false;
  const int fd = ::open(QFile::encodeName(path(QStringLiteral(".filler"))).constData(),
                        O_WRONLY | O_CREAT | O_APPEND, 0600);
  if (fd < 0) return false;
  const QByteArray block(4096, 'x');
  bool full = false;
  // At most 1024 blocks of 4096 bytes, 4 MiB, so the loop ends even if ENOSPC never comes.
  for (int i = 0; i < 1024 && !full; ++i) {
    if (::write(fd, block.constData(), size_t(block.size())) < 0) full = errno == ENOSPC;
  }
  // Whatever is smaller than a block goes byte by byte.
  while (!full && ::write(fd, "x", 1) == 1) {
  }
  full = full || errno == ENOSPC;
  ::close(fd);
  return full;
}
