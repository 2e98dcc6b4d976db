// The tool form and a stored answer readable in both themes, started in one and switched to with
// the page shown, in a window whose own colour is the engine view's light one, as the studio
// hosts its pages: the field labels and an unchosen chip, and the answer's text, each against
// what is drawn behind it; and a text field's paste picture against the field.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtGui/QImage>
#include <QtGui/QPalette>
#include <QtWidgets/QAbstractButton>
#include <memory>

#include "app/features/tools/ai_writer_entry_logic.h"
#include "app/core/obs.h"
#include "app/features/tools/tools_generate_logic.h"
#include "app/paint/colors.h"
#include "app/shell/theme.h"
#include "app/widgets/forms/tool_form_fields.h"
#include "app/widgets/text/writer_answer_view.h"
#include "tests/theme_audit/theme_probe.h"
#include "tests/writer/writer_pages_fixture.h"

namespace {

using writertest::WriterPagesFixture;

// The engine view's own colour (engine/src/engine_view.cpp), in either theme.
constexpr QColor kHostViewColour(0xF5, 0xF6, 0xF8);

struct Read {
  QString what;
  QWidget* widget;
  bool inner = false;  // only its middle: a chip's outline is not its text
};

class WriterThemeTest : public WriterPagesFixture {
 protected:
  void SetUp() override {
    WriterPagesFixture::SetUp();
    QPalette p = window->palette();
    p.setColor(QPalette::Window, kHostViewColour);
    window->setPalette(p);
  }
  void TearDown() override {
    useTheme(false);
    WriterPagesFixture::TearDown();
  }
  void useTheme(bool dark) {
    saveThemeSetting(dark ? QStringLiteral("dark") : QStringLiteral("light"));
    applyThemeMode();
    settle();
  }
  // Each read's text against what the window shows behind it.
  void expectReadable(const QList<Read>& reads, const char* theme) {
    const QImage img = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (const Read& r : reads) {
      ASSERT_TRUE(r.widget) << r.what.toStdString();
      QRect area(r.widget->mapTo(window.get(), QPoint()), r.widget->size());
      if (r.inner) area.adjust(area.width() / 4, area.height() / 4, -area.width() / 4, -area.height() / 4);
      QRgb bg = 0, ink = 0;
      const double c = theme_probe::inkContrast(img, area, &bg, &ink);
      EXPECT_GE(c, 4.5) << theme << ": " << r.what.toStdString() << " " << QColor(ink).name().toStdString() << " on "
                        << QColor(bg).name().toStdString();
    }
  }
};

QWidget* labelled(QWidget* page, const QString& name) {
  for (QWidget* w : page->findChildren<QWidget*>())
    if (w->accessibleName() == name && !qobject_cast<QAbstractButton*>(w)) return w;
  return nullptr;
}

TEST_F(WriterThemeTest, FormAndStoredAnswerReadInEitherThemeAlsoAfterASwitch) {
  struct Case {
    const char* name;
    bool startDark;
    bool switched;
  };
  const Case cases[] = {{"light", false, false}, {"dark", true, false}, {"light to dark", false, true},
                        {"dark to light", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    useTheme(c.startDark);

    ToolInfo tool;
    tool.tool_id = QStringLiteral("101");
    tool.title = QStringLiteral("AI写作文");
    auto* form = open<AiWriterEntryPage>(QStringLiteral("/toolEntry"), {{"tool_info", QVariant::fromValue(tool)}});
    ASSERT_TRUE(form && settleUntil([&] { return form->logic()->state.formLoaded && !form->chipFields().isEmpty(); }));
    if (c.switched) useTheme(!c.startDark);
    settle();
    QAbstractButton* unchosen = nullptr;
    for (QAbstractButton* chip : form->chipFields().first()->chips())
      if (!chip->isChecked() && !unchosen) unchosen = chip;
    expectReadable({{QStringLiteral("label 主题"), labelled(form, QStringLiteral("主题"))},
                    {QStringLiteral("label 风格"), labelled(form, QStringLiteral("风格"))},
                    {QStringLiteral("unchosen chip"), unchosen, true}},
                   c.name);
    home();

    useTheme(c.startDark);
    auto* answer = open<ToolsGeneratePage>(QStringLiteral("/toolGenerate"), {{"log_id", QStringLiteral("8800")}});
    ASSERT_TRUE(answer && settleUntil([&] { return !answer->logic()->state.loading.get(); }));
    if (c.switched) useTheme(!c.startDark);
    settle();
    expectReadable({{QStringLiteral("answer"), answer->answerView()}}, c.name);
    home();
  }
}

TEST_F(WriterThemeTest, APastePictureStandsOutOfItsFieldInEitherThemeAlsoAfterASwitch) {
  struct Case {
    const char* name;
    bool startDark;
    bool switched;
  };
  const Case cases[] = {{"light", false, false}, {"dark", true, false}, {"light to dark", false, true},
                        {"dark to light", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    useTheme(c.startDark);
    ToolTextFieldOptions o;
    o.pasteButton = true;
    auto field = std::make_unique<ToolTextField>(std::make_shared<Obs<QString>>(QStringLiteral("文案")), o, window.get());
    field->resize(600, field->sizeHint().height());
    field->show();
    settle();
    if (c.switched) useTheme(!c.startDark);
    QAbstractButton* paste = field->pasteButton();
    ASSERT_TRUE(paste);
    const QImage img = field->grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (const QByteArray dir = qgetenv("E2E_SHOT_DIR"); !dir.isEmpty())
      img.save(QDir(QString::fromLocal8Bit(dir)).filePath(QStringLiteral("paste_field_%1.png").arg(QString::fromLatin1(c.name).replace(' ', '_'))));
    // The picture stands first, a square of the button's height; its text follows it.
    const QRect picture(paste->mapTo(field.get(), QPoint()), QSize(paste->height(), paste->height()));
    QRgb bg = 0, ink = 0;
    const double contrast = theme_probe::inkContrast(img, picture, &bg, &ink);
    EXPECT_GE(contrast, 3.0) << QColor(ink).name().toStdString() << " on " << QColor(bg).name().toStdString();
  }
}

}  // namespace
