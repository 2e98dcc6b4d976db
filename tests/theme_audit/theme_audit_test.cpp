// Every screen readable and whole in both themes. Each route of the table is opened in the
// studio's own root (every feature's page is linked) with the module record its create card
// gives it (the writer's pages with a tool and a stored answer the back end serves), in a
// window of the engine view's own colour as the studio's, in the light and the dark theme,
// reached both by starting in it and by switching to it with the page open, at 1200 x 800 and 1920 x 1080; so are the sheets and dialogs that
// a first screen opens (kOpeners). On the window's rendered pixels each visible text, also one
// a widget paints itself, is measured against what is painted behind it (WCAG contrast: 4.5,
// or 3 for text of 18 px and more); each widget is checked to lie whole inside its parent and
// clear of a sibling drawn over it, unless its list scrolls it clear; each scroll bar to take
// the theme's colours; and a screen switched to a theme against the same screen started in it
// (colours left from the other theme). The findings are printed as a table; the case fails on
// any finding that is not listed below as a screen's own choice.

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPalette>
#include <QtGui/QTextDocument>
#include <QtGui/QTextFrame>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGraphicsEffect>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QSlider>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionButton>
#include <QtWidgets/QTextEdit>
#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>
#include <map>
#include <typeinfo>
#include <vector>

#include "app/core/clock.h"
#include "app/core/overlay_host.h"
#include "app/core/prefs.h"
#include "app/core/router.h"
#include "app/core/units.h"
#include "app/features/image_tools/canvas_tool_bar.h"
#include "app/features/image_tools/erasure_page.h"
#include "app/features/inspiration/create_home_page.h"
#include "app/features/lipsync_dance/ai_video_show_page.h"
#include "app/features/lipsync_dance/custom_dance_tab.h"
#include "app/features/storyboard/avtc_page.h"
#include "app/features/storyboard/sheet_ss.h"
#include "app/features/talking_head/audio_progress_sheet.h"
#include "app/paint/colors.h"
#include "app/shell/app_root.h"
#include "app/shell/app_routes.h"
#include "app/shell/dex_page.h"
#include "app/shell/nav_page.h"
#include "app/shell/startup_popups.h"
#include "app/shell/theme.h"
#include "app/state/tool_info.h"
#include "app/state/works_records.h"
#include "app/widgets/animation/looping_animations.h"
#include "app/widgets/controls/app_checkbox.h"
#include "app/widgets/controls/confirm_switch.h"
#include "app/widgets/controls/toggle_switch.h"
#include "app/widgets/effects/pulse_rings.h"
#include "app/widgets/effects/themed_parts.h"
#include "app/widgets/lists/carousel.h"  // create_home_page.h holds a QPointer to one
#include "app/widgets/lists/refresh_list.h"
#include "app/widgets/media/image_chooser.h"
#include "app/widgets/media/sparkle_compare_view.h"
#include "app/widgets/media/video_frame_surface.h"
#include "tests/support/contrast.h"
#include "tests/support/studio_harness.h"
#include "tests/theme_audit/audit_records.h"
#include "tests/theme_audit/theme_probe.h"

namespace {

using studio_e2e::StudioHarness;
using namespace theme_probe;

// Routes the audit does not open by themselves: the start-up screens (the studio passes them on
// its way to "/nav", which the audit opens), and pages that only show a remote web page.
const QSet<QString> kNotOpened = {"/splash", "/guide", "/nav", "/webview"};
// Routes that show a record handed to them (a work, a task, a song, a writing tool, a chat's
// bot): opened without one they go back or show an empty frame, which says nothing about
// their colours. The route walk opens them with the records of audit_records.h; the search
// for unnamed sheets leaves them out.
const QSet<QString> kNeedArguments = {"/aiVideoModify", "/aiMusicDetail", "/xingtuTaskDetail", "/aiVideoDetail",
                                      "/aiToolDetail",  "/paintDetail",   "/chat"};

// The engine's view's own colour (engine/src/engine_view.cpp), what the studio's window shows
// where nothing paints over it.
constexpr QColor kEngineViewColour(0xF5, 0xF6, 0xF8);

// The module each creation route is opened with: the one of the create tab's card that opens it
// (the page's first screen depends on it; opened without one a page goes back or stays empty).
const std::pair<const char*, const char*> kRouteModules[] = {
    {"/paintCreate", "text2image"},           {"/aiMusicCreate", "music_lyrics"},
    {"/aiVideoOralCreate", "lips_image"},     {"/aiVideoImageAiVideo", "sora"},
    {"/aiVideoImageAiDaihuo", "sora_daihuo"}, {"/aiVideoImageAiMendian", "sora_mendian"},
    {"/aiVideoDuanju", "sora_dongmanduanju"}, {"/aiVideoTextAiVideo", "sora_text2video"},
    {"/aiVideoImageAiEffect", "sora_image2effect"}, {"/aiToolErasure", "play_inpaint"},
    {"/aiToolRemoveBg", "play_remove_bg"},    {"/aiToolHiresFix", "play_photo_enhance"},
    {"/aiToolOldPhoto", "play_photo_repair"}, {"/aiToolOutPaint", "play_outpaint"},
    {"/aiToolStyle1", "play_common_1"},       {"/aiToolAdd", "play_image_add"},
    {"/aiToolStyle4", "play_common_4"},       {"/aiToolStyle5", "play_common_5"},
    {"/aiVideoExtract", "audio2text_shipin"}, {"/aiVideoTextCreate", "videomix"},
    {"/aiVideoLipSync", "lips_sync"},         {"/aiVideoShow", "video_dance"},
};

// A sheet, a dialog or an inner view that a first screen opens, and how: a click on the first
// shown widget of that object name on the page, or, where no click reaches it offscreen (a
// popup the start-up sequence opens, a sheet at the end of a job), a call. `view` marks an
// inner tab of the page rather than a layer over it. Each is measured at one window size
// (alternately the small and the wide one down the table), which keeps the audit's time;
// THEME_AUDIT_SHEETS_BOTH_SIZES measures every one at both.
struct Opener {
  const char* route;  // "/nav": the frame
  const char* name;   // the findings' route column reads "<route> <name>"
  const char* click;
  std::function<void(QWidget* page)> call = {};
  bool view = false;
  // What it waits for after it opened (its content loaded, its next view); nothing: its
  // first render.
  std::function<bool(QWidget* page)> ready = {};
};

// The answers the progress sheets of the table poll.
Task<std::optional<TaskResult>> runningAnswer() { co_return TaskResult(TaskStatus::running); }
Task<std::optional<TaskResult>> failedAnswer() { co_return TaskResult(TaskStatus::failed); }

QString backendBase;
QString promoAddress() { return backendBase + QStringLiteral("static/popup/promo.png"); }

const std::vector<Opener>& openers() {
  static const std::vector<Opener> table = {
      {"/nav", "image popup", nullptr, [](QWidget*) { showImagePopupOverlay(promoAddress(), QString(), [] {}); },
       false,
       [](QWidget*) {
         // Loaded: the picture's ring has gone.
         for (const Overlay& o : overlayHost()->openOverlays())
           if (QWidget* picture = o.content() ? o.content()->findChild<QWidget*>(QStringLiteral("image_popup_picture")) : nullptr)
             return std::none_of(picture->children().cbegin(), picture->children().cend(), [](QObject* c) {
               auto* w = qobject_cast<QWidget*>(c);
               return w && w->isVisible();
             });
         return false;
       }},
      {"/nav", "compliance sheet", nullptr, [](QWidget*) { showComplianceSheet(); }},
      {"/nav", "chat settings", "chat_home_settings"},
      {"/nav", "platform link dialog", "chat_home_platform"},
      {"/paintCreate", "hot case", "hot_case_card"},
      {"/aiVideoImageAiVideo", "hot case", "hot_case_card"},
      {"/aiVideoTextAiVideo", "hot case", "hot_case_card"},
      {"/aiVideoTextAiVideo", "argument sheet", "sora_arg_cell"},
      {"/aiVideoImageAiEffect", "hot case", "hot_case_card"},
      {"/aiVideoDuanju", "hot case", "hot_case_card"},
      {"/aiVideoDuanju", "AI writing", "sora_ai_writing"},
      {"/aiVideoImageAiDaihuo", "AI writing", "sora_ai_writing"},
      {"/aiVideoImageAiMendian", "hot case", "hot_case_card"},
      {"/aiVideoTextCreate", "AI writing", "avtc_ai_writing"},
      {"/aiVideoTextCreate", "style sheet", nullptr,
       [](QWidget* page) { static_cast<AVTCPage*>(page)->openStyleSheet(); }},
      {"/aiVideoCut", "replace", "cut_replace"},
      {"/aiVideoImageCreate", "music sheet", "bgm_row"},
      {"/aiVideoImageCreate", "picture switch sheet", "switch_row"},
      {"/aiVideoShow", "demo video", "dance_template_demo"},
      // The custom tab with its upload columns and example strips, once its configuration is in.
      {"/aiVideoShow", "custom tab", nullptr, [](QWidget* page) { static_cast<AiVideoShowPage*>(page)->onTabChanged(1); },
       true,
       [](QWidget* page) {
         CustomDanceTab* tab = static_cast<AiVideoShowPage*>(page)->customTab();
         return tab && tab->uploadSection()->isVisible();
       }},
      {"/aiVideoShowCreateTemplate", "picture guide", "dance_template_own_picture"},
      {"/aiVideoModifyFootage", "prompt sheet", "footage_prompt_modify"},
      {"/aiVideoOralCreate", "pick sheet", "oral_upload_box"},
      {"/aiVideoOralSystem", "AI writing", "oral_ai_writing"},
      {"/aiVideoOralSystem", "audio progress sheet", nullptr,
       [](QWidget*) {
         showAudioProgressSheet(new AudioProgressSheet(AudioProgressTexts::of(QStringLiteral("aivideo_oral_system_sheet")),
                                                       std::nullopt, [] { return runningAnswer(); }));
       }},
      {"/aiVideoOralRemake", "clone tips", "oral_clone_link"},
      {"/aiVideoOralRemake", "failed audio sheet", nullptr,
       [](QWidget*) {
         showAudioProgressSheet(new AudioProgressSheet(AudioProgressTexts::of(QStringLiteral("aivideo_oral_remake_sheet")),
                                                       std::nullopt, [] { return failedAnswer(); }));
       },
       false,
       [](QWidget*) {
         QWidget* top = router().top().widget;
         AudioProgressSheet* sheet = top ? findWidget<AudioProgressSheet>(top) : nullptr;
         return sheet && sheet->result().status == TaskStatus::failed;  // its first check has answered
       }},
      {"/aiVideoOralRecord", "AI writing", "oral_ai_writing"},
      {"/aiVideoOralRecord", "recording sheet", "oral_continue"},
      {"/aiVideoLipSyncCustom", "demo video", "custom_lipsync_demo"},
      {"/aiToolAdd", "tutorial", "add_tutorial_button"},
      {"/aiToolAdd", "templates", "template_panel_more"},
      {"/aiToolStyle4", "templates", "template_panel_more"},
      {"/aiToolStyle4", "outfit sheet", "style4_outfit_card"},
      {"/aiToolStyle5", "models", "style5_model_button"},
      {"/aiToolStyle5", "templates", "template_panel_more"},
      {"/aiToolStyle5", "prompt editor", "style5_expand"},
      {"/aiToolStyle5", "own picture's guide", "style5_any_image"},
      {"/account_manage", "delete account dialog", "account_delete"},
      {"/watermark_manage", "switch dialog", "watermark_switch"},
  };
  return table;
}

// A finding a screen shows on purpose: (route, a widget's object name or class on the
// finding's path, kind, and, when given, a text its detail holds).
struct Allowed {
  const char* route;   // "*": every route
  const char* widget;  // "*": any
  const char* kind;
  const char* why;
  const char* detail = nullptr;
};
const Allowed kAllowed[] = {
    // Submit buttons drawn pale until the form is complete: a disabled look on an enabled button.
    {"*", "oral_submit", "contrast", "a disabled look"},
    {"*", "tool_detail_clear_btn", "contrast", "the clear action is drawn muted while there is nothing to clear"},
    {"*", "inspire_card_overlay", "painted contrast", "a card's title band takes its picture's average colour"},
    {"*", "works_tip_line", "painted contrast", "the tip's number takes the back end's colour"},
    {"*", "*", "painted contrast", "the product's wordmark on a card still generating: a logo", "\"Tavrin\""},
    {"/nav#2", "-", "not recoloured", "the feed is dealt afresh when the theme changes"},
    {"/aiVideoOralHistory", "-", "not recoloured",
     "the local back end fails the list's second page once: the first run shows a page less"},
    {"*", "style5_make_now", "non-text contrast", "drawn pale until the form can be sent: a disabled look"},
    {"*", "inspire_card_overlay", "non-text contrast", "the card's tags lie over its picture, drawn by the card itself"},
    // The chat's activity banner, wherever a chat shows it: its text and its close mark take the
    // text colour of the back end's profile.
    {"*", "activity_banner_text", "painted contrast", "the banner's colours come from the back end's profile"},
    {"*", "activity_banner_close", "non-text contrast", "the banner's close mark takes the profile's text colour"},
    // A tool work's result: the compare button stands on the picture's corner by design.
    {"*", "*", "covered", "the compare button is held over the result picture", "tool_detail_compare"},
};

// Text colours the screens' own descriptions give for notes and accents, below 4.5:1 on white
// by design: a text drawn in one of them is the screen's choice, not a fault.
struct NamedInk {
  QRgb colour;
  const char* why;
};
const NamedInk kNamedInks[] = {
    {0xFF999999, "the light theme's grey note colour"},
    {0xFF888888, "the dark theme's grey note colour"},
    {0xFF1973F9, "the accent blue"},
    {0xFF8C5CF5, "a module card's colour"},
    {0xFFF2994A, "a module card's colour"},
    {0xFF29C77B, "the Xingtu green"},
    {0xFFE34F47, "the warning red"},
    {0xFFD8A000, "the deleted shot's amber note"},
    {0xFFFBA238, "a dubbing kind's tag colour"},
    {0xFF9673FF, "a dubbing kind's tag colour"},
    {0xFFAAAAAA, "the settings' version note grey"},
    {0xFF777777, "the dark theme's grey of notes and hints"},
};


const char* namedInk(QRgb ink, QRgb background) {
  auto near = [](QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) <= 30;
  };
  for (const NamedInk& n : kNamedInks)
    if (near(ink, n.colour) || near(background, n.colour)) return n.why;
  return nullptr;
}

struct Finding {
  QString route;
  QString theme;
  QString size;
  QString widget;
  QString kind;
  QString detail;
};

QString widgetName(const QWidget* w) {
  if (!w->objectName().isEmpty()) return w->objectName();
  return QString::fromLatin1(w->metaObject()->className());
}

// A widget's name with its nearest named ancestors, so that a row says where it is.
QString widgetPath(const QWidget* w, const QWidget* top) {
  QStringList parts{widgetName(w)};
  for (const QWidget* p = w->parentWidget(); p && p != top && parts.size() < 3; p = p->parentWidget())
    if (!p->objectName().isEmpty()) parts.prepend(p->objectName());
  return parts.join(QLatin1Char('/'));
}

// Widgets whose picture changes by itself (turning banners, players, spinners, a compare
// slider that sweeps): left out when renders are compared.
bool isMoving(const QWidget* w) {
  return dynamic_cast<const Carousel*>(w) || dynamic_cast<const SparkleCompareView*>(w) ||
         dynamic_cast<const VideoFrameSurface*>(w) || dynamic_cast<const PulseRings*>(w) ||
         dynamic_cast<const SpinningView*>(w) || dynamic_cast<const PulsingView*>(w) ||
         dynamic_cast<const SwayingView*>(w);
}

// Where `w` shows its text, or its whole rectangle: a label's text takes only part of it, a
// field's its view inside its padding.
QRect contentRect(const QWidget* w) {
  // A text field's document keeps its margins clear of the marks laid over the field.
  if (auto* edit = qobject_cast<const QTextEdit*>(w)) {
    const QTextFrameFormat f = edit->document()->rootFrame()->frameFormat();
    return edit->viewport()->geometry().adjusted(int(f.leftMargin()), int(f.topMargin()), -int(f.rightMargin()),
                                                 -int(f.bottomMargin()));
  }
  if (auto* area = qobject_cast<const QAbstractScrollArea*>(w)) return area->viewport()->geometry();
  if (auto* label = qobject_cast<const QLabel*>(w); label && !label->text().isEmpty() && !label->wordWrap() &&
                                                   label->textFormat() != Qt::RichText)
    return label->style()->itemTextRect(label->fontMetrics(), label->contentsRect(), int(label->alignment()),
                                        label->isEnabled(), label->text()) &
           label->rect();
  return w->rect();
}

// Whether `w` is drawn faded (an opacity effect below full on it or an ancestor): a fade in or
// out, or a mark kept out of sight until it is wanted.
bool faded(const QWidget* w) {
  for (; w; w = w->parentWidget())
    if (auto* e = qobject_cast<const QGraphicsOpacityEffect*>(w->graphicsEffect()); e && e->opacity() < 0.99) return true;
  return false;
}

// The text a widget shows, and whether it is one the contrast rule excuses.
struct ShownText {
  QString text;
  QString excused;  // "disabled", "placeholder"
  int pixelSize = 0;
};

ShownText shownText(const QWidget* w) {
  ShownText t;
  if (auto* label = qobject_cast<const QLabel*>(w)) {
    if (!label->pixmap().isNull() || label->movie()) return t;
    t.text = label->text();
  } else if (auto* button = qobject_cast<const QAbstractButton*>(w)) {
    t.text = button->text();
  } else if (auto* edit = qobject_cast<const QLineEdit*>(w)) {
    t.text = edit->text();
    if (t.text.isEmpty() && !edit->placeholderText().isEmpty()) {
      t.text = edit->placeholderText();
      t.excused = QStringLiteral("placeholder");
    }
  } else if (auto* edit = qobject_cast<const QTextEdit*>(w)) {
    t.text = edit->toPlainText();
    if (t.text.isEmpty() && !edit->placeholderText().isEmpty()) {
      t.text = edit->placeholderText();
      t.excused = QStringLiteral("placeholder");
    }
  } else if (auto* edit = qobject_cast<const QPlainTextEdit*>(w)) {
    t.text = edit->toPlainText();
    if (t.text.isEmpty() && !edit->placeholderText().isEmpty()) {
      t.text = edit->placeholderText();
      t.excused = QStringLiteral("placeholder");
    }
  }
  t.text = t.text.trimmed();
  if (!w->isEnabled()) t.excused = QStringLiteral("disabled");
  if (faded(w)) t.excused = QStringLiteral("faded");
  // The canvas tools draw a button they cannot use yet at a third of its strength.
  if (auto* b = dynamic_cast<const CanvasIconButton*>(w); b && b->drawnOpacity() < 1) t.excused = QStringLiteral("disabled");
  const QFont f = w->font();
  t.pixelSize = f.pixelSize() > 0 ? f.pixelSize() : int(std::lround(f.pointSizeF() * w->logicalDpiY() / 72.0));
  return t;
}

// Widgets whose text the Qt classes draw (measured on their ink above); the rest are asked
// for the texts their own paint events draw.
bool drawsQtText(const QWidget* w) {
  // A field's view draws its text and hint: measured as the field's (a hint is excused).
  if (auto* area = qobject_cast<const QAbstractScrollArea*>(w->parentWidget()); area && area->viewport() == w &&
                                                                              (qobject_cast<const QTextEdit*>(area) ||
                                                                               qobject_cast<const QPlainTextEdit*>(area)))
    return true;
  return qobject_cast<const QLabel*>(w) || qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
         qobject_cast<const QPlainTextEdit*>(w) ||
         (qobject_cast<const QAbstractButton*>(w) && !static_cast<const QAbstractButton*>(w)->text().isEmpty());
}

// The scroll bar of a list of its own (not a scroll area) that moves what the list holds: one
// it marks "scrollsParent".
const QScrollBar* ownScrollBar(const QWidget* list) {
  for (const QObject* c : list->children())
    if (auto* bar = qobject_cast<const QScrollBar*>(c); bar && bar->property("scrollsParent").toBool()) return bar;
  return nullptr;
}

// Whether `w` is moved by a scroll area (its content, or inside it), or is a scroll area's part.
bool scrolled(const QWidget* w) {
  for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
    if (qobject_cast<const QAbstractScrollArea*>(p) || dynamic_cast<const RefreshList*>(p) || ownScrollBar(p))
      return true;
  }
  return false;
}

// `w`'s rectangle in `top`'s coordinates, cut to each of its ancestors on the way (what the
// ancestors let show, before anything drawn over it).
QRect shownRect(const QWidget* w, const QWidget* top) {
  QRect r(w->mapTo(top, QPoint(0, 0)), w->size());
  for (const QWidget* p = w->parentWidget(); p && p != top; p = p->parentWidget())
    r &= QRect(p->mapTo(top, QPoint(0, 0)), p->size());
  return r;
}

// Whether the lists between `w` and `upTo` can scroll `w`'s part `covered` (in `top`'s
// coordinates) out from under `cover`: to either end of a scroll bar, `w` lies clear of it.
bool scrollsClear(const QWidget* w, const QWidget* upTo, const QRect& covered, const QRect& cover, const QWidget*) {
  for (const QWidget* p = w->parentWidget(); p && p != upTo; p = p->parentWidget()) {
    int up = 0, down = 0, left = 0, right = 0;
    if (auto* area = qobject_cast<const QAbstractScrollArea*>(p)) {
      const QScrollBar* v = area->verticalScrollBar();
      const QScrollBar* h = area->horizontalScrollBar();
      up = v->value() - v->minimum(), down = v->maximum() - v->value();
      left = h->value() - h->minimum(), right = h->maximum() - h->value();
    } else if (auto* list = dynamic_cast<const RefreshList*>(p)) {
      const int offset = int(list->scrollOffset()), most = int(list->maxScrollOffset());
      if (list->direction() == Qt::Vertical)
        up = offset, down = std::max(0, most - offset);
      else
        left = offset, right = std::max(0, most - offset);
    } else if (const QScrollBar* bar = ownScrollBar(p)) {
      const int before = bar->value() - bar->minimum(), after = bar->maximum() - bar->value();
      if (bar->orientation() == Qt::Vertical)
        up = before, down = after;
      else
        left = before, right = after;
    } else {
      continue;
    }
    for (const QPoint shift : {QPoint(0, -down), QPoint(0, up), QPoint(-right, 0), QPoint(left, 0)})
      if (!shift.isNull() && !covered.translated(shift).intersects(cover)) return true;
  }
  return false;
}

// Whether `bar` shows, or would once its list outgrows its view.
bool mayShow(const QScrollBar* bar, const QWidget* top) {
  if (bar->isVisibleTo(top)) return true;
  for (const QWidget* p = bar->parentWidget(); p; p = p->parentWidget())
    if (auto* area = qobject_cast<const QAbstractScrollArea*>(p)) {
      if (!area->isVisibleTo(top)) return false;
      const Qt::ScrollBarPolicy policy =
          bar->orientation() == Qt::Vertical ? area->verticalScrollBarPolicy() : area->horizontalScrollBarPolicy();
      return (bar == area->verticalScrollBar() || bar == area->horizontalScrollBar()) && policy != Qt::ScrollBarAlwaysOff;
    }
  return false;
}

// A stored render of one screen at rest, for the switched run's comparison.
struct Thumb {
  QImage picture;
  QImage ignore;  // the cells of widgets that move by themselves
};
constexpr int kThumbCell = 8;
// How long a screen may take to settle: what comes in time returns at once; a busy machine
// can take seconds for a fade or an answer.
constexpr int kSettleLimitMs = 20000;

class ThemeAudit : public StudioHarness {
 protected:
  bool needsDisplay() const override { return false; }
  // Pages come and go at once: their fades say nothing about colours and would take a minute
  // of the audit. Set before the route table is first built, which takes it then.
  void SetUp() override {
    defaultTransition = Transition::none;
    StudioHarness::SetUp();
  }

  // The studio builds its pages in the engine's view, whose palette holds the engine's own page
  // colour in either theme: a widget filled with the window role and no colour of its own shows
  // it. The audit's window takes it as well, so such a widget is seen as the studio shows it.
  void hostAsTheStudio() {
    QPalette p = window->palette();
    p.setColor(QPalette::Window, kEngineViewColour);
    window->setPalette(p);
  }

  void resizeTo(QSize size) {
    window->resize(size);
    root->setGeometry(window->rect());
    waitUntil([&] { return window->size() == size; }, 2000);
    waitForRoutesAtRest();
  }

  // Waits until the back end has been asked nothing new for `quietMs` (a page's first fetch,
  // its pictures, a sheet's list), at most kSettleLimitMs.
  void waitForBackendQuiet(int quietMs = 250) {
    QElapsedTimer quiet;
    quiet.start();
    size_t seen = backend.requestCount();
    waitUntil(
        [&] {
          if (const size_t now = backend.requestCount(); now != seen) {
            seen = now;
            quiet.restart();
          }
          return quiet.elapsed() >= quietMs;
        },
        kSettleLimitMs);
  }

  void switchTheme(bool dark) {
    saveThemeSetting(dark ? QStringLiteral("dark") : QStringLiteral("light"));
    applyThemeMode();
  }

  // Whether every shown overlay has faded in (a fading one paints through an opacity effect on
  // its content or a holder of it).
  bool overlaysAtRest() const {
    for (const Overlay& o : overlayHost()->openOverlays())
      for (const QWidget* w = o.content(); w && w != window.get(); w = w->parentWidget())
        if (w->graphicsEffect()) return false;
    return true;
  }

  // The thumbnail cells of what changes by itself: toasts and moving widgets, and, with
  // `pictures`, the pictures too (content, not the theme's colours).
  QImage leftOutCells(bool pictures) const {
    QWidget* top = window.get();
    QImage cells(top->width() / kThumbCell, top->height() / kThumbCell, QImage::Format_ARGB32);
    cells.fill(Qt::transparent);
    QPainter p(&cells);
    auto leaveOut = [&](const QRect& r) {
      p.fillRect(QRect(r.left() / kThumbCell, r.top() / kThumbCell, r.width() / kThumbCell + 2, r.height() / kThumbCell + 2),
                 Qt::black);
    };
    for (const Overlay& o : overlayHost()->openOverlays())
      if (o.group() == QLatin1String("toast") && o.content())
        leaveOut(QRect(o.content()->mapTo(top, QPoint()), o.content()->size()));
    for (QWidget* layer : shownLayers())
      for (QWidget* w : layer->findChildren<QWidget*>())
        if (w->isVisibleTo(top) && (isMoving(w) || (pictures && dynamic_cast<const PictureView*>(w))))
          leaveOut(shownRect(w, top));
    return cells;
  }

  // Renders the window once routes and overlays are at rest and two renders a frame apart
  // agree outside what moves by itself (pictures and lists loaded), at most kSettleLimitMs.
  QImage render(const QString& shot) {
    waitForRoutesAtRest();
    waitUntil([&] { return overlaysAtRest(); }, kSettleLimitMs);
    QImage now, thumbNow, thumbLast;
    QRect where;
    const QImage moving = leftOutCells(false);
    waitUntil(
        [&] {
          if (!thumbNow.isNull()) pause(Clock::kFrameMs);  // a frame apart: an animation moves on
          now = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
          thumbLast = std::exchange(thumbNow, thumbnail(now, kThumbCell));
          return !thumbLast.isNull() && differingShare(thumbLast, thumbNow, moving, &where) == 0;
        },
        kSettleLimitMs);
    const QByteArray dir = qgetenv("E2E_SHOT_DIR");
    if (!dir.isEmpty() && !shot.isEmpty()) now.save(QDir(QString::fromLocal8Bit(dir)).filePath(shot + ".png"));
    return now;
  }

  // A screen at rest after a change of size: its answers in, two renders alike.
  void settle() {
    waitForRoutesAtRest();
    waitForBackendQuiet();
    render(QString());
  }

  // What the user sees on top: the open dialogs' content, else the top route's page or sheet;
  // what lies under a dialog's mask is not read.
  QList<QWidget*> shownLayers() const {
    QList<QWidget*> layers;
    if (OverlayHost* host = overlayHost())
      for (const Overlay& o : host->openOverlays())
        if (o.group() != QLatin1String("toast") && o.content()) layers << o.content();
    if (layers.isEmpty() && router()->top().widget) layers << router()->top().widget;
    return layers;
  }

  bool hasOpenLayer() const {
    for (const Overlay& o : overlayHost()->openOverlays())
      if (o.group() != QLatin1String("toast")) return true;
    return router()->top().modal;
  }

  // `where` names the screen; `theme` is "light", "dark", "light (switched)" or "dark (switched)".
  void audit(const QString& where, const QString& theme, const QString& shot) {
    const QImage img = render(shot);
    const QString size = QStringLiteral("%1x%2").arg(window->width()).arg(window->height());
    QWidget* top = window.get();
    const QList<QWidget*> layers = shownLayers();
    QList<QWidget*> all;
    for (QWidget* layer : layers) all << layer << layer->findChildren<QWidget*>();
    const QImage ignore = leftOutCells(true);
    const QColor pageColour = pickThemeColor(colorPageBackground);
    pictures_.clear();
    for (QWidget* w : all)
      if (dynamic_cast<const PictureView*>(w) && w->isVisibleTo(top)) pictures_ << shownRect(w, top);
    for (QWidget* w : all) {
      // A scroll bar hidden while its list fits shows once the list grows: checked as well.
      if (auto* bar = qobject_cast<QScrollBar*>(w); bar && mayShow(bar, top))
        checkScrollBar(bar, where, theme, size, top, pageColour);
      if (!w->isVisibleTo(top) || w->isWindow()) continue;
      const QRegion seen = w->visibleRegion();
      if (seen.isEmpty()) continue;
      const QWidget* p = w->parentWidget();
      // Cut: partly inside its parent and partly outside, where its parent does not scroll it.
      if (p && !scrolled(w) && w->width() > 1 && w->height() > 1) {
        const QRect g = w->geometry(), inside = p->rect();
        const QRect cut = g.intersected(inside);
        if (!cut.isEmpty() && !inside.adjusted(-1, -1, 1, 1).contains(g))
          add(where, theme, size, widgetPath(w, top), "cut",
              QStringLiteral("%1,%2 %3x%4 in %5 %6x%7")
                  .arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height())
                  .arg(widgetName(p)).arg(inside.width()).arg(inside.height()));
      }
      // A label whose one line is taller than the label: its text shows only in part.
      if (auto* label = qobject_cast<QLabel*>(w); label && !label->wordWrap() && !label->text().isEmpty() &&
                                                 label->pixmap().isNull()) {
        const int needed = label->fontMetrics().height() * (label->text().count(QLatin1Char('\n')) + 1);
        if (label->contentsRect().height() + 2 < needed && label->height() > 0)
          add(where, theme, size, widgetPath(w, top), "text cut",
              QStringLiteral("%1 px high, its text %2").arg(label->contentsRect().height()).arg(needed));
      }
      const ShownText t = shownText(w);
      // What the user reads or taps: a text, a button, anything that shows a hand to tap it.
      const bool tappable = qobject_cast<QAbstractButton*>(w) ||
                            (w->testAttribute(Qt::WA_SetCursor) && w->cursor().shape() == Qt::PointingHandCursor);
      checkCovered(w, layers, where, theme, size, top, !t.text.isEmpty() || tappable);
      // The create tab's module cards take their colours from the back end's configuration.
      if (dynamic_cast<const DisplayCard*>(w)) continue;
      if (seen.boundingRect() == w->rect() && t.excused.isEmpty()) checkMarks(w, img, where, theme, size, top);
      if (!drawsQtText(w) && w->isEnabled() && !faded(w)) checkPaintedTexts(w, img, where, theme, size, top, seen);
      if (t.text.isEmpty() || !t.excused.isEmpty()) continue;
      // Measured only when wholly in view: a text scrolled half out may show no ink at all.
      if (seen.boundingRect() != w->rect()) continue;
      QRect area = seen.boundingRect().intersected(w->contentsRect());
      area.moveTopLeft(w->mapTo(top, area.topLeft()));
      QRgb bg = 0, ink = 0;
      const double c = inkContrast(img, area, &bg, &ink);
      if (c == 0) continue;
      const double needed = t.pixelSize >= 18 ? 3.0 : 4.5;
      if (c + 0.05 < needed && !namedInk(ink, bg))
        add(where, theme, size, widgetPath(w, top), "contrast",
            QStringLiteral("%1:1 (%2 on %3, %4 px) \"%5\"")
                .arg(c, 0, 'f', 2)
                .arg(QColor(ink).name(), QColor(bg).name())
                .arg(t.pixelSize)
                .arg(t.text.left(24)));
    }
    compareWithStarted(where, theme, size, Thumb{thumbnail(img, kThumbCell), ignore});
  }

  // The marks that are no text, 3:1 against what lies round them: an icon-only button or an
  // icon-size picture label, a slider's track and handle, a check box's box, a switch, a chip's
  // outline. A picture behind the mark is content, not a colour of the theme: not measured.
  void checkMarks(QWidget* w, const QImage& img, const QString& where, const QString& theme, const QString& size,
                  QWidget* top) {
    // A disabled control is exempt: its pale look says that it takes no tap.
    if (isMoving(w) || dynamic_cast<const PictureView*>(w) || !w->isEnabled()) return;
    const QPoint at = w->mapTo(top, QPoint());
    if (std::any_of(pictures_.cbegin(), pictures_.cend(), [&](const QRect& r) { return r.intersects(QRect(at, w->size())); }))
      return;
    auto report = [&](double ratio, const QString& what) {
      if (ratio > 0 && ratio + 0.05 < 3.0)
        add(where, theme, size, widgetPath(w, top), "non-text contrast",
            QStringLiteral("%1:1 %2 at %3,%4 %5x%6")
                .arg(ratio, 0, 'f', 2).arg(what).arg(at.x()).arg(at.y()).arg(w->width()).arg(w->height()));
    };
    auto measure = [&](const QRect& area, const QString& what, bool icon = false) {
      QRgb behind = 0;
      const QRect inTop = area.translated(at);
      if (!surroundColour(img, inTop, &behind)) return;  // over a picture or a gradient
      const MarkContrast m = icon ? iconContrast(img, inTop, behind) : markContrast(img, inTop, behind);
      report(m.ratio, QStringLiteral("(%1 on %2) %3").arg(QColor(m.mark).name(), QColor(behind).name(), what));
    };
    if (auto* slider = qobject_cast<QSlider*>(w)) {
      if (slider->orientation() != Qt::Horizontal) return;
      const SliderContrast c = measureSlider(top, slider);
      report(std::min({c.filled, c.rest, c.handle}), QStringLiteral("slider: track before the handle %1, beyond it %2, handle %3")
                                                        .arg(c.filled, 0, 'f', 2).arg(c.rest, 0, 'f', 2).arg(c.handle, 0, 'f', 2));
      return;
    }
    if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
      QStyleOptionButton opt;
      opt.initFrom(w);
      const bool radio = qobject_cast<QRadioButton*>(w);
      measure(w->style()->subElementRect(radio ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator, &opt, w),
              radio ? QStringLiteral("radio button") : QStringLiteral("check box"));
      return;
    }
    if (dynamic_cast<const ToggleSwitch*>(w) || dynamic_cast<const SegmentedSwitch*>(w) ||
        dynamic_cast<const ConfirmSwitch*>(w) || dynamic_cast<const AppCheckbox*>(w)) {
      measure(w->rect(), QStringLiteral("switch"));
      return;
    }
    auto* button = qobject_cast<QAbstractButton*>(w);
    const bool chip = QString::fromLatin1(typeid(*w).name()).contains(QLatin1String("Chip")) ||
                      w->objectName().contains(QLatin1String("chip"), Qt::CaseInsensitive);
    if (chip && w->width() > 8 && w->height() > 8) {
      // The outline: the edge bands, against what lies round the chip, where they differ from
      // the chip's own fill (a flat chip without one is told by its text).
      double inside = 0;
      const QRgb fill = commonColour(img, QRect(at, w->size()).adjusted(4, 4, -4, -4), &inside);
      QRgb behind = 0;
      if (!surroundColour(img, QRect(at, w->size()), &behind)) return;
      MarkContrast best;
      const int b = 3;
      for (const QRect& band : {QRect(0, 0, w->width(), b), QRect(0, w->height() - b, w->width(), b),
                                QRect(0, 0, b, w->height()), QRect(w->width() - b, 0, b, w->height())})
        if (const MarkContrast m = markContrast(img, band.translated(at), behind); m.ratio > best.ratio) best = m;
      if (best.markPixels == 0 || (inside > 0.4 && contrast(best.mark, fill) < 1.2)) return;
      report(best.ratio, QStringLiteral("(%1 on %2) chip outline").arg(QColor(best.mark).name(), QColor(behind).name()));
      return;
    }
    if (w->width() > 72 || w->height() > 72) return;
    auto* label = qobject_cast<QLabel*>(w);
    const bool tappable = w->testAttribute(Qt::WA_SetCursor) && w->cursor().shape() == Qt::PointingHandCursor;
    const bool hasShownChild = std::any_of(w->children().cbegin(), w->children().cend(), [&](QObject* c) {
      auto* cw = qobject_cast<QWidget*>(c);
      return cw && cw->isVisibleTo(top);
    });
    if ((button && button->text().isEmpty() && !hasShownChild) || (label && !label->pixmap().isNull()) ||
        (tappable && !button && !label && !hasShownChild && shownText(w).text.isEmpty() && paintedTexts(w).isEmpty()))
      measure(w->rect(), QStringLiteral("icon"), true);
  }

  // The texts a widget paints itself: the pen's colour against the colour most of the text's
  // box shows (what the widget and those under it painted there).
  void checkPaintedTexts(QWidget* w, const QImage& img, const QString& where, const QString& theme,
                         const QString& size, QWidget* top, const QRegion& seen) {
    // A text of emoji only is a colour picture, drawn in the font's own colours, not the pen's:
    // a pictograph of the supplementary planes, or a sign asked for as emoji (U+FE0F after it).
    const auto onlyEmoji = [](const QString& text) {
      const QList<uint> points = text.toUcs4();
      bool any = false;
      for (qsizetype i = 0; i < points.size(); ++i) {
        const uint c = points[i];
        const bool joiner = c == 0x200D || c == 0xFE0F || c == 0x20E3 || (c >= 0xE0020 && c <= 0xE007F);
        const bool emoji = (c >= 0x1F000 && c <= 0x1FAFF) || (i + 1 < points.size() && points[i + 1] == 0xFE0F);
        if (!emoji && !joiner && !QChar::isSpace(c)) return false;
        any = any || emoji;
      }
      return any;
    };
    for (const PaintedText& t : paintedTexts(w)) {
      if (t.overPicture) continue;  // the picture is its background, not a colour of the theme
      if (onlyEmoji(t.text)) continue;
      const QRect box = t.rect.toAlignedRect();
      if (!seen.boundingRect().contains(box)) continue;  // partly scrolled away or cut off
      const QRect inTop = box.translated(w->mapTo(top, QPoint()));
      // Over a picture the text's background is the picture, not a colour of the theme.
      if (std::any_of(pictures_.cbegin(), pictures_.cend(), [&](const QRect& r) { return r.intersects(inTop); })) continue;
      double share = 0;
      const QRgb bg = commonColour(img, inTop, &share);
      if (share < 0.4) continue;  // over a picture or a gradient
      const double a = t.color.alphaF();
      const QRgb ink = qRgb(int(std::lround(t.color.red() * a + qRed(bg) * (1 - a))),
                            int(std::lround(t.color.green() * a + qGreen(bg) * (1 - a))),
                            int(std::lround(t.color.blue() * a + qBlue(bg) * (1 - a))));
      const double c = contrast(ink, bg);
      const double needed = t.pixelSize >= 18 ? 3.0 : 4.5;
      if (c + 0.05 < needed && !namedInk(ink, bg) && !namedInk(t.color.rgb(), bg))
        add(where, theme, size, widgetPath(w, top), "painted contrast",
            QStringLiteral("%1:1 (%2 on %3, %4 px) \"%5\"")
                .arg(c, 0, 'f', 2)
                .arg(QColor(ink).name(), QColor(bg).name())
                .arg(int(std::lround(t.pixelSize)))
                .arg(t.text.left(24)));
    }
  }

  // A text or a button with something drawn over it by a widget stacked above it or above one
  // of its ancestors, unless a list can scroll it clear.
  void checkCovered(QWidget* w, const QList<QWidget*>& layers, const QString& where, const QString& theme,
                    const QString& size, QWidget* top, bool matters) {
    if (!matters || w->width() < 2 || w->height() < 2) return;
    const QRect mine = shownRect(w, top) & contentRect(w).translated(w->mapTo(top, QPoint()));
    if (mine.isEmpty()) return;
    for (QWidget* a = w; a && !layers.contains(a); a = a->parentWidget()) {
      QWidget* p = a->parentWidget();
      if (!p) return;
      const QObjectList& siblings = p->children();
      for (qsizetype i = siblings.indexOf(a) + 1; i < siblings.size(); ++i) {
        auto* s = qobject_cast<QWidget*>(siblings[i]);
        if (!s || s->isWindow() || !s->isVisibleTo(top) || s->testAttribute(Qt::WA_TransparentForMouseEvents)) continue;
        const QRect cover = shownRect(s, top);
        // A list's thin scroll thumb or a line over an edge hides nothing one needs.
        if (std::min(cover.width(), cover.height()) <= 6) continue;
        const QRect under = mine & cover;
        if (under.width() < 2 || under.height() < 2) continue;
        if (scrollsClear(w, p, mine, cover, top)) continue;
        add(where, theme, size, widgetPath(w, top), "covered",
            QStringLiteral("%1x%2 of it under %3").arg(under.width()).arg(under.height()).arg(widgetPath(s, top)));
        return;
      }
    }
  }

  // A scroll bar in the other theme's colours (the native style's own, or a style sheet's).
  void checkScrollBar(QScrollBar* bar, const QString& where, const QString& theme, const QString& size, QWidget* top,
                      const QColor& behind) {
    const double l = scrollBarLuminance(bar, behind);
    if (l < 0) return;
    const bool dark = isDarkTheme();
    if (dark ? l > 0.2 : l < 0.5)
      add(where, theme, size, widgetPath(bar, top), dark ? "light scroll bar" : "dark scroll bar",
          QStringLiteral("mean luminance %1").arg(l, 0, 'f', 2));
  }

  // A switched screen against the same screen started in that theme: cells that differ
  // strongly are colours the switch left behind.
  void compareWithStarted(const QString& where, const QString& theme, const QString& size, Thumb thumb) {
    const bool switched = theme.endsWith(QLatin1String("(switched)"));
    const QString key = where + QLatin1Char('|') + size + QLatin1Char('|') + theme.section(QLatin1Char(' '), 0, 0);
    auto& mine = switched ? switched_ : started_;
    auto& other = switched ? started_ : switched_;
    mine[key] = std::move(thumb);
    auto it = other.find(key);
    if (it == other.end()) return;
    const Thumb& s = switched ? it->second : mine[key];
    const Thumb& w = switched ? mine[key] : it->second;
    QImage ignore = s.ignore;
    {
      QPainter p(&ignore);
      p.drawImage(0, 0, w.ignore);
    }
    QRect cells;
    const double share = differingShare(s.picture, w.picture, ignore, &cells);
    if (share > 0.01)
      add(where, theme.section(QLatin1Char(' '), 0, 0) + QStringLiteral(" (switched)"), size, QStringLiteral("-"),
          "not recoloured",
          QStringLiteral("%1 % of the screen differs from a start in the theme, at %2,%3 %4x%5")
              .arg(share * 100, 0, 'f', 1)
              .arg(cells.x() * kThumbCell).arg(cells.y() * kThumbCell)
              .arg(cells.width() * kThumbCell).arg(cells.height() * kThumbCell));
    started_.erase(key);
    switched_.erase(key);
  }

  void add(const QString& route, const QString& theme, const QString& size, const QString& widget,
           const char* kind, const QString& detail) {
    for (const Finding& f : findings_)
      if (f.route == route && f.widget == widget && f.kind == QLatin1String(kind) && f.theme == theme) return;
    findings_.push_back({route, theme, size, widget, QString::fromLatin1(kind), detail});
  }

  static bool allowed(const Finding& f) {
    for (const Allowed& a : kAllowed) {
      const QString widget = QString::fromLatin1(a.widget);
      if ((QLatin1String(a.route) == QLatin1String("*") || f.route == QLatin1String(a.route)) &&
          (widget == QLatin1String("*") || f.widget.split(QLatin1Char('/')).contains(widget) || f.widget.endsWith(widget)) &&
          f.kind == QLatin1String(a.kind) && (!a.detail || f.detail.contains(QString::fromUtf8(a.detail))))
        return true;
    }
    return false;
  }

  // The module record each creation route gets: its card's on the create tab (title and all),
  // else one of that type.
  void learnModules() {
    if (!modules_.isEmpty()) return;
    CreateHomePage* home = openCreateHome(1);
    ASSERT_TRUE(home) << "the create tab shows no cards";
    QHash<QString, DisplayItem> cards;
    for (DisplayCard* card : home->cards()) cards.insert(card->item().type, card->item());
    for (const auto& [route, type] : kRouteModules) {
      ModuleInfo m;
      m.type = QString::fromLatin1(type);
      const DisplayItem item = cards.value(m.type);
      m.page = item.page;
      m.title = item.title;
      modules_.insert(QString::fromLatin1(route), m);
    }
    click(root->frame()->sideItem(0));
  }

  void backToFrame() {
    for (const Overlay& o : overlayHost()->openOverlays()) o.close({}, false);
    router()->until([](const RouteInfo& r) { return r.name == QLatin1String("/nav"); });
    waitUntil([&] { return router()->currentRouteName() == QLatin1String("/nav") && !router()->isTransitioning(); }, 6000);
  }

  // Opens a table entry's sheet, dialog or view over its first screen; false when it did not
  // come (a finding says why).
  bool open(const Opener& o, QWidget* page, const QString& where, const QString& theme, const QString& size) {
    if (o.click) {
      QWidget* target = nullptr;
      // What the page lists comes with its answers: waited for.
      waitUntil([&] {
        for (QWidget* w : page->findChildren<QWidget*>(QString::fromLatin1(o.click)))
          if (w->isVisibleTo(window.get())) {
            target = w;
            return true;
          }
        return false;
      }, kSettleLimitMs);
      if (!target) {
        add(where, theme, size, QString::fromLatin1(o.click), "opener missing", QStringLiteral("nothing of that name shown"));
        return false;
      }
      click(target);
    } else {
      o.call(page);
    }
    if (!o.view && !waitUntil([&] { return hasOpenLayer(); }, kSettleLimitMs)) {
      add(where, theme, size, o.click ? QString::fromLatin1(o.click) : QStringLiteral("-"), "not opened",
          QStringLiteral("no sheet or dialog came"));
      return false;
    }
    waitForRoutesAtRest();
    waitForBackendQuiet(150);  // a sheet asks for its list as it opens, without a page's delay
    if (o.ready && !waitUntil([&] { return o.ready(page); }, 8000)) {
      add(where, theme, size, QStringLiteral("-"), "not opened", QStringLiteral("its content did not come"));
      return false;
    }
    return true;
  }

  void closeLayers(const QString& route) {
    for (const Overlay& o : overlayHost()->openOverlays())
      if (o.group() != QLatin1String("toast")) o.close({}, false);
    router()->until([&](const RouteInfo& r) { return r.name == route; });
    waitUntil([&] { return !router()->top().modal && !router()->isTransitioning(); }, 6000);
  }

  // The sheets and views of `route` measured at this size: open, measure, switch, measure,
  // switch back, close.
  void walkOpeners(const QString& route, bool startDark, const QString& size, const QString& first,
                   const QString& second) {
    int index = 0;
    for (const Opener& o : openers()) {
      const bool wideTurn = index++ % 2 == 1;
      if (QLatin1String(o.route) != route) continue;
      if (!bothSizes_ && wideTurn != (size != QLatin1String("1200x800"))) continue;
      QWidget* page = router()->top().widget;
      const QString where = route + QLatin1Char(' ') + QString::fromLatin1(o.name);
      if (!open(o, page, where, first, size)) {
        closeLayers(route);
        continue;
      }
      QString shot = QStringLiteral("audit_%1%2_%3")
                         .arg(QString(where).remove(0, 1).replace(QLatin1Char(' '), QLatin1Char('_')),
                              size == QLatin1String("1200x800") ? QString() : QStringLiteral("_wide"),
                              startDark ? QStringLiteral("dark") : QStringLiteral("light"));
      audit(where, first, shot);
      switchTheme(!startDark);
      audit(where, second, shot + QStringLiteral("_switched"));
      switchTheme(startDark);
      closeLayers(route);
    }
  }

  // The frame's five tabs.
  void walkFrame(bool startDark, const QString& size, const QString& first, const QString& second) {
    for (int tab = 0; tab < 5; ++tab) {
      click(root->frame()->sideItem(tab));
      pause(300);
      const QString where = QStringLiteral("/nav#%1").arg(tab);
      const QString shot = size == QLatin1String("1200x800")
                               ? QStringLiteral("audit_nav_%1_%2").arg(tab).arg(startDark ? "dark" : "light")
                               : QString();
      audit(where, first, shot);
      switchTheme(!startDark);
      audit(where, second, shot.isEmpty() ? shot : shot + QStringLiteral("_switched"));
      switchTheme(startDark);
    }
  }

  // THEME_AUDIT_PART "k/N": the k-th of N parts, so that CTest runs them side by side. The frame
  // (index 0) and every N-th route after it from the k-th: the routes' costs differ, and their
  // order in the table groups the heavy creation pages.
  bool inPart(int index) const { return index % parts_ == part_; }

  // Opens each route over the frame, measures it, switches the theme with it open, measures it
  // again, does the same with its sheets and goes back.
  void walkRoutes(bool startDark, const QString& size) {
    const QString first = startDark ? QStringLiteral("dark") : QStringLiteral("light");
    const QString second = startDark ? QStringLiteral("light (switched)") : QStringLiteral("dark (switched)");
    if (inPart(0)) walkFrame(startDark, size, first, second);
    click(root->frame()->sideItem(0));
    if (inPart(0) && (only_.isEmpty() || only_.contains(QStringLiteral("/nav"))))
      walkOpeners(QStringLiteral("/nav"), startDark, size, first, second);
    int routeIndex = 0;
    for (const QString& name : appRouteNames()) {
      if (kNotOpened.contains(name)) continue;
      QList<AuditRecord> records = auditRecords(name, backend);
      if (records.isEmpty() && kNeedArguments.contains(name)) {
        if (inPart(++routeIndex) && (only_.isEmpty() || only_.contains(name)))
          add(name, first, size, QStringLiteral("-"), "not opened", QStringLiteral("the back end serves no record for it"));
        continue;
      }
      // A record's route takes no module: the answer's page would offer a video for an empty one.
      if (records.isEmpty()) records.push_back({QString(), {{QStringLiteral("module_info"), QVariant::fromValue(modules_.value(name))}}, {}});
      for (const AuditRecord& record : records) {
        if (!inPart(++routeIndex) || (!only_.isEmpty() && !only_.contains(name))) continue;
        const QString shown = auditRecordName(name, record);
        if (record.prepare && !record.prepare()) {
          add(shown, first, size, QStringLiteral("-"), "not opened", QStringLiteral("its record could not be stored"));
          continue;
        }
        router()->toNamed(name, record.args);
        if (!waitUntil([&] { return router()->currentRouteName() == name; }, kSettleLimitMs)) {
          add(shown, first, size, QStringLiteral("-"), "not opened", QStringLiteral("top is %1").arg(router()->currentRouteName()));
          continue;
        }
        // A first visit's own sheets and dialogs (daily examples, guides) are closed as the user
        // would, once the page's answers are in; the table opens what the audit measures.
        waitForRoutesAtRest();
        waitForBackendQuiet();
        closeLayers(name);
        const QString shotBase = QStringLiteral("audit_%1%2").arg(shown.mid(1).replace(QLatin1Char(' '), QLatin1Char('_')),
                                                                 size == QLatin1String("1200x800") ? "" : "_wide");
        audit(shown, first, shotBase + QLatin1Char('_') + first);
        switchTheme(!startDark);
        audit(shown, second, shotBase + (startDark ? QStringLiteral("_to_light") : QStringLiteral("_to_dark")));
        switchTheme(startDark);
        if (router()->currentRouteName() != name || router()->top().name != name) {
          add(shown, first, size, QStringLiteral("-"), "left",
              QStringLiteral("the page went on its own to %1; what was measured is not it").arg(router()->currentRouteName()));
        } else {
          walkOpeners(name, startDark, size, first, second);
        }
        backToFrame();
      }
    }
  }

  int report() {
    int failing = 0;
    std::cout << "\n| route | theme | size | widget | finding | detail |\n|---|---|---|---|---|---|\n";
    for (const Finding& f : findings_) {
      const bool ok = allowed(f);
      if (!ok) ++failing;
      std::cout << "| " << f.route.toStdString() << " | " << f.theme.toStdString() << " | " << f.size.toStdString()
                << " | " << f.widget.toStdString() << " | " << f.kind.toStdString() << (ok ? " (allowed)" : "")
                << " | " << f.detail.toStdString() << " |\n";
    }
    std::cout << findings_.size() << " findings, " << failing << " not allowed\n";
    return failing;
  }

  std::vector<Finding> findings_;
  std::map<QString, Thumb> started_, switched_;
  QHash<QString, ModuleInfo> modules_;
  QList<QRect> pictures_;  // the shown pictures of the screen being measured
  QStringList only_;
  int part_ = 0, parts_ = 1;
  bool bothSizes_ = false;  // THEME_AUDIT_SHEETS_BOTH_SIZES: every sheet at both sizes (a local run)
};

TEST_F(ThemeAudit, EveryRouteAndItsSheetsReadableAndWholeInBothThemesAndSizes) {
  const QByteArray only = qgetenv("THEME_AUDIT_ROUTES");  // a comma list narrows a local run
  if (!only.isEmpty()) only_ = QString::fromUtf8(only).split(QLatin1Char(','));
  bothSizes_ = !qgetenv("THEME_AUDIT_SHEETS_BOTH_SIZES").isEmpty();
  const QByteArray part = qgetenv("THEME_AUDIT_PART");
  if (!part.isEmpty()) {
    const QList<QByteArray> kn = part.split('/');
    bool okK = false, okN = false;
    const int k = kn.value(0).toInt(&okK), n = kn.value(1).toInt(&okN);
    ASSERT_TRUE(kn.size() == 2 && okK && okN && n >= 1 && k >= 1 && k <= n) << "THEME_AUDIT_PART is k/N, not " << part.constData();
    part_ = k - 1;
    parts_ = n;
  }
  backendBase = QString::fromStdString(backend.baseUrl());
  for (const QSize size : {QSize(1200, 800), QSize(1920, 1080)}) {
    for (const bool dark : {false, true}) {
      saveThemeSetting(dark ? QStringLiteral("dark") : QStringLiteral("light"));
      if (!window) {
        startStudio();
      } else {
        restartStudio();
      }
      ASSERT_EQ(isDarkTheme(), dark);
      hostAsTheStudio();
      resizeTo(size);
      learnModules();
      walkRoutes(dark, QStringLiteral("%1x%2").arg(size.width()).arg(size.height()));
    }
  }
  EXPECT_EQ(report(), 0);
}

// Where the cards, chips and texts (headings among them) of `page` lie in it, each under its
// name or its text and its turn among those of that key; what moves by itself is left out.
struct PlacedWidget {
  QRect rect;
  QString path;
};
std::map<QString, PlacedWidget> placedWidgets(QWidget* page, QWidget* top) {
  std::map<QString, PlacedWidget> placed;
  QHash<QString, int> turns;
  for (QWidget* w : page->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(top)) continue;
    bool moving = false;
    for (const QWidget* p = w; p && p != page && !moving; p = p->parentWidget()) moving = isMoving(p);
    if (moving) continue;
    const QString type = QString::fromLatin1(typeid(*w).name());
    QString key;
    if (type.contains(QLatin1String("Card")) || type.contains(QLatin1String("Chip")) ||
        w->objectName().contains(QLatin1String("card"), Qt::CaseInsensitive) ||
        w->objectName().contains(QLatin1String("chip"), Qt::CaseInsensitive))
      key = widgetName(w);
    else if (auto* label = qobject_cast<QLabel*>(w); label && !label->text().trimmed().isEmpty())
      key = QLatin1Char('"') + label->text().trimmed().left(24) + QLatin1Char('"');
    else
      continue;
    key += QLatin1Char('#') + QString::number(turns[key]++);
    placed[key] = {QRect(w->mapTo(page, QPoint()), w->size()), widgetPath(w, top)};
  }
  return placed;
}

// A page shown while the window is resized is laid out as one opened at the new size: each
// route opened at 1200 x 800, the window made 1920 x 1080 with it open, then 1200 x 800 again;
// against the page opened at 1920 x 1080 (after a restart) and at 1200 x 800. The pages whose
// wide layout differs: the chat tab, the create tab, the works grid, a creation form and a
// writer's answer.
TEST_F(ThemeAudit, APageShownAcrossAResizeIsLaidOutForTheNewSize) {
  const QSize small(1200, 800), wide(1920, 1080);
  const QString pages[] = {"/nav#0", "/nav#1", "/nav#4", "/paintCreate", "/toolGenerate"};
  saveThemeSetting(QStringLiteral("light"));
  startStudio();
  ASSERT_FALSE(isDarkTheme());
  hostAsTheStudio();
  resizeTo(small);
  learnModules();
  // Opens `where` (a frame tab "/nav#k" or a route) and returns its page once it is at rest.
  auto openPage = [&](const QString& where) -> QWidget* {
    backToFrame();
    QWidget* page = nullptr;
    if (where.startsWith(QLatin1String("/nav#"))) {
      const int tab = where.mid(5).toInt();
      click(root->frame()->sideItem(tab));
      waitUntil([&] { return (page = nav()->tabBody(tab)) != nullptr && page->isVisible(); }, kSettleLimitMs);
    } else {
      const AuditRecord record = auditRecords(where, backend).value(0);
      if (record.prepare) record.prepare();
      RouteArgs args = record.args;
      if (args.isEmpty()) args.insert(QStringLiteral("module_info"), QVariant::fromValue(modules_.value(where)));
      router()->toNamed(where, args);
      if (waitUntil([&] { return router()->currentRouteName() == where; }, kSettleLimitMs)) {
        waitForRoutesAtRest();
        waitForBackendQuiet();
        closeLayers(where);
        page = router()->top().widget;
      }
    }
    if (!page) {
      add(where, QStringLiteral("light"), QStringLiteral("-"), QStringLiteral("-"), "not opened", QStringLiteral("no page came"));
      return nullptr;
    }
    settle();
    return page;
  };
  // The widgets of `now` placed otherwise than in `fresh` (a few named, then how many in all).
  auto compare = [&](const QString& where, const QString& size, const QString& how,
                     const std::map<QString, PlacedWidget>& now, const std::map<QString, PlacedWidget>& fresh) {
    int differing = 0;
    for (const auto& [key, placed] : now) {
      auto it = fresh.find(key);
      if (it == fresh.end()) continue;
      const QRect a = placed.rect, b = it->second.rect;
      if (std::abs(a.x() - b.x()) <= 2 && std::abs(a.y() - b.y()) <= 2 && std::abs(a.width() - b.width()) <= 2 &&
          std::abs(a.height() - b.height()) <= 2)
        continue;
      if (++differing <= 5)
        add(where, QStringLiteral("light"), size, placed.path, "not relaid out",
            QStringLiteral("%1: %2,%3 %4x%5; opened at this size: %6,%7 %8x%9")
                .arg(how).arg(a.x()).arg(a.y()).arg(a.width()).arg(a.height())
                .arg(b.x()).arg(b.y()).arg(b.width()).arg(b.height()));
    }
    if (differing > 5)
      add(where, QStringLiteral("light"), size, QStringLiteral("-"), "not relaid out",
          QStringLiteral("%1: %2 widgets placed otherwise in all").arg(how).arg(differing));
  };
  std::map<QString, std::map<QString, PlacedWidget>> resized;
  for (const QString& where : pages) {
    QWidget* page = openPage(where);
    if (!page) continue;
    QPointer<QWidget> alive(page);
    const auto opened = placedWidgets(page, window.get());
    resizeTo(wide);
    settle();
    if (!alive) continue;
    resized[where] = placedWidgets(page, window.get());
    resizeTo(small);
    settle();
    if (!alive) continue;
    compare(where, QStringLiteral("1200x800"), QStringLiteral("after 1920x1080 and back"), placedWidgets(page, window.get()),
            opened);
  }
  restartStudio();
  hostAsTheStudio();
  resizeTo(wide);
  for (const QString& where : pages) {
    if (!resized.count(where)) continue;
    if (QWidget* page = openPage(where))
      compare(where, QStringLiteral("1920x1080"), QStringLiteral("resized from 1200x800"), resized[where],
              placedWidgets(page, window.get()));
  }
  EXPECT_EQ(report(), 0);
}

// A local run's check of the table (THEME_AUDIT_DISCOVER=1, several minutes): every button of
// every first screen is pressed in turn, and what opens a sheet or a dialog the table does not
// name is listed. It finds what a click reaches; a sheet behind a picked file or a job is not.
TEST_F(ThemeAudit, DiscoverSheetsTheTableDoesNotName) {
  if (qgetenv("THEME_AUDIT_DISCOVER").isEmpty()) GTEST_SKIP() << "THEME_AUDIT_DISCOVER=1 runs it";
  const QByteArray only = qgetenv("THEME_AUDIT_ROUTES");
  if (!only.isEmpty()) only_ = QString::fromUtf8(only).split(QLatin1Char(','));
  saveThemeSetting(QStringLiteral("light"));
  startStudio();
  learnModules();
  auto openRoute = [&](const QString& name) {
    backToFrame();
    router()->toNamed(name, {{QStringLiteral("module_info"), QVariant::fromValue(modules_.value(name))}});
    if (!waitUntil([&] { return router()->currentRouteName() == name; }, kSettleLimitMs)) return false;
    waitForBackendQuiet();
    closeLayers(name);
    return router()->top().name == name;
  };
  auto tappables = [&](QWidget* page) {
    QList<QWidget*> found;
    for (QWidget* w : page->findChildren<QWidget*>())
      if (w->isVisibleTo(window.get()) && !w->visibleRegion().isEmpty() &&
          (qobject_cast<QAbstractButton*>(w) ||
           (w->testAttribute(Qt::WA_SetCursor) && w->cursor().shape() == Qt::PointingHandCursor)))
        found << w;
    return found;
  };
  std::cout << "\n| route | pressed | opened |\n|---|---|---|\n";
  for (const QString& name : appRouteNames()) {
    if (kNotOpened.contains(name) || kNeedArguments.contains(name) || (!only_.isEmpty() && !only_.contains(name)))
      continue;
    if (!openRoute(name)) continue;
    const int count = int(tappables(router()->top().widget).size());
    for (int i = 0; i < count; ++i) {
      if (router()->top().name != name && !openRoute(name)) break;
      const QList<QWidget*> now = tappables(router()->top().widget);
      if (i >= now.size()) break;
      QWidget* target = now[i];
      const QString pressed = widgetPath(target, window.get());
      const bool named = std::any_of(openers().begin(), openers().end(), [&](const Opener& o) {
        return QLatin1String(o.route) == name && o.click && target->objectName() == QLatin1String(o.click);
      });
      const QPoint at = target->mapTo(window.get(), target->visibleRegion().boundingRect().center());
      QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, at);
      waitForBackendQuiet(150);
      if (hasOpenLayer() && !named) {
        const QList<QWidget*> layers = shownLayers();
        QString opened;
        for (QWidget* w : layers.value(0) ? layers.value(0)->findChildren<QWidget*>() : QList<QWidget*>())
          if (!w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_")) &&
              w->objectName() != QLatin1String("sheet_panel")) {
            opened = w->objectName();
            break;
          }
        std::cout << "| " << name.toStdString() << " | " << pressed.toStdString() << " | " << opened.toStdString() << " |\n";
      }
      closeLayers(name);
    }
  }
}

}  // namespace

namespace {

class ThemeLook : public ThemeAudit {};

// The pieces the eye checks in both themes, each also measured as the audit measures a route:
// a server's toast on one line, the caption style sheet whole in its frame, the erasure bar's
// brush size shown whole above its slider.
TEST_F(ThemeLook, AToastTheCaptionStyleSheetAndTheErasureBar) {
  for (const bool dark : {false, true}) {
    const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
    saveThemeSetting(theme);
    if (!window) {
      startStudio();
    } else {
      restartStudio();
    }
    ASSERT_EQ(isDarkTheme(), dark);

    showToast(QStringLiteral("服务器错误，请稍后重试(status 404)"));
    QLabel* toast = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (toast = window->findChild<QLabel*>(QStringLiteral("toast"))) != nullptr; }));
    render(QStringLiteral("look_toast_") + theme);
    const int oneLine = toast->fontMetrics().lineSpacing() * 2;
    EXPECT_LT(toast->height() - 2 * suPx(25), oneLine) << "the toast wraps: " << toast->width() << "x" << toast->height();

    ModuleInfo module;
    router()->toNamed(QStringLiteral("/aiVideoTextCreate"), {{"module_info", QVariant::fromValue(module)}});
    AVTCPage* avtc = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (avtc = topPage<AVTCPage>()) != nullptr; }));
    waitForRoutesAtRest();
    waitForBackendQuiet();  // its configuration in: the sheet opens with a size chosen
    // The daily examples open over the page on its first visit: closed as the user would.
    waitUntil([&] { return hasOpenLayer(); }, 3000);
    for (const Overlay& o : overlayHost()->openOverlays()) o.close({}, false);
    avtc->openStyleSheet();
    SheetSS* sheet = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (sheet = findWidget<SheetSS>(window.get())) != nullptr; }));
    waitForRoutesAtRest();
    audit(QStringLiteral("/aiVideoTextCreate style sheet"), theme, QStringLiteral("look_style_sheet_") + theme);
    for (const char* name : {"ss_preview_button", "ss_size_slider", "sheet_confirm"}) {
      auto* w = sheet->findChild<QWidget*>(QString::fromLatin1(name));
      ASSERT_TRUE(w) << name;
      EXPECT_EQ(w->visibleRegion().boundingRect(), w->rect()) << name << " is cut in the " << theme.toStdString() << " theme";
    }
    router()->back();
    waitForRoutesAtRest();

    router()->toNamed(QStringLiteral("/aiToolErasure"), {{"module_info", QVariant::fromValue(module)}});
    AiToolErasurePage* erasure = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (erasure = topPage<AiToolErasurePage>()) != nullptr; }));
    waitForRoutesAtRest();
    waitForBackendQuiet();
    erasure->toolBar()->slider()->setSliderDown(true);
    QLabel* size = erasure->toolBar()->sizeLabel();
    ASSERT_TRUE(waitUntil([&] { return size->isVisible(); }));
    render(QStringLiteral("look_erasure_bar_") + theme);
    EXPECT_EQ(size->visibleRegion().boundingRect(), size->rect())
        << "the brush size shows only in part: " << size->visibleRegion().boundingRect().height() << " of "
        << size->height() << " px";
    erasure->toolBar()->slider()->setSliderDown(false);
  }
  EXPECT_EQ(report(), 0);
}

}  // namespace
