/*
 * Builds an empty scroll area for the caller to fill; area and viewport paint separately, so each
 * has its background turned off.
 */
#include "app/widgets/layout/form_list.h"

#include <QtWidgets/QScrollArea>

QScrollArea* buildFormList(QWidget* parent) {
  auto* list = new QScrollArea(parent);
  list->setFrameShape(QFrame::NoFrame);
  list->setWidgetResizable(true);
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
  list->viewport()->setAutoFillBackground(false);
  return list;
}
