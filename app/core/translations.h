#pragma once

// Lookup of the interface texts. Screens hold translation keys and look their texts up when
// they build; there is one Simplified Chinese table, which is also the fallback of every
// locale, so the current locale never changes what a key shows.

#include <QtCore/QString>
#include <QtCore/qcontainerfwd.h>

// The text of `key`, or the key itself when the table lacks it, so that a misspelt key shows
// on screen instead of an empty label.
QString tr_(const QString& key);
QString tr_(const char* key);

// Like tr_, with every "#APPNAME#" replaced by the application's name.
QString trApp(const QString& key);

// The whole table, key to text; built once, on first use, and never changed afterwards.
const QHash<QString, QString>& translationTable();
