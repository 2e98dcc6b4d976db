#pragma once
// Shared fixture: a local back end on a free loopback port, the client pointed at it, a fake
// secure store, recorded overlay and subsystem hooks, and helpers that pump the Qt event
// loop (network replies need it) until a task is done, with a real-time limit.

#include <gtest/gtest.h>

#include <QtCore/QHash>
#include <QtCore/QPointF>
#include <QtCore/QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/backend/stream_reply.h"
#include "app/core/task.h"
#include "tests/support/pump.h"
#include "app/state/app_state.h"
#include "tests/backend/local_backend.h"


// The secure-storage channel, in memory.
class FakeSecureStorage {
 public:
  FakeSecureStorage();
  ~FakeSecureStorage();
  QHash<QString, QString> values;
  int deletes = 0;
};

// Everything the client calls out to, recorded.
struct HookRecorder {
  struct ToastPlace {
    int durationMs;
    QPointF alignment;
  };
  QStringList toasts;
  std::vector<ToastPlace> toastPlaces;  // one per toast, in order
  int busyShown = 0;
  int busyDismissed = 0;
  int loadingHidden = 0;
  int versionChecks = 0;
  int restarts = 0;
  int framesRemoved = 0;
  int sheetsOpened = 0;
  bool navigation = true;
  std::optional<Completer<void>> sheet;  // the open login sheet; complete() closes it
  void install();
};

// What a StreamReply reported.
struct StreamLog {
  QStringList texts;
  int streamEnds = 0;
  int dones = 0;
  QJsonValue doneData;
  bool doneAsText = false;
  int finishes = 0;
  StreamResult result;
  bool success = false;
  bool third = false;
  StreamReply::Callbacks callbacks();
  QString text() const { return texts.join(QString()); }
  std::optional<StreamStopKind> stopKind() const;
  QJsonValue data() const;
};

class BackendFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Stores a freshly issued token as the client's own.
  localbackend::LocalBackend::Tokens logIn();

  localbackend::LocalBackend backend;
  FakeSecureStorage secure;
  HookRecorder hooks;
  std::shared_ptr<AppState> state;
};

// A token answer of the local back end as the client keeps it.
TokenInfo tokenOf(const localbackend::LocalBackend::Tokens& t);
