#pragma once
// The rows of the settings pages: a 128-unit line with an optional icon, a title, an optional
// value at the right, an optional chevron and an optional divider at its bottom, inside a
// rounded card. Tapping anywhere on the row runs its action.

#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QWidget>
#include <functional>
#include <optional>

struct SettingRowOptions {
  QString icon;  // a built-in picture's purpose; none when empty
  QString title;
  bool chevron = false;
  bool divider = false;
  bool centred = false;             // the title alone, in the middle
  std::optional<QColor> colour{};  // the title's colour in both themes
  double titleSize = 30;           // scaled units
};

class SettingEntryRow : public QAbstractButton {
 public:
  SettingEntryRow(SettingRowOptions options, std::function<void()> action, QWidget* parent = nullptr);

  const SettingRowOptions& options() const { return options_; }
  QString value() const { return value_; }
  void setValue(const QString& value);
  QSize sizeHint() const override;

  static constexpr double kHeight = 128;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  SettingRowOptions options_;
  QString value_;
};

// A rounded card holding rows one under another.
class SettingCard : public QWidget {
 public:
  explicit SettingCard(QWidget* parent = nullptr);
  void addRow(SettingEntryRow* row);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place();
  QList<SettingEntryRow*> rows_;
};

// The page column: cards with their gaps, scrolled when taller than the page.
class SettingColumn : public QWidget {
 public:
  explicit SettingColumn(QWidget* parent = nullptr);
  // Removes every card and line (they are deleted).
  void clear();
  void addCard(SettingCard* card);
  void addFooter(QWidget* footer);
  int contentHeight() const;
  // Places the items again once their rows are in.
  void relayout() { place(); }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place();
  QList<QWidget*> items_;
};
