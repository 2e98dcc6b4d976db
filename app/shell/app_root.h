#pragma once
// The root of the interface, built inside RestartScope: it registers AppLogic for the whole
// run, holds the translation table and the app's locale, applies the stored theme mode, keeps
// the screen units and the wide-layout flag current, and builds the main frame with the
// navigator in its page area, starting at "/splash". Overlays sit over the window.

#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtWidgets/QWidget>
#include <memory>

#include "app/backend/device_locale.h"
#include "app/core/task.h"

class AppLogic;
class DexPage;
class Router;
struct AppState;
struct RefreshTexts;

class AppRoot : public QWidget {
 public:
  // `window`: the widget the overlays and the screen units follow (the engine's view).
  explicit AppRoot(QWidget* window, QWidget* parent = nullptr);
  ~AppRoot() override;

  const std::shared_ptr<AppLogic>& logic() const { return logic_; }
  AppState& appState() const;
  DexPage* frame() const { return frame_; }
  Router* router() const { return router_.get(); }
  // Empty until loadLanguage has answered.
  const LocaleTag& rootLocale() const { return locale_; }
  // The locale the app uses: the root's, else the device's.
  LocaleTag appLocale() const;
  // The translation holder: locale key -> table; only "zh_CN".
  const QHash<QString, const QHash<QString, QString>*>& translations() const { return translations_; }

  // The system's light or dark setting changed: acts only while the recorded lifecycle state
  // is "inactive".
  void onPlatformBrightnessChanged();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void layoutPass();
  void watchFirstFrame();
  void watchFirstNavFrame();

  std::shared_ptr<AppLogic> logic_;
  QHash<QString, const QHash<QString, QString>*> translations_;
  LocaleTag locale_;
  DexPage* frame_ = nullptr;
  std::unique_ptr<Router> router_;
};

// Completes once the application root last built has painted its first frame: at once when
// it has (or when no root is being shown, as for a screen on its own), after the next frame
// tick when its window does not paint (kept hidden), and when the root goes.
Task<> firstFrameShown();

// "zh" -> zh_CN, "zh_hant" -> zh_TW, "en" -> en_US, anything else zh_CN.
LocaleTag localeFromLanguageType(const QString& languageType);
// The app's locale from the language type; schedules applyLocaleLater while `owner` lives.
Task<LocaleTag> loadLanguage(QPointer<QObject> owner);
// Makes `locale` the app's locale 10 ms later, with its pull-to-refresh texts.
void applyLocaleLater(const LocaleTag& locale, QObject* owner);
// The pull-to-refresh texts of the app's locale (Chinese until a locale says otherwise).
const RefreshTexts& localeRefreshTexts();
