#pragma once
// Widget lookups by C++ type. Most of the program's widget classes carry no meta-object, and
// for them findChild<T*>/findChildren<T*> match any widget of the nearest class that has one.

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtWidgets/QWidget>

template <class T>
QList<T*> findWidgets(const QObject* root, const QString& name = QString()) {
  QList<T*> out;
  if (!root) return out;
  for (QWidget* w : root->findChildren<QWidget*>(name))
    if (auto* t = dynamic_cast<T*>(w)) out << t;
  return out;
}

template <class T>
T* findWidget(const QObject* root, const QString& name = QString()) {
  const QList<T*> all = findWidgets<T>(root, name);
  return all.isEmpty() ? nullptr : all.first();
}
