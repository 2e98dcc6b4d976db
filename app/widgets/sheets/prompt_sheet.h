#pragma once
// The AI writing sheet of the creation pages: a title, the prompt-tool switch page given the
// page's tool modules, and a close button. It completes with the text the user took from a
// tool ({ai_prompt: text}), or "" when it closed without one.
//
//   const QString text = co_await PromptSheet::show(tr_("aivideo_create_by_ai"), state.moduleList);

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <functional>

#include "app/core/task.h"

struct ModuleInfo;
class QWidget;

// Builds the switch page for a module list; filled by the prompt tools. While it is empty
// the sheet shows its title and close button only.
using PromptSwitchPageFactory = std::function<QWidget*(const QList<ModuleInfo>& modules)>;
void setPromptSwitchPageFactory(PromptSwitchPageFactory factory);

class PromptSheet {
 public:
  // Side margins in screen units: 256 in the wide layout, else 0 (also when the application
  // controller is not there, logged).
  static double sideMargin();
  static Task<QString> show(const QString& title, const QList<ModuleInfo>& modules);
  // The text a closing value gives: v's `ai_prompt`, "" for none, a missing or null key, or
  // a value that is no text (logged).
  static QString resultText(const QVariant& value);
};
