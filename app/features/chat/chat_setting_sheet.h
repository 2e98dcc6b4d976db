#pragma once
// The chat settings sheet: answer models (at most two, replaceable, removable, movable by
// their handle), the read-out, voice and follow-up rows, disposition and style cards and the
// clear row. Its view registers the ChatSetting controller; the opener removes it after the
// close.
//
//   QString result = co_await openChatSettingSheet(botId, [](QString r) -> Task<> { ... });

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtWidgets/QWidget>
#include <functional>
#include <memory>

#include "app/core/task.h"

class ChatSetting;
class QAbstractButton;
class QBoxLayout;
class QScrollArea;
class RoundedPanel;

class ChatSettingSheet : public QWidget {
 public:
  explicit ChatSettingSheet(const QString& botId, QWidget* parent = nullptr);
  ~ChatSettingSheet() override;

  std::shared_ptr<ChatSetting> setting() const { return setting_; }
  QWidget* panel() const;
  // The rows as built, by object name ("setting_voice_gender", "setting_qa", ...).
  QWidget* row(const QString& name) const;
  QList<QAbstractButton*> optionCards(const QString& block) const;
  QAbstractButton* clearRow() const;
  QAbstractButton* addCard() const;
  // The tap of the clear row: the confirm dialog, then the clear and the close with "clear".
  void askClear();

  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void rebuild();
  void buildModels(QBoxLayout* column);
  Task<> pickModel(int replaceIndex);

  int margin_;
  std::shared_ptr<ChatSetting> setting_;
  RoundedPanel* panel_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* body_ = nullptr;
};

// Opens the settings sheet of `botId` (black barrier at 196/255, 80/255 with side margins on
// the wide layout); after the close removes the ChatSetting controller and awaits
// `afterClose` with the result ("clear" or empty). The result.
Task<QString> openChatSettingSheet(QString botId, std::function<Task<>(QString)> afterClose);
