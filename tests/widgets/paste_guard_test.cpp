// Ctrl+V into the text edits with nothing on the clipboard: Qt 6.4 crashes there unless the
// guard takes the paste; with text on the clipboard the paste goes through as before.
#include <gtest/gtest.h>

#include <QtCore/QMimeData>
#include <QtGui/QClipboard>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QTextEdit>
#include <functional>
#include <memory>

#include "app/widgets/text/paste_guard.h"

namespace {

TEST(EmptyPasteGuardTest, AnEmptyClipboardPastesNothingAndTextStillPastes) {
  installEmptyPasteGuard();
  struct Row {
    const char* name;
    std::function<QWidget*()> make;
    std::function<QString(QWidget*)> text;
  };
  const Row rows[] = {
      {"plain text edit", [] { return new QPlainTextEdit(QStringLiteral("kept")); },
       [](QWidget* w) { return static_cast<QPlainTextEdit*>(w)->toPlainText(); }},
      {"rich text edit", [] { return new QTextEdit(QStringLiteral("kept")); },
       [](QWidget* w) { return static_cast<QTextEdit*>(w)->toPlainText(); }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::unique_ptr<QWidget> edit(r.make());
    edit->show();
    edit->setFocus();
    QGuiApplication::clipboard()->setMimeData(new QMimeData);  // no format at all
    QTest::keyClick(edit.get(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(r.text(edit.get()), QStringLiteral("kept"));

    QGuiApplication::clipboard()->setText(QStringLiteral("+pasted"));
    QTest::keyClick(edit.get(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(edit.get(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(r.text(edit.get()), QStringLiteral("kept+pasted"));
  }
}

}  // namespace
