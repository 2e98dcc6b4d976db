/*
 * Builds a modal warning card and opens it on the overlay layer. The message goes through one
 * shared observable: showing a warning first stores the text there, then builds the widgets, whose
 * label reads it and follows later changes. The card is laid out by hand in scaled design units,
 * so the positions depend on one another and must be changed together. Both buttons close the
 * dialog through the overlay host, and the caller gets a function that does the same from outside.
 */
#include "app/widgets/dialogs/warning_dialog.h"

#include <QtWidgets/QLabel>
#include <algorithm>

#include "app/core/dialog_widths.h"
#include "app/core/overlay_host.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/paint/builtin_pictures.h"
#include "app/paint/colors.h"
#include "app/widgets/effects/themed_parts.h"

namespace {

constexpr ColorPair kMessageColor{argb(0xFF555555), argb(0xFFEEEEEE)};
constexpr ColorPair kButtonBarColor{argb(0xFFF5F5F7), argb(0xFF1E1E1E)};
constexpr ColorPair kPrimary{kPrimaryColor, kPrimaryColor};

constexpr int kFadeMs = 200;


void closeDialogOf(QWidget* widget) { OverlayHost::closeOverlayOf(widget); }

// The transparent area (dialog width x 620) holding the card and its close button.
QWidget* buildWarningArea(double windowWidth) {
  // The lower bound of 1 matters when showWarningDialog finds no host window and passes a width of
  // 0.
  const int areaWidth = std::max(1, int(std::lround(dialogContentWidth(windowWidth))));
  const int cardWidth = std::max(1, int(std::lround(narrowDialogContentWidth(windowWidth))));
  auto* area = new QWidget();
  area->setObjectName(QStringLiteral("warning_area"));
  area->setFixedSize(areaWidth, suRounded(620));

  auto* card = new RoundedPanel(colorCard, su(40), false, area);
  card->setObjectName(QStringLiteral("warning_card"));
  card->setGeometry((areaWidth - cardWidth) / 2, suRounded(72), cardWidth, suRounded(430));

  int y = suRounded(46);
  auto* picture = new QLabel(card);
  picture->setObjectName(QStringLiteral("warning_illustration"));
  const int side = suPx(88);
  picture->setPixmap(builtinPicture(QLatin1String(picture::warningIllustration), {side, side}));
  picture->setGeometry((cardWidth - side) / 2, y, side, side);
  y += side + suRounded(32);

  const int buttonHeight = suRounded(90);
  // Works upwards from the card's bottom edge: 40 units of margin, the 90 high button and a 35
  // gap. Before scaling that is 430 - 40 - 90 - 35 = 265, while the text starts at 46 + 88 + 32 =
  // 166, which leaves 99 units for the message.
  const int bottom = suRounded(430) - suRounded(40) - buttonHeight - suRounded(35);
  const int textWidth = std::max(1, cardWidth - suRounded(80));
  auto* text = new ThemedText(warningMessage().get(), kMessageColor, sp(28), QFont::Normal, card);
  text->setObjectName(QStringLiteral("warning_message"));
  text->setAlignment(Qt::AlignHCenter);
  text->setLineHeight(1.5);
  text->setMaxLines(2);
  text->setGeometry((cardWidth - textWidth) / 2, y, textWidth, std::max(1, bottom - y));
  // The constructor read the message once; this covers a later warning that is set while this card
  // is still open.
  warningMessage().observe(text, [text] { text->setText(warningMessage().get()); });

  const int barWidth = std::max(1, cardWidth - suRounded(174));
  auto* bar = new RoundedPanel(kButtonBarColor, su(20), false, card);
  bar->setGeometry((cardWidth - barWidth) / 2, bottom + suRounded(35), barWidth, buttonHeight);
  auto* blue = new RoundedPanel(kPrimary, su(20), false, bar);
  blue->setGeometry(0, 0, barWidth, buttonHeight);
  auto* ok = new FlatTextButton(tr_("dialog_warning_btn"), colorWhite, su(30), QFont::DemiBold, blue);
  ok->setObjectName(QStringLiteral("warning_confirm"));
  ok->setGeometry(0, 0, barWidth, buttonHeight);
  QObject::connect(ok, &QAbstractButton::clicked, ok, [ok] { closeDialogOf(ok); });

  auto* close = new RoundCloseButton(area);
  close->setObjectName(QStringLiteral("warning_close"));
  // Measured from the area's right edge, not the card's, and 34 units below the card's top (106
  // against 72). The button is created after the card, so it is stacked above it.
  close->move(areaWidth - suRounded(90) - close->width(), suRounded(106));
  QObject::connect(close, &QAbstractButton::clicked, close, [close] { closeDialogOf(close); });
  return area;
}

}  // namespace

// Created on the first call, which is also when the initial translation is looked up, and not
// deleted at exit.
Obs<QString>& warningMessage() {
  static Obs<QString>* message = new Obs<QString>(tr_("aivideo_videoshow_video_cut"));
  return *message;
}

std::function<void()> showWarningDialog(const QString& message) {
  // Must come before buildWarningArea, which reads the text for the new label.
  warningMessage().set(message);
  OverlayHost* host = overlayHost();
  const double windowWidth = host && host->window() ? host->window()->width() : 0;
  DialogOptions options;
  options.closeOthers = false;  // a warning leaves the other overlays open
  options.maskColor = QColor(0, 0, 0, 153);
  // A tap beside the card does nothing, but the back action still closes the dialog, as set on the
  // next line.
  options.closeOnMaskTap = false;
  options.back = BackBehavior::Close;
  options.fadeMs = kFadeMs;
  return openDialog(buildWarningArea(windowWidth), options).closer();
}
