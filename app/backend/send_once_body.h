#pragma once
// A request body that can be read out once. Qt's HTTP layer sends a request again, from the
// start of its body, when the connection closes after sending and before an answer; that
// rewind goes through the body's reset(), which this device refuses once any of the body
// was read, so the request ends with QNetworkReply::ContentReSendError instead of reaching
// the server twice. A creation costs credits: the program never repeats one by itself.
//
//   auto* body = new SendOnceBody(form, reply_parent);
//   QNetworkReply* reply = nam.post(request, body);

#include <QtCore/QByteArray>
#include <QtCore/QIODevice>
#include <memory>

class SendOnceBody : public QIODevice {
 public:
  // The bytes in memory, or a readable random-access device (a file) that this one owns.
  explicit SendOnceBody(QByteArray bytes, QObject* parent = nullptr);
  explicit SendOnceBody(std::unique_ptr<QIODevice> source, QObject* parent = nullptr);
  ~SendOnceBody() override;

  bool isSequential() const override { return false; }
  qint64 size() const override;
  bool seek(qint64 pos) override;

  // Whether a rewind for a second sending was refused.
  bool repeatRefused() const { return repeatRefused_; }

 protected:
  qint64 readData(char* data, qint64 maxSize) override;
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  QByteArray bytes_;
  std::unique_ptr<QIODevice> source_;
  bool started_ = false;
  bool repeatRefused_ = false;
};
