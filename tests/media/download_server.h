#pragma once
// A small web server on loopback for the download tests: files by path, held replies, an
// answer without a length, and counts of what arrived.

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

class DownloadServer {
 public:
  DownloadServer();
  ~DownloadServer();
  bool start();
  QString url(const QString& path) const;  // "http://127.0.0.1:N/files/<path>"

  // Serves `bytes` at /files/<path>; `chunked` sends it without a length; `held` keeps the
  // reply until release().
  void put(const std::string& path, QByteArray bytes, bool chunked = false, bool held = false);
  void release();
  int requests(const std::string& path) const;
  int maxInFlight() const { return maxInFlight_; }
  int inFlight() const { return inFlight_; }

 private:
  struct File {
    QByteArray bytes;
    bool chunked = false;
    bool held = false;
  };
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable released_;
  bool open_ = false;
  std::map<std::string, File> files_;
  std::map<std::string, int> counts_;
  std::atomic<int> inFlight_{0};
  std::atomic<int> maxInFlight_{0};
};
