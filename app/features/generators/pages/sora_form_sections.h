#pragma once
// The sections of the model-argument video generators' form, shared by every page on the
// template (promotion, shop traffic, the short-drama tabs, image/frames tabs, effects, text
// to video): the picture slot, the prompt box with its counter, clear, random, chips and AI
// writing, the model picker and the argument panel. Each section reads its controller's
// state record, calls the controller, and copies the state again on render(). A page puts
// them in a SoraFormPage (sora_form_page.h) or builds its own list from them.

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtWidgets/QWidget>
#include <functional>
#include <optional>

#include "app/core/obs.h"
#include "app/features/generators/pages/sora_prompt_heading.h"
#include "app/media/picked_image.h"
#include "app/state/sora_post_data.h"

class QAbstractButton;
class QLabel;
class QPlainTextEdit;
class QVBoxLayout;
class SoraGeneratorLogic;
struct SoraGeneratorState;

// The sound argument's labels: "1" reads 有声, "0" 无声, anything else "".
struct SoundFlag {
  static constexpr char on[] = "1";
  static constexpr char off[] = "0";
  static QString label(const QString& value);
};

// One cell of the argument panel: what it shows, what its sheet offers and what a chosen
// index stores.
struct SoraArgCell {
  enum class Kind { sound, duration, ratio, resolution };
  Kind kind = Kind::sound;
  QString name;        // the cell's label
  QString value;       // shown at its right end
  QString sheetTitle;
  QStringList labels;  // offered by the sheet
  int columns = 0;     // the option sheet's; 0 for the ratio sheet
  QString current;     // the label the sheet marks
  QStringList values;  // handed to the setter for each index
};
// The cells a model's option lists give, in the order sound, duration, ratio, resolution;
// an empty list gives no cell.
QList<SoraArgCell> soraArgCells(const SoraCommonPostData& post, const SoraModelArgs& args);
// Applies a sheet's answer through the cell's setter (a new cost request); no answer or an
// index outside the options changes nothing. True when it applied.
bool applySoraArgAnswer(SoraGeneratorLogic& logic, const SoraArgCell& cell, std::optional<int> index);
// Cells per row: 4 in the wide layout, else 2; a cell is (area - 20 units x (n - 1)) / n.
int soraArgCellsPerRow(bool wideLayout);
double soraArgCellWidth(double area, bool wideLayout);
inline constexpr double kSoraArgsGapUnits = 306.4;

// An argument cell: the name in grey at the left, the value and the drop-down mark at the
// right; a tap runs `action`. `width` in logical pixels.
QAbstractButton* buildModelArgCell(const QString& name, const QString& value, std::function<void()> action,
                                   double width, QWidget* parent = nullptr);

// The picture slot: page width less 90 units by 432, three looks (empty: the add mark and
// the description, a tap picks; downloading: the turning loading picture; a picture: the
// local file on black with a round remove button). It follows the picked picture and the
// download flag by itself.
class SoraPictureBox : public QWidget {
 public:
  SoraPictureBox(SoraGeneratorState& state, QString description, std::function<void()> pick,
                  std::function<void()> remove, QWidget* parent = nullptr);
  // A slot of the picture slots (sora_picture_slots.h): its picture and download flag.
  SoraPictureBox(Obs<PickedImage>& picture, Obs<bool>& downloading, QString description, std::function<void()> pick,
                 std::function<void()> remove, QWidget* parent = nullptr);
  enum class Look { empty, loading, picture };
  Look look() const;
  QAbstractButton* removeButton() const { return remove_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void follow();

  Obs<PickedImage>& picked_;
  Obs<bool>& downloading_;
  QString description_;
  std::function<void()> pick_;
  QAbstractButton* remove_ = nullptr;
  QWidget* loading_ = nullptr;
  QString shownPath_;
  QPixmap picture_;
};
// The slot in its own section: "上传图片（选填）" above it.
QWidget* buildPictureSlot(SoraGeneratorState& state, QString description, std::function<void()> pick,
                          std::function<void()> remove, SoraPictureBox** slot = nullptr);

// The prompt section: header with the AI-writing action, the box with the counter, random
// and clear, and the example chips.
class SoraPromptSection : public QWidget {
 public:
  // Ready prompts shown at most in the sideways row.
  static constexpr int kMaxChips = 30;
  // Draws an index below n for the random action; the default draws it afresh each time.
  using RandomSource = std::function<int(int n)>;

  SoraPromptSection(SoraGeneratorLogic& logic, QString titleKey, QString aiWritingLog,
                    SoraPromptHeading heading = SoraPromptHeading::aiWriting, QWidget* parent = nullptr);
  void render();
  // The state's text into the box when it differs (after setPrompt).
  void syncText();
  void unfocus();
  void setRandomSource(RandomSource source) { random_ = std::move(source); }

  QPlainTextEdit* box() const { return box_; }
  QLabel* counter() const { return counter_; }
  QAbstractButton* clearButton() const { return clear_; }
  QAbstractButton* randomButton() const { return random_button_; }
  QAbstractButton* aiWritingButton() const { return aiWriting_; }
  QList<QAbstractButton*> chips() const { return chips_; }
  QWidget* boxFrame() const { return frame_; }

  void tapChip(int index);
  void tapRandom();
  void tapAiWriting();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void onTextEdited();
  void putText(const QString& text);
  void renderCounter();
  void fitBoxHeight();

  SoraGeneratorLogic& logic_;
  SoraGeneratorState& state_;
  QString aiWritingLog_;
  RandomSource random_;
  QWidget* frame_ = nullptr;
  QPlainTextEdit* box_ = nullptr;
  QLabel* counter_ = nullptr;
  QAbstractButton* clear_ = nullptr;
  QAbstractButton* random_button_ = nullptr;
  QAbstractButton* aiWriting_ = nullptr;
  SoraPromptHeading heading_ = SoraPromptHeading::aiWriting;
  QWidget* chipStrip_ = nullptr;
  QWidget* chipContent_ = nullptr;
  QList<QAbstractButton*> chips_;
  QList<PromptExample> shownExamples_;
  bool applying_ = false;
};

// The model rows, 100 units high and 20 apart; shown while the configuration offers models.
class SoraModelPicker : public QWidget {
 public:
  static constexpr int kMaxRows = 20;
  SoraModelPicker(SoraGeneratorLogic& logic, std::function<void()> unfocus, QWidget* parent = nullptr);
  void render();
  QList<QAbstractButton*> rows() const { return rows_; }

 private:
  SoraGeneratorLogic& logic_;
  SoraGeneratorState& state_;
  std::function<void()> unfocus_;
  QVBoxLayout* column_ = nullptr;
  QList<QAbstractButton*> rows_;
  QList<SoraModel> shown_;
};

// The argument panel: its header and the cells flowing in rows; when the chosen model has no
// arguments, nothing before a panel was shown and a 306.4-unit gap after.
class SoraArgsPanel : public QWidget {
 public:
  SoraArgsPanel(SoraGeneratorLogic& logic, std::function<void()> unfocus, QWidget* parent = nullptr);
  // `width`: the list's width in logical pixels.
  void render(double width);
  bool shownOnce() const { return shownOnce_; }
  bool panelShown() const;
  const QList<SoraArgCell>& cells() const { return cells_; }
  QList<QAbstractButton*> cellButtons() const { return buttons_; }
  // A tap on cell i: unfocus, haptic, the sheet, then its answer.
  void tapCell(int i);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void dropButtons();

  SoraGeneratorLogic& logic_;
  SoraGeneratorState& state_;
  std::function<void()> unfocus_;
  QWidget* panel_ = nullptr;
  QWidget* gap_ = nullptr;
  QWidget* area_ = nullptr;
  QList<SoraArgCell> cells_;
  QList<QAbstractButton*> buttons_;
  bool shownOnce_ = false;
  double laidWidth_ = -1;
  bool laidWide_ = false;
};

// A fixed vertical space of `units` design units.
QWidget* soraSpacer(double units, QWidget* parent = nullptr);
