/*
 * Builds a tall picture of selected chat messages, shows it scaled down in a bottom sheet, and
 * saves or shares it as a PNG. openPosterSheet() has the router build a SharePosterSheet, whose
 * constructor lays the selection out in a parentless poster widget. The preview paints a grab of
 * that widget, while the capture renders the same widget at full size, so both come from one
 * source. A tap on an action runs capture, then delivery, then closes the sheet if it is still the
 * top route. Colours are picked while the widgets are being built, so most of the poster keeps the
 * theme it was opened with.
 */
#include "app/features/chat/share_poster.h"

#include <qrencode.h>

#include <QtCore/QBuffer>
#include <QtCore/QPointer>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QWindow>
#include <QtGui/QScreen>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QScrollArea>
#include <algorithm>
#include <cmath>
#include <memory>

#include "app/backend/backend_hooks.h"
#include "app/backend/backend_settings.h"
#include "app/core/log.h"
#include "app/core/overlay_host.h"
#include "app/core/router.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/chat/answer_body.h"
#include "app/features/chat/message_parts.h"
#include "app/media/image_ops.h"
#include "app/media/local_file.h"
#include "app/media/save_flows.h"
#include "app/media/share.h"
#include "app/paint/builtin_pictures.h"
#include "app/paint/colors.h"
#include "app/shell/app_logic.h"
#include "app/widgets/effects/themed_parts.h"

namespace {

constexpr ColorPair kPosterPanelColor{argb(0xFFFFFFFF), argb(0xFF1E1E1E)};
constexpr ColorPair kPosterUserTint{argb(0xFFF3F7FF), argb(0xFF1F2633)};
constexpr ColorPair kPosterGripColor{argb(0xFFDDDDDD), argb(0xFF555555)};
constexpr QColor kPosterGrey = argb(0xFFB5B5B5);
constexpr quint32 kPosterBarrierArgb = 0xC4000000;  // black at 196/255

// Our picture of a person: a head and shoulders on a light circle.
QPixmap posterAvatar(int side) {
  QPixmap pm(side, side);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(argb(0xFFDCE6F7));
  p.drawEllipse(QRectF(0, 0, side, side));
  p.setBrush(kPrimaryColor);
  p.drawEllipse(QRectF(side * 0.34, side * 0.2, side * 0.32, side * 0.32));
  // Angles are in sixteenths of a degree, so this is the upper half of the ellipse. Its box runs
  // from 0.56 to 1.16 of the side, past the bottom edge, but the kept half ends at 0.86.
  p.drawChord(QRectF(side * 0.2, side * 0.56, side * 0.6, side * 0.6), 0, 180 * 16);
  return pm;
}

// Scales its pixmap to a fixed square and clips it to the inscribed circle, so a square logo and
// the drawn avatar both come out round.
class PosterPicture final : public QWidget {
 public:
  PosterPicture(QPixmap pixmap, int side, QWidget* parent) : QWidget(parent), pixmap_(std::move(pixmap)) {
    setFixedSize(side, side);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addEllipse(QRectF(rect()));
    p.setClipPath(clip);
    p.drawPixmap(rect(), pixmap_);
  }

 private:
  QPixmap pixmap_;
};

class PosterFill final : public QWidget {
 public:
  PosterFill(QColor color, QWidget* parent) : QWidget(parent), color_(color) {}

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), color_); }

 private:
  QColor color_;
};

// Stretches a QR image that has one pixel per module to a fixed square. The white fill comes
// first, so a null image leaves a blank white square and the layout keeps its size.
class PosterQr final : public QWidget {
 public:
  PosterQr(QImage qr, int side, QWidget* parent) : QWidget(parent), qr_(std::move(qr)) {
    setFixedSize(side, side);
    setAccessibleName(QStringLiteral("qr code"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    if (!qr_.isNull()) p.drawImage(rect(), qr_);  // no smoothing: square modules
  }

 private:
  QImage qr_;
};

// Paints the poster at 85 %; the poster itself stays full size.
class PosterPreview final : public QWidget {
 public:
  // The poster is borrowed, not owned. It must be alive whenever follow() runs or the preview
  // paints, since both use it directly.
  explicit PosterPreview(QWidget* poster, QWidget* parent) : QWidget(parent), poster_(poster) {}
  // Takes the poster's size once and fixes the preview to the scaled result, so it has to run
  // after the poster has its final height, and again if that size ever changes.
  void follow() {
    const QSize s = poster_->size();
    setFixedSize(int(std::lround(s.width() * SharePosterSheet::kPreviewScale)),
                 int(std::lround(s.height() * SharePosterSheet::kPreviewScale)));
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Grabs the poster anew on each paint, so a repaint picks up content that changed since the
    // last one. The grab may hold more pixels than the logical size on a dense screen; drawing it
    // into rect() scales it either way.
    const QImage full = poster_->grab().toImage();
    p.drawImage(rect(), full);
  }

 private:
  QPointer<QWidget> poster_;
};

// Draws an action as a round icon with its title below. The type selects the circle's colour and
// the icon; whatever is not save gets the grey circle with dots.
class PosterActionButton final : public QAbstractButton {
 public:
  PosterActionButton(int type, QString title, QWidget* parent) : QAbstractButton(parent), type_(type) {
    setText(std::move(title));
    setCursor(Qt::PointingHandCursor);
    setFixedSize(suPx(150), suPx(160));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double d = su(96);
    const QRectF circle((width() - d) / 2.0, su(8), d, d);
    p.setPen(Qt::NoPen);
    p.setBrush(type_ == ShareActionType::save ? kPrimaryColor : kPosterGrey);
    p.drawEllipse(circle);
    // Our icons: a down arrow into a tray for save, three dots for more.
    QPen pen(Qt::white, su(5));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    const QPointF c = circle.center();
    // The icon's half extent as a share of the circle: with a diameter of 100 the arrow and the
    // dots reach 22 from the centre.
    const double r = d * 0.22;
    if (type_ == ShareActionType::save) {
      p.drawLine(c + QPointF(0, -r), c + QPointF(0, r * 0.6));
      p.drawPolyline(QList<QPointF>{c + QPointF(-r * 0.6, 0), c + QPointF(0, r * 0.6), c + QPointF(r * 0.6, 0)});
      p.drawLine(c + QPointF(-r, r), c + QPointF(r, r));
    } else {
      p.setPen(Qt::NoPen);
      p.setBrush(Qt::white);
      for (int i = -1; i <= 1; ++i) p.drawEllipse(c + QPointF(i * r, 0), su(5), su(5));
    }
    p.setPen(pickThemeColor(colorBodyText));
    QFont f;
    // Qt accepts only pixel sizes above zero, hence the floor of 1 when the scaled size rounds to
    // nothing.
    f.setPixelSize(std::max(1, int(std::lround(sp(24)))));
    p.setFont(f);
    p.drawText(QRectF(0, circle.bottom() + su(8), width(), su(40)), Qt::AlignCenter, text());
  }

 private:
  int type_;
};

// The router's host decides the width, then the window of the context, then a fallback of 750. The
// result is at least 1, so a host that has no width yet still gives a usable poster.
int posterWidthFor(QWidget* context) {
  QWidget* host = nullptr;
  if (Router* r = installedRouter()) host = r->host();
  if (!host && context) host = context->window();
  return std::max(1, host ? host->width() : 750);
}

// Prefers the ratio of the native window the context sits in, since screens can differ. A null
// context, or a window without a native handle yet, falls back to the primary screen and then to
// 1.
double posterPixelRatio(QWidget* context) {
  if (context && context->window() && context->window()->windowHandle())
    return context->window()->windowHandle()->devicePixelRatio();
  if (QScreen* s = QGuiApplication::primaryScreen()) return s->devicePixelRatio();
  return 1.0;
}

}  // namespace

// The link carries the account id of the current user; without a registered AppLogic the parameter
// stays empty and the link is still returned.
QString posterShareLink() {
  QString uid;
  if (auto app = AppLogic::ensureRegistered()) uid = app->state.accountInfo.get().account_id;
  return backendSettings().apiBase + QStringLiteral("share/download?uid=") + uid;
}

QImage posterQrImage(const QString& text, int border) {
  const QByteArray bytes = text.toUtf8();
  // Version 0 lets libqrencode choose the smallest symbol that fits, at the lowest error
  // correction level, with the text kept as 8-bit, case-sensitive data. The result is a C
  // allocation, so the pointer frees it with QRcode_free on every return.
  std::unique_ptr<QRcode, void (*)(QRcode*)> code(QRcode_encodeString(bytes.constData(), 0, QR_ECLEVEL_L, QR_MODE_8, 1),
                                                 QRcode_free);
  if (!code) {
    log("poster qr error ", text.size());
    return {};
  }
  const int n = code->width;
  // One pixel per module plus a white border on each side, which scanners need to find the symbol:
  // 25 modules with a border of 2 give a 29 by 29 image.
  QImage img(n + 2 * border, n + 2 * border, QImage::Format_RGB32);
  img.fill(Qt::white);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x)
      if (code->data[y * n + x] & 1) img.setPixel(x + border, y + border, qRgb(0, 0, 0));
  return img;
}

SharePosterSheet::SharePosterSheet(ChatAnswerPage page, QList<ShareItem> items, QWidget* parent)
    : QWidget(parent), page_(std::move(page)), items_(std::move(items)) {
  setObjectName(QStringLiteral("share_poster_sheet"));
  // Has to come before the preview is made, because follow() reads the poster's finished size.
  buildPoster();
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  // The area alone, not its scroll bar, which a style sheet reaching it would draw in a style
  // of its own.
  scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
  scroll->viewport()->setAutoFillBackground(false);
  auto* holder = new QWidget();
  auto* v = new QVBoxLayout(holder);
  v->setContentsMargins(0, suRounded(60), 0, suRounded(420));  // room to scroll above the panel
  auto* preview = new PosterPreview(poster_, holder);
  preview->setObjectName(QStringLiteral("share_poster_preview"));
  preview->follow();
  v->addWidget(preview, 0, Qt::AlignHCenter);
  scroll->setWidget(holder);
  holder->setAutoFillBackground(false);  // setWidget turns it on
  scroll->setWidgetResizable(true);
  previewScroll_ = scroll;
  preview_ = preview;

  auto* panel = new RoundedPanel(kPosterPanelColor, su(30), true, this);
  panel->setObjectName(QStringLiteral("share_poster_panel"));
  auto* pv = new QVBoxLayout(panel);
  pv->setContentsMargins(suRounded(32), suRounded(16), suRounded(32), suRounded(40));
  pv->setSpacing(suRounded(24));
  auto* grip = new PosterFill(pickThemeColor(kPosterGripColor), panel);
  grip->setFixedSize(suPx(80), suPx(10));
  pv->addWidget(grip, 0, Qt::AlignHCenter);
  auto* row = new QHBoxLayout();
  row->setSpacing(suRounded(24));
  const struct {
    const char* title;
    const char* name;
    int type;
  } kActions[] = {{"global_bottom_share_save", "save", ShareActionType::save},
                  {"global_bottom_share_more", "more", ShareActionType::more}};
  for (const auto& a : kActions) {
    auto* b = new PosterActionButton(a.type, tr_(a.title), panel);
    b->setObjectName(QStringLiteral("share_action_") + QLatin1String(a.name));
    // actionButton() finds a button by this property, so it must hold the same value as the type
    // given to the constructor.
    b->setProperty("type", a.type);
    const int type = a.type;
    QObject::connect(b, &QAbstractButton::clicked, this, [this, b, type] { onAction(ShareActionType{type}, b); });
    row->addWidget(b);
    actions_ << b;
  }
  row->addStretch(1);
  pv->addLayout(row);
  panel_ = panel;
}

// The poster has no parent, so Qt's child cleanup never reaches it and the sheet has to delete it
// itself.
SharePosterSheet::~SharePosterSheet() { delete poster_; }

QAbstractButton* SharePosterSheet::actionButton(int type) const {
  for (QAbstractButton* b : actions_)
    if (b->property("type").toInt() == type) return b;
  return nullptr;
}

// Lays out the poster from top to bottom: a row for each usable item, then the footer with the QR
// code. An empty selection gives a toast and a bare poster at least 1 high, so poster_ is set in
// either case.
void SharePosterSheet::buildPoster() {
  // A widget of its own, never on screen, so the capture has the poster's full size.
  auto* poster = new PosterFill(pickThemeColor(colorPageBackground), nullptr);
  poster->setObjectName(QStringLiteral("share_poster"));
  poster->setAttribute(Qt::WA_DontShowOnScreen);
  const int width = posterWidthFor(parentWidget());
  poster->setFixedWidth(width);
  auto* column = new QVBoxLayout(poster);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  if (items_.isEmpty()) {
    hooks::showToast(tr_("global_share_empty"));
  } else {
    // Orders rows by session id rather than by the order of selection: ids 12, 7, 9 come out as 7,
    // 9, 12. Items without a session count as 0. The sort is not stable, so items with equal ids
    // may land in either order.
    std::sort(items_.begin(), items_.end(), [](const ShareItem& a, const ShareItem& b) {
      return (a.session ? a.session->id : 0) < (b.session ? b.session->id : 0);
    });
    for (const ShareItem& item : items_) {
      if (!item.session || item.session->msg_List.isEmpty()) continue;
      const bool user = item.session->type == QLatin1String("user");
      auto* row = new PosterFill(user ? pickThemeColor(kPosterUserTint) : pickThemeColor(colorPageBackground), poster);
      auto* h = new QHBoxLayout(row);
      h->setContentsMargins(suRounded(32), suRounded(32), suRounded(32), suRounded(32));
      h->setSpacing(suRounded(20));
      const int side = suPx(64);
      // The avatar is drawn at twice the shown side and scaled down when painted, which keeps its
      // edges finer on dense screens.
      h->addWidget(new PosterPicture(user ? posterAvatar(side * 2) : builtinPicture(QLatin1String(picture::logo)),
                                     side, row),
                   0, Qt::AlignTop);
      auto* content = new QVBoxLayout();
      content->setSpacing(suRounded(12));
      QVariantList shown;
      if (user) {
        // A question shows every message of its session, whereas an answer shows just one.
        for (int i = 0; i < item.session->msg_List.size(); ++i) {
          content->addWidget(
              buildQuestionBody(page_, ChatMessageRef{item.session, i}, pickThemeColor(colorBodyText), row));
          shown << i;
        }
      } else {
        // Shows the first answer whose model matches the item's: with answers from models A, B and
        // C and an item for B, index 1 is taken. If none matches, or the messages carry no model
        // info, the first answer stands.
        int chosen = 0;
        for (int i = 0; i < item.session->msg_List.size(); ++i) {
          const auto& info = item.session->msg_List[i].model_info;
          if (info && info->model_id == item.model_id) {
            chosen = i;
            break;
          }
        }
        content->addWidget(buildAnswerBody(page_, ChatMessageRef{item.session, chosen}, row));
        shown << chosen;
      }
      // What the row shows, for a look from outside.
      row->setProperty("session", item.session->id);
      row->setProperty("messages", shown);
      h->addLayout(content, 1);
      row->setObjectName(QStringLiteral("share_poster_row"));
      column->addWidget(row);
    }
    auto* footer = new PosterFill(kPrimaryColor, poster);
    footer->setObjectName(QStringLiteral("share_poster_footer"));
    auto* fh = new QHBoxLayout(footer);
    fh->setContentsMargins(suRounded(40), suRounded(32), suRounded(40), suRounded(32));
    auto* texts = new QVBoxLayout();
    auto* name = new ThemedText(QStringLiteral("Tavrin"), colorWhite, sp(40), QFont::Bold, footer);
    name->setAlignment(Qt::AlignLeft);
    texts->addWidget(name);
    auto* line = new ThemedText(tr_("global_share_title"), colorWhite, sp(26), QFont::Normal, footer);
    line->setAlignment(Qt::AlignLeft);
    texts->addWidget(line);
    fh->addLayout(texts, 1);
    auto* qr = new PosterQr(posterQrImage(posterShareLink()), suPx(160), footer);
    qr->setObjectName(QStringLiteral("share_poster_qr"));
    fh->addWidget(qr, 0, Qt::AlignVCenter);
    column->addWidget(footer);
  }
  // Showing the widget, though it never reaches the screen, polishes it and its children;
  // activating the layout then settles the geometry before the height is asked for.
  poster->show();
  poster->layout()->activate();
  // heightForWidth() gives -1 when nothing in the layout depends on the width, and then the size
  // hint is used. Wrapped text needs the first form, since its height is known only for a given
  // width.
  poster->resize(width, std::max(1, poster->heightForWidth(width) > 0 ? poster->heightForWidth(width)
                                                                       : poster->sizeHint().height()));
  poster_ = poster;
}

// The capture happens before the first suspension, while the poster surely exists. The sheet may
// be gone once the delivery resumes, so from there on only the guarded pointer is used, not the
// members.
Task<> SharePosterSheet::onAction(ShareActionType type, QAbstractButton* button) {
  QPointer<SharePosterSheet> self(this);
  const std::optional<QString> path = capturePosterImage(poster_);
  if (!path) {
    hideLoading();
    hooks::showToast(tr_("global_share_error"));
  } else {
    co_await sendPosterFile(type, *path, button);
  }
  Router* r = installedRouter();
  // Goes back only while this sheet is the top route; otherwise a sheet dismissed during the
  // delivery would make back() close whatever lies beneath it.
  if (self && r && r->top().widget == self.data()) r->back();
}

QSize SharePosterSheet::sizeHint() const {
  const QWidget* area = parentWidget();
  return area ? area->size() : QSize(750, 800);
}

void SharePosterSheet::resizeEvent(QResizeEvent*) { place(); }

// The scroll area takes the full height and runs behind the panel, so the panel must be raised to
// stay visible and clickable. The holder's bottom margin lets the end of the preview scroll clear
// of it.
void SharePosterSheet::place() {
  const int ph = panel_->sizeHint().height();
  panel_->setGeometry(0, height() - ph, width(), ph);
  previewScroll_->setGeometry(0, 0, width(), height());
  panel_->raise();
}

// Presses that the preview and its scroll area leave unhandled bubble up to here, so a press
// anywhere outside the panel closes the sheet. Accepting the event keeps it from travelling on to
// the widgets behind.
void SharePosterSheet::mousePressEvent(QMouseEvent* e) {
  e->accept();
  if (!panel_->geometry().contains(e->position().toPoint()))
    if (Router* r = installedRouter()) r->back();
}

// Renders the poster to a PNG file and returns its path. No value comes back for a missing or
// empty poster, an image that cannot be allocated, a failed encoding or a failed save, so callers
// have one failure to handle.
std::optional<QString> capturePosterImage(QWidget* poster) {
  if (!poster || poster->width() <= 0 || poster->height() <= 0) return std::nullopt;
  const double ratio = posterPixelRatio(installedRouter() ? installedRouter()->host() : poster);
  // The image is sized in device pixels: a 750 by 1200 poster at ratio 2 becomes 1500 by 2400.
  QImage image(QSize(int(std::lround(poster->width() * ratio)), int(std::lround(poster->height() * ratio))),
               QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return std::nullopt;
  // Must be set before rendering. The painter then works in the poster's logical units; without it
  // a ratio of 2 would fill only the top left quarter of the image.
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  poster->render(&image);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG")) return std::nullopt;
  const QString path = saveFile(bytes);
  if (path.isEmpty()) return std::nullopt;
  return path;
}

// Keeps the loading indicator up for the whole delivery. The path is taken by value, so it lives
// in the coroutine's frame across the suspension.
Task<> sendPosterFile(ShareActionType type, QString path, QWidget* context) {
  showLoading();
  QPointer<QWidget> anchor(context);
  if (type.value == ShareActionType::save) {
    co_await saveMediaFile(LocalFile::own(path));
  } else if (type.value == ShareActionType::more) {
    co_await sendImageToSystemSheet(path, anchor.data());
  }
  hideLoading();
}

Task<bool> sendImageToSystemSheet(QString path, QWidget* context) {
  if (path.isEmpty()) {
    log("shareBySdk error ", QStringLiteral("分享失败，图片不存在！"));
    co_return false;
  }
  // The button's rectangle in window coordinates, passed on with the file as its origin. It is
  // worked out before the wait, so the context is not touched afterwards; without a context it
  // stays a null rectangle.
  QRect origin;
  if (context) {
    QWidget* top = context->window();
    origin = QRect(context->mapTo(top, QPoint(0, 0)), context->size());
  }
  co_return co_await shareFile(LocalFile::own(path), origin);
}

Task<> openPosterSheet(ChatAnswerPage page, QWidget* context, QList<ShareItem> selection) {
  if (selection.isEmpty()) {
    hooks::showToast(tr_("global_share_empty"));
    co_return;
  }
  Router* router = installedRouter();
  if (!router) co_return;
  (void)context;
  ModalOptions options;
  options.maskArgb = kPosterBarrierArgb;
  options.placement = ModalOptions::Placement::bottom;
  // Captures copies of the page and the selection, so the builder does not depend on this call's
  // arguments. The sheet is made without a parent, so its poster width comes from the router's
  // host.
  std::function<QWidget*()> build = [page, selection] { return new SharePosterSheet(page, selection); };
  co_await router->pushModal(build, options);
}

// The dialog is closed before the toast is shown; closeDialog may be empty, in which case nothing
// is closed.
void copyChatDialogText(const QString& text, const std::function<void()>& closeDialog) {
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
  if (closeDialog) closeDialog();
  hooks::showToast(tr_("global_action_success_copy"));
}
