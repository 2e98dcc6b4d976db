/*
 * Builds the link tab and keeps it in step with AIVELinkLogic. Text flows from the field through
 * onFieldChanged into the logic, the analyse button starts the request, and render shows the card
 * and a preview once state.video.video holds an address. The preview's first report goes back to
 * the logic, whose videoReady then drives the shared part of the page. shownVideo_ ties the
 * current preview to its address.
 */
#include "app/features/extract/extract_link_tab.h"

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QVBoxLayout>

#include "app/core/log.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/extract/aive_link_logic.h"
#include "app/media/video_player_client.h"
#include "app/paint/colors.h"
#include "app/widgets/effects/themed_parts.h"
#include "app/widgets/media/video_preview.h"

namespace {

constexpr ColorPair kLinkBoxColour{argb(0xFFFFFFFF), argb(0xFF2C2C2C)};
constexpr ColorPair kClearOn{kPrimaryColor, kPrimaryColor};
constexpr ColorPair kClearOff{argb(0xFF999999), argb(0xFF777777)};
constexpr ColorPair kPasteColour{argb(0xFF333333), argb(0xFFDDDDDD)};
constexpr double kLinkBoxSu = 288;
constexpr double kAnalyseSu = 108;

// The analyse button: filled blue, drawn at 60 % while there is no link.
class ExtractAnalyseButton : public QAbstractButton {
 public:
  explicit ExtractAnalyseButton(QWidget* parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("extract_analyse"));
    setText(tr_("aivideo_extract_link_btn"));
    setFixedHeight(suPx(kAnalyseSu));
    setMaximumWidth(suPx(1024));
    setCursor(Qt::PointingHandCursor);
  }
  // Changes only the look: the button still takes clicks while dimmed, so the click handler tests
  // linkFilled itself.
  void setLive(bool live) {
    live_ = live;
    update();
  }
  bool isLive() const { return live_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(live_ ? 1.0 : 0.6);
    p.setPen(Qt::NoPen);
    p.setBrush(kPrimaryColor);
    p.drawRoundedRect(QRectF(rect()), su(20), su(20));
    QFont f = font();
    f.setPixelSize(std::max(1, int(sp(30))));
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(rect(), Qt::AlignCenter, text());
  }

 private:
  bool live_ = false;
};

}  // namespace

AiVideoExtractLinkPage::AiVideoExtractLinkPage(const ModuleInfo& module, QWidget* parent)
    : ExtractTabPage(QStringLiteral("ai-video-extract-link"), parent) {
  logic_ = putLogic(std::make_shared<AIVELinkLogic>());
  setTabLogic(logic_);
  auto* top = new QWidget;
  auto* col = new QVBoxLayout(top);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(suRounded(40));

  auto* box = new RoundedPanel(kLinkBoxColour, su(24), false);
  box->setFixedHeight(suPx(kLinkBoxSu));
  auto* boxCol = new QVBoxLayout(box);
  boxCol->setContentsMargins(suRounded(24), suRounded(20), suRounded(24), suRounded(12));
  field_ = new QPlainTextEdit(box);
  field_->setObjectName(QStringLiteral("extract_link_field"));
  field_->setFrameShape(QFrame::NoFrame);
  field_->setStyleSheet(QStringLiteral("QPlainTextEdit{background:transparent;}"));
  QFont f = field_->font();
  f.setPixelSize(std::max(1, int(sp(28))));
  field_->setFont(f);
  boxCol->addWidget(field_, 1);
  auto* bar = new QHBoxLayout;
  bar->addStretch(1);
  clear_ = new FlatTextButton(tr_("aivideo_extract_textfiled_clear"), kClearOff, sp(26), QFont::Normal, box);
  clear_->setObjectName(QStringLiteral("extract_link_clear"));
  auto* line = new QWidget(box);
  // The width is a fixed 1 and does not scale, so the divider stays a hairline while its height
  // follows the units.
  line->setFixedSize(1, suPx(26));
  line->setStyleSheet(QStringLiteral("background:#CCCCCC;"));
  paste_ = new FlatTextButton(tr_("aivideo_extract_textfiled_paste"), kPasteColour, sp(26), QFont::Normal, box);
  paste_->setObjectName(QStringLiteral("extract_link_paste"));
  bar->addWidget(clear_);
  bar->addWidget(line, 0, Qt::AlignVCenter);
  bar->addWidget(paste_);
  boxCol->addLayout(bar);
  // The panel was made without a parent; adding it to this layout makes it a child of top, which
  // then owns it.
  col->addWidget(box);

  auto* analyse = new ExtractAnalyseButton(top);
  analyse_ = analyse;
  col->addWidget(analyse_);

  videoCard_ = new RoundedPanel(colorCard, su(24), false, top);
  videoCard_->setObjectName(QStringLiteral("extract_video_card"));
  auto* cardCol = new QVBoxLayout(videoCard_);
  cardCol->setContentsMargins(suRounded(20), suRounded(20), suRounded(20), suRounded(20));
  auto* title = new QLabel(tr_("aivideo_extract_res_video"), videoCard_);
  QFont bold = title->font();
  bold.setPixelSize(std::max(1, int(sp(30))));
  bold.setBold(true);
  title->setFont(bold);
  cardCol->addWidget(title);
  previewBox_ = new ExtractBox([this] {
    // Both pointers are read when the callback runs, so it follows whichever preview is current
    // and does nothing when there is none.
    if (VideoPreview* p = preview()) p->setGeometry(0, 0, previewBox_->width(), previewBox_->height());
  });
  previewBox_->setFixedHeight(suPx(kExtractBoxHeightSu));
  cardCol->addWidget(previewBox_);
  col->addWidget(videoCard_);

  connect(field_, &QPlainTextEdit::textChanged, this, [this] { onFieldChanged(); });
  connect(clear_, &QAbstractButton::clicked, this, [this] { clearLink(); });
  connect(paste_, &QAbstractButton::clicked, this, [this] { pasteLink(); });
  std::weak_ptr<AIVELinkLogic> weak = logic_;
  connect(analyse_, &QAbstractButton::clicked, this, [this, weak] {
    if (!logic_->state.linkFilled.get()) return;
    unfocusLink();
    // Locking holds the logic for the length of the call, and a click after it is gone does
    // nothing.
    if (auto l = weak.lock()) l->analyseLink();
  });

  // Two separate tests: the create button shows as soon as an address is known, while the test
  // given to the frame waits for videoReady, which onPreviewInit sets.
  setCreateShown([this] { return !logic_->state.video.video.isEmpty(); });
  buildFrame(top, [this] { return logic_->state.videoReady.get(); });
  logic_->onUpdate(this, [this] { render(); });
  // The widgets that render sets up here do not depend on videoReady, so the common part is
  // enough.
  logic_->state.videoReady.observe(this, [this] { renderCommon(); });
  logic_->state.linkFilled.observe(this, [this] { render(); });
  // Comes after the observers are connected, so state changes it makes can reach the page; the
  // render below draws the starting state in any case.
  logic_->setModule(module);
  render();
}

AiVideoExtractLinkPage::~AiVideoExtractLinkPage() { dispose(); }

void AiVideoExtractLinkPage::onFieldChanged() {
  // setPlainText emits textChanged before it returns and so enters this method again. For 600
  // typed characters the outer call cuts to 510, the inner one leaves here, and the logic is given
  // the cut text once.
  if (cutting_) return;
  const QString text = field_->toPlainText();
  if (text.size() > kExtractLinkMaxLength) {
    // Longer input is cut, the caret kept at the end.
    cutting_ = true;
    field_->setPlainText(text.left(kExtractLinkMaxLength));
    // setPlainText puts the caret at the start, which would make further typing land before the
    // text.
    field_->moveCursor(QTextCursor::End);
    cutting_ = false;
  }
  logic_->setLinkText(field_->toPlainText());
  updateLinkFilled();
}

void AiVideoExtractLinkPage::updateLinkFilled() { render(); }

void AiVideoExtractLinkPage::clearLink() {
  // Empties only the link: an analysed video and its preview stay until the next analysis clears
  // them.
  field_->clear();
  logic_->setLinkText(QString());
  updateLinkFilled();
}

void AiVideoExtractLinkPage::pasteLink() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  const QString text = clipboard ? clipboard->text() : QString();
  // A clipboard without text, such as one holding an image, leaves the field as it is.
  if (text.isEmpty()) return;
  // Replaces the whole field instead of inserting at the caret. The change signal runs
  // onFieldChanged, which cuts a long paste and passes the text to the logic.
  field_->setPlainText(text);
  updateLinkFilled();
  unfocusLink();
}

void AiVideoExtractLinkPage::unfocusLink() { field_->clearFocus(); }

void AiVideoExtractLinkPage::render() {
  const AIVELinkState& s = logic_->state;
  field_->setPlaceholderText(s.placeholder);
  const bool filled = s.linkFilled.get();
  clear_->setColor(filled ? kClearOn : kClearOff);
  // The cast holds because the constructor is the only place that sets analyse_, and it stores an
  // ExtractAnalyseButton.
  static_cast<ExtractAnalyseButton*>(analyse_)->setLive(filled);
  const QString video = s.video.video;
  videoCard_->setVisible(!video.isEmpty());
  // Typing also leads here, so the preview is rebuilt only when the address differs; otherwise
  // each key press would start the video again.
  if (video != shownVideo_) {
    shownVideo_ = video;
    if (VideoPreview* old = preview()) old->deleteLater();
    setPreview(nullptr);
    if (!video.isEmpty()) {
      VideoPreviewOptions o;
      o.url = video;
      o.headers = logic_->refererHeader();
      // Used while the box has no width yet: 630 su is the file tab's 670 less the card's two side
      // margins of 20.
      o.width = std::max(1.0, previewBox_->width() > 0 ? double(previewBox_->width()) : su(630));
      o.height = su(kExtractBoxHeightSu);
      std::weak_ptr<AIVELinkLogic> weak = logic_;
      // Shared by all copies of the callback, so only the first report counts even if the options
      // are copied. A later one could otherwise show the warning again or change videoReady.
      auto once = std::make_shared<bool>(false);
      o.onController = [weak, once](VideoPlayerController* c) {
        auto l = weak.lock();
        if (!l || *once) return;
        *once = true;
        // A player always names its error's kind; an error without one means no player came.
        const bool player = c && !(c->value().hasError() && c->value().errorKind.isEmpty());
        if (!player) {
          l->onPreviewInit(false, {}, {});
          return;
        }
        const VideoPlayerValue& v = c->value();
        // An error is passed on with its kind, because the logic still counts a video with a
        // format error as ready.
        l->onPreviewInit(true, v.errorKind, v.errorDescription, v.durationMs);
      };
      auto* preview = new VideoPreview(o, previewBox_);
      preview->setObjectName(QStringLiteral("extract_link_preview"));
      // Later changes of size are followed by the callback given to previewBox_, not by render.
      preview->setGeometry(0, 0, previewBox_->width(), previewBox_->height());
      preview->show();
      setPreview(preview);
    }
  }
  renderCommon();
}
