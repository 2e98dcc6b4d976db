#pragma once
// Pieces the media view tests share: pumping the event loop on the real clock, media made
// by ffmpeg from lavfi sources, a fresh temporary folder of the app's own, a fake video
// player plugin for views that need only its answers, and a small web server on loopback.

#include "tests/support/fake_video_plugin.h"
#include "tests/support/pump.h"
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QVariant>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QWidget>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <functional>
#include <memory>
#include <ostream>

#include "app/core/task.h"
#include "app/media/temp_folder.h"
#include "tavrin/channels.h"

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace media_views {

inline bool ffmpeg(const QStringList& args) {
  QProcess p;
  p.start(QStringLiteral("ffmpeg"), QStringList{"-v", "error", "-y"} + args);
  return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A small test video: lavfi's test picture (and a tone), few frames a second.
inline bool makeVideo(const QString& path, int width, int height, double seconds, int rate = 10,
                      bool audio = false) {
  QStringList args{"-f", "lavfi", "-i",
                   QStringLiteral("testsrc=size=%1x%2:rate=%3:duration=%4").arg(width).arg(height).arg(rate).arg(seconds)};
  if (audio) args << "-f" << "lavfi" << "-i" << QStringLiteral("sine=frequency=440:duration=%1").arg(seconds);
  args << "-c:v" << "libx264" << "-preset" << "ultrafast" << "-pix_fmt" << "yuv420p" << "-g" << "10";
  if (audio) args << "-c:a" << "aac" << "-shortest";
  args << path;
  return ffmpeg(args);
}

inline bool makeWav(const QString& path, double seconds) {
  return ffmpeg({"-f", "lavfi", "-i", QStringLiteral("sine=frequency=440:duration=%1").arg(seconds), path});
}

inline bool writePicture(const QString& path, QSize size, QColor color) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(color);
  return image.save(path);
}

// A left-button drag delivered to `w` as the window system would: press, moves, release.
inline void mouseDrag(QWidget* w, QPoint from, QPoint to, int steps = 8) {
  const QPointF origin = w->mapToGlobal(QPointF(0, 0));
  auto send = [&](QEvent::Type type, QPoint local, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(local), QPointF(local), origin + QPointF(local), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
  };
  send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  for (int i = 1; i <= steps; ++i) send(QEvent::MouseMove, from + (to - from) * i / steps, Qt::NoButton, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

// Every descendant of `root` of type T (the views carry no meta-object of their own).
template <typename T>
QList<T*> descendants(QWidget* root) {
  QList<T*> out;
  for (QWidget* w : root->findChildren<QWidget*>())
    if (auto* t = dynamic_cast<T*>(w)) out << t;
  return out;
}

// The app's temporary folder (and so its cache folder) inside a folder of the test's own.
class TempFolder {
 public:
  TempFolder() { setAppTempDir(root.filePath("tmp")); }
  ~TempFolder() { setAppTempDir(QString()); }
  QString path(const QString& name) const { return root.filePath(name); }
  QTemporaryDir root;
};

using ::FakeVideoPlugin;

// Serves files on loopback and counts the requests per path (query included).
class FileServer : public QTcpServer {
 public:
  FileServer() {
    connect(this, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* s = nextPendingConnection()) {
        connect(s, &QTcpSocket::readyRead, s, [this, s] { serve(s); });
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
      }
    });
    listen(QHostAddress::LocalHost);
  }
  QString url(const QString& pathAndQuery) const {
    return QStringLiteral("http://127.0.0.1:%1/%2").arg(serverPort()).arg(pathAndQuery);
  }
  void put(const QString& path, QByteArray bytes) { files[path] = std::move(bytes); }
  int requestsFor(const QString& path) const { return counts.value(path); }
  // Answers to `path` wait until release().
  void hold(const QString& path) { held_.insert(path); }
  void release() {
    held_.clear();
    for (auto& [socket, path] : waiting_)
      if (socket) answer(socket, path);
    waiting_.clear();
  }

  QHash<QString, QByteArray> files;
  QHash<QString, int> counts;

 private:
  void serve(QTcpSocket* s) {
    QByteArray& buf = pending_[s];
    buf += s->readAll();
    if (!buf.contains("\r\n\r\n")) return;
    const QList<QByteArray> first = buf.left(buf.indexOf("\r\n")).split(' ');
    pending_.remove(s);
    const QString target = first.size() > 1 ? QString::fromUtf8(first[1]) : QString();
    const QString path = target.section('?', 0, 0).mid(1);
    counts[path] += 1;
    if (held_.contains(path)) {
      waiting_.append({QPointer<QTcpSocket>(s), path});
      return;
    }
    answer(s, path);
  }
  void answer(QTcpSocket* s, const QString& path) {
    if (!files.contains(path)) {
      s->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    } else {
      const QByteArray& body = files[path];
      s->write("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: " + QByteArray::number(body.size()) +
               "\r\n\r\n");
      s->write(body);
    }
    s->disconnectFromHost();
  }
  QHash<QTcpSocket*, QByteArray> pending_;
  QSet<QString> held_;
  QList<std::pair<QPointer<QTcpSocket>, QString>> waiting_;
};

}  // namespace media_views
