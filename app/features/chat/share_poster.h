#pragma once
// The share poster: the chosen question and answer as the chat draws them, over a footer with
// the product name and a QR code of the user's share link, shown at 85 % in a sheet whose two
// actions save the poster as a picture or hand it to the share service.
//
//   co_await openPosterSheet(page, context, selection);

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>
#include <functional>
#include <optional>

#include "app/core/task.h"
#include "app/features/chat/answer_page_hooks.h"
#include "app/state/chat_records.h"

class QAbstractButton;

struct ShareActionType {
  int value = 0;
  static constexpr int save = 1;
  static constexpr int more = 5;
};

// The link the QR code holds: the back end's base, "share/download?uid=" and the signed-in
// account's id (nothing after "uid=" with nobody signed in).
QString posterShareLink();
// The QR code of `text` (level L, the smallest version that holds it), one pixel a module
// with a white border of `border` modules; a null image when it cannot be encoded.
QImage posterQrImage(const QString& text, int border = 2);

class SharePosterSheet : public QWidget {
 public:
  SharePosterSheet(ChatAnswerPage page, QList<ShareItem> items, QWidget* parent = nullptr);
  ~SharePosterSheet() override;

  // The full-size poster that is captured; the preview shows it at 85 %.
  QWidget* poster() const { return poster_; }
  QWidget* preview() const { return preview_; }
  QWidget* panel() const { return panel_; }
  QAbstractButton* actionButton(int type) const;
  // The tapped action: capture, save or share, then the sheet closes.
  Task<> onAction(ShareActionType type, QAbstractButton* button);

  QSize sizeHint() const override;
  static constexpr double kPreviewScale = 0.85;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void buildPoster();
  void place();

  ChatAnswerPage page_;
  QList<ShareItem> items_;
  QWidget* poster_ = nullptr;
  QWidget* preview_ = nullptr;
  QWidget* previewScroll_ = nullptr;
  QWidget* panel_ = nullptr;
  QList<QAbstractButton*> actions_;
};

// Opens the poster sheet over a black barrier at 196/255; with nothing chosen toasts
// global_share_empty and opens nothing. Completes when the sheet has closed.
Task<> openPosterSheet(ChatAnswerPage page, QWidget* context, QList<ShareItem> selection);
// The poster as a PNG in the cache folder at the display's pixel ratio; nothing on failure.
std::optional<QString> capturePosterImage(QWidget* poster);
// Save: the save-as flow; more: the share service at the button's rectangle. The loading
// overlay shows meanwhile.
Task<> sendPosterFile(ShareActionType type, QString path, QWidget* context);
// The chat home's text dialog's copy: the text to the clipboard, the dialog closed at once,
// then global_action_success_copy.
void copyChatDialogText(const QString& text, const std::function<void()>& closeDialog);
// False for an empty path or a failing share.
Task<bool> sendImageToSystemSheet(QString path, QWidget* context);
