/*
 * Turns a picture file into encoder embeddings, and those plus a box into thinned mask points,
 * getting models and sessions ready on the way. A request for a session first finds or unpacks the
 * model files, then makes the environment, reads the model and builds the session, which is cached
 * in the shared Impl. Heavy steps go to workers as lambdas that own copies of their data, and
 * errors come back as fields of the result. The coroutines rethrow these locally, so that one
 * catch logs them and the caller gets an empty value.
 */
#include "app/features/segmentation/edge_sam_service.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QThread>
#include <QtGui/QImage>
#include <chrono>
#include <stdexcept>

#include "app/core/log.h"
#include "app/core/worker.h"
#include "app/features/segmentation/model_archive.h"
#include "app/features/segmentation/onnx_session.h"
#include "app/features/segmentation/segmentation_settings.h"
#include "app/media/media_cache.h"
#include "app/media/media_source.h"
#include "app/media/picture_decode.h"
#include "app/media/temp_folder.h"
#include "app/widgets/dialogs/warning_dialog.h"

namespace {

qint64 nowMs() {
  using namespace std::chrono;
  return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count() / 1000;
}

// What the prepare worker hands back: width and height are the decoded picture's pixels,
// modelWidth and modelHeight those after resizing. A non-empty error means that the other fields
// are unset.
struct ModelInput {
  std::shared_ptr<const FloatTensor> tensor;
  int width = 0;
  int height = 0;
  int modelWidth = 0;
  int modelHeight = 0;
  QString error;  // a worker's exception would not cross back
};

struct MaskJob {
  SelectedPoints points;
  QString error;
  Qt::HANDLE thread = nullptr;
};

// The product of the shape has to match the number of values: {1, n, 2} goes with 2n floats.
std::shared_ptr<const FloatTensor> tensorOf(std::vector<int64_t> shape, std::vector<float> values) {
  auto t = std::make_shared<FloatTensor>();
  t->shape = std::move(shape);
  t->values = std::move(values);
  return t;
}

std::string shapeText(const std::vector<int64_t>& shape) {
  std::string s = "[";
  for (size_t i = 0; i < shape.size(); ++i) s += (i ? ", " : "") + std::to_string(shape[i]);
  return s + "]";
}

}  // namespace

struct EdgeSamService::Impl {
  // True once creation was tried, even if it failed; a null env is what tells a failure.
  bool initialized = false;
  bool failNextEnvironment = false;
  int lifetime = 0;  // counts releases, so a session made across one is not cached
  std::shared_ptr<OnnxEnvironment> env;
  std::shared_ptr<OnnxSession> encoder;
  std::shared_ptr<OnnxSession> decoder;
  std::function<bool(qint64)> writeFault;
  EdgeSamStats stats;
};

EdgeSamService& EdgeSamService::instance() {
  static EdgeSamService service;
  return service;
}

EdgeSamService::EdgeSamService() : d(std::make_unique<Impl>()) {}
// Defined here because unique_ptr needs the complete Impl to destroy it, and the header only
// declares it.
EdgeSamService::~EdgeSamService() = default;

bool EdgeSamService::isInitialized() const { return d->initialized; }
const EdgeSamStats& EdgeSamService::stats() const { return d->stats; }
void EdgeSamService::failNextEnvironmentForTests() { d->failNextEnvironment = true; }
void EdgeSamService::setArchiveWriteFaultForTests(std::function<bool(qint64)> beforeWrite) {
  d->writeFault = std::move(beforeWrite);
}

Task<> EdgeSamService::ensureInitialized() {
  if (d->initialized) co_return;
  d->initialized = true;  // before trying: a failure is not retried until the next release
  try {
    // The exchange disarms the flag, so one attempt fails. While already initialized the early
    // return comes first, and the flag stays armed for the attempt after the next release.
    if (std::exchange(d->failNextEnvironment, false)) throw std::runtime_error("environment refused (test)");
    d->env = makeOnnxEnvironment();
    log("EdgeSAM 初始化 version: ", onnxRuntimeVersion());
  } catch (const std::exception& e) {
    log("EdgeSAM 初始化失败: ", e.what());
  }
}

// Drops only the service's own references. A coroutine that is awaiting a run holds its session,
// and the session holds its environment, so both outlive this call until that run is done. The
// test hooks are kept.
void EdgeSamService::release() {
  d->decoder.reset();
  d->encoder.reset();
  d->initialized = false;
  d->env.reset();
  d->stats = {};
  ++d->lifetime;
}

Task<QString> EdgeSamService::modelDir() {
  const QString dir = localMediaDir();
  log("cacheDir ", dir);
  co_return dir;
}

Task<EdgeSamModelFiles> EdgeSamService::modelFiles() {
  const QString dir = co_await modelDir();
  const EdgeSamModelFiles files{QDir(dir).filePath(kEncoderFileName), QDir(dir).filePath(kDecoderFileName)};
  // Both files must exist to skip unpacking. If one is missing the whole archive is unpacked
  // again, which also replaces the one that is there.
  if (QFile::exists(files.encoder) && QFile::exists(files.decoder)) co_return files;

  const std::optional<QString> asset = assetFilePath(kArchiveAsset);
  if (!asset || !QFile::exists(*asset)) {
    log("EdgeSAM 模型包不存在: ", kArchiveAsset);
    co_return files;
  }
  // Counted before the copy starts, so a copy that fails counts too.
  ++d->stats.archiveCopies;
  const QString copy = QDir(dir).filePath(kArchiveCopyName);
  auto copyJob = [source = *asset, copy] {
    // QFile::copy refuses to overwrite, so a copy left by an earlier failed unpack has to go
    // first.
    QFile::remove(copy);
    return QFile::copy(source, copy);
  };
  const bool copied = co_await runOnWorker(std::move(copyJob));
  if (!copied) {
    log("EdgeSAM 模型包复制失败: ", copy);
    co_return files;
  }
  // The result is not needed here: session() checks that both files exist before it uses the
  // paths.
  co_await unzipModels(copy);
  co_return files;
}

Task<bool> EdgeSamService::unzipModels(QString archiveFile) {
  if (!QFile::exists(archiveFile)) co_return false;
  const QString dir = co_await modelDir();
  log("EdgeSAM 文件: ", archiveFile, " 开始解压");
  const qint64 start = nowMs();
  ArchiveUnpackOptions options;
  options.password = modelArchivePassword();
  // The hook is copied into the options and so runs on the worker thread, not on the UI thread.
  options.beforeWrite = d->writeFault;
  auto unpackJob = [archiveFile, dir, options] {
    try {
      return unpackArchive(archiveFile, dir, options);
    } catch (const std::exception& e) {
      ArchiveUnpackResult failed;
      failed.error = QString::fromUtf8(e.what());
      return failed;
    }
  };
  const ArchiveUnpackResult result = co_await runOnWorker(std::move(unpackJob));
  // Printed before the outcome is looked at, so a failed unpack still shows how far it got.
  for (const QString& line : result.log) log(line);
  if (!result.ok) {
    log("解压失败: ", result.error);
    co_return false;
  }
  const qint64 end = nowMs();
  // Milliseconds shown as seconds with three decimals: 1534 ms gives 1.534.
  log("解压完成: ", QString::number(double(end - start) / 1000.0, 'f', 3), "秒, ", archiveFile);
  QFile::remove(archiveFile);
  co_return true;
}

Task<std::shared_ptr<OnnxSession>> EdgeSamService::encoderSession() { return session(true); }
Task<std::shared_ptr<OnnxSession>> EdgeSamService::decoderSession() { return session(false); }

// Missing model files bring up the warning dialog; other failures are only logged. Both give a
// null session, and since nothing is cached then, the next call tries again.
Task<std::shared_ptr<OnnxSession>> EdgeSamService::session(bool encoder) {
  std::shared_ptr<OnnxSession>& cached = encoder ? d->encoder : d->decoder;
  if (cached) co_return cached;
  // Taken before the first await, because release() can run while this coroutine is suspended.
  const int lifetime = d->lifetime;
  QString error;
  try {
    const EdgeSamModelFiles files = co_await modelFiles();
    if (!QFile::exists(files.encoder) || !QFile::exists(files.decoder)) {
      showWarningDialog(kUnavailableMessage);
      co_return nullptr;
    }
    co_await ensureInitialized();
    // ensureInitialized() swallows its exception, so the missing environment is the only sign of
    // failure here, also on later calls within the same lifetime.
    if (!d->env) throw std::runtime_error("no ONNX Runtime environment");
    const QString file = encoder ? files.encoder : files.decoder;
    const std::optional<QByteArray> bytes = co_await readFileBytes(file);
    if (!bytes) throw std::runtime_error(("cannot read " + file).toStdString());
    OnnxSessionOutcome made = co_await OnnxSession::create(d->env, *bytes);
    if (!made.session) throw std::runtime_error(made.error.toStdString());
    // A release while the session was being made ends that lifetime: hand it out, keep none.
    if (lifetime == d->lifetime) (encoder ? d->encoder : d->decoder) = made.session;
    co_return made.session;
  } catch (const std::exception& e) {
    error = QString::fromUtf8(e.what());
  }
  log("Error creating ONNX session: ", error);
  co_return nullptr;
}

Task<std::optional<EdgeSamEncoding>> EdgeSamService::encodeImage(QString file) {
  QString error;
  try {
    const std::optional<QImage> picture = co_await decodeImageFile(file);
    if (!picture || picture->isNull()) throw std::runtime_error(("cannot decode " + file).toStdString());
    auto prepare = [picture = *picture] {
      ModelInput in;
      try {
        // The tensor's shape is the full model square whatever size the resized picture has, so
        // imageToTensorData must return 3 * kModelSide * kModelSide floats.
        const QImage resized = resizeForModel(picture);
        in = ModelInput{tensorOf({1, 3, kModelSide, kModelSide}, imageToTensorData(resized)), picture.width(),
                        picture.height(), resized.width(), resized.height(), {}};
      } catch (const std::exception& e) {
        in.error = QString::fromUtf8(e.what());
      }
      return in;
    };
    const ModelInput input = co_await runOnWorker(std::move(prepare));
    if (!input.error.isEmpty()) throw std::runtime_error(input.error.toStdString());
    log("修改图片大小: ", input.width, ", ", input.height, ", ", input.modelWidth, ", ", input.modelHeight);
    std::shared_ptr<OnnxSession> session = co_await encoderSession();
    // session() has already reported the reason, so nothing more is logged.
    if (!session) co_return std::nullopt;
    std::vector<OnnxInput> inputs;
    inputs.push_back(OnnxInput{"image", input.tensor});
    OnnxRunOutcome out = co_await session->run(std::move(inputs));
    // Counted before the error check, so the stats include runs that failed.
    ++d->stats.encoderRuns;
    d->stats.encoderThread = out.thread;
    if (!out.error.isEmpty()) throw std::runtime_error(out.error.toStdString());
    if (out.outputs.empty()) co_return std::nullopt;
    // The size kept is that of the decoded picture, not the resized one: segmentBox() maps display
    // coordinates from it.
    co_return EdgeSamEncoding{std::make_shared<const FloatTensor>(std::move(out.outputs.front())),
                              QSizeF(input.width, input.height)};
  } catch (const std::exception& e) {
    error = QString::fromUtf8(e.what());
  }
  log("EdgeSAM encodeImage error: ", error);
  co_return std::nullopt;
}

// Maps the corners to model space, runs the decoder, picks the mask with the best score and has a
// worker turn it into display points. `pixelSize` must be the one that came with these embeddings,
// or the corners land in the wrong place.
Task<std::optional<PointList>> EdgeSamService::segmentBox(std::shared_ptr<const FloatTensor> embeddings,
                                                          QSizeF pixelSize, double displayWidth, PointList corners) {
  QString error;
  try {
    if (!embeddings) throw std::invalid_argument("no embeddings");
    const int w = int(pixelSize.width());
    const int h = int(pixelSize.height());
    const PointList model = toModelSpace(corners, w, h, displayWidth);
    const int64_t n = int64_t(model.size());
    // Points are laid out as x, y pairs in a row: (10, 20) and (30, 40) become 10, 20, 30, 40 with
    // shape [1, 2, 2], and the labels are two ones with shape [1, 2].
    std::vector<float> coords;
    for (const QPointF& p : model) coords.insert(coords.end(), {float(p.x()), float(p.y())});
    std::vector<OnnxInput> inputs{{"image_embeddings", embeddings},
                                  {"point_coords", tensorOf({1, n, 2}, std::move(coords))},
                                  {"point_labels", tensorOf({1, n}, std::vector<float>(size_t(n), 1.0f))}};

    std::shared_ptr<OnnxSession> session = co_await decoderSession();
    if (!session) co_return std::nullopt;
    OnnxRunOutcome out = co_await session->run(std::move(inputs));
    ++d->stats.decoderRuns;
    d->stats.decoderThread = out.thread;
    if (!out.error.isEmpty()) throw std::runtime_error(out.error.toStdString());
    if (out.outputs.empty()) co_return std::nullopt;
    if (out.outputs.size() < 2) throw std::runtime_error("the decoder gave no masks");

    // scores [1, k] and masks [1, k, rows, cols] (or [1, k, rows, cols, e], first value counts)
    const FloatTensor& scores = out.outputs[0];
    const FloatTensor& masks = out.outputs[1];
    // The shapes are checked before any of them is used as an index or a size below; the number of
    // masks must equal the number of scores, since one index picks from both.
    if (scores.shape.size() != 2 || scores.shape[0] < 1 || scores.shape[1] < 1)
      throw std::runtime_error("scores of shape " + shapeText(scores.shape));
    const int64_t k = scores.shape[1];
    const bool nested = masks.shape.size() == 5;
    if ((masks.shape.size() != 4 && !nested) || masks.shape[0] < 1 || masks.shape[1] != k ||
        (nested && masks.shape[4] < 1))
      throw std::runtime_error("masks of shape " + shapeText(masks.shape) + " for scores of shape " +
                               shapeText(scores.shape));
    const int best = bestScoreIndex(scores.values.data(), int(k));
    if (best < 0) throw std::runtime_error("no score to choose by");
    const int64_t rows = masks.shape[2];
    const int64_t cols = masks.shape[3];
    const int64_t stride = nested ? masks.shape[4] : 1;
    // The upper limits keep the product below within 64 bits, at most 2^48, and let rows, cols and
    // stride fit the int casts for MaskView.
    if (rows < 2 || cols < 2 || rows > (1 << 16) || cols > (1 << 16) || stride > (1 << 16))
      throw std::runtime_error("mask of " + std::to_string(rows) + " x " + std::to_string(cols) + " cells");
    // Masks lie one after another. With 256 x 256 cells, stride 1 and best = 2, maskSize is 65536
    // and the slice covers values 131072 up to, but not including, 196608.
    const size_t maskSize = size_t(rows * cols * stride);
    std::vector<float> mask(masks.values.begin() + ptrdiff_t(size_t(best) * maskSize),
                            masks.values.begin() + ptrdiff_t(size_t(best + 1) * maskSize));

    // Picture pixels for each display unit: a picture 1600 wide shown 400 wide gives 4.
    const double scale = double(w) / displayWidth;
    auto select = [mask = std::move(mask), rows, cols, stride, w, h, scale] {
      MaskJob r;
      r.thread = QThread::currentThreadId();
      try {
        // MaskView only points into the lambda's own mask, which lives as long as this call.
        r.points = selectMaskPoints(MaskView{mask.data(), int(rows), int(cols), int(stride)}, w, h, scale);
      } catch (const std::exception& e) {
        r.error = QString::fromUtf8(e.what());
      }
      return r;
    };
    MaskJob job = co_await runOnWorker(std::move(select));
    d->stats.maskThread = job.thread;
    if (!job.error.isEmpty()) throw std::runtime_error(job.error.toStdString());
    log("圈选结果 优化前: ", job.points.before, ", 优化后: ", qint64(job.points.thinned.size()));
    co_return std::move(job.points.thinned);
  } catch (const std::exception& e) {
    error = QString::fromUtf8(e.what());
  }
  log("EdgeSAM segmentBox error: ", error);
  co_return std::nullopt;
}
