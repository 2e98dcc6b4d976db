/*
 * Reads a file on a worker and passes its bytes to the decoder, with nothing as the answer when
 * either step fails; delayFor wraps the clock's delay.
 */
#include "app/media/picture_decode.h"

#include <QtCore/QFile>

#include "app/core/log.h"
#include "app/core/worker.h"

namespace {

struct FileRead {
  std::optional<QByteArray> bytes;
  QString error;
};

}  // namespace

Task<std::optional<QByteArray>> readFileBytes(QString path) {
  // The worker returns the error text with the result, so logging waits until after the await.
  auto read = [path]() -> FileRead {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {std::nullopt, file.errorString()};
    QByteArray bytes = file.readAll();
    // readAll can return part of a file on an error, so the error state decides.
    if (file.error() != QFileDevice::NoError) return {std::nullopt, file.errorString()};
    return {std::move(bytes), {}};
  };
  FileRead result = co_await runOnWorker(read);
  if (!result.bytes) log("decodeImageFile error ", result.error);
  co_return result.bytes;
}

Task<std::optional<QImage>> decodeImageFile(QString path) {
  std::optional<QByteArray> bytes = co_await readFileBytes(path);
  if (!bytes) co_return std::nullopt;
  std::optional<QImage> image = co_await decodeUiImage(std::move(*bytes));
  co_return image;
}

Task<> delayFor(std::chrono::milliseconds duration) {
  co_await delay(int(duration.count()));
}
