/*
 * Lays out the replace dialog by hand from the window's width and keeps what is typed in one
 * shared slot outside the widgets. Typing in a field writes to the slot, and the confirm button
 * reads the texts back from there, so the static calls need no pointer to the open dialog. show()
 * closes the previous dialog, resets the slot and stores the caller's callback with the new
 * closer. confirm() hands the texts to that callback. The result notice is separate and shares
 * only the slot, where its count is kept.
 */
#include "app/features/storyboard/ai_video_cut_replace.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <algorithm>
#include <cmath>

#include "app/core/dialog_widths.h"
#include "app/core/log.h"
#include "app/core/overlay_host.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/paint/builtin_pictures.h"
#include "app/widgets/dialogs/replace_check_dialog.h"
#include "app/widgets/effects/themed_parts.h"

namespace {

constexpr ColorPair kReplaceTitle{argb(0xFF222222), argb(0xFFFFFFFF)};
constexpr ColorPair kReplaceText{argb(0xFF222222), argb(0xFFEEEEEE)};
constexpr ColorPair kReplaceHint{argb(0xFFAAAAAA), argb(0xFF777777)};
constexpr ColorPair kReplaceField{argb(0xFFF5F5F7), argb(0xFF1E1E1E)};
constexpr ColorPair kReplaceSecondary{argb(0xFF555555), argb(0xFFEEEEEE)};
constexpr ColorPair kReplaceCountBlue{argb(0xFF1973F9), argb(0xFF1973F9)};
constexpr ColorPair kReplaceButton{kPrimaryColor, kPrimaryColor};
const QString kReplaceGroup = QStringLiteral("text_replace");
const QString kReplaceResultGroup = QStringLiteral("text_replace_result");

// One instance serves the whole program. The closer and the callback stay stored after the dialog
// has gone, so the closer can be called more than once for the same dialog.
struct ReplaceDialogSlot {
  QString src, dst;
  MDTextReplace::Callback callback;
  std::function<void()> close;
  int resultCount = 0;
};
ReplaceDialogSlot& replaceSlot() {
  static ReplaceDialogSlot slot;
  return slot;
}

QLineEdit* replaceField(const QString& name, const QString& hint, QWidget* parent) {
  auto* field = new QLineEdit(parent);
  field->setObjectName(name);
  field->setFrame(false);
  field->setAlignment(Qt::AlignCenter);
  field->setPlaceholderText(hint);
  QFont f = field->font();
  f.setPixelSize(std::max(1, int(std::lround(sp(28)))));
  field->setFont(f);
  // Passed as a function so that the colours are picked when the sheet is built, not fixed at this
  // point.
  followThemeStyleSheet(field, [] {
    return QStringLiteral("QLineEdit { background: %1; color: %2; border-radius: %3px; }")
        .arg(pickThemeColor(kReplaceField).name(), pickThemeColor(kReplaceText).name())
        .arg(suRounded(20));
  });
  followThemeColour(field, QPalette::PlaceholderText, kReplaceHint);
  return field;
}

// Returns the area without a parent, for the caller to hand to openDialog. The area is wider than
// or as wide as its layout needs around the card, and 92 units taller: 72 above, where the close
// button overhangs, and 20 below. Without an overlay window the width comes in as 0, so sizes are
// held to at least 1.
QWidget* buildReplaceArea(double windowWidth) {
  const int areaWidth = std::max(1, int(std::lround(dialogContentWidth(windowWidth))));
  const int cardWidth = std::max(1, int(std::lround(narrowDialogContentWidth(windowWidth))));
  const int cardHeight = suRounded(560);
  auto* area = new QWidget();
  area->setObjectName(QStringLiteral("text_replace_area"));
  area->setFixedSize(areaWidth, cardHeight + suRounded(92));

  auto* card = new RoundedPanel(colorCard, su(40), false, area);
  card->setObjectName(QStringLiteral("text_replace_card"));
  card->setGeometry((areaWidth - cardWidth) / 2, suRounded(72), cardWidth, cardHeight);

  const int inner = std::max(1, cardWidth - suRounded(80));
  const int left = (cardWidth - inner) / 2;
  // y runs down the card as parts are placed. At one pixel per unit the second field ends at 40 +
  // title + 30 + 88 + 12 + 48 + 12 + 88, which is 318 plus the title's height. The button is
  // placed from the bottom and starts at 560 - 40 - 90 = 430, so a title taller than 112 would
  // push the field into it.
  int y = suRounded(40);
  auto* title = new ThemedText(tr_("dialog_replace_title"), kReplaceTitle, sp(32), QFont::Bold, card);
  title->setObjectName(QStringLiteral("text_replace_title"));
  const int titleH = std::max(1, title->heightForWidth(inner));
  title->setGeometry(left, y, inner, titleH);
  y += titleH + suRounded(30);

  const int fieldH = suRounded(88);
  QLineEdit* src = replaceField(QStringLiteral("text_replace_src"), tr_("dialog_replace_placeholder"), card);
  src->setGeometry(left, y, inner, fieldH);
  y += fieldH + suRounded(12);
  auto* swap = new QLabel(card);
  swap->setObjectName(QStringLiteral("text_replace_picture"));
  const int side = suPx(48);
  swap->setPixmap(builtinPicture(QStringLiteral("replace_swap"), {side, side}));
  swap->setGeometry((cardWidth - side) / 2, y, side, side);
  y += side + suRounded(12);
  QLineEdit* dst = replaceField(QStringLiteral("text_replace_dst"), tr_("dialog_replace_placeholder2"), card);
  dst->setGeometry(left, y, inner, fieldH);

  // The slot is what confirm() reads, so a text that is not copied here would not reach the
  // callback.
  QObject::connect(src, &QLineEdit::textChanged, src, [](const QString& t) {
    replaceSlot().src = t;
    log("MDTextReplace input src ", t);
  });
  QObject::connect(dst, &QLineEdit::textChanged, dst, [](const QString& t) {
    replaceSlot().dst = t;
    log("MDTextReplace input dst ", t);
  });
  // The keyboard's "next".
  QObject::connect(src, &QLineEdit::returnPressed, dst, [dst] { dst->setFocus(Qt::TabFocusReason); });

  const int buttonHeight = suRounded(90);
  const int barWidth = std::max(1, cardWidth - suRounded(174));
  // The panel gives the blue ground and the flat button covers it fully, so a click anywhere on
  // the blue confirms.
  auto* blue = new RoundedPanel(kReplaceButton, su(20), false, card);
  blue->setGeometry((cardWidth - barWidth) / 2, cardHeight - suRounded(40) - buttonHeight, barWidth, buttonHeight);
  auto* ok = new FlatTextButton(tr_("dialog_replace_btn"), colorWhite, su(30), QFont::DemiBold, blue);
  ok->setObjectName(QStringLiteral("text_replace_confirm"));
  ok->setGeometry(0, 0, barWidth, buttonHeight);
  QObject::connect(ok, &QAbstractButton::clicked, ok, [] { MDTextReplace::confirm(); });

  auto* close = new RoundCloseButton(area);
  close->setObjectName(QStringLiteral("text_replace_close"));
  // Centres the cross on the card's top right corner, then moves it 10 units left and 10 down.
  close->move((areaWidth + cardWidth) / 2 - close->width() / 2 - suRounded(10),
              suRounded(72) - close->height() / 2 + suRounded(10));
  QObject::connect(close, &QAbstractButton::clicked, close, [] { MDTextReplace::dismiss(); });
  return area;
}

}  // namespace

QString& MDTextReplace::src() { return replaceSlot().src; }
QString& MDTextReplace::dst() { return replaceSlot().dst; }

std::function<void()> MDTextReplace::show(Callback callback) {
  ReplaceDialogSlot& slot = replaceSlot();
  // The old dialog goes before the slot is reset, because its fields write to the same slot.
  if (slot.close) slot.close();
  // Every opening starts empty, also after the last one was left with Esc.
  slot.src.clear();
  slot.dst.clear();
  slot.callback = std::move(callback);
  OverlayHost* host = overlayHost();
  const double windowWidth = host && host->window() ? host->window()->width() : 0;
  DialogOptions options;
  options.group = kReplaceGroup;
  options.closeOthers = true;
  options.maskColor = QColor(0, 0, 0, 153);
  options.closeOnMaskTap = true;
  options.back = BackBehavior::Close;
  options.fadeMs = 200;
  // No field takes the focus at once: a centred field hides its hint while focused.
  slot.close = openDialog(buildReplaceArea(windowWidth), options).closer();
  return slot.close;
}

// The texts are passed on unchecked, so the callback has to decide what an empty search text
// means. With no callback stored the dialog just closes.
void MDTextReplace::confirm() {
  ReplaceDialogSlot& slot = replaceSlot();
  // Copies are needed because the slot is emptied before the callback runs. The callback is copied
  // too, as it may call show(), which overwrites the stored one while it is still running.
  const QString src = slot.src, dst = slot.dst;
  const Callback callback = slot.callback;
  slot.src.clear();
  slot.dst.clear();
  if (slot.close) slot.close();
  if (callback) callback(src, dst);
}

void MDTextReplace::dismiss() {
  ReplaceDialogSlot& slot = replaceSlot();
  slot.src.clear();
  slot.dst.clear();
  if (slot.close) slot.close();
}

std::function<void()> showReplaceResultDialog(int count) {
  // Kept after the notice closes, until the next result replaces it.
  replaceSlot().resultCount = count;
  NoticeCard card;
  card.name = QStringLiteral("replace_result");
  card.picture = QStringLiteral("replace_result");
  card.title = tr_("dialog_replace_result_title");
  // The line is split in three so that the number alone is blue. The spaces around it are added
  // here, not taken from the translations.
  card.line = {{tr_("dialog_replace_result_res") + QLatin1Char(' '), kReplaceSecondary},
               {QString::number(count), kReplaceCountBlue},
               {QLatin1Char(' ') + tr_("dialog_replace_result_res2"), kReplaceSecondary}};
  card.button = tr_("dialog_replace_result_btn");
  return openNoticeDialog(card, kReplaceResultGroup);
}

int replaceResultCount() { return replaceSlot().resultCount; }
