#pragma once
// One child process as an awaitable: started with an argument list (no shell), its standard
// input from the null device, its output handed over in arrival order.

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <optional>

#include "app/core/cancel_token.h"
#include "app/core/task.h"

struct ProcessExit {
  bool started = false;   // false: the program could not be started
  bool crashed = false;   // ended by a signal (also after a cancel)
  int exitCode = -1;
  QString error;          // why it did not start or end normally
  bool ok() const { return started && !crashed && exitCode == 0; }
};

struct ProcessOutput {
  std::function<void(const QByteArray&)> onStdout;
  std::function<void(const QByteArray&)> onStderr;
};

// Runs `program` with `arguments` until it ends; a cancel kills it.
Task<ProcessExit> runProcess(QString program, QStringList arguments, ProcessOutput output = {},
                             std::optional<CancelToken> cancel = std::nullopt);
