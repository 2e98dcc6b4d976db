/*
 * Points descriptor 2 at a temporary file while the object lives, so writes that bypass stdio are
 * caught too. Flushing before each switch keeps buffered output on its own side.
 */
#include "runner_test_support.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryFile>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

StderrCapture::StderrCapture() {
  char name[] = "/tmp/runner_stderr_XXXXXX";
  const int fd = mkstemp(name);
  path_ = name;
  std::fflush(stderr);
  saved_ = dup(2);
  dup2(fd, 2);
  close(fd);
}

StderrCapture::~StderrCapture() {
  std::fflush(stderr);
  dup2(saved_, 2);
  close(saved_);
  unlink(path_.c_str());
}

std::string StderrCapture::text() {
  std::fflush(stderr);
  QFile f(QString::fromStdString(path_));
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll().toStdString();
}
