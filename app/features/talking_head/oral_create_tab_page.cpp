/*
 * Builds and lays out the widgets of a creation tab and turns taps into calls of the tab's hooks.
 * A tab calls buildFrame once from its constructor; afterwards the render methods ask the hooks
 * for current data, fill the widgets and end in layoutBody, which places everything by hand from
 * top to bottom. History thumbs know just their index, so the tab's list stays the one source of
 * what they show. The voice sheets run as coroutines that check the page is still there before
 * they report an answer.
 */
#include "app/features/talking_head/oral_create_tab_page.h"

#include <QtCore/QPointer>
#include <QtWidgets/QScrollArea>
#include <algorithm>
#include <exception>

#include "app/core/log.h"
#include "app/core/obs.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/talking_head/oral_tab_steps.h"
#include "app/features/talking_head/oral_voice_section.h"
#include "app/features/talking_head/voice_playback.h"
#include "app/shell/app_logic.h"
#include "app/widgets/forms/create_button.h"
#include "app/widgets/forms/section_header.h"

namespace {

// Lengths in scaled units; suRounded turns them into pixels for the current window scale.
constexpr double kOralTabSideSu = 40;
constexpr double kOralTabMaxSu = 1200;
constexpr double kOralBoxHeightSu = 560;
constexpr double kOralThumbSu = 150;
constexpr double kOralGapSu = 24;
constexpr double kOralBottomSu = 220;
constexpr double kOralTitleOutSu = 40;

}  // namespace

OralCreateTabPage::OralCreateTabPage(const RouteArgs& args, QWidget* parent) : Page(args, parent) {
  // The player may report before the frame exists; renderVoice returns early while there is no
  // voice section.
  playback_ = std::make_unique<VoicePlayback>([this] { renderVoice(); });
}

OralCreateTabPage::~OralCreateTabPage() = default;

// Stops the player while the page's members are still alive, since its callback draws the voice
// section.
void OralCreateTabPage::onDispose() {
  if (playback_) playback_->close();
}

void OralCreateTabPage::buildFrame(Frame frame) {
  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // layoutBody sets the body's size itself; a resizable scroll area would override it.
  scroll_->setWidgetResizable(false);
  scroll_->viewport()->setAutoFillBackground(false);
  body_ = new QWidget;
  scroll_->setWidget(body_);
  // setWidget turns the fill on: the tab's own colour shows through instead.
  body_->setAutoFillBackground(false);
  QPointer<OralCreateTabPage> page(this);

  mediumTitle_ = buildCreateSectionTitle(frame.mediumTitle);
  mediumTitle_->setParent(body_);
  box_ = new OralUploadBox(frame.box, body_);
  box_->setVideoMode(frame.video);
  historyTitle_ = buildCreateSectionTitle(tr_("aivideo_oral_create_video_history"));
  historyTitle_->setParent(body_);
  historyStrip_ = new QWidget(body_);

  OralVoiceSection::Actions voice;
  voice.onSource = [page](VoiceSourceOption o) {
    if (page) page->openVoiceSource(o);
  };
  voice.onHistory = [page] {
    if (page) page->openAudioHistory();
  };
  voice.onChange = [page] {
    // Dropping the chosen audio brings the voice section back to its state without a voice.
    if (page) page->selectAudio(std::nullopt);
  };
  voice_ = std::make_unique<OralVoiceSection>(body_, *playback_, voice);

  CreateButtonOptions create;
  create.account = &AppLogic::ensureRegistered()->state.accountInfo;
  create.audit = [] { return AppLogic::ensureRegistered()->state.isAudit; };
  create.enabled = frame.canSubmit;
  // A child of the page and not of the scrolled body, so the button stays in place while the
  // content moves.
  create_ = buildCreateButton(this, *frame.credits, tr_("aivideo_oral_create_btn"), frame.submit, create);
  // Laid out again for a new window scale, as a fresh tab would be (the resize came first).
  Units::observe(this, [this] { layoutBody(); });
}

std::optional<ModuleInfo> OralCreateTabPage::routeModule() const {
  try {
    return routeArg<ModuleInfo>(QStringLiteral("module_info"));
  } catch (const std::exception& e) {
    log(QStringLiteral("OralCreate route error "), QString::fromUtf8(e.what()));
    // A missing module is not fatal here: the tab's load sees the empty value and goes back.
    return std::nullopt;
  }
}

std::optional<QJsonObject> OralCreateTabPage::routeRenewMap() const {
  const QVariant renew = routeArgs().value(QStringLiteral("renew_data"));
  if (renew.metaType() == QMetaType::fromType<QJsonObject>()) return renew.value<QJsonObject>();
  return std::nullopt;
}

void OralCreateTabPage::watchUpload(Obs<bool>& uploading, Obs<double>& progress) {
  uploading.observe(this, [this] { renderBox(); });
  progress.observe(this, [this] { renderBox(); });
}

const QList<VoiceSourceCard*>& OralCreateTabPage::voiceCards() const { return voice_->cards(); }
DubbingAudioTile* OralCreateTabPage::audioTile() const { return voice_->tile(); }
QPushButton* OralCreateTabPage::historyLink() const { return voice_->historyLink(); }

// Keeps as many thumbs as there are entries, deleting from the end and adding at the end, so a
// kept thumb's index remains right.
void OralCreateTabPage::renderHistory() {
  const int count = historyCount();
  while (thumbs_.size() > count) delete thumbs_.takeLast();
  QPointer<OralCreateTabPage> page(this);
  while (thumbs_.size() < count) {
    const int i = int(thumbs_.size());
    auto* thumb = new OralHistoryThumb([page, i] {
      if (page) page->chooseHistory(i);
    }, [page, i] {
      // The list may have become shorter since the thumb was made, so the index is checked before
      // use; chooseHistory does its own check.
      if (page && i < page->historyCount()) page->removeHistory(i);
    }, historyStrip_);
    // Qt leaves a child hidden when it is added to a parent already on screen.
    thumb->setVisible(true);
    thumbs_ << thumb;
  }
  // Kept thumbs are filled again too: after a deletion in the middle, the same index stands for
  // another entry.
  for (int i = 0; i < thumbs_.size(); ++i) showThumb(i, thumbs_[i]);
  historyTitle_->setVisible(count > 0);
  historyStrip_->setVisible(count > 0);
  layoutBody();
}

void OralCreateTabPage::renderVoice() {
  if (!voice_) return;
  voice_->render(chosenAudio(), lastSource());
  layoutBody();
}

Task<> OralCreateTabPage::openVoiceSource(VoiceSourceOption option) {
  QPointer<OralCreateTabPage> page(this);
  playback_->pause();
  const OralVoiceAnswer answer = co_await openOralVoiceSource(option, tabModule());
  // An answer that was not asked for leaves the voice alone; an asked one without an audio clears
  // it.
  if (answer.asked && page) page->selectAudio(answer.audio);
}

Task<> OralCreateTabPage::openAudioHistory() {
  QPointer<OralCreateTabPage> page(this);
  playback_->pause();
  const OralVoiceAnswer answer = co_await openOralAudioHistory(chosenAudio());
  if (answer.asked && page) page->selectAudio(answer.audio);
}

void OralCreateTabPage::layoutBody() {
  // A resize or a render can come before buildFrame is finished.
  if (!scroll_ || !create_ || !voice_) return;
  scroll_->setGeometry(rect());
  // With one unit per pixel, a page 1400 wide gives a column of 1200 at left 100, and one 800 wide
  // gives 720 at left 40. Titles reach 40 further out on both sides. The outer max keeps a very
  // narrow page from giving a negative width.
  const int w = std::max(0, std::min(width() - 2 * suRounded(kOralTabSideSu), suRounded(kOralTabMaxSu)));
  const int left = (width() - w) / 2;
  const int gap = suRounded(kOralGapSu);
  const int out = suRounded(kOralTitleOutSu);
  int y = gap;
  auto title = [&](QWidget* t) {
    const int h = t->sizeHint().height();
    t->setGeometry(left - out, y, w + 2 * out, h);
    y += h + gap / 2;
  };
  title(mediumTitle_);
  box_->setGeometry(left, y, w, suRounded(kOralBoxHeightSu));
  y += box_->height() + gap;
  // isVisibleTo asks about the title's own flag, so the layout is right even before the page is
  // shown, when isVisible would be false.
  if (historyTitle_->isVisibleTo(body_)) {
    title(historyTitle_);
    const int t = suRounded(kOralThumbSu);
    historyStrip_->setGeometry(left, y, w, t);
    // At one unit per pixel the thumbs stand 162 apart: 150 for the thumb and half of the 24 gap.
    for (int i = 0; i < thumbs_.size(); ++i) thumbs_[i]->setGeometry(i * (t + gap / 2), 0, t, t);
    y += t + gap;
  }
  y = voice_->layout(left, y, w);
  // Free space that lets the last row scroll clear of the create button.
  y += suRounded(kOralBottomSu);
  body_->resize(width(), y);
  placeCentredCreateBar(create_, rect(), scroll_);
}

void OralCreateTabPage::resizeEvent(QResizeEvent* event) {
  Page::resizeEvent(event);
  layoutBody();
}
