#pragma once
// A file system with no room left, for writes that must fail as on a full disk: a tiny tmpfs
// mounted on a temporary folder. Mounting needs root; where the test cannot mount, isMounted()
// is false and the test makes the shared writer fail through its hook instead.
//
//   FullDisk disk;
//   if (!disk.isMounted()) GTEST_SKIP() << disk.why();
//   write the old file at disk.path("prefs.ini"), then disk.fill(), then the write under test.

#include <QtCore/QString>
#include <QtCore/QTemporaryDir>

class FullDisk {
 public:
  FullDisk();
  ~FullDisk();
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;

  bool isMounted() const { return mounted_; }
  const QString& why() const { return why_; }
  QString path(const QString& name) const;
  // Takes every free byte left (after the files already there); true when the disk is full.
  bool fill();

 private:
  QTemporaryDir dir_;
  bool mounted_ = false;
  QString why_;
};
