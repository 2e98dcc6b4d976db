#pragma once
// One song in the music works list: a square that tells the work's progress (the cover with
// a play badge when done, the product label and the remaining time while it is made, the
// failure text when it failed), then the title and the time. It holds the work's
// MusicCardLogic through the card tag and polls quietly only while mostly visible.

#include <QtWidgets/QWidget>
#include <functional>
#include <memory>

#include "app/features/works/work_card_logic.h"

class VisibilityDetector;

class AiMusicListItem : public QWidget {
 public:
  AiMusicListItem(const MusicWorksInfo& info, double width, const QString& source,
                  std::function<void()> onTap, std::function<void(const MusicWorksInfo&)> onUpdate,
                  QWidget* parent = nullptr);
  ~AiMusicListItem() override;

  // A recycled item shows another entry: it takes the controller of the new work's tag.
  void showWork(const MusicWorksInfo& info, double width, std::function<void()> onTap);
  const MusicWorksInfo& work() const;
  static double itemHeight(const MusicWorksInfo& info, double width);
  static QString failureText(const MusicWorksInfo& info);

  QRectF squareRect() const { return QRectF(0, 0, width_, width_); }
  const std::shared_ptr<MusicCardLogic>& logic() const { return binding_.logic(); }
  const QString& tag() const { return binding_.tag(); }
  VisibilityDetector* visibility() const { return visibility_; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void bindTo(const MusicWorksInfo& info);
  void render();
  static QFont titleFont();
  static QFont timeFont();
  static double gap();

  double width_;
  QString source_;
  std::function<void()> onTap_;
  std::function<void(const MusicWorksInfo&)> onUpdate_;
  WorkCardBinding<MusicCardLogic> binding_;
  Lifetime bound_;
  VisibilityDetector* visibility_ = nullptr;
};
