#include "engine_view.h"

#include <QtGui/QPainter>

namespace tavrin::detail {

namespace {
const QColor kPageColor(0xF5, 0xF6, 0xF8);
}

EngineView::EngineView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("TavrinEngineView"));
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
  QPalette p = palette();
  p.setColor(QPalette::Window, kPageColor);
  setPalette(p);
}

void EngineView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.fillRect(rect(), kPageColor);
}

}  // namespace tavrin::detail

// The header's moc output, compiled with this file rather than in a file of its own.
#include "moc_engine_view.cpp"
