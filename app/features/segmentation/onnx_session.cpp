#include "app/features/segmentation/onnx_session.h"

// The runtime is not linked: it is loaded when segmentation is first used (see
// loadOnnxRuntime), so the C++ interface takes its function table from there.
#define ORT_API_MANUAL_INIT
#include <onnxruntime_cxx_api.h>
#undef ORT_API_MANUAL_INIT

#include <dlfcn.h>

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QFutureWatcher>
#include <QtCore/QThread>
#include <QtCore/QThreadPool>
#include <mutex>
#include <stdexcept>

class OnnxEnvironment {
 public:
  OnnxEnvironment() : env(ORT_LOGGING_LEVEL_FATAL, "EdgeSAM") {}
  Ort::Env env;
};

struct OnnxSession::Core {
  std::shared_ptr<OnnxEnvironment> env;
  std::unique_ptr<Ort::Session> session;
  Qt::HANDLE thread = nullptr;
};

namespace {

struct LoadedOnnxRuntime {
  std::mutex mutex;
  QString library = QString::fromLatin1(kOnnxRuntimeLibrary);
  QString loadedFrom;  // the library whose table the C++ interface uses; empty before
  const OrtApiBase* base = nullptr;
};
LoadedOnnxRuntime& loadedOnnxRuntime() {
  static LoadedOnnxRuntime runtime;
  return runtime;
}

// The runtime's API base, loading the library on first use; the library stays loaded for the
// rest of the run. A library that is missing, is no ONNX Runtime or is too old for the
// interface we were built with throws std::runtime_error, which the environment's maker
// reports as its own failure.
const OrtApiBase* loadOnnxRuntime() {
  LoadedOnnxRuntime& rt = loadedOnnxRuntime();
  std::lock_guard lock(rt.mutex);
  if (rt.base && rt.loadedFrom == rt.library) return rt.base;
  const QByteArray file = rt.library.toLocal8Bit();
  // Looked up from here, so that a bare name is found beside the app as its own libraries are.
  void* handle = dlopen(file.constData(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) throw std::runtime_error("ONNX Runtime " + file.toStdString() + " cannot be loaded: " + dlerror());
  using GetApiBase = const OrtApiBase* (*)();
  const auto getApiBase = reinterpret_cast<GetApiBase>(dlsym(handle, "OrtGetApiBase"));
  const OrtApiBase* base = getApiBase ? getApiBase() : nullptr;
  const OrtApi* api = base ? base->GetApi(ORT_API_VERSION) : nullptr;
  if (!api) {
    dlclose(handle);
    throw std::runtime_error("ONNX Runtime " + file.toStdString() + " has no interface of version " +
                             std::to_string(ORT_API_VERSION));
  }
  Ort::InitApi(api);
  rt.base = base;
  rt.loadedFrom = rt.library;
  return base;
}

// Runs `fn` on `pool` and resumes the awaiting coroutine on the UI thread.
template <typename F, typename R = std::invoke_result_t<F>>
Task<R> runOnSessionThread(QThreadPool* pool, F fn) {
  Completer<R> done;
  auto* watcher = new QFutureWatcher<R>();
  QObject::connect(watcher, &QFutureWatcher<R>::finished, watcher, [watcher, done]() mutable {
    R value = watcher->result();
    watcher->deleteLater();
    done.complete(std::move(value));
  });
  watcher->setFuture(QtConcurrent::run(pool, std::move(fn)));
  return done.task();
}

OnnxRunOutcome runOn(OnnxSession::Core& core, const std::vector<OnnxInput>& inputs) {
  OnnxRunOutcome out;
  out.thread = QThread::currentThreadId();
  core.thread = out.thread;
  try {
    const Ort::MemoryInfo memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
    std::vector<Ort::Value> values;
    std::vector<const char*> inputNames;
    for (const OnnxInput& in : inputs) {
      // The runtime only reads input buffers; its interface takes them mutable.
      auto* data = const_cast<float*>(in.tensor->values.data());
      values.push_back(Ort::Value::CreateTensor<float>(memory, data, in.tensor->values.size(),
                                                       in.tensor->shape.data(), in.tensor->shape.size()));
      inputNames.push_back(in.name.c_str());
    }
    Ort::AllocatorWithDefaultOptions allocator;
    std::vector<Ort::AllocatedStringPtr> ownedNames;
    std::vector<const char*> outputNames;
    const size_t outputCount = core.session->GetOutputCount();
    for (size_t i = 0; i < outputCount; ++i) {
      ownedNames.push_back(core.session->GetOutputNameAllocated(i, allocator));
      outputNames.push_back(ownedNames.back().get());
    }
    Ort::RunOptions options;
    std::vector<Ort::Value> results = core.session->Run(options, inputNames.data(), values.data(), values.size(),
                                                        outputNames.data(), outputNames.size());
    for (size_t i = 0; i < results.size(); ++i) {
      const Ort::Value& v = results[i];
      if (!v.IsTensor()) throw std::runtime_error("output " + std::to_string(i) + " is not a tensor");
      const Ort::TensorTypeAndShapeInfo info = v.GetTensorTypeAndShapeInfo();
      if (info.GetElementType() != ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT)
        throw std::runtime_error("output " + std::to_string(i) + " is not a float tensor");
      FloatTensor t;
      t.shape = info.GetShape();
      const float* data = v.GetTensorData<float>();
      t.values.assign(data, data + info.GetElementCount());
      out.outputs.push_back(std::move(t));
    }
  } catch (const std::exception& e) {
    out.outputs.clear();
    out.error = QString::fromUtf8(e.what());
  }
  return out;
}

}  // namespace

void setOnnxRuntimeLibraryForTests(const QString& file) {
  LoadedOnnxRuntime& rt = loadedOnnxRuntime();
  std::lock_guard lock(rt.mutex);
  rt.library = file.isEmpty() ? QString::fromLatin1(kOnnxRuntimeLibrary) : file;
}

std::shared_ptr<OnnxEnvironment> makeOnnxEnvironment() {
  loadOnnxRuntime();
  try {
    return std::make_shared<OnnxEnvironment>();
  } catch (const Ort::Exception& e) {
    throw std::runtime_error(e.what());
  }
}

QString onnxRuntimeVersion() { return QString::fromUtf8(loadOnnxRuntime()->GetVersionString()); }

OnnxSession::OnnxSession() : worker_(std::make_unique<QThreadPool>()), core_(std::make_shared<Core>()) {
  worker_->setMaxThreadCount(1);
  worker_->setExpiryTimeout(-1);  // the same thread for the session's whole life
}

OnnxSession::~OnnxSession() {
  worker_->clear();
  worker_->waitForDone();
}

Task<OnnxSessionOutcome> OnnxSession::create(std::shared_ptr<OnnxEnvironment> env, QByteArray modelBytes) {
  std::shared_ptr<OnnxSession> session(new OnnxSession());
  std::shared_ptr<Core> core = session->core_;
  core->env = std::move(env);
  auto make = [core, modelBytes]() -> QString {
    core->thread = QThread::currentThreadId();
    try {
      Ort::SessionOptions options;
      core->session = std::make_unique<Ort::Session>(core->env->env, modelBytes.constData(), size_t(modelBytes.size()),
                                                     options);
      return {};
    } catch (const std::exception& e) {
      return QString::fromUtf8(e.what());
    }
  };
  const QString error = co_await runOnSessionThread(session->worker_.get(), std::move(make));
  if (!error.isEmpty()) co_return OnnxSessionOutcome{nullptr, error};
  co_return OnnxSessionOutcome{std::move(session), {}};
}

Task<OnnxRunOutcome> OnnxSession::run(std::vector<OnnxInput> inputs) {
  std::shared_ptr<Core> core = core_;
  return runOnSessionThread(worker_.get(), [core, inputs = std::move(inputs)] { return runOn(*core, inputs); });
}

Qt::HANDLE OnnxSession::workerThread() const { return core_->thread; }
