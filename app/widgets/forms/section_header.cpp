/*
 * Builds the title row of a form section in one shared function; the public builders differ only
 * in the side inset, the leading gap and the views they pass on. The sizes that depend on the
 * window's scale are set in one lambda handed to Units::follow.
 */
#include "app/widgets/forms/section_header.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QSpacerItem>
#include <QtWidgets/QWidget>

#include "app/core/units.h"
#include "app/paint/colors.h"
#include "app/widgets/effects/themed_parts.h"

namespace {

constexpr ColorPair kSectionTitleColor{argb(0xFF222222), argb(0xFFEEEEEE)};

// Null views are skipped; the others become children of the header. The header itself is returned
// without a parent, for the caller to place.
QWidget* buildHeader(const QString& title, QWidget* afterTitle, QWidget* atEnd, double side = 30,
                     bool gap = true) {
  auto* header = new QWidget();
  header->setObjectName(QStringLiteral("section_header"));
  auto* row = new QHBoxLayout(header);
  row->setSpacing(0);
  QSpacerItem* lead = nullptr;
  if (gap) {
    // Starts at zero width; applyScale sets the real one. The layout owns the spacer.
    lead = new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    row->addSpacerItem(lead);
  }
  auto* text = new ThemedText(title, kSectionTitleColor, sp(32), QFont::DemiBold);
  text->setObjectName(QString::fromLatin1(kSectionHeaderTitleName));
  text->setAlignment(Qt::AlignLeft);
  text->setLineHeight(1.2);
  text->setMaxLines(1);
  row->addWidget(text, 0, Qt::AlignVCenter);
  if (afterTitle) row->addWidget(afterTitle, 0, Qt::AlignVCenter);
  row->addStretch(1);
  if (atEnd) row->addWidget(atEnd, 0, Qt::AlignVCenter);
  // A header shown while the window's scale changes (maximised) keeps its size above the text.
  auto applyScale = [row, lead, text, side] {
    row->setContentsMargins(suPx(side), suPx(8), suPx(side), suPx(20));
    if (lead) lead->changeSize(suPx(3), 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    text->setPixelSize(sp(32));
    // changeSize() does not tell the layout, which would go on using its cached sizes without this
    // call.
    row->invalidate();
  };
  Units::follow(header, applyScale);
  return header;
}

}  // namespace

QWidget* buildSectionHeader(const QString& title, QWidget* afterTitle, QWidget* atEnd) {
  return buildHeader(title, afterTitle, atEnd);
}

QWidget* buildSectionHeaderSimple(const QString& title, QWidget* afterTitle) {
  return buildHeader(title, afterTitle, nullptr);
}

QWidget* buildCreateSectionTitle(const QString& title, QWidget* trailing, bool leadingGap) {
  return buildHeader(title, nullptr, trailing, 40, leadingGap);
}
