/*
 * Gets a local file into object storage in up to three steps: the back end issues an address to
 * write to, the file goes there in one PUT, and a picture is then judged by the back end. The
 * steps are coroutines that report failure as an empty optional or false, so a caller stops at the
 * first that fails. The PUT runs in UploadCall, a QObject driven by Qt's network signals, which
 * hands its outcome to the waiting coroutine through a Completer.
 */
#include "app/media/upload.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeDatabase>
#include <QtCore/QUrl>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>
#include <memory>

#include "app/backend/app_state_access.h"
#include "app/backend/backend_hooks.h"
#include "app/backend/backend_settings.h"
#include "app/backend/crypto.h"
#include "app/backend/dio_api.h"
#include "app/backend/send_once_body.h"
#include "app/core/clock.h"
#include "app/core/log.h"
#include "app/core/translations.h"
#include "app/media/media_hooks.h"
#include "app/media/media_source.h"
#include "app/state/app_state.h"

namespace {

// Goes by the file name's extension and does not read the contents. An extension Qt does not know
// gives the generic binary type.
QByteArray contentTypeOf(const QString& path) {
  static const QMimeDatabase db;
  const QMimeType type = db.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
  if (!type.isValid() || type.isDefault()) return "application/octet-stream";
  return type.name().toUtf8();
}

// Bodies are built outside the coroutines: GCC 12 miscompiles an initializer list inside one.
QJsonObject preSignBody(const PreSignParams& params, const QString& filePath) {
  return {{QStringLiteral("scene"), params.scene},
          {QStringLiteral("type"), params.type},
          {QStringLiteral("timestamp"), params.timestamp},
          {QStringLiteral("filename"), QFileInfo(filePath).fileName()}};
}

QJsonObject safetyBody(const PreSignParams& params, const QString& imageUrl) {
  return {{QStringLiteral("scene"), params.scene}, {QStringLiteral("image_url"), imageUrl}};
}

struct UploadOutcome {
  int status = 0;  // 0: no answer
  QString statusText;
  QNetworkReply::NetworkError error = QNetworkReply::NoError;
  QString errorText;
  std::optional<QByteArray> etag;  // first value
};

// One PUT on a client of its own; deletes itself when it is over. The stall timer runs on
// the Clock and restarts whenever bytes move in either direction.
class UploadCall : public QObject {
 public:
  // Starts the PUT at once. When the file cannot be opened, the outcome is complete before the
  // constructor returns, with status 0, and reply_ stays null.
  UploadCall(const PreSignResult& preSign, const QString& path, UploadProgressFn onProgress,
             Completer<UploadOutcome> done)
      : onProgress_(std::move(onProgress)), done_(std::move(done)) {
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly)) {
      UploadOutcome o;
      o.errorText = QStringLiteral("cannot read ") + path + QStringLiteral(": ") + file->errorString();
      finish(o);
      return;
    }
    // Read before the file is moved into the body, since `file` is null after the move.
    const qint64 size = file->size();
    // Sent once at most, and only to the pre-signed address: a redirect would carry the
    // picture and its upload token to another host.
    auto* body = new SendOnceBody(std::move(file), this);
    QNetworkRequest request{QUrl(preSign.upload_url)};
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setRawHeader("x-cos-upload-token", preSign.sign.toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, contentTypeOf(path));
    request.setHeader(QNetworkRequest::ContentLengthHeader, size);
    reply_ = manager_.put(request, body);
    // A report restarts the stall timer even when the total is unknown, which Qt gives as -1; the
    // caller hears only those with a total it can divide by.
    connect(reply_, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64 total) {
      armStallTimer();
      if (onProgress_ && total > 0) onProgress_(sent, total);
    });
    connect(reply_, &QNetworkReply::downloadProgress, this, [this](qint64, qint64) { armStallTimer(); });
    connect(reply_, &QNetworkReply::metaDataChanged, this, [this] { armStallTimer(); });
    connect(reply_, &QNetworkReply::finished, this, [this] { onFinished(); });
    armStallTimer();
  }
  ~UploadCall() override { stopStallTimer(); }

 private:
  void armStallTimer() {
    stallTimer_.start(kUploadStallTimeoutMs, false, [this] {
      // Set before abort(), because abort() emits finished() and onFinished() must tell a stall
      // from other errors.
      stalled_ = true;
      if (reply_) reply_->abort();
    });
  }
  void stopStallTimer() {
    stallTimer_.stop();
  }
  void onFinished() {
    stopStallTimer();
    UploadOutcome o;
    o.status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    o.statusText = reply_->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    o.error = reply_->error();
    // A stall is tested first because the abort leaves an error of its own that would hide the
    // cause. Under the manual policy a 3xx answer is no error to Qt, so it is told by its status.
    if (stalled_)
      o.errorText = QStringLiteral("no bytes moved for %1 s").arg(kUploadStallTimeoutMs / 1000);
    else if (o.status >= 300 && o.status <= 399)
      o.errorText = QStringLiteral("a redirect is not followed");
    else if (o.error == QNetworkReply::ContentReSendError)
      o.errorText = QStringLiteral("the connection closed after the upload was sent");
    else
      o.errorText = reply_->errorString();
    // A status line may have arrived before the stall. Clearing it keeps uploadFile() from taking
    // 200 with an ETag as success when the answer was cut short.
    if (stalled_) o.status = 0;
    if (reply_->hasRawHeader("ETag")) {
      // Repeated headers come joined by commas, so the first is cut out: "abc", "def" gives "abc",
      // quotes included.
      const QByteArray value = reply_->rawHeader("ETag");
      const qsizetype comma = value.indexOf(',');
      o.etag = (comma < 0 ? value : value.left(comma)).trimmed();
    }
    finish(o);
  }
  // deleteLater() leaves the deletion to the event loop, so this can run in the constructor or
  // inside a signal of reply_, where deleting at once would destroy the object under running code.
  void finish(const UploadOutcome& o) {
    done_.complete(o);
    deleteLater();
  }

  QNetworkAccessManager manager_{this};  // a member: it and its reply go before the body, a child
  QNetworkReply* reply_ = nullptr;
  UploadProgressFn onProgress_;
  Completer<UploadOutcome> done_;
  ClockTimer stallTimer_;
  bool stalled_ = false;
};

}  // namespace

QJsonObject PreSignResult::toJson() const {
  return QJsonObject{{QStringLiteral("upload_url"), upload_url},
                     {QStringLiteral("submit_url"), submit_url},
                     {QStringLiteral("sign"), sign}};
}

// The parts are joined without separators, and their order changes the hash. fetchPreSign() treats
// the empty text as a failure.
QString uploadToken(const PreSignParams& params) {
  const auto state = backendAppState();
  if (!state || !state->signSalt) return {};
  return md5Hex(backendSettings().uploadTokenPrefix + params.scene + params.type +
                QString::number(params.timestamp) + *state->signSalt);
}

Task<std::optional<PreSignResult>> fetchPreSign(PreSignParams params, QString filePath) {
  log("获取预签名地址 ", params.toJson());
  const QJsonObject body = preSignBody(params, filePath);
  const ApiResult r = co_await DioApi::instance()->request(QStringLiteral("/upload/preSign"), body);
  if (!r.success) co_return std::nullopt;
  const QJsonObject data = r.data.toObject();
  const QJsonValue upload = data.value(QLatin1String("upload_url"));
  if (!upload.isString() || upload.toString().isEmpty()) co_return std::nullopt;
  if (mediaTextKind(upload.toString()) != MediaTextKind::Remote) {
    // A PUT to a file: address would overwrite that file with the picture.
    log("获取预签名地址错误 ", "upload_url is not a web address: ",
        addressForLog(upload.toString()));
    co_return std::nullopt;
  }
  const QJsonValue submit = data.value(QLatin1String("submit_url"));
  if (!submit.isString()) {
    log("获取预签名地址错误 ", "submit_url is not a text");
    co_return std::nullopt;
  }
  // The token is made after the answer arrives, so a salt that became ready during the request
  // still counts.
  PreSignResult result{upload.toString(), submit.toString(), uploadToken(params)};
  if (result.sign.isEmpty()) {
    log("获取预签名地址错误 ", "the signing salt is not ready");
    co_return std::nullopt;
  }
  co_return result;
}

Task<bool> uploadFile(PreSignResult preSign, LocalFile file, UploadProgressFn onProgress) {
  log("DioApi 上传文件 ", addressForLog(preSign.upload_url), " ", addressForLog(preSign.submit_url));
  log("DioApi 上传文件 ", file.path());
  if (mediaTextKind(preSign.upload_url) != MediaTextKind::Remote) {
    log("DioApi 上传失败 ", "not a web address");
    co_return false;
  }
  Completer<UploadOutcome> done;
  // Has no owner and deletes itself. `done` may already be complete before the await below.
  new UploadCall(preSign, file.path(), std::move(onProgress), done);
  const UploadOutcome o = co_await done.task();
  if (o.status == 200 && o.etag) {
    const QString digest = fileMd5(file.path());
    log("DioApi fileMd5 ", digest);
    log("DioApi etag ", QString::fromUtf8(*o.etag));
    // The empty test matters because every text contains the empty one, so a file that could not
    // be read would pass. contains() allows for the quotes around an ETag; it is case-sensitive
    // and the digest is lower case.
    if (!digest.isEmpty() && QString::fromUtf8(*o.etag).contains(digest)) {
      log("DioApi 上传成功 ", QString::fromUtf8(*o.etag));
      co_return true;
    }
    co_return false;
  }
  // Reached by an answer such as 204 or by 200 without an ETag. Redirects, stalls and unreadable
  // files go on to the log below.
  if (o.status >= 200 && o.status <= 299 && o.error == QNetworkReply::NoError) {
    if (o.status != 200) log("DioApi 上传失败 ", o.status, " ", o.statusText);
    co_return false;  // 200 without an ETag is no proof of the stored file
  }
  // Qt's error text names the whole pre-signed address, signature and all.
  log("DioApi 上传失败 ", o.status ? QString::number(o.status) + u' ' : QString(),
      addressesForLog(o.errorText));
  co_return false;
}

Task<bool> checkImageSafety(PreSignParams params, QString imageUrl) {
  log("检查图片安全 ", params.toJson());
  const ApiResult r = co_await DioApi::instance()->request(
      QStringLiteral("/upload/checkImageSafety"),
      safetyBody(params, imageUrl));
  if (!r.success) co_return false;
  const QJsonValue result = r.data.toObject().value(QLatin1String("result"));
  // The text "1" and the value true do not pass, since isDouble() accepts JSON numbers only.
  co_return result.isDouble() && result.toDouble() == 1;
}

// Hashes through the device without loading the file whole, and blocks the calling thread
// meanwhile. A read error also gives the empty text, but a file of zero bytes still gives 32
// digits.
QString fileMd5(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QCryptographicHash hash(QCryptographicHash::Md5);
  if (!hash.addData(&file)) return {};
  return QString::fromLatin1(hash.result().toHex());
}

// A failed upload shows a toast and a failed check shows a dialog; a failed pre-sign returns with
// no message from here.
Task<std::optional<QString>> uploadOralImage(LocalFile file, UploadProgressFn onProgress) {
  const auto preSign = co_await fetchPreSign(PreSignParams(QStringLiteral("lips_video"), QStringLiteral("image")),
                                             file.path());
  if (!preSign) co_return std::nullopt;
  const bool uploaded = co_await uploadFile(*preSign, file, std::move(onProgress));
  if (!uploaded) {
    hooks::showToast(tr_("aivideo_oral_create_image_upload_error"));
    co_return std::nullopt;
  }
  // A new record with its own timestamp will do, as safetyBody() sends just the scene and the
  // address.
  const bool safe = co_await checkImageSafety(PreSignParams(QStringLiteral("lips_video"), QStringLiteral("image")),
                                              preSign->submit_url);
  if (!safe) {
    mediahooks::showWarningDialog(tr_("chat_image_unsafe"));
    co_return std::nullopt;
  }
  co_return preSign->submit_url;
}

Task<std::optional<QString>> uploadOralVideo(LocalFile file, UploadProgressFn onProgress) {
  const auto preSign = co_await fetchPreSign(PreSignParams(QStringLiteral("lips_video"), QStringLiteral("video")),
                                             file.path());
  if (!preSign) co_return std::nullopt;
  const bool uploaded = co_await uploadFile(*preSign, file, std::move(onProgress));
  if (!uploaded) {
    hooks::showToast(tr_("aivideo_oral_create_video_upload_error"));
    co_return std::nullopt;
  }
  co_return preSign->submit_url;
}

PreSignParams newTweetImageUpload() { return PreSignParams(QStringLiteral("tweet"), QStringLiteral("image")); }

// Exact to the minute on a 24-hour clock: 07:09 ends in 0709, and two calls within that minute
// give the same text, so it is not unique by itself.
QString formatNowCompact() {
  return QDateTime::fromMSecsSinceEpoch(appClock().wallMs()).toString(QStringLiteral("yyyyMMddHHmm"));
}
