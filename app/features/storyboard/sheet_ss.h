#pragma once
// The title and subtitle style sheet: per caption a font, a style preset, a size and a place,
// dragged on a preview of the frame. Everything stays in the sheet until confirm, which hands
// both new styles over, the title's first.

#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QPointF>
#include <QtCore/QSizeF>
#include <QtWidgets/QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "app/core/obs.h"
#include "app/core/task.h"
#include "app/state/storyboard_records.h"

class DragMoveBox;
class QLabel;
class QSlider;
class QHBoxLayout;
class QAbstractButton;
class TabSlider;

struct SheetSSInputs {
  QSizeF videoSize;
  std::optional<VideomixMaterial> material;
  std::optional<SubtitleBackground> subtitleBackground;
  int titleLength = 0;
  QList<FontOptionPtr> fonts;
  QList<FontStylePresetPtr> stylePresets;
  int titleFontMin = 0, titleFontMax = 0, subtitleFontMin = 0, subtitleFontMax = 0;
  CaptionStyle titleStyle, subtitleStyle;
  std::function<void(const CaptionStyle& title, const CaptionStyle& subtitle)> onConfirm;
};

// The full-size preview in a window of `window` for a video of `video` (the wide layout: no
// quarter turn), rounded halves away from zero.
QSize ssPreviewWindowSize(QSizeF window, QSizeF video);
// A caption's size on opening: the style's when inside [min, max], else the rounded-up middle.
double ssOpeningSize(double size, double min, double max);
// The title's demo text for a title of `length` characters.
QString ssTitleDemo(int length);

class SheetSS : public QWidget {
 public:
  static inline const QString kSubtitleTab = QStringLiteral("0");
  static inline const QString kTitleTab = QStringLiteral("1");
  static constexpr double kSsTabViewHeight = 486;  // design units
  static constexpr int kSsTabSlideMs = 200;

  explicit SheetSS(SheetSSInputs inputs, QWidget* parent = nullptr);
  ~SheetSS() override;

  // The controls' steps.
  void selectTab(const QString& key);
  void selectFont(const QString& fontId);
  void selectStyle(const QString& styleId);
  void onFontSizeChanged(double value);
  // A caption dragged to `place`, in fractions of the frame (caption_place).
  void moveCaption(const QString& key, QPointF place);
  Task<> openPreview();
  void confirm();

  // Lookups for a tab.
  FontOptionPtr fontOf(const QString& key) const;
  FontStylePresetPtr presetOf(const QString& key) const;
  int fontSizeOf(const QString& key) const;
  QPointF positionOf(const QString& key) const { return positions_.value(key); }
  const QString& currentTab() const { return currentTab_.get(); }
  QSize previewSize() const;
  QWidget* preview() const;
  DragMoveBox* captionBox(const QString& key) const;
  CaptionStyle styleOf(const QString& key) const;
  // The tab view's page of a tab key, and where its slide stands (fractional while sliding).
  static int tabIndexOf(const QString& key);
  double tabSlidePosition() const;

 private:
  class Preview;
  void render();
  void renderControls();
  QHBoxLayout* buildChips(bool fonts, QWidget* parent);
  QWidget* buildSections(QWidget* parent);
  bool eventFilter(QObject* watched, QEvent* event) override;

  SheetSSInputs in_;
  Obs<QString> currentTab_{kSubtitleTab};
  QMap<QString, QString> fontIds_, styleIds_;
  QMap<QString, double> fontSizes_, minSizes_, maxSizes_;
  QMap<QString, QPointF> positions_;
  bool confirmed_ = false;
  Preview* preview_ = nullptr;
  QList<QAbstractButton*> tabs_;
  QList<QAbstractButton*> fontChips_, styleChips_;
  QWidget* tabPages_ = nullptr;
  QWidget* tabPage_[2] = {nullptr, nullptr};
  std::unique_ptr<TabSlider> tabSlider_;
  QList<QSlider*> sliders_;
  QList<QLabel*> sizeTexts_;
  bool settingSlider_ = false;
};
