#pragma once
// The pieces both music tabs are built from: the one-line title field and the multi-line
// lyrics or prompt field with their counters, the random-example button, the choice chips
// (voices, types), the style chips and the ready-prompt pills, and the typing rules.

#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QWidget>
#include <functional>

#include "app/paint/colors.h"

template <typename T>
class Obs;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

// The typing rules of a music field, for text typed or pasted over `before`: line breaks
// removed when `dropBreaks`, then at most `maxLength` UTF-16 units. A text already at the
// limit refuses more (gives `before`); a longer text that arrived whole is cut at the next
// edit. Input that is refused or cut says so in a toast.
QString musicFieldInput(const QString& before, const QString& typed, int maxLength, bool dropBreaks);

inline constexpr ColorPair kMusicPageColour{argb(0xFFFFFFFF), argb(0xFF141414)};
inline constexpr ColorPair kMusicGreyText{argb(0xFF999999), argb(0xFF888888)};
inline constexpr ColorPair kMusicFieldFill{argb(0xFFF5F6F8), argb(0xFF222222)};
inline constexpr ColorPair kMusicFieldBorder{argb(0xFFEEEEEE), argb(0xFF333333)};
inline constexpr ColorPair kMusicChipBorder = colorChipOutline;
inline constexpr ColorPair kMusicSelectedFill{argb(0xFFE8F1FE), argb(0xFF1F2A3D)};

// Fills `w` with `colour` of the current theme.
void fillMusicColour(QWidget* w, const ColorPair& colour);

// The title field: one line, line breaks removed, at most `maxLength`; the counter inside at
// its right end. Enter hands the text over and leaves the field.
class MusicTitleField : public QWidget {
 public:
  MusicTitleField(Obs<QString>& text, Obs<int>& count, int maxLength, const QString& placeholder,
                  std::function<void(const QString&)> onChanged, QWidget* parent = nullptr);
  QLineEdit* edit() const { return edit_; }
  QLabel* counter() const { return counter_; }
  void render();

 private:
  void onEdited(const QString& typed);
  void putText(const QString& text);

  Obs<QString>& text_;
  Obs<int>& count_;
  int maxLength_;
  std::function<void(const QString&)> onChanged_;
  QWidget* frame_ = nullptr;
  QLineEdit* edit_ = nullptr;
  QLabel* counter_ = nullptr;
  QString last_;
};

struct MusicTextAreaOptions {
  int maxLength = 200;
  int visibleLines = 6;
  bool dropBreaks = true;   // the prompt; the lyrics keep theirs
  bool enterIsDone = true;  // the prompt; Enter starts a new line in the lyrics
  QString placeholder;
};

// The multi-line field with its counter at the bottom left and the clear button at the
// bottom right (accent blue while there is text).
class MusicTextArea : public QWidget {
 public:
  MusicTextArea(Obs<QString>& text, Obs<int>& count, MusicTextAreaOptions options,
                std::function<void(const QString&)> onChanged, std::function<void()> onClear,
                QWidget* parent = nullptr);
  QPlainTextEdit* edit() const { return edit_; }
  QLabel* counter() const { return counter_; }
  QAbstractButton* clearButton() const { return clear_; }
  void render();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void onEdited();
  void putText(const QString& text);
  void renderCounter();

  Obs<QString>& text_;
  Obs<int>& count_;
  MusicTextAreaOptions options_;
  std::function<void(const QString&)> onChanged_;
  QWidget* frame_ = nullptr;
  QPlainTextEdit* edit_ = nullptr;
  QLabel* counter_ = nullptr;
  QAbstractButton* clear_ = nullptr;
  QString last_;
  bool applying_ = false;
};

// The random-example button: the dice picture and the text, in accent blue.
class MusicRandomButton : public QAbstractButton {
 public:
  explicit MusicRandomButton(QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A chip of the voice and type rows: 210 x 82 with a 2-unit border, the name centred.
class MusicChoiceChip : public QAbstractButton {
 public:
  struct Look {
    ColorPair selectedFill = kMusicSelectedFill;
    ColorPair selectedText{kPrimaryColor, kPrimaryColor};
    ColorPair fill{argb(0x00000000), argb(0x00000000)};
    ColorPair border = kMusicChipBorder;
  };
  MusicChoiceChip(const QString& name, Look look, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
  // The selection follows the controller, not the click.
  void nextCheckState() override {}

 private:
  Look look_;
};

// A style chip: 68 high, the name on one line; highlighted it has the accent border and text
// on a light blue fill. In the chosen row it ends with a close mark; the custom-style button
// starts with an add mark and is dimmed while disabled.
class MusicStyleChip : public QAbstractButton {
 public:
  enum class Mark { none, close, add };
  MusicStyleChip(const QString& name, Mark mark, QWidget* parent = nullptr);
  void setHighlighted(bool on);
  bool isHighlighted() const { return highlighted_; }
  // The name as the chip draws it at its width (cut with an ellipsis when it has no room).
  QString shownText() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QRectF textBox() const;
  Mark mark_;
  bool highlighted_ = false;
};

// A ready prompt: a fully rounded pill, 64 high, on a light grey fill.
class MusicPromptPill : public QAbstractButton {
 public:
  explicit MusicPromptPill(const QString& name, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A horizontal strip that scrolls sideways with the wheel and shows no scroll bars.
QWidget* musicHorizontalStrip(QWidget* content, int height, QWidget* parent = nullptr);
// A fixed vertical space of `units` design units.
QWidget* musicSpacer(double units, QWidget* parent = nullptr);
