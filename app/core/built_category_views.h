#pragma once
// The category pages a tab page view has built so far, found by category id. A page the tab
// view disposed drops out by itself.

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QString>

template <class View>  // a QObject with a `categoryId` text
class BuiltCategoryViews {
 public:
  void add(View* view) {
    views_.removeAll(nullptr);
    views_.append(view);
  }
  void clear() { views_.clear(); }
  QList<View*> all() const {
    QList<View*> views;
    for (const QPointer<View>& v : views_)
      if (v) views.append(v.data());
    return views;
  }
  View* of(const QString& categoryId) const {
    for (const QPointer<View>& v : views_)
      if (v && v->categoryId == categoryId) return v.data();
    return nullptr;
  }

 private:
  QList<QPointer<View>> views_;
};
