#pragma once
// The "/webview" page's controller: hands the page's address to the system browser through
// the URL launcher and closes the page 800 ms later. Only http and https addresses with a
// host are handed on; anything else (file:, custom schemes) is refused and the page still
// closes.

#include <QtCore/QString>

#include "app/core/logic.h"
#include "app/core/task.h"
#include "app/state/webview_state.h"

class WebViewLogic : public Logic {
 public:
  WebViewState state;

  void onInit() override;

  static constexpr int kCloseDelayMs = 800;

 private:
  Task<> launch();
  void closePage();
};
