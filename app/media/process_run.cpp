/*
 * Runs one child process and turns its signals into a single awaited result. The handlers pass
 * output on as it arrives, and the first of a normal end, a crash or a failed start completes the
 * result. The process object has no parent: it lives until that completion schedules its deletion.
 */
#include "app/media/process_run.h"

#include <QtCore/QProcess>

Task<ProcessExit> runProcess(QString program, QStringList arguments, ProcessOutput output,
                             std::optional<CancelToken> cancel) {
  // Cancelled beforehand, nothing is launched: started stays false and exitCode stays -1.
  if (cancel && cancel->isCancelled()) {
    ProcessExit exit;
    exit.error = QStringLiteral("cancelled");
    co_return exit;
  }
  Completer<ProcessExit> done;
  auto* process = new QProcess();
  process->setProgram(program);
  process->setArguments(arguments);
  // A child that reads its input meets the end at once instead of waiting for it.
  process->setStandardInputFile(QProcess::nullDevice());

  auto finish = [process, done](ProcessExit exit) mutable {
    // The result can be completed once, so a second ending signal is ignored.
    if (done.isCompleted()) return;
    process->disconnect();
    // Deletion is deferred because this runs inside one of the process's own signal handlers.
    process->deleteLater();
    done.complete(std::move(exit));
  };
  QObject::connect(process, &QProcess::readyReadStandardOutput, process, [process, output] {
    const QByteArray bytes = process->readAllStandardOutput();
    if (!bytes.isEmpty() && output.onStdout) output.onStdout(bytes);
  });
  QObject::connect(process, &QProcess::readyReadStandardError, process, [process, output] {
    const QByteArray bytes = process->readAllStandardError();
    if (!bytes.isEmpty() && output.onStderr) output.onStderr(bytes);
  });
  // Both channels are emptied before finish, which disconnects the handlers and lets the awaiting
  // caller go on.
  QObject::connect(process, &QProcess::finished, process,
                   [process, output, finish](int code, QProcess::ExitStatus status) mutable {
                     // Output that arrived together with the end.
                     const QByteArray out = process->readAllStandardOutput();
                     if (!out.isEmpty() && output.onStdout) output.onStdout(out);
                     const QByteArray err = process->readAllStandardError();
                     if (!err.isEmpty() && output.onStderr) output.onStderr(err);
                     ProcessExit exit;
                     exit.started = true;
                     exit.crashed = status == QProcess::CrashExit;
                     exit.exitCode = code;
                     if (exit.crashed) exit.error = process->errorString();
                     finish(exit);
                   });
  // A program that cannot start emits no finished signal, so without this handler the await would
  // never end.
  QObject::connect(process, &QProcess::errorOccurred, process,
                   [process, finish](QProcess::ProcessError error) mutable {
                     if (error != QProcess::FailedToStart) return;  // the end comes through finished
                     ProcessExit exit;
                     exit.error = process->errorString();
                     finish(exit);
                   });
  if (cancel) {
    const quint64 id = cancel->onCancel([process, done] {
      // Once the result is complete the process may already be deleted, so the pointer is not
      // touched then. A kill before that comes back through finished as a crash.
      if (!done.isCompleted()) process->kill();
    });
    QObject::connect(process, &QObject::destroyed, [cancel, id] { cancel->removeOnCancel(id); });
  }
  process->start();
  ProcessExit exit = co_await done.task();
  co_return exit;
}
