#pragma once
// Readable names of C++ types, for log lines and error texts ("PaintCreateLogic").

#include <QtCore/QString>
#include <typeinfo>

QString typeName(const std::type_info& type);
