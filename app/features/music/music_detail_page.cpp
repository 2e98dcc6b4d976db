/*
 * Shows one music work: a player card, three text sections and a bar of action buttons. The work
 * comes from the route and goes to the logic, and each logic update or resize calls render(),
 * which sets texts, visibility and margins again from the current state. The buttons either call
 * the logic (save, delete) or open the create page with a module made from the work. Without a
 * readable work the constructor returns early, leaving logic_ and the widgets null.
 */
#include "app/features/music/music_detail_page.h"

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>
#include <exception>

#include "app/core/log.h"
#include "app/core/overlay_host.h"
#include "app/core/router.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/inspiration/module_open.h"
#include "app/features/music/music_detail_logic.h"
#include "app/features/music/music_player_card.h"
#include "app/media/audio_player_client.h"
#include "app/paint/colors.h"
#include "app/shell/app_routes.h"
#include "app/widgets/controls/app_bar.h"
#include "app/widgets/dialogs/confirm_dialog.h"
#include "app/widgets/effects/themed_parts.h"

namespace {

constexpr double kMaxDetailUnits = 1024;
constexpr ColorPair colorSectionText{argb(0xFF555555), argb(0xFFBBBBBB)};

std::optional<MusicWorksInfo> musicInfoOf(const RouteArgs& args) {
  return routeArgOrLogged<MusicWorksInfo>(args, QStringLiteral("music_info"), "AiMusicDetailPage music_info");
}

std::optional<bool> isDemoOf(const RouteArgs& args) {
  return routeArgOrLogged<bool>(args, QStringLiteral("is_demo"), "AiMusicDetailPage is_demo");
}

QFont detailFont(double size, QFont::Weight weight = QFont::Normal) {
  QFont f;
  // Qt refuses a pixel size of zero or less, so a tiny scale still gives 1.
  f.setPixelSize(std::max(1, int(std::lround(sp(size)))));
  f.setWeight(weight);
  return f;
}

// The pointer is taken by value, which keeps the player alive across both waits even when the page
// is gone. Playback is stopped before the player is disposed of.
Task<> stopDetailPlayer(std::shared_ptr<AudioPlayer> player) {
  Task<> stop = player->stop();
  co_await stop;
  Task<> gone = player->dispose();
  co_await gone;
}

}  // namespace

MusicBarButton::MusicBarButton(const QString& text, QColor fill, QWidget* parent)
    : QAbstractButton(parent), fill_(fill) {
  setText(text);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Changes only the look and the cursor. An inactive button still sends clicks, so whoever connects
// to it must check the state as well.
void MusicBarButton::setActive(bool active) {
  if (active_ == active) return;
  active_ = active;
  setCursor(active ? Qt::PointingHandCursor : Qt::ArrowCursor);
  update();
}

QSize MusicBarButton::sizeHint() const { return QSize(int(su(300)), int(su(88))); }

void MusicBarButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setOpacity(active_ ? 1.0 : 0.6);
  p.setPen(Qt::NoPen);
  p.setBrush(fill_);
  // A radius of half the height gives fully round ends: 44 on a button 88 high.
  p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
  p.setFont(detailFont(30, QFont::Medium));
  p.setPen(Qt::white);
  p.drawText(rect(), Qt::AlignCenter, text());
}

AiMusicDetailPage::AiMusicDetailPage(const RouteArgs& args, QWidget* parent) : Page(args, parent) {
  const std::optional<MusicWorksInfo> info = musicInfoOf(routeArgs());
  if (!info) {
    // Nothing to show: the router drops a page that goes back while it is built.
    if (Router* r = installedRouter()) r->back();
    // render() checks logic_ for this case, since a resize may still reach the page.
    return;
  }
  logic_ = putLogic(std::make_shared<AiMusicDetailLogic>(*info, isDemoOf(routeArgs())),
                    musicDetailTag(*info));
  logic_->onUpdate(this, [this] { render(); });
  player_ = std::make_shared<AudioPlayer>();
  buildUi();
  // The card releases the player; the page does when no card took it.
  players().add([this] {
    if (card_)
      card_->dispose();
    else if (player_)
      stopDetailPlayer(player_);
  });
  render();
}

AiMusicDetailPage::~AiMusicDetailPage() { dispose(); }

QString AiMusicDetailPage::lyricsText(const QString& lyrics) {
  QString text = lyrics;
  // Turns a backslash followed by the letter n, two characters in the stored text, into a real
  // line break.
  text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
  return text;
}

QLabel* AiMusicDetailPage::sectionText(int index) const {
  // 0 is the style, 1 the prompt, 2 the lyrics; other indexes give null.
  return index >= 0 && index < 3 ? sectionTexts_[index] : nullptr;
}

QWidget* AiMusicDetailPage::section(int index) const {
  return index >= 0 && index < 3 ? sections_[index] : nullptr;
}

void AiMusicDetailPage::buildUi() {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  delete_ = new AppBarTextAction(tr_("paint_detail_appbar_action"));
  QObject::connect(delete_, &QAbstractButton::clicked, this, [this] { confirmDelete(); });
  AppBarOptions bar;
  bar.title = tr_("aivideo_detail_appbar");
  bar.actions = {delete_};
  column->addWidget(buildAppBar(bar));

  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->viewport()->setAutoFillBackground(false);
  auto* body = new QWidget();
  content_ = new QVBoxLayout(body);
  content_->setSpacing(int(su(40)));
  card_ = new MusicPlayerCard(logic_->state.info, player_, MusicPlayerCardSizes::detail());
  content_->addWidget(card_);

  // The order must match the texts array in render(), which fills the sections by index; the copy
  // button depends on lyrics being at 2.
  const char* titles[3] = {"aimusic_detail_style", "aimusic_detail_prompt", "aimusic_detail_lyrics"};
  for (int i = 0; i < 3; ++i) {
    auto* section = new QWidget();
    auto* sectionColumn = new QVBoxLayout(section);
    sectionColumn->setContentsMargins(0, 0, 0, 0);
    sectionColumn->setSpacing(int(su(16)));
    auto* titleRow = new QHBoxLayout();
    auto* title = new QLabel(tr_(titles[i]));
    title->setFont(detailFont(30, QFont::DemiBold));
    titleRow->addWidget(title, 1);
    if (i == 2) {
      auto* copy = new AppBarTextAction(tr_("aimusic_detail_lyrics_copy"));
      copy->setFixedHeight(int(su(48)));
      QObject::connect(copy, &QAbstractButton::clicked, this, [this] { copyLyrics(); });
      titleRow->addWidget(copy, 0);
    }
    sectionColumn->addLayout(titleRow);
    auto* text = new QLabel();
    text->setWordWrap(true);
    // Keeps angle brackets in a prompt or lyrics as typed; QLabel would otherwise guess whether
    // the text is rich.
    text->setTextFormat(Qt::PlainText);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->setFont(detailFont(28));
    sectionColumn->addWidget(text);
    content_->addWidget(section);
    sections_[i] = section;
    sectionTexts_[i] = text;
  }
  // Takes up the spare height, so a short work stays at the top.
  content_->addStretch(1);
  scroll_->setWidget(body);
  // Must follow setWidget, which turns the background filling of its widget on. Left on, it would
  // cover the page colour painted in paintEvent.
  body->setAutoFillBackground(false);
  column->addWidget(scroll_, 1);

  bar_ = new QWidget(this);
  auto* row = new QHBoxLayout(bar_);
  row->setSpacing(int(su(20)));
  renew_ = new MusicBarButton(tr_("aimusic_detail_btn_renew"), accentGreenColor);
  save_ = new MusicBarButton(tr_("aimusic_detail_btn_save"), kPrimaryColor);
  create_ = new MusicBarButton(tr_("aimusic_detail_btn_create"), kPrimaryColor);
  row->addWidget(renew_, 1);
  row->addWidget(save_, 1);
  row->addWidget(create_, 1);
  QObject::connect(renew_, &QAbstractButton::clicked, this, [this] {
    // This check is what stops an unfinished work from being renewed or saved, because
    // setActive(false) only dims the button.
    if (logic_->state.done) renew();
  });
  QObject::connect(save_, &QAbstractButton::clicked, this, [this] {
    if (logic_->state.done) logic_->saveMusic();
  });
  QObject::connect(create_, &QAbstractButton::clicked, this, [this] { createSame(); });
  column->addWidget(bar_);
}

// Safe to repeat, as everything is set from state and nothing is added. Past the logic_ check the
// widgets are used without null checks, so buildUi has to be done before an update or resize
// arrives.
void AiMusicDetailPage::render() {
  if (!logic_) return;
  const AiMusicDetailState& s = logic_->state;
  const MusicWorksInfo& w = s.info;
  // Deleting is offered only for a work that is no longer in progress, has an id to send and is
  // not a demo.
  delete_->setVisible(!works_status::isUnfinished(w.status) && !w.works_id.isEmpty() && !s.isDemo);

  const QString texts[3] = {w.music_style, w.inspiration, lyricsText(w.lyrics)};
  for (int i = 0; i < 3; ++i) {
    // Hides the whole section, title included, when its text is empty.
    sections_[i]->setVisible(!texts[i].isEmpty());
    sectionTexts_[i]->setText(texts[i]);
    followThemeColour(sectionTexts_[i], QPalette::WindowText, colorSectionText);
  }

  // Keeps the content centred and at most 1024 units wide. Taking one pixel per unit, a page 1400
  // wide gives 1024 and a side margin of 188; one 800 wide gives 740 and a margin of 30.
  const double width = std::min(double(this->width()) - 2 * su(30), su(kMaxDetailUnits));
  const int side = int(std::max(su(30), (this->width() - width) / 2));
  content_->setContentsMargins(side, int(su(20)), side, int(su(40)));
  // A demo shows only the create button. An own work shows save, plus renew when the back end
  // allowed another submission.
  renew_->setVisible(!s.isDemo && s.allowAgain);
  save_->setVisible(!s.isDemo);
  create_->setVisible(s.isDemo);
  renew_->setActive(s.done);
  save_->setActive(s.done);
  bar_->layout()->setContentsMargins(side, int(su(15)), side, int(su(20)));
  update();
}

void AiMusicDetailPage::renew() {
  const MusicWorksInfo& w = logic_->state.info;
  // Passes the work itself along with the module, so the create page can be filled from it;
  // createSame passes the module alone. Both stop the song without waiting for the stop to finish.
  jumpToMusicCreate(musicModuleOf(w), w.toJson());
  if (player_) player_->stop();
}

void AiMusicDetailPage::createSame() {
  jumpToMusicCreate(musicModuleOf(logic_->state.info));
  if (player_) player_->stop();
}

void AiMusicDetailPage::copyLyrics() {
  if (QClipboard* clipboard = QGuiApplication::clipboard())
    clipboard->setText(lyricsText(logic_->state.info.lyrics));
  showToast(tr_("global_action_success_copy"));
}

void AiMusicDetailPage::confirmDelete() {
  ConfirmDialogOptions options;
  options.title = tr_("paint_detail_appbar_action");
  options.type = QStringLiteral("confirm");
  // The deletion sits on the leading (cancel-slot) button, as the product has it; the dialog
  // runs it 300 ms after closing.
  options.cancelText = tr_("paint_detail_toast_del_ok");
  options.confirmText = tr_("paint_detail_toast_del_no");
  // The dialog's callback can run after the page is gone. A weak pointer avoids keeping the logic
  // alive for it, and a closed logic deletes nothing.
  std::weak_ptr<AiMusicDetailLogic> weak = logic_;
  // Only the cancel slot has a handler here; the confirm slot carries the "no" text and just
  // leaves the work alone. Swapping the texts without moving the handler would delete on the wrong
  // button.
  options.onCancel = [weak] {
    if (auto logic = weak.lock(); logic && !logic->isClosed()) logic->deleteWork();
  };
  showConfirmDialog(tr_("paint_detail_toast_del_desc"), options);
}

void AiMusicDetailPage::resizeEvent(QResizeEvent* event) {
  Page::resizeEvent(event);
  // The side margins depend on the page's width, so each resize has to work them out again.
  render();
}

void AiMusicDetailPage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), pickThemeColor(colorPageBackground));
}

void installMusicDetailPage() {
  setRoutePage(QStringLiteral("/aiMusicDetail"),
               [](const RouteArgs& args) -> Page* { return new AiMusicDetailPage(args); });
}

namespace {

const bool kMusicDetailInstalled = [] {
  // Loading the library registers the route; the constant exists only to make this call happen.
  installMusicDetailPage();
  return true;
}();

}  // namespace
