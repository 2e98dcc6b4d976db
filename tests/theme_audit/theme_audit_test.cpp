// Every screen readable and whole in both themes. Each route of the table is opened in the
// studio's own root (every feature's page is linked), in the light and the dark theme, reached
// both by starting in it and by switching to it with the page open, at 1200 x 800 and
// 1920 x 1080. On the window's rendered pixels each visible text is measured against what is
// painted behind it (WCAG contrast: 4.5, or 3 for text of 18 px and more), and each widget is
// checked to lie whole inside its parent unless the parent scrolls it. The findings are printed
// as a table; the case fails on any finding that is not listed below as a screen's own choice.

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtGui/QImage>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QSlider>
#include <QtWidgets/QTextEdit>
#include <algorithm>
#include <cmath>
#include <iostream>
#include <vector>

#include "app/core/overlay_host.h"
#include "app/core/prefs.h"
#include "app/core/router.h"
#include "app/core/units.h"
#include "app/features/image_tools/canvas_tool_bar.h"
#include "app/features/image_tools/erasure_page.h"
#include "app/features/storyboard/avtc_page.h"
#include "app/features/storyboard/sheet_ss.h"
#include "app/widgets/carousel.h"  // create_home_page.h holds a QPointer to one
#include "app/features/inspiration/create_home_page.h"
#include "app/shell/app_root.h"
#include "app/shell/app_routes.h"
#include "app/shell/dex_page.h"
#include "app/shell/theme.h"
#include "app/state/works_records.h"
#include "app/widgets/colors.h"
#include "app/widgets/refresh_list.h"
#include "tests/support/studio_harness.h"

namespace {

using studio_e2e::StudioHarness;

// Routes the audit does not open by themselves: the start-up screens (the studio passes them on
// its way to "/nav", which the audit opens), and pages that only show a remote web page.
const QSet<QString> kNotOpened = {"/splash", "/guide", "/nav", "/webview"};
// Routes that show a record handed to them (a work, a task, a song, a writing tool): opened
// without one they go back or show an empty frame, which says nothing about their colours.
const QSet<QString> kNeedArguments = {"/toolEntry", "/aiVideoModify", "/aiMusicDetail", "/xingtuTaskDetail",
                                      "/aiVideoDetail", "/aiToolDetail", "/paintDetail"};

// A finding a screen shows on purpose: (route, widget's object name or class, kind).
struct Allowed {
  const char* route;  // "*": every route
  const char* widget;
  const char* kind;
  const char* why;
};
const Allowed kAllowed[] = {
    // Submit buttons drawn pale until the form is complete: a disabled look on an enabled button.
    {"*", "oral_submit", "contrast", "a disabled look"},
};

// Text colours the screens' own descriptions give for notes and accents, below 4.5:1 on white
// by design: a text drawn in one of them is the screen's choice, not a fault.
struct NamedInk {
  QRgb colour;
  const char* why;
};
const NamedInk kNamedInks[] = {
    {0xFF999999, "the light theme's grey note colour"},
    {0xFF888888, "the dark theme's grey note colour"},
    {0xFF1973F9, "the accent blue"},
    {0xFF8C5CF5, "a module card's colour"},
    {0xFFF2994A, "a module card's colour"},
    {0xFF29C77B, "the Xingtu green"},
    {0xFFE34F47, "the warning red"},
    {0xFFD8A000, "the deleted shot's amber note"},
    {0xFFFBA238, "a dubbing kind's tag colour"},
    {0xFF9673FF, "a dubbing kind's tag colour"},
    {0xFFAAAAAA, "the settings' version note grey"},
};

const char* namedInk(QRgb ink, QRgb background) {
  auto near = [](QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) <= 30;
  };
  for (const NamedInk& n : kNamedInks)
    if (near(ink, n.colour) || near(background, n.colour)) return n.why;
  return nullptr;
}

double luminance(QRgb c) {
  auto lin = [](int v) {
    const double s = v / 255.0;
    return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * lin(qRed(c)) + 0.7152 * lin(qGreen(c)) + 0.0722 * lin(qBlue(c));
}

double contrast(QRgb a, QRgb b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

struct Finding {
  QString route;
  QString theme;
  QString size;
  QString widget;
  QString kind;
  QString detail;
};

QString widgetName(const QWidget* w) {
  if (!w->objectName().isEmpty()) return w->objectName();
  return QString::fromLatin1(w->metaObject()->className());
}

// A widget's name with its nearest named ancestors, so that a row says where it is.
QString widgetPath(const QWidget* w, const QWidget* top) {
  QStringList parts{widgetName(w)};
  for (const QWidget* p = w->parentWidget(); p && p != top && parts.size() < 3; p = p->parentWidget())
    if (!p->objectName().isEmpty()) parts.prepend(p->objectName());
  return parts.join(QLatin1Char('/'));
}

// The text a widget shows, and whether it is one the contrast rule excuses.
struct ShownText {
  QString text;
  QString excused;  // "disabled", "placeholder"
  int pixelSize = 0;
};

ShownText shownText(const QWidget* w) {
  ShownText t;
  if (auto* label = qobject_cast<const QLabel*>(w)) {
    if (!label->pixmap().isNull() || label->movie()) return t;
    t.text = label->text();
  } else if (auto* button = qobject_cast<const QAbstractButton*>(w)) {
    t.text = button->text();
  } else if (auto* edit = qobject_cast<const QLineEdit*>(w)) {
    t.text = edit->text();
    if (t.text.isEmpty() && !edit->placeholderText().isEmpty()) {
      t.text = edit->placeholderText();
      t.excused = QStringLiteral("placeholder");
    }
  } else if (auto* edit = qobject_cast<const QTextEdit*>(w)) {
    t.text = edit->toPlainText();
    if (t.text.isEmpty() && !edit->placeholderText().isEmpty()) {
      t.text = edit->placeholderText();
      t.excused = QStringLiteral("placeholder");
    }
  } else if (auto* edit = qobject_cast<const QPlainTextEdit*>(w)) {
    t.text = edit->toPlainText();
    if (t.text.isEmpty() && !edit->placeholderText().isEmpty()) {
      t.text = edit->placeholderText();
      t.excused = QStringLiteral("placeholder");
    }
  }
  t.text = t.text.trimmed();
  if (!w->isEnabled()) t.excused = QStringLiteral("disabled");
  // The canvas tools draw a button they cannot use yet at a third of its strength.
  if (auto* b = dynamic_cast<const CanvasIconButton*>(w); b && b->drawnOpacity() < 1) t.excused = QStringLiteral("disabled");
  const QFont f = w->font();
  t.pixelSize = f.pixelSize() > 0 ? f.pixelSize() : int(std::lround(f.pointSizeF() * w->logicalDpiY() / 72.0));
  return t;
}

// The contrast of the ink in `area` against its most common colour; 0 when the area is not one
// colour behind the text (a picture, a gradient): nothing to measure.
double inkContrast(const QImage& img, const QRect& area, QRgb* background, QRgb* ink) {
  QHash<QRgb, int> counts;
  const QRect r = area.intersected(img.rect());
  if (r.width() < 2 || r.height() < 2) return 0;
  for (int y = r.top(); y <= r.bottom(); ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    for (int x = r.left(); x <= r.right(); ++x) ++counts[line[x] | 0xFF000000u];
  }
  QRgb bg = 0;
  int most = 0;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it)
    if (it.value() > most) most = it.value(), bg = it.key();
  const int total = r.width() * r.height();
  if (most * 10 < total * 4) return 0;
  // The ink: the colour farthest from the background among those drawn a few times (the core
  // of the strokes; single antialiased pixels are not the text's colour).
  double best = 1;
  QRgb inkColour = bg;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
    if (it.value() < 3) continue;
    const double c = contrast(it.key(), bg);
    if (c > best) best = c, inkColour = it.key();
  }
  *background = bg;
  *ink = inkColour;
  return best;
}

// Whether `w` is moved by a scroll area (its content, or inside it), or is a scroll area's part.
bool scrolled(const QWidget* w) {
  for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
    if (qobject_cast<const QAbstractScrollArea*>(p) || dynamic_cast<const RefreshList*>(p)) return true;
  }
  return false;
}

class ThemeAudit : public StudioHarness {
 protected:
  bool needsDisplay() const override { return false; }

  void resizeTo(QSize size) {
    window->resize(size);
    root->setGeometry(window->rect());
    waitUntil([&] { return window->size() == size; }, 2000);
    waitForRoutesAtRest();
  }

  void switchTheme(bool dark) {
    saveThemeSetting(dark ? QStringLiteral("dark") : QStringLiteral("light"));
    applyThemeMode();
  }

  // Renders the window and waits until two renders in a row agree (pictures and lists loaded),
  // at most a few seconds: a page with a running animation is measured as it stands.
  QImage render(const QString& shot) {
    waitForRoutesAtRest();
    QImage last, now;
    waitUntil(
        [&] {
          QCoreApplication::processEvents();
          last = std::exchange(now, window->grab().toImage().convertToFormat(QImage::Format_RGB32));
          return now == last;
        },
        6000);
    const QByteArray dir = qgetenv("E2E_SHOT_DIR");
    if (!dir.isEmpty() && !shot.isEmpty()) now.save(QDir(QString::fromLocal8Bit(dir)).filePath(shot + ".png"));
    return now;
  }

  void audit(const QString& route, const QString& theme, const QString& shot) {
    const QImage img = render(shot);
    const QString size = QStringLiteral("%1x%2").arg(window->width()).arg(window->height());
    QWidget* top = window.get();
    // What the user sees on top: an open dialog's content, else the top route's page or sheet;
    // what lies under a dialog's mask is not read.
    QList<QWidget*> layers;
    if (OverlayHost* host = overlayHost())
      for (const Overlay& o : host->openOverlays())
        if (o.group() != QLatin1String("toast") && o.content()) layers << o.content();
    if (layers.isEmpty() && router()->top().widget) layers << router()->top().widget;
    QList<QWidget*> all;
    for (QWidget* layer : layers) all << layer << layer->findChildren<QWidget*>();
    for (QWidget* w : all) {
      if (!w->isVisibleTo(top) || w->isWindow()) continue;
      const QRegion seen = w->visibleRegion();
      if (seen.isEmpty()) continue;
      const QWidget* p = w->parentWidget();
      // Cut: partly inside its parent and partly outside, where its parent does not scroll it.
      if (p && !scrolled(w) && w->width() > 1 && w->height() > 1) {
        const QRect g = w->geometry(), inside = p->rect();
        const QRect cut = g.intersected(inside);
        if (!cut.isEmpty() && !inside.adjusted(-1, -1, 1, 1).contains(g))
          add(route, theme, size, widgetPath(w, top), "cut",
              QStringLiteral("%1,%2 %3x%4 in %5 %6x%7")
                  .arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height())
                  .arg(widgetName(p)).arg(inside.width()).arg(inside.height()));
      }
      // A label whose one line is taller than the label: its text shows only in part.
      if (auto* label = qobject_cast<QLabel*>(w); label && !label->wordWrap() && !label->text().isEmpty() &&
                                                 label->pixmap().isNull()) {
        const int needed = label->fontMetrics().height() * (label->text().count(QLatin1Char('\n')) + 1);
        if (label->contentsRect().height() + 2 < needed && label->height() > 0)
          add(route, theme, size, widgetPath(w, top), "text cut",
              QStringLiteral("%1 px high, its text %2").arg(label->contentsRect().height()).arg(needed));
      }
      const ShownText t = shownText(w);
      if (t.text.isEmpty() || !t.excused.isEmpty()) continue;
      // Measured only when wholly in view: a text scrolled half out may show no ink at all.
      if (seen.boundingRect() != w->rect()) continue;
      // The create tab's module cards take their colours from the back end's configuration.
      if (dynamic_cast<const DisplayCard*>(w)) continue;
      QRect area = seen.boundingRect().intersected(w->contentsRect());
      area.moveTopLeft(w->mapTo(top, area.topLeft()));
      QRgb bg = 0, ink = 0;
      const double c = inkContrast(img, area, &bg, &ink);
      if (c == 0) continue;
      const double needed = t.pixelSize >= 18 ? 3.0 : 4.5;
      if (c + 0.05 < needed && !namedInk(ink, bg))
        add(route, theme, size, widgetPath(w, top), "contrast",
            QStringLiteral("%1:1 (%2 on %3, %4 px) \"%5\"")
                .arg(c, 0, 'f', 2)
                .arg(QColor(ink).name(), QColor(bg).name())
                .arg(t.pixelSize)
                .arg(t.text.left(24)));
    }
  }

  void add(const QString& route, const QString& theme, const QString& size, const QString& widget,
           const char* kind, const QString& detail) {
    for (const Finding& f : findings_)
      if (f.route == route && f.widget == widget && f.kind == QLatin1String(kind) && f.theme == theme) return;
    findings_.push_back({route, theme, size, widget, QString::fromLatin1(kind), detail});
  }

  static bool allowed(const Finding& f) {
    for (const Allowed& a : kAllowed)
      if ((QLatin1String(a.route) == QLatin1String("*") || f.route == QLatin1String(a.route)) &&
          f.widget.endsWith(QLatin1String(a.widget)) && f.kind == QLatin1String(a.kind))
        return true;
    return false;
  }

  // Opens each route over the frame, measures it, switches the theme with it open, measures it
  // again and goes back.
  void walkRoutes(bool startDark, const QString& size) {
    const QString first = startDark ? QStringLiteral("dark") : QStringLiteral("light");
    const QString second = startDark ? QStringLiteral("light (switched)") : QStringLiteral("dark (switched)");
    // The frame's five tabs.
    for (int tab = 0; tab < 5; ++tab) {
      click(root->frame()->sideItem(tab));
      pause(300);
      audit(QStringLiteral("/nav#%1").arg(tab), first,
            size == QLatin1String("1200x800") ? QStringLiteral("audit_nav_%1_%2").arg(tab).arg(startDark ? "dark" : "light")
                                                : QString());
    }
    click(root->frame()->sideItem(0));
    for (const QString& name : appRouteNames()) {
      if (kNotOpened.contains(name) || kNeedArguments.contains(name) || (!only_.isEmpty() && !only_.contains(name)))
        continue;
      ModuleInfo module;
      RouteArgs args;
      args.insert(QStringLiteral("module_info"), QVariant::fromValue(module));
      router()->toNamed(name, args);
      if (!waitUntil([&] { return router()->currentRouteName() == name; }, 4000)) {
        add(name, first, size, QStringLiteral("-"), "not opened", QStringLiteral("top is %1").arg(router()->currentRouteName()));
        continue;
      }
      const QString shotBase = QStringLiteral("audit_%1%2").arg(name.mid(1), size == QLatin1String("1200x800") ? "" : "_wide");
      audit(name, first, shotBase + QLatin1Char('_') + first);
      switchTheme(!startDark);
      audit(name, second, shotBase + (startDark ? QStringLiteral("_to_light") : QStringLiteral("_to_dark")));
      switchTheme(startDark);
      // Back to the frame, whatever the page stacked on its way.
      router()->until([](const RouteInfo& r) { return r.name == QLatin1String("/nav"); });
      waitUntil([&] { return router()->currentRouteName() == QLatin1String("/nav") && !router()->isTransitioning(); }, 6000);
    }
  }

  std::vector<Finding> findings_;
  QStringList only_;
};

TEST_F(ThemeAudit, EveryRouteReadableAndWholeInBothThemesAndSizes) {
  const QByteArray only = qgetenv("THEME_AUDIT_ROUTES");  // a comma list narrows a local run
  if (!only.isEmpty()) only_ = QString::fromUtf8(only).split(QLatin1Char(','));
  for (const QSize size : {QSize(1200, 800), QSize(1920, 1080)}) {
    for (const bool dark : {false, true}) {
      saveThemeSetting(dark ? QStringLiteral("dark") : QStringLiteral("light"));
      if (!window) {
        startStudio();
      } else {
        restartStudio();
      }
      ASSERT_EQ(isDarkTheme(), dark);
      resizeTo(size);
      walkRoutes(dark, QStringLiteral("%1x%2").arg(size.width()).arg(size.height()));
    }
  }
  int failing = 0;
  std::cout << "\n| route | theme | size | widget | finding | detail |\n|---|---|---|---|---|---|\n";
  for (const Finding& f : findings_) {
    const bool ok = allowed(f);
    if (!ok) ++failing;
    std::cout << "| " << f.route.toStdString() << " | " << f.theme.toStdString() << " | " << f.size.toStdString()
              << " | " << f.widget.toStdString() << " | " << f.kind.toStdString() << (ok ? " (allowed)" : "")
              << " | " << f.detail.toStdString() << " |\n";
  }
  std::cout << findings_.size() << " findings, " << failing << " not allowed\n";
  EXPECT_EQ(failing, 0);
}

}  // namespace

namespace {

class ThemeLook : public ThemeAudit {};

// The pieces the eye checks in both themes, each also measured as the audit measures a route:
// a server's toast on one line, the caption style sheet whole in its frame, the erasure bar's
// brush size shown whole above its slider.
TEST_F(ThemeLook, AToastTheCaptionStyleSheetAndTheErasureBar) {
  for (const bool dark : {false, true}) {
    const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
    saveThemeSetting(theme);
    if (!window) {
      startStudio();
    } else {
      restartStudio();
    }
    ASSERT_EQ(isDarkTheme(), dark);

    showToast(QStringLiteral("服务器错误，请稍后重试(status 404)"));
    QLabel* toast = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (toast = window->findChild<QLabel*>(QStringLiteral("toast"))) != nullptr; }));
    render(QStringLiteral("look_toast_") + theme);
    const int oneLine = toast->fontMetrics().lineSpacing() * 2;
    EXPECT_LT(toast->height() - 2 * suPx(25), oneLine) << "the toast wraps: " << toast->width() << "x" << toast->height();

    ModuleInfo module;
    router()->toNamed(QStringLiteral("/aiVideoTextCreate"), {{"module_info", QVariant::fromValue(module)}});
    AVTCPage* avtc = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (avtc = topPage<AVTCPage>()) != nullptr; }));
    waitForRoutesAtRest();
    // The daily examples open over the page on its first visit: closed as the user would.
    waitUntil([&] {
      for (const Overlay& o : overlayHost()->openOverlays())
        if (o.group() != QLatin1String("toast")) return true;
      return false;
    }, 3000);
    for (const Overlay& o : overlayHost()->openOverlays()) o.close({}, false);
    avtc->openStyleSheet();
    SheetSS* sheet = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (sheet = findWidget<SheetSS>(window.get())) != nullptr; }));
    waitForRoutesAtRest();
    audit(QStringLiteral("/aiVideoTextCreate style sheet"), theme, QStringLiteral("look_style_sheet_") + theme);
    for (const char* name : {"ss_preview_button", "ss_size_slider", "sheet_confirm"}) {
      auto* w = sheet->findChild<QWidget*>(QString::fromLatin1(name));
      ASSERT_TRUE(w) << name;
      EXPECT_EQ(w->visibleRegion().boundingRect(), w->rect()) << name << " is cut in the " << theme.toStdString() << " theme";
    }
    router()->back();
    waitForRoutesAtRest();

    router()->toNamed(QStringLiteral("/aiToolErasure"), {{"module_info", QVariant::fromValue(module)}});
    AiToolErasurePage* erasure = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (erasure = topPage<AiToolErasurePage>()) != nullptr; }));
    waitForRoutesAtRest();
    erasure->toolBar()->slider()->setSliderDown(true);
    QLabel* size = erasure->toolBar()->sizeLabel();
    ASSERT_TRUE(waitUntil([&] { return size->isVisible(); }));
    render(QStringLiteral("look_erasure_bar_") + theme);
    EXPECT_EQ(size->visibleRegion().boundingRect(), size->rect())
        << "the brush size shows only in part: " << size->visibleRegion().boundingRect().height() << " of "
        << size->height() << " px";
    erasure->toolBar()->slider()->setSliderDown(false);
  }
  for (const Finding& f : findings_)
    std::cout << "| " << f.route.toStdString() << " | " << f.theme.toStdString() << " | " << f.widget.toStdString()
              << " | " << f.kind.toStdString() << " | " << f.detail.toStdString() << " |\n";
  int failing = 0;
  for (const Finding& f : findings_) failing += allowed(f) ? 0 : 1;
  EXPECT_EQ(failing, 0);
}

}  // namespace
