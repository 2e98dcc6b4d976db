#include "app/features/chat/stop_mark.h"

#include <QtCore/QList>
#include <QtCore/QStringView>
#include <optional>

namespace {

// A line split at its containers: quote marks and list markers.
struct StopMarkLine {
  QStringView body;  // what follows the containers
  QString prefix;    // how a line inside the same containers starts: markers as spaces
  int quotes = 0;
  bool listItem = false;  // the line starts a list item
};

struct StopMarkFence {
  QChar mark;
  qsizetype length = 0;
  QString closer;  // the closing line, indented into the opener's containers
};

bool isStopMarkBlank(QStringView line) { return line.trimmed().isEmpty(); }

bool isStopMarkSpace(QChar c) { return c == u' ' || c == u'\t'; }

StopMarkLine splitStopMarkLine(QStringView line) {
  StopMarkLine out;
  const qsizetype n = line.size();
  qsizetype i = 0;
  while (true) {
    while (i < n && isStopMarkSpace(line[i])) out.prefix += line[i++];
    if (i < n && line[i] == u'>') {
      out.prefix += line[i++];
      ++out.quotes;
      if (i < n && line[i] == u' ') out.prefix += line[i++];
      continue;
    }
    qsizetype m = i;
    if (m < n && (line[m] == u'-' || line[m] == u'*' || line[m] == u'+')) {
      ++m;
    } else {
      while (m < n && m - i < 9 && line[m] >= u'0' && line[m] <= u'9') ++m;
      if (m > i && m < n && (line[m] == u'.' || line[m] == u')'))
        ++m;
      else
        m = i;
    }
    if (m == i || m >= n || !isStopMarkSpace(line[m])) break;
    out.prefix += QString(m - i, u' ');
    out.listItem = true;
    i = m;
  }
  out.body = line.mid(i);
  return out;
}

std::optional<StopMarkFence> stopMarkFenceOpener(const StopMarkLine& line) {
  const QStringView b = line.body;
  if (b.isEmpty() || (b[0] != u'`' && b[0] != u'~')) return std::nullopt;
  qsizetype run = 0;
  while (run < b.size() && b[run] == b[0]) ++run;
  if (run < 3) return std::nullopt;
  // A backtick run followed by another backtick is inline code, not a fence.
  if (b[0] == u'`' && b.mid(run).contains(u'`')) return std::nullopt;
  return StopMarkFence{b[0], run, line.prefix + QString(run, b[0])};
}

bool closesStopMarkFence(QStringView line, const StopMarkFence& fence) {
  qsizetype i = 0;
  while (i < line.size() && (isStopMarkSpace(line[i]) || line[i] == u'>')) ++i;
  qsizetype run = 0;
  while (i + run < line.size() && line[i + run] == fence.mark) ++run;
  return run >= fence.length && isStopMarkBlank(line.mid(i + run));
}

// A row's cells as GFM counts them: one outer pipe each side dropped, split at unescaped pipes.
QList<QStringView> stopMarkCells(QStringView row) {
  QStringView r = row.trimmed();
  if (r.startsWith(u'|')) r = r.mid(1);
  if (r.endsWith(u'|') && !r.endsWith(u"\\|")) r.chop(1);
  QList<QStringView> cells;
  qsizetype start = 0;
  for (qsizetype i = 0; i < r.size(); ++i) {
    if (r[i] == u'\\') {
      ++i;
    } else if (r[i] == u'|') {
      cells << r.mid(start, i - start).trimmed();
      start = i + 1;
    }
  }
  cells << r.mid(start).trimmed();
  return cells;
}

bool isStopMarkDelimiterRow(QStringView body) {
  if (!body.contains(u'|') || !body.contains(u'-')) return false;
  for (QStringView cell : stopMarkCells(body)) {
    if (cell.startsWith(u':')) cell = cell.mid(1);
    if (cell.endsWith(u':')) cell.chop(1);
    if (cell.isEmpty()) return false;
    for (QChar c : cell)
      if (c != u'-') return false;
  }
  return true;
}

bool startsStopMarkHeading(QStringView body) {
  qsizetype run = 0;
  while (run < body.size() && body[run] == u'#') ++run;
  return run >= 1 && run <= 6 && (run == body.size() || isStopMarkSpace(body[run]));
}

}  // namespace

QString placeStopMark(const QString& answer) {
  if (!answer.endsWith(kChatStopMark)) return answer;
  const QString before = answer.chopped(kChatStopMark.size());
  const QList<QStringView> lines = QStringView(before).split(u'\n');

  std::optional<StopMarkFence> fence;
  std::optional<StopMarkLine> header;  // the line above, when it could head a table
  bool inTable = false;
  int tableQuotes = 0;
  qsizetype lastFilled = -1, lastCloser = -1, lastRow = -1;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    QStringView line = lines[i];
    if (line.endsWith(u'\r')) line.chop(1);
    const bool blank = isStopMarkBlank(line);
    if (!blank) lastFilled = i;
    if (fence) {
      if (closesStopMarkFence(line, *fence)) {
        fence.reset();
        lastCloser = i;
      }
      continue;
    }
    if (blank) {
      inTable = false;
      header.reset();
      continue;
    }
    const StopMarkLine split = splitStopMarkLine(line);
    if (std::optional<StopMarkFence> opened = stopMarkFenceOpener(split)) {
      fence = opened;
      inTable = false;
      header.reset();
      continue;
    }
    if (inTable) {
      // Any line goes on the table as a row until a blank line or another block's start.
      if (split.quotes == tableQuotes && !split.listItem && !startsStopMarkHeading(split.body)) {
        lastRow = i;
        continue;
      }
      inTable = false;
    } else if (header && header->quotes == split.quotes && isStopMarkDelimiterRow(split.body) &&
               stopMarkCells(header->body).size() == stopMarkCells(split.body).size()) {
      inTable = true;
      tableQuotes = split.quotes;
      lastRow = i;
      header.reset();
      continue;
    }
    if (split.body.contains(u'|'))
      header = split;
    else
      header.reset();
  }

  if (fence) {
    QString out = before;
    if (!out.endsWith(u'\n')) out += u'\n';
    return out + fence->closer + QStringLiteral("\n\n") + kChatStopMark;
  }
  if (lastFilled < 0) return answer;
  // The mark joins the last line; past a blank line it starts a paragraph of its own.
  const qsizetype breaks = lines.size() - 1 - lastFilled;
  if (breaks >= 2) return answer;
  const bool joinsCloser = lastCloser == lastFilled && breaks == 0;
  const bool joinsRow = lastRow == lastFilled;
  if (!joinsCloser && !joinsRow) return answer;
  return before + QString(2 - breaks, u'\n') + kChatStopMark;
}
