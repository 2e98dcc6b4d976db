#pragma once
// ONNX Runtime behind two small handles, so that no runtime header leaves this folder's .cpp
// files. A session lives on a worker thread of its own: it is made there from the model's
// bytes and every run happens there; the awaiting coroutine resumes on the UI thread.
//
//   auto env = makeOnnxEnvironment();                     // throws when the runtime refuses
//   OnnxSessionOutcome made = co_await OnnxSession::create(env, bytes);
//   OnnxRunOutcome out = co_await made.session->run({{"image", tensor}});

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <memory>
#include <string>
#include <vector>

#include "app/core/task.h"
#include "app/features/segmentation/segmentation_steps.h"

class QThreadPool;
class OnnxEnvironment;  // the runtime's environment; sessions keep it alive while they run

// The runtime's library, looked up beside the app's own libraries when segmentation is first
// used rather than when the app loads.
inline constexpr const char* kOnnxRuntimeLibrary = "libonnxruntime.so.1";
// Another library file to load in its place (empty: the usual one); one already loaded stays.
void setOnnxRuntimeLibraryForTests(const QString& file);

// A new environment with fatal-only logging, the runtime loaded first. Throws
// std::runtime_error on failure, a missing or unusable runtime library included.
std::shared_ptr<OnnxEnvironment> makeOnnxEnvironment();
// The version text the runtime's API base reports (throws as makeOnnxEnvironment does).
QString onnxRuntimeVersion();

struct OnnxInput {
  std::string name;
  std::shared_ptr<const FloatTensor> tensor;
};

struct OnnxRunOutcome {
  std::vector<FloatTensor> outputs;  // every output, in the model's order; float tensors only
  QString error;                     // non-empty when the run failed
  Qt::HANDLE thread = nullptr;       // the thread the run used
};

class OnnxSession;
struct OnnxSessionOutcome {
  std::shared_ptr<OnnxSession> session;  // none when the runtime refused the bytes
  QString error;
};

class OnnxSession {
 public:
  ~OnnxSession();  // waits for a run in flight, then stops the worker
  OnnxSession(const OnnxSession&) = delete;
  OnnxSession& operator=(const OnnxSession&) = delete;

  static Task<OnnxSessionOutcome> create(std::shared_ptr<OnnxEnvironment> env, QByteArray modelBytes);
  // Runs with default run options. Inputs and outputs are checked by the runtime; its
  // refusal comes back as `error`.
  Task<OnnxRunOutcome> run(std::vector<OnnxInput> inputs);
  Qt::HANDLE workerThread() const;

  struct Core;

 private:
  OnnxSession();
  std::unique_ptr<QThreadPool> worker_;
  std::shared_ptr<Core> core_;
};
