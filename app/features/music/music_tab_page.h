#pragma once
// What both music tabs share as pages: the scrolling column of sections over the page colour,
// the strip pinned to the bottom with the create button, the title section with the random-
// example button, focus that leaves the fields on a tap no control takes, and the re-render
// on every controller update and theme change.

#include <QtCore/QList>
#include <memory>

#include "app/core/page.h"

class CreateButton;
class MusicRandomButton;
class MusicTabLogic;
class MusicTitleField;
class QScrollArea;
class QVBoxLayout;

class MusicTabPage : public Page {
 public:
  ~MusicTabPage() override;

  QScrollArea* list() const { return list_; }
  CreateButton* createButton() const { return create_; }
  MusicTitleField* titleField() const { return title_; }
  MusicRandomButton* randomButton() const { return random_; }

  // Takes the keyboard focus from the tab's text fields.
  void unfocusFields();
  void render();

 protected:
  explicit MusicTabPage(QWidget* parent);

  // Builds the column: 30 units, the title section, the tab's sections (added by the caller
  // to sectionColumn()), 260 units; then the create strip. `titleGap`: the section titles'
  // 3-unit gap before the text.
  void buildFrame(std::shared_ptr<MusicTabLogic> logic, bool titleGap);
  QVBoxLayout* sectionColumn() const { return sections_; }
  // Adds a section: its title row (with `trailing` at the end) above `body`, then 40 units.
  QWidget* addSection(const QString& title, QWidget* body, QWidget* trailing = nullptr);
  // The text fields whose focus a stray tap takes away, besides the title.
  virtual QList<QWidget*> ownFields() const { return {}; }
  virtual void renderOwn() {}

  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void placeCreateBar();

  std::shared_ptr<MusicTabLogic> logic_;
  bool titleGap_ = true;
  QScrollArea* list_ = nullptr;
  QVBoxLayout* sections_ = nullptr;
  MusicTitleField* title_ = nullptr;
  MusicRandomButton* random_ = nullptr;
  CreateButton* create_ = nullptr;
};
