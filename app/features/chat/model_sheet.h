#pragma once
// The model selection sheet: the models "/chatV2/modelList" offers under category tabs that
// begin with an "all" tab, the stored answer models marked in use, the others with a take
// button. It has no controller: its state lives in static fields, so one opening's tab and
// answer carry over to the next (the request goes on after the sheet closes).
//
//   std::optional<ChatModel> m = co_await MiSheetSelectModel::show(std::nullopt, "2");

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QColor>
#include <QtWidgets/QWidget>
#include <optional>

#include "app/core/category_tabs.h"
#include "app/core/obs.h"
#include "app/core/task.h"
#include "app/state/chat_records.h"

class QAbstractButton;
class QBoxLayout;
class QScrollArea;
class RoundedPanel;

struct MiSheetSelectModel {
  static constexpr const char* kAllTabId = "-1";
  static constexpr double kHeightShare = 0.8;  // of the window's height
  static constexpr double kWideMargin = 256;   // screen units each side on the wide layout
  static constexpr quint32 kBarrierArgb = 0xC4000000;      // black at 196/255
  static constexpr quint32 kWideBarrierArgb = 0x50000000;  // black at 80/255

  static inline QList<ChatModel> allModels;          // the last answer, in its order
  static inline Obs<QList<ChatModel>> shownModels;   // the selected tab's, in that order
  static inline Obs<QList<CategoryItem>> tabs;       // in display order
  static inline Obs<CategoryItem> selectedTab;       // {"1", "", 0} before any choice
  static inline QStringList usedModelIds;            // of the stored models, at the opening
  static inline QString initialTabId = QLatin1String(kAllTabId);

  // Opens the sheet; the taken model, or none when it is dismissed.
  static Task<std::optional<ChatModel>> show(std::optional<QColor> barrier = std::nullopt,
                                             QString initialTabId = QLatin1String(kAllTabId));
  static Task<> fetchModels();
  static void buildTabs();
  static void selectTab(const CategoryItem& tab);
};

// The category tag of a model: its label in a small rounded box, coloured by the category
// ("2" blue, "3" orange, any other grey).
QWidget* buildModelCategoryTag(const QString& label, const QString& type, QWidget* parent = nullptr);

// The sheet's panel as it shows (tests reach it through the route's widget).
class ModelSheetView : public QWidget {
 public:
  explicit ModelSheetView(QWidget* parent = nullptr);
  ~ModelSheetView() override;

  QStringList chipLabels() const;
  QAbstractButton* chip(int index) const;
  int cardCount() const;
  QString cardName(int index) const;
  // The take button of a card; nullptr when the card shows the in-use mark.
  QAbstractButton* takeButton(int index) const;
  QWidget* card(int index) const;
  QWidget* panel() const;

  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void rebuildChips();
  void rebuildCards();
  void place();

  int margin_;
  RoundedPanel* panel_ = nullptr;
  QScrollArea* chipScroll_ = nullptr;
  QBoxLayout* chipRow_ = nullptr;
  QBoxLayout* cardColumn_ = nullptr;
  QScrollArea* cardScroll_ = nullptr;
  QList<QAbstractButton*> chips_;
  QList<QWidget*> cards_;
};
