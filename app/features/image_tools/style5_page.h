#pragma once
// "/aiToolStyle5": the stage above (back button, fading title and the strip of picture cards
// with their upload states and the add card) and the creation panel below (class tabs and
// templates, the prompt box with its large editor, the model button, the make-now button
// and the credits row).

#include <QtCore/QSizeF>
#include <QtWidgets/QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "app/core/page.h"
#include "app/core/task.h"
#include "app/media/permissions.h"
#include "app/state/style5_state.h"

class AddImageTile;
class AiToolStyle5Logic;
class PictureView;
class QAbstractButton;
class QLabel;
class QScrollArea;
class Style5CreationPanel;
class Style5PictureCard;
class Style5Stage;

// A picture card's box width and the picture's shown size in a strip `stripHeight` high:
// wide pictures take the slot width (590 / 786 of the height), tall ones their own width
// but a box of at least 0.45 of the height.
struct Style5CardSize {
  double boxWidth = 0;
  QSizeF shown;
};
Style5CardSize style5CardSize(int imageWidth, int imageHeight, double stripHeight);

// The heights the stage has been given; the title fades as the stage shrinks below the
// largest, and is gone at the smallest seen (no fade while they are under 50 apart).
struct Style5StageHeights {
  double largest = 0;
  double smallest = 999;
  // Takes the height `h` in and returns the title's opacity.
  double take(double h);
};

// The scroll target that centres card `index` of the strip: 30 units, then each earlier
// card's stored width and 30 more, half its own stored width, less half the view width.
double style5NewCardTarget(const QMap<int, QSizeF>& cardSizes, int index, double viewWidth, double maxExtent);

class AiToolStyle5Page : public Page {
  Q_OBJECT

 public:
  explicit AiToolStyle5Page(const RouteArgs& args, QWidget* parent = nullptr);
  ~AiToolStyle5Page() override;

  // The creation panel's height: its rows (828.6 units) and the credits row (48).
  static double panelHeight();

  std::shared_ptr<AiToolStyle5Logic> logic() const { return logic_; }
  Style5Stage* stage() const { return stage_; }
  Style5CreationPanel* panel() const { return panel_; }
  bool resizeForKeyboard() const { return resizeForKeyboard_; }

  // The add card: the count check, a pick into a new entry, then its upload.
  Task<> addImage();
  Task<> replaceImage(Style5Picture entry);
  Task<> pickAnyImage();
  Task<> openPromptEditor();
  Task<> openModelSheet();
  Task<> openTemplateSheet();
  void deletePicture(int index);
  // Takes the keyboard focus from the prompt box.
  void unfocusPrompt();
  void scrollToNewCard(int index);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  // Picks into `entry` (a source: camera or gallery; none: the gallery); `accepted` runs
  // once a picture passed its checks and is stored in the entry.
  Task<> pickInto(Style5Picture entry, std::optional<ImageSource> source, std::function<void()> accepted,
                  bool anyImage = false);
  void render();
  void layoutPage();

  std::shared_ptr<AiToolStyle5Logic> logic_;
  Style5Stage* stage_ = nullptr;
  Style5CreationPanel* panel_ = nullptr;
  bool resizeForKeyboard_ = true;
  bool picking_ = false;
};

// The stage: header and picture strip.
class Style5Stage : public QWidget {
 public:
  Style5Stage(AiToolStyle5Page& page, AiToolStyle5State& state, QWidget* parent = nullptr);

  void render();
  double titleOpacity() const { return opacity_; }
  const Style5StageHeights& heights() const { return heights_; }
  double stripHeight() const { return stripHeight_; }
  double headerHeight() const;
  QScrollArea* strip() const { return strip_; }
  QAbstractButton* backButton() const { return back_; }
  QLabel* title() const { return title_; }
  QList<Style5PictureCard*> cards() const { return cards_; }
  // The add card of the strip; null when none is offered.
  AddImageTile* addTile() const { return addTile_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place();
  void buildStrip();
  bool stripIsCurrent() const;
  QList<QSize> pictureSizes() const;

  AiToolStyle5Page& page_;
  AiToolStyle5State& state_;
  QAbstractButton* back_ = nullptr;
  QLabel* title_ = nullptr;
  class QGraphicsOpacityEffect* titleEffect_ = nullptr;
  QWidget* column_ = nullptr;
  QScrollArea* strip_ = nullptr;
  QList<Style5PictureCard*> cards_;
  AddImageTile* addTile_ = nullptr;
  Style5StageHeights heights_;
  double opacity_ = 1;
  double stripHeight_ = 0;
  // What the strip was built for: its height, the entries and the most pictures.
  int builtFor_ = -1;
  QList<Style5Picture> builtPictures_;
  QList<QSize> builtSizes_;
  int builtMax_ = -1;
};

// One picture of the strip: the picture fitted into its shown size, its slot number, and
// by its upload state a progress ring, a failure message, or the replace and delete buttons.
class Style5PictureCard : public QWidget {
 public:
  Style5PictureCard(Style5Picture entry, int index, double stripHeight, std::function<void()> onReplace,
                    std::function<void()> onDelete, QWidget* parent = nullptr);

  const Style5Picture& entry() const { return entry_; }
  int index() const { return index_; }
  QSizeF shownSize() const { return size_.shown; }
  QString badgeText() const { return QString::number(index_ + 1); }
  bool showsProgress() const;
  bool showsMessage() const;
  QAbstractButton* replaceButton() const { return replace_; }
  QAbstractButton* deleteButton() const { return delete_; }
  PictureView* picture() const { return picture_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void follow();

  Style5Picture entry_;
  int index_;
  double stripHeight_;
  Style5CardSize size_;
  PictureView* picture_ = nullptr;
  QWidget* overlay_ = nullptr;
  QAbstractButton* replace_ = nullptr;
  QAbstractButton* delete_ = nullptr;
  QString shownPath_;
};

void installStyle5Page();
