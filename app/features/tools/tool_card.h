#pragma once
// The card of one writing tool, shared by the tools tab and the tool search: a slot 266 design
// units high whose bottom 236 hold the rounded card with the title and two lines of
// description, and the tool's round picture rising 30 units above the card's top edge.

#include <QtWidgets/QAbstractButton>
#include <functional>

#include "app/state/tool_info.h"

class NetImageView;

class ToolCard : public QAbstractButton {
 public:
  // Design units.
  static constexpr double kSlotHeight = 266;
  static constexpr double kCardHeight = 236;
  static constexpr double kRadius = 24;
  static constexpr double kIconSize = 70;
  static constexpr double kIconLeft = 28;
  static constexpr double kTextLeft = 28;
  static constexpr double kTextTop = 76;
  static constexpr double kTextRight = 18;

  explicit ToolCard(QWidget* parent = nullptr);

  void setTool(const ToolInfo& tool, std::function<void()> onTap);
  const ToolInfo& tool() const { return tool_; }
  // The card within the slot, in the card's own coordinates.
  QRectF cardRect() const;
  // The tool's picture; hidden when the tool has no icon.
  NetImageView* iconView() const { return icon_; }
  QRectF titleRect() const;
  QRectF descriptionRect() const;
  QStringList descriptionLines() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place();

  ToolInfo tool_;
  NetImageView* icon_ = nullptr;
  std::function<void()> onTap_;
};

// The card of `tool`, filling `reused` when it is one (a grid's recycled item).
ToolCard* buildToolCard(const ToolInfo& tool, QWidget* reused, std::function<void()> onTap);
// Opens the tool form page with the tool; nothing when "/toolEntry" is on top already.
void openToolEntry(const ToolInfo& tool);
