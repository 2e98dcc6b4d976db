#pragma once
// The mark the back end puts after a stopped answer ("/chatV2/stop" answers the text so far
// with it appended), kept after the answer's last block. Appended as it comes, it lands in
// whatever block the answer was cut in: a table's last row takes it as a cell, an open code
// fence as code.
//
//   m.msg = placeStopMark(reply.answer);   // "| 1 | 2 |（已停止）" -> "| 1 | 2 |\n\n（已停止）"

#include <QtCore/QString>

inline const QString kChatStopMark = QStringLiteral("（已停止）");

// `answer` with the mark at its end moved out of a table or an unclosed code fence (the fence
// closed first) behind a blank line; any other text, or one without the mark, as it is.
QString placeStopMark(const QString& answer);
