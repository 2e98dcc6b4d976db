#pragma once
// The strip of quick module buttons above the chat input: one button per module record,
// with its built-in icon and its quick-button title; a tap opens the module without the
// guide check, through the opener the module dispatch installs (widgets cannot name it).
// The chat home owns the list (its fetch and its rebuilds) and hands it over.

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QScrollArea>
#include <functional>

#include "app/state/works_records.h"

class QHBoxLayout;

// Opens a module without the guide check; installed once by the module dispatch. Until then a
// tap is logged and does nothing.
void setQuickModuleOpener(std::function<void(const ModuleInfo&)> open);

class QuickAccessButton : public QAbstractButton {
 public:
  explicit QuickAccessButton(const ModuleInfo& module, QWidget* parent = nullptr);
  const ModuleInfo& module() const { return module_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ModuleInfo module_;
};

class QuickAccess : public QScrollArea {
 public:
  explicit QuickAccess(QWidget* parent = nullptr);

  // Rebuilds the row; an empty list hides the strip so it takes no space.
  void setModules(const QList<ModuleInfo>& modules);
  const QList<ModuleInfo>& modules() const { return modules_; }
  QList<QuickAccessButton*> buttons() const;

  // The built-in picture purpose of the record's icon, chosen by its `type` alone.
  static QString iconPurposeFor(const ModuleInfo& module);
  // The icon picture's bytes.
  static QByteArray iconFor(const ModuleInfo& module);
  // A record without a title takes its quick-button title (the record itself changes, so
  // the page shows it); then the module opens without the guide.
  static void onButtonTap(ModuleInfo& module);

  QSize sizeHint() const override;

 protected:
  void wheelEvent(QWheelEvent* event) override;

 private:
  void applyScale();

  QList<ModuleInfo> modules_;
  QWidget* row_ = nullptr;
  QHBoxLayout* layout_ = nullptr;
};
