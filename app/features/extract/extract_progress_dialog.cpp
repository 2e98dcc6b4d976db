/*
 * Shows the modal card of a running extraction and paints its ring. The card is built fresh for
 * each opening, and its ring and message then follow two shared observables, so the code that
 * reports progress needs no pointer to a widget. Opening resets both values first and then hands
 * the caller a close function. A tap on the mask does not close the dialog, so the caller has to
 * use that function when the work ends.
 */
#include "app/features/extract/extract_progress_dialog.h"

#include <QtGui/QPainter>
#include <QtGui/QPen>
#include <cmath>

#include "app/core/overlay_host.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/paint/colors.h"
#include "app/state/extract_state.h"
#include "app/widgets/effects/themed_parts.h"

namespace {

constexpr ColorPair kRingTrack{argb(0xFFE5E6EB), argb(0xFF4A4A4A)};
constexpr ColorPair kRingArc{kPrimaryColor, kPrimaryColor};
constexpr ColorPair kProgressText{argb(0xFF333333), argb(0xFFCCCCCC)};
constexpr double kRingSu = 120;
constexpr double kStrokeSu = 12;
constexpr int kProgressFadeMs = 200;

QWidget* buildProgressCard() {
  auto* card = new RoundedPanel(colorCard, su(30), false);
  card->setObjectName(QStringLiteral("extract_progress_card"));
  const int width = suPx(420);
  const int pad = suRounded(50);
  const int ring = suPx(kRingSu);
  auto* arc = new ExtractProgressRing(card);
  arc->setGeometry((width - ring) / 2, pad, ring, ring);
  auto* text = new ThemedText(extractProgressMessage().get(), kProgressText, sp(28), QFont::Normal, card);
  text->setObjectName(QStringLiteral("extract_progress_message"));
  text->setAlignment(Qt::AlignHCenter);
  text->setLineHeight(1.5);
  const int textTop = pad + ring + suRounded(30);
  // Room for two lines of text: 28 units at line height 1.5, twice, is 84 units. The card's fixed
  // height includes it, so a change between one and two lines does not resize the dialog.
  const int textHeight = suPx(28 * 1.5 * 2);
  text->setGeometry(pad / 2, textTop, width - pad, textHeight);
  card->setFixedSize(width, textTop + textHeight + pad);
  // The text widget is named as the observer because the lambda holds its raw pointer.
  extractProgressMessage().observe(text, [text] { text->setText(extractProgressMessage().get()); });
  return card;
}

}  // namespace

ExtractProgressRing::ExtractProgressRing(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("extract_progress_ring"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  extractProgress().observe(this, [this] { update(); });
}

void ExtractProgressRing::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double stroke = su(kStrokeSu);
  // A pen is centred on its path, so the box shrinks by half a stroke on each side; otherwise the
  // outer half would be cut off at the widget's edge. A 120 unit ring with a 12 unit stroke is
  // drawn on a 108 unit circle.
  const QRectF box = QRectF(rect()).adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
  QPen track(pickThemeColor(kRingTrack), stroke);
  p.setPen(track);
  p.drawEllipse(box);
  const double progress = extractProgress().get();
  if (progress <= 0) return;
  // Qt measures arcs in sixteenths of a degree, counterclockwise from three o'clock. The start is
  // therefore 90 * 16 = 1440, and the span is negative to run clockwise: progress 0.25 gives
  // -1440, a quarter turn.
  QPen arc(pickThemeColor(kRingArc), stroke);
  arc.setCapStyle(Qt::FlatCap);
  p.setPen(arc);
  // From twelve o'clock, clockwise.
  p.drawArc(box, 90 * 16, -int(std::lround(progress * 360 * 16)));
}

std::function<void()> showExtractProgressDialog() {
  // The values are shared and still hold the end of the previous submission, so they are reset
  // before the card is built and reads the message.
  setExtractProgress(0);
  setExtractProgressText(tr_("aivideo_videoshow_video_cut"));
  DialogOptions options;
  options.closeOthers = false;
  options.maskColor = QColor(0, 0, 0, 153);
  options.closeOnMaskTap = false;
  options.back = BackBehavior::Close;
  options.fadeMs = kProgressFadeMs;
  // The overlay host counts the dialog as modal once, and its closer is safe to call again.
  return openDialog(buildProgressCard(), options).closer();
}
