#pragma once
// The text-to-video creation page "/aiVideoTextCreate": the form its configuration offers
// (banner, title, text with AI writing, paste and clear, style grid, material and size
// strips, voice and caption rows with their sheets) over the create button. It registers its
// controller under the route's tag ("normal" without one); the counters, rows and cells watch
// their own fields, so typing redraws the counter and not the form.

#include <QtCore/QList>
#include <QtCore/QSize>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <functional>
#include <memory>

#include "app/core/page.h"

class AVTCLogic;
class CreateButton;
class OptionRow;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QScrollArea;
class QVBoxLayout;
struct CaptionStyle;

// 26 + 14 + 260 x 1.2 design units: the banner and its margins.
inline constexpr double kAvtcBannerSkip = 26 + 14 + 260 * 1.2;

// The outlined shape of a size text "a:b", in screen units; a text without two positive
// numbers draws the square of 1:1.
QSizeF avtcSizeShape(const QString& size);
// A material card's width in screen units (152 high; the ratio kept within 0.75 to 4/3, 1
// without two positive numbers).
double avtcMaterialWidth(const QString& width, const QString& height);
// The style grid's cell scale for an available width in screen units.
double avtcStyleScale(double availableUnits);
// The caption row's text: which of the two styles are turned off.
QString avtcCaptionOffText(const CaptionStyle& title, const CaptionStyle& subtitle);

class AVTCPage : public Page {
 public:
  explicit AVTCPage(const RouteArgs& args = RouteArgs(), QWidget* parent = nullptr);
  ~AVTCPage() override;

  const std::shared_ptr<AVTCLogic>& logic() const { return logic_; }
  const QString& tag() const { return tag_; }
  QScrollArea* form() const { return form_; }
  // Jumps the form past the banner while the banner is shown.
  void scrollPastBanner();
  // The examples of the daily offer in the example dialog; a choice goes to the controller.
  void showExamples();

  // The page's actions, as its controls run them.
  void unfocusInputs();
  Task<> openAiWriting();
  void pasteText();
  void clearText();
  Task<> openExampleList();
  void applyExampleResult(const QVariant& result);
  void openXingtuTask();
  Task<> openSpeakerSheet();
  Task<> openBgmSheet();
  Task<> openStyleSheet();
  Task<> openBackgroundSheet();
  Task<> create();

  // What is shown, for tests.
  QStringList shownSections() const;
  // Cells per style row as laid out, and as built so far (a row is built once it shows).
  QList<int> styleRowSizes() const;
  QList<int> builtStyleRowSizes() const;
  QLineEdit* titleField() const { return titleField_; }
  QPlainTextEdit* textField() const { return textField_; }
  // The lines the text field shows now: its text's (or hint's) lines, one to six.
  int textFieldLines() const { return textLines_; }
  QWidget* textBox() const { return textBox_; }
  QLabel* textCounter() const { return textCounter_; }
  OptionRow* speakerRow() const { return speakerRow_; }
  OptionRow* bgmRow() const { return bgmRow_; }
  OptionRow* captionRow() const { return captionRow_; }
  OptionRow* backgroundRow() const { return backgroundRow_; }
  CreateButton* createBar() const { return create_; }
  int formRenders() const { return formRenders_; }
  int counterRenders() const { return counterRenders_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void buildUi();
  void render();
  void renderStyles();
  void buildStyleRow(QWidget* row, qsizetype from, qsizetype to, QSize cell, double scale);
  void renderMaterials();
  void renderSizes();
  void renderRows();
  void renderCounters();
  void recolour();
  void syncInputs();
  void placeBar();
  void onTitleEdited();
  void onTextEdited();
  void fitTextField();

  std::shared_ptr<AVTCLogic> logic_;
  QString tag_ = QStringLiteral("normal");
  QWidget* appBar_ = nullptr;
  QScrollArea* form_ = nullptr;
  QWidget* content_ = nullptr;
  QList<QWidget*> sections_;
  QLineEdit* titleField_ = nullptr;
  QLabel* titleCounter_ = nullptr;
  QPlainTextEdit* textField_ = nullptr;
  QWidget* textBox_ = nullptr;
  int textLines_ = 1;
  QLabel* textCounter_ = nullptr;
  QLabel* clearButton_ = nullptr;
  QVBoxLayout* styleRows_ = nullptr;
  QWidget* materialBox_ = nullptr;
  QWidget* sizeBox_ = nullptr;
  QWidget* speakerBox_ = nullptr;
  QWidget* bgmBox_ = nullptr;
  QWidget* captionBox_ = nullptr;
  QWidget* backgroundBox_ = nullptr;
  OptionRow* speakerRow_ = nullptr;
  OptionRow* bgmRow_ = nullptr;
  OptionRow* captionRow_ = nullptr;
  OptionRow* backgroundRow_ = nullptr;
  CreateButton* create_ = nullptr;
  QString prevTitle_, prevText_;
  bool syncing_ = false;
  int formRenders_ = 0;
  int counterRenders_ = 0;
  QList<const void*> shownStyles_, shownMaterials_, shownSizes_;
  QSize styleCell_;
  std::function<void()> closeExamples_;
};

void installAVTCPage();
