#pragma once
// A row that scrolls sideways (wheel or drag of its content), with no scroll bars and a
// transparent background: the chip rows, example strips and choice rows of the creation forms.
//
//   auto* content = new QWidget;
//   auto* row = new QHBoxLayout(content);
//   col->addWidget(buildSidewaysStrip(content, suRounded(64)));

class QScrollArea;
class QWidget;

// The strip takes `content`; a `height` above 0 fixes the strip's height.
QScrollArea* buildSidewaysStrip(QWidget* content, int height = 0, QWidget* parent = nullptr);

// A pill-shaped chip with one line of text on the chip grey of the theme: `heightUnits` high,
// its text's width plus 40 units wide.
class QAbstractButton;
class QString;
QAbstractButton* buildTextChip(const QString& text, double heightUnits, QWidget* parent = nullptr);
