// tavrin-local-backend --port N --data DIR [--config FILE] [--media DIR] [--slow-login MS] [--painting-pages] [--logged-out] [--server-time TEXT]
// Serves the canned answers on 127.0.0.1 until SIGINT or SIGTERM; one log line per request,
// never a token, a key or a pre-signed address.

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "tests/backend/local_backend.h"

namespace {

int usage() {
  std::cerr << "usage: tavrin-local-backend --port N --data DIR [--config FILE] [--media DIR] [--slow-login MS] [--painting-pages] [--logged-out] [--server-time TEXT]\n";
  return 2;
}

bool parseInt(const std::string& text, int* out) {
  try {
    size_t used = 0;
    const int value = std::stoi(text, &used);
    if (used != text.size() || value < 0) return false;
    *out = value;
    return true;
  } catch (...) {
    return false;
  }
}

// Beside the program first (the install layout), then the build tree's dist/, then the
// repository's own file.
std::string defaultConfig() {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path exeDir = fs::read_symlink("/proc/self/exe", ec).parent_path();
  for (const fs::path& candidate : {exeDir / "data/config.json", exeDir / "../dist/data/config.json"})
    if (!ec && fs::is_regular_file(candidate)) return candidate.string();
  return localbackend::sourceConfigPath();
}

}  // namespace

int main(int argc, char** argv) {
  int port = 8787;
  int slowLoginMs = 0;
  bool paintingPages = false;
  bool loggedOut = false;
  std::string dataDir;
  std::string configFile;
  std::string mediaDir;
  std::optional<std::string> serverTime;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--port" && hasValue) {
      if (!parseInt(argv[++i], &port) || port > 65535) return usage();
    } else if (arg == "--data" && hasValue) {
      dataDir = argv[++i];
    } else if (arg == "--config" && hasValue) {
      configFile = argv[++i];
    } else if (arg == "--media" && hasValue) {
      mediaDir = argv[++i];
    } else if (arg == "--painting-pages") {
      paintingPages = true;
    } else if (arg == "--logged-out") {
      loggedOut = true;
    } else if (arg == "--server-time" && hasValue) {
      serverTime = argv[++i];
    } else if (arg == "--slow-login" && hasValue) {
      if (!parseInt(argv[++i], &slowLoginMs)) return usage();
    } else {
      return usage();
    }
  }
  if (dataDir.empty()) return usage();

  // Block the stop signals before any server thread exists, so only sigwait sees them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  localbackend::LocalBackend::Options options;
  options.dataDir = dataDir;
  options.mediaDir = mediaDir;
  options.configFile = configFile.empty() ? defaultConfig() : configFile;
  options.paintingPages = paintingPages;
  options.loggedOut = loggedOut;
  options.serverTimeHeader = serverTime;
  options.logger = [](const std::string& line) { std::cout << "LocalBackend " << line << std::endl; };
  localbackend::LocalBackend backend(options);
  backend.setLoginDelayMs(slowLoginMs);
  if (!backend.start(port)) {
    std::cerr << "tavrin-local-backend: " << backend.lastError() << "\n";
    return 1;
  }
  std::cout << "LocalBackend listening on " << backend.baseUrl() << " data " << dataDir << std::endl;

  int received = 0;
  sigwait(&stopSignals, &received);
  backend.stop();
  std::cout << "LocalBackend stopped" << std::endl;
  return 0;
}
