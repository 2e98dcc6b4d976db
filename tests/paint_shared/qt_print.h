/*
 * Lets googletest show strings, sizes and rectangles readably. The overloads sit in the global
 * namespace beside Qt's types, because googletest finds PrintTo by argument-dependent lookup;
 * inside another namespace they would be passed over.
 */
#pragma once
// How failing checks print Qt values.

#include <QtCore/QRectF>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QSize& s, std::ostream* os) { *os << s.width() << "x" << s.height(); }
inline void PrintTo(const QRect& r, std::ostream* os) {
  *os << "(" << r.x() << ", " << r.y() << ", " << r.width() << "x" << r.height() << ")";
}
inline void PrintTo(const QRectF& r, std::ostream* os) {
  *os << "(" << r.x() << ", " << r.y() << ", " << r.width() << "x" << r.height() << ")";
}
