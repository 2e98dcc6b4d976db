#pragma once
// What the three voice-source pages share: the script section (title with AI writing, tip,
// the field with paste, clear and counter, example chips), a voice row in the clone look
// (drawn cover, name over creation time) or the stock look (avatar, name over sub-name), the
// speed card, and the full-width bottom button that dims to 60 % while it may not submit.
// The section runs its own controls on the page's controller: typing drops line breaks and
// stops at the maximum; a text put in by a control stays whole.

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "app/core/task.h"
#include "app/state/talking_head_records.h"

class NetImageView;
class OralScriptLogic;
class QLabel;
class QPlainTextEdit;
class QSlider;
class QHBoxLayout;

// A widget that runs `onTap` on a click inside it.
class OralTap : public QWidget {
 public:
  explicit OralTap(std::function<void()> onTap, QWidget* parent = nullptr);

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  std::function<void()> onTap_;
};

// "#MIN#" and "#MAX#" of a placeholder replaced by the limits.
QString oralPlaceholderText(const QString& placeholder, int min, int max);

class OralScriptSection : public QWidget {
 public:
  // `tipKey` empty: no tip line. The AI link opens the writing sheet titled by `aiKey`.
  OralScriptSection(std::shared_ptr<OralScriptLogic> logic, const QString& titleKey, const QString& aiKey,
                    QWidget* parent = nullptr);

  void setTip(const QString& text);
  // Placeholder, counter, examples and visibility from the controller's state.
  void render();
  // The controller's script into the field, cursor at the end.
  void syncField();
  void unfocus();

  void paste();
  void clear();
  Task<> openAiWriting();
  Task<> pickExample(int index);

  QPlainTextEdit* field() const { return field_; }
  QLabel* counter() const { return counter_; }
  QWidget* clearButton() const { return clear_; }
  QWidget* pasteButton() const { return paste_; }
  QWidget* aiLink() const { return ai_; }
  QList<QWidget*> chips() const { return chips_; }

 private:
  void onEdited();
  void renderCounter();
  void renderChips();

  std::weak_ptr<OralScriptLogic> logic_;
  QString aiKey_;
  QLabel* tip_ = nullptr;
  QPlainTextEdit* field_ = nullptr;
  QLabel* counter_ = nullptr;
  QLabel* clearText_ = nullptr;
  QWidget* clear_ = nullptr;
  QWidget* paste_ = nullptr;
  QWidget* ai_ = nullptr;
  QWidget* chipBox_ = nullptr;
  QHBoxLayout* chipRow_ = nullptr;
  QList<QWidget*> chips_;
  QString shownExamples_;
  QString prev_;
  bool syncing_ = false;
};

// What the cover of a voice row shows.
enum class OralPlayMark { play, loading, playing, paused };

class OralVoiceRow : public QWidget {
 public:
  enum class Look { clone, stock };
  // onPick: a tap on the texts; onCover: a tap on the cover.
  OralVoiceRow(Look look, std::function<void()> onPick, std::function<void()> onCover, QWidget* parent = nullptr);
  void set(const VoiceInfo& voice, bool selected, OralPlayMark mark);

  const VoiceInfo& voice() const { return voice_; }
  bool isSelected() const { return selected_; }
  OralPlayMark mark() const { return mark_; }
  QWidget* cover() const;
  QWidget* texts() const { return texts_; }
  QLabel* nameLabel() const { return name_; }
  QLabel* subLabel() const { return sub_; }
  NetImageView* avatar() const { return avatar_; }
  // The colour of the cover's frame; transparent while not selected.
  QColor frameColor() const;

 private:
  class Cover;
  Look look_;
  VoiceInfo voice_;
  bool selected_ = false;
  OralPlayMark mark_ = OralPlayMark::play;
  Cover* cover_ = nullptr;
  NetImageView* avatar_ = nullptr;
  QWidget* texts_ = nullptr;
  QLabel* name_ = nullptr;
  QLabel* sub_ = nullptr;
};

// "语速：", a continuous slider from 0.6 to 2.0 and the value as "1.0x".
class OralSpeedCard : public QWidget {
 public:
  static constexpr double kMin = 0.6;
  static constexpr double kMax = 2.0;
  explicit OralSpeedCard(std::function<void(double)> onChanged, QWidget* parent = nullptr);
  void setSpeed(double speed);
  QSlider* slider() const { return slider_; }
  QLabel* valueLabel() const { return value_; }
  // Moves the slider as a drag would (tests).
  void moveTo(double speed);

 private:
  std::function<void(double)> onChanged_;
  QSlider* slider_ = nullptr;
  QLabel* value_ = nullptr;
  bool setting_ = false;
};

// The bottom bar's button: reacts to every tap; drawn at full opacity while `active`, else 60 %.
class OralBarButton : public QAbstractButton {
 public:
  static constexpr double kDimmedOpacity = 0.6;
  OralBarButton(const QString& text, QWidget* parent = nullptr);
  void setActive(bool active);
  bool isActive() const { return active_; }
  double shownOpacity() const { return active_ ? 1.0 : kDimmedOpacity; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool active_ = true;
};

// The page's bottom bar: the button with the page's side margins on the page colour.
QWidget* buildOralBottomBar(OralBarButton* button);
// The section title row with an optional trailing view.
QWidget* buildOralSectionTitle(const QString& title, QWidget* trailing = nullptr);
// A text link in the accent blue.
QWidget* buildOralLink(const QString& text, const QString& name, std::function<void()> onTap);
