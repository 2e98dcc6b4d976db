/*
 * Runs an HTTP server on a loopback port in a thread of its own and answers GET /files/<path> from
 * a map that tests fill with put(). Handlers run on pool threads beside the test thread, so the
 * map, the counts and the open flag are guarded by mutex_, and the in-flight numbers are atomics.
 * start() must succeed before url() gives a usable address, since it sets the port.
 */
#include "tests/media/download_server.h"

#include <httplib.h>

DownloadServer::DownloadServer() : server_(std::make_unique<httplib::Server>()) {
  // A held reply blocks its pool thread, so the pool must be larger than the number of replies
  // held at once.
  server_->new_task_queue = [] { return new httplib::ThreadPool(32); };
  // One request per connection, so stopping never waits on an idle client.
  server_->set_keep_alive_max_count(1);
  server_->Get(R"(/files/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
    const std::string path = req.matches[1];
    const int now = ++inFlight_;
    // A failed exchange reloads seen, so the loop ends once the stored peak is at least now.
    for (int seen = maxInFlight_; now > seen && !maxInFlight_.compare_exchange_weak(seen, now);) {
    }
    File file;
    bool found = false;
    {
      std::unique_lock lock(mutex_);
      ++counts_[path];
      if (auto it = files_.find(path); it != files_.end()) {
        file = it->second;
        found = true;
      }
      if (found && file.held) released_.wait(lock, [this] { return open_; });
    }
    if (!found) {
      res.status = 404;
    } else if (file.chunked) {
      // The provider runs after this handler has returned, so it shares ownership of the bytes.
      auto bytes = std::make_shared<std::string>(file.bytes.toStdString());
      res.set_chunked_content_provider("application/octet-stream", [bytes](size_t offset, httplib::DataSink& sink) {
        if (offset < bytes->size()) {
          sink.write(bytes->data() + offset, std::min<size_t>(4096, bytes->size() - offset));
        } else {
          sink.done();
        }
        return true;
      });
    } else {
      res.set_content(file.bytes.toStdString(), "application/octet-stream");
    }
    --inFlight_;
  });
}

DownloadServer::~DownloadServer() {
  // Held handlers must wake first, or stopping would wait for them without end.
  release();
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

bool DownloadServer::start() {
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) return false;
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::yield();
  return true;
}

QString DownloadServer::url(const QString& path) const {
  return QStringLiteral("http://127.0.0.1:%1/files/%2").arg(port_).arg(path);
}

void DownloadServer::put(const std::string& path, QByteArray bytes, bool chunked, bool held) {
  std::lock_guard lock(mutex_);
  files_[path] = File{std::move(bytes), chunked, held};
}

void DownloadServer::release() {
  {
    std::lock_guard lock(mutex_);
    open_ = true;
  }
  released_.notify_all();
}

int DownloadServer::requests(const std::string& path) const {
  std::lock_guard lock(mutex_);
  auto it = counts_.find(path);
  return it == counts_.end() ? 0 : it->second;
}
