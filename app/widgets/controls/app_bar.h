#pragma once
// The top bar of almost every page: a leading view (the back button unless told otherwise),
// a centred title and optional actions at the end. 88 screen units high; colours follow the
// theme when it repaints; sizes follow the screen units.

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QWidget>
#include <functional>
#include <optional>

#include "app/paint/colors.h"

class ThemedText;

enum class AppBarIcon {
  back,   // the back arrow, mirrored for right-to-left text
  close,  // the close cross (sheets)
};

inline constexpr ColorPair kAppBarBackground{argb(0xFFFFFFFF), argb(0xFF121212)};

struct AppBarOptions {
  std::optional<QString> title{};  // drawn bold; when given it replaces titleView
  QWidget* titleView = nullptr;  // the bar takes it
  bool hideBack = false;         // no back button when no leading view is given
  QWidget* leading = nullptr;    // the bar takes it
  AppBarIcon backIcon = AppBarIcon::back;
  double backIconSize = 40;  // screen units
  QList<QWidget*> actions{};   // the bar takes them
  std::optional<double> leadingWidth{};  // screen units; by default 56 logical pixels
  ColorPair background = kAppBarBackground;
  double elevation = 0;  // depth of the shadow under the bar (0, 0.3, 0.5)
};

// The icon button of the bar: 20 screen units of padding on either side of the icon. Its
// press closes the current page (the router's back) unless `onPress` says otherwise.
class AppBarBackButton : public QAbstractButton {
  Q_OBJECT

 public:
  explicit AppBarBackButton(AppBarIcon icon = AppBarIcon::back, double iconSize = 40,
                            std::function<void()> onPress = {}, QWidget* parent = nullptr);
  AppBarIcon icon() const { return icon_; }
  double iconSize() const { return iconSize_; }
  // A fixed colour for pages that draw their own backdrop; invalid: the theme's text colour.
  void setIconColor(const QColor& color);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  AppBarIcon icon_;
  double iconSize_;
  QColor iconColor_;
};

// A text action of the detail pages' bars: the text at 30 screen units in the theme's body
// colour, right-aligned 30 units from the end, 88 units high and 60 wider than the text.
class AppBarTextAction final : public QAbstractButton {
 public:
  explicit AppBarTextAction(const QString& text, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class AppBar : public QWidget {
 public:
  explicit AppBar(AppBarOptions options, QWidget* parent = nullptr);

  QWidget* leadingView() const { return leading_; }  // nullptr when the place is empty
  QWidget* titleView() const { return title_; }      // nullptr when there is no title
  QString titleText() const;                          // "" unless the title is a text
  const QList<QWidget*>& actions() const { return actions_; }
  QColor backgroundColor() const { return pickThemeColor(options_.background); }
  double elevation() const { return options_.elevation; }
  void setElevation(double elevation);
  // Places the views again after an action's size or visibility changed.
  void relayout() { place(); }

  QSize sizeHint() const override;

 protected:
  // A child's new size hint (a title set after the build) places the views again.
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void applyScale();
  void place();
  int leadingWidth() const;

  AppBarOptions options_;
  QWidget* leading_ = nullptr;
  QWidget* title_ = nullptr;
  ThemedText* titleText_ = nullptr;
  // A plain label given as the title keeps its text size in screen units: the size it came
  // with over the scale it came at, until the page sets a font of its own.
  double titleLabelUnits_ = 0;
  int titleLabelPx_ = 0;
  QList<QWidget*> actions_;
};

AppBar* buildAppBar(AppBarOptions options = {});
