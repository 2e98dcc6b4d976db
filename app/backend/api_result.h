#pragma once
// The result of every plain back-end call: never an exception.

#include <QtCore/QJsonValue>
#include <QtCore/QString>

struct ApiResult {
  bool success = false;  // the reply's code is 10000
  QJsonValue data;       // the reply's data (the whole reply when it has none); see DioApi
  QString message;       // the reply's msg, or the failure's text
  qint64 code = -1;      // the reply's code; -1 when the call failed before one was read
};
