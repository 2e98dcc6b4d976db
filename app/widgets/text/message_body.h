#pragma once
// The body of one chat message: a picture for a picture message, the live text of an answer
// that is still arriving (re-rendered at most once a frame), or the finished text as
// markdown. A left press held 500 ms or a right click reports the global point of the press.
//
//   auto* body = new MessageBody({.text = m.msg, .picture = m.msg_type == "image",
//                                 .liveText = m.status == 1 ? m.displayText : nullptr,
//                                 .color = textColor}, hooks);

#include <QtCore/QPoint>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtWidgets/QWidget>
#include <functional>
#include <memory>

#include "app/core/obs.h"

class MarkdownView;
class NetImageView;

struct MessageBodyContent {
  QString text;              // the markdown, or a picture's address
  bool picture = false;
  std::shared_ptr<Obs<QString>> liveText;  // followed while set
  QColor color;
};

struct MessageBodyHooks {
  std::function<void(QPoint globalPoint)> onPress;  // the long press and the right click
  std::function<void()> onPictureTap;
  std::function<void(const QString& url)> onLink;
  // The picture's loading and failure views (the view takes them); the usual marks when empty.
  std::function<QWidget*()> pictureLoading;
  std::function<QWidget*()> pictureError;
};

class MessageBody : public QWidget {
 public:
  MessageBody(MessageBodyContent content, MessageBodyHooks hooks, QWidget* parent = nullptr);
  ~MessageBody() override;

  // The markdown view (nullptr for a picture) and the picture view (nullptr for a text).
  MarkdownView* markdown() const { return markdown_; }
  NetImageView* picture() const { return picture_; }

  static constexpr int kLongPressMs = 500;
  static constexpr double kPictureSide = 456;  // screen units
  static constexpr double kPictureRadius = 15;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool handlePress(QEvent* event);
  void cancelPress();

  MessageBodyHooks hooks_;
  MarkdownView* markdown_ = nullptr;
  NetImageView* picture_ = nullptr;
  std::unique_ptr<Lifetime> pressWait_;
  QPoint pressPoint_;
};
