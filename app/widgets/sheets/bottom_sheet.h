#pragma once
// The application's modal bottom sheet: an unnamed modal route of the router over the page
// area, with a rounded top, an optional heading, an optional close button and the caller's
// content. The caller waits for the value the sheet closes with:
//
//   QVariant picked = co_await MiSheet::show(list, {.title = tr_("...")});
//
// The content ends the sheet with a value through MiSheet::close(widgetInside, value) (or
// router().back(value) while the sheet is on top). Back requests, a tap outside, the close
// button and a drag down end it without one.

#include <QtCore/QMetaType>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <functional>
#include <optional>

#include "app/core/task.h"

class QWidget;

struct MiSheetOptions {
  QString title{};                   // heading; shown only when not empty
  std::optional<QString> subtitle{};  // beside the heading, whenever given
  // Completes when the sheet closes; a caller may complete its own earlier, and the sheet's
  // later value is then ignored.
  std::optional<Completer<QVariant>> completer{};
  // The type the caller expects; a value of another type completes as null. Unknown: any.
  QMetaType resultType{};
  double leftPadding = 40;  // screen units round the content
  double rightPadding = 40;
  double topPadding = 24;
  bool dismissible = true;  // a tap outside and a back request close it; shows the close button
  bool draggable = true;    // dragging it down closes it
  // No panel, heading, close button, padding or side margins: the content, as wide as the
  // page area, draws its own.
  bool transparent = false;
};

class MiSheet {
 public:
  // Opens `content` (the sheet takes it) in a sheet; completes with the value it closed with.
  static Task<QVariant> show(QWidget* content, MiSheetOptions options = {});
  // Closes the sheet holding `inside` with `value`; false when `inside` is in no open sheet.
  static bool close(QWidget* inside, const QVariant& value = {});

  // Tells the sheets whether the wide layout is on. The query may throw when the application
  // controller cannot be reached; the sheet then logs it and opens without side margins.
  static void setWideLayoutQuery(std::function<bool()> query);
  // The query's answer; throws when no query is installed or the controller is not there.
  static bool wideLayout();

  // Scrim behind a sheet.
  static constexpr quint32 kMaskArgb = 0x8A000000;
};
