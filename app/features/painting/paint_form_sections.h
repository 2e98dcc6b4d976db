#pragma once
// The sections both painting tabs are built from (with the shared HotCaseStrip): the prompt
// section (box and ready-prompt chips), the size picker and the model picker. Each reads the tab's
// form state, calls its controller, and copies the state again on render().

#include <QtCore/QList>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtWidgets/QWidget>
#include <functional>

#include "app/paint/colors.h"
#include "app/state/paint_config.h"

class PaintFormLogic;
struct PaintFormState;
class QAbstractButton;
class QBoxLayout;
class QHBoxLayout;
class QLayout;
class QLabel;
class QPlainTextEdit;
class QVBoxLayout;

// Typing stops here, although the counter shows the state's limit (400).
inline constexpr int kPromptTypingLimit = 200;

// The shape of a size tile in design units for a "w:h" proportion: base 50, 40 when w or h
// is 3, else 32 when w or h is 9; wide shapes are e high, the others e wide. A text that is
// not two whole numbers gives a square of the base.
QSizeF paintSizeShape(const QString& proportion);

// The typing rules of the prompt box: line feeds removed, then at most 200 characters. A
// change that shortens the text (a deletion) is kept as it is, so a longer text the
// controller put into the box is not cut by deleting from it.
QString filterPromptInput(const QString& before, const QString& typed);

// Which header builder the sections use.
enum class PaintHeaderKind { full, simple };

// A form section: a header, the section's own body, then 40 units of space. Sections made of
// tiles (cards, chips, choices) keep them here and rebuild them when their list changes.
class PaintSection : public QWidget {
 protected:
  explicit PaintSection(QWidget* parent = nullptr);
  void setHeader(PaintHeaderKind kind, const QString& title, QWidget* afterTitle = nullptr,
                 QWidget* atEnd = nullptr);
  QVBoxLayout* body() const { return body_; }
  // Empties `row` of its tiles and spaces.
  void clearTiles(QLayout* row);
  // Adds `tile` to `row`; a tap runs `onTap`.
  void addTile(QBoxLayout* row, QAbstractButton* tile, std::function<void()> onTap);

  QList<QAbstractButton*> tiles_;

 private:
  QVBoxLayout* column_ = nullptr;
  QVBoxLayout* body_ = nullptr;
};

// A section whose tiles choose one of the form's options: a tap first takes the focus from
// the prompt box; the tile of the selected option is checked.
class PaintChoicePicker : public PaintSection {
 public:
  QList<QAbstractButton*> tiles() const { return tiles_; }

 protected:
  PaintChoicePicker(PaintFormLogic& logic, PaintFormState& state, PaintHeaderKind headers,
                    const QString& title, std::function<void()> unfocus, QWidget* parent);
  void addChoice(QBoxLayout* row, QAbstractButton* tile, std::function<void()> choose);
  // Checks the tiles for which `selected` holds.
  void checkTiles(const std::function<bool(QAbstractButton*)>& selected);

  PaintFormLogic& logic_;
  PaintFormState& state_;

 private:
  std::function<void()> unfocus_;
};

// The prompt box with its counter and clear button, and the ready-prompt chips.
class PaintPromptSection : public PaintSection {
 public:
  // Ready prompts shown at most: one sideways row of chips, a dozen of them in practice.
  static constexpr int kMaxChips = 30;

  PaintPromptSection(PaintFormLogic& logic, PaintFormState& state, PaintHeaderKind headers,
                     QWidget* parent = nullptr);
  void render();
  QPlainTextEdit* box() const { return box_; }
  QLabel* counter() const { return counter_; }
  QAbstractButton* clearButton() const { return clear_; }
  QList<QAbstractButton*> chips() const { return tiles_; }
  // Takes the keyboard focus away from the box.
  void unfocus();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void onTextEdited();
  // Replaces the box's text without treating it as typing; the cursor goes to the end.
  void putText(const QString& text);
  void renderCounter();
  void renderText();
  void fitBoxHeight();

  PaintFormLogic& logic_;
  PaintFormState& state_;
  QWidget* frame_ = nullptr;
  QPlainTextEdit* box_ = nullptr;
  QLabel* counter_ = nullptr;
  QAbstractButton* clear_ = nullptr;
  QWidget* chipStrip_ = nullptr;
  QHBoxLayout* chipRow_ = nullptr;
  QList<PaintPromptExample> shownExamples_;
  QString lastText_;
  bool applying_ = false;
};

// The size tiles; hidden while the state's sizesShown is false.
class PaintSizePicker : public PaintChoicePicker {
 public:
  // Sizes shown at most: a handful of aspect ratios in one row.
  static constexpr int kMaxTiles = 20;

  PaintSizePicker(PaintFormLogic& logic, PaintFormState& state, PaintHeaderKind headers,
                  std::function<void()> unfocus, QWidget* parent = nullptr);
  void render();

 private:
  QWidget* strip_ = nullptr;
  QHBoxLayout* row_ = nullptr;
  QList<PaintSize> shown_;
};

// The model tiles; hidden with fewer than two models.
class PaintModelPicker : public PaintChoicePicker {
 public:
  // Models shown at most: each is a full-width row of the form, and there are a few.
  static constexpr int kMaxTiles = 20;

  PaintModelPicker(PaintFormLogic& logic, PaintFormState& state, PaintHeaderKind headers,
                   std::function<void()> unfocus, QWidget* parent = nullptr);
  void render();

 private:
  QVBoxLayout* column_ = nullptr;
  QList<PaintModel> shown_;
};

// A header of the kind the page uses.
QWidget* buildPaintSectionHeader(PaintHeaderKind kind, const QString& title,
                                 QWidget* afterTitle = nullptr, QWidget* atEnd = nullptr);
// The painting pages' background [light, dark].
inline constexpr ColorPair kPaintPageColour{argb(0xFFFFFFFF), argb(0xFF1E1E1E)};
// Hints and secondary labels of the painting forms.
inline constexpr ColorPair kPaintGreyText{argb(0xFF999999), argb(0xFF888888)};
// Gives `w`'s text the grey of the current theme (a style sheet, so renders re-apply it).
void setGreyText(QWidget* w);
// Fills `w` with the painting pages' background colour of the current theme.
void fillPaintPageColour(QWidget* w);
// A fixed vertical space of `units` design units.
QWidget* paintSpacer(double units, QWidget* parent = nullptr);

class CreateButton;
// The create button of both tabs: title paint_btn_create, the form's cost, enabled while the
// form's canSubmit holds; a tap takes the focus from the prompt box and runs `onCreate`.
CreateButton* buildPaintCreateBar(QWidget* parent, PaintFormState& state, std::function<void()> onCreate);
