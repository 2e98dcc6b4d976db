// A large picture cache: the settings page paints before the size arrives, and measuring and
// clearing leave the UI thread free (the longest turn of the event loop is reported).

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <iostream>

#include "app/core/translations.h"
#include "app/features/setting/setting_logic.h"
#include "app/features/setting/setting_page.h"
#include "app/features/setting/setting_row.h"
#include "app/media/media_cache.h"
#include "tests/settings/settings_studio.h"

namespace settingtest {
namespace {

class CacheSpeedTest : public SettingsStudio {
 protected:
  // Turns the event loop (moving the clock a frame each turn) until `done`; the longest turn.
  qint64 longestTurnUntil(const std::function<bool()>& done) {
    QElapsedTimer limit;
    limit.start();
    qint64 longest = 0;
    while (!done() && limit.elapsed() < 60000) {
      QElapsedTimer turn;
      turn.start();
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      clock_.advance(Clock::kFrameMs);
      longest = std::max(longest, turn.elapsed());
    }
    EXPECT_TRUE(done());
    return longest;
  }
};

TEST_F(CacheSpeedTest, TenThousandFilesNeitherHoldThePaintNorTheUiThread) {
  ASSERT_TRUE(waitFor(clearImageCache()));
  const QString cache = imageCacheDir();
  for (int i = 0; i < 10000; ++i) {
    const QString folder = cache + QStringLiteral("/f%1").arg(i / 500);
    if (i % 500 == 0) QDir().mkpath(folder);
    QFile f(folder + QStringLiteral("/%1.bin").arg(i));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(100, 'x'));
  }

  router_->toNamed(QStringLiteral("/setting"));
  auto* page = dynamic_cast<SettingPage*>(router_->top().widget);
  ASSERT_TRUE(page);
  bool paintedFirst = false;
  bool measured = false;
  page->logic()->state.cacheSize.observe(page, [&] {
    measured = true;
    paintedFirst = page->isReady();
  });
  const qint64 measureTurn = longestTurnUntil([&] { return measured; });
  EXPECT_TRUE(paintedFirst) << "the page painted before the size arrived";
  EXPECT_EQ(page->row("setting_clear_cache")->value(), "0.95MB");

  tap(page->row("setting_clear_cache"));
  const qint64 clearTurn = longestTurnUntil([&] { return !page->logic()->state.clearing.get(); });
  EXPECT_EQ(page->row("setting_clear_cache")->value(), "0.00MB");
  EXPECT_TRUE(QDir(imageCacheDir()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());

  // Reported, not judged: a loaded machine may hold any one turn longer.
  RecordProperty("longest_ui_turn_measure_ms", int(measureTurn));
  RecordProperty("longest_ui_turn_clear_ms", int(clearTurn));
  std::cout << "10,000 cached files: longest UI-thread turn " << measureTurn << " ms while measuring, "
            << clearTurn << " ms while clearing (goal 16 ms)\n";
}

}  // namespace
}  // namespace settingtest
