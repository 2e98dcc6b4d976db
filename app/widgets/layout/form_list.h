#pragma once
// The vertical list a creation form or a detail page scrolls in: no frame, no sideways bar,
// its content sized to its width, and the page's own colour showing through.

class QScrollArea;
class QWidget;

QScrollArea* buildFormList(QWidget* parent);
