#pragma once
// The style-5 model sheet: one row per model (its name over its one-line description), the
// chosen one marked with a light blue fill, a blue border and a check. A tap on a row
// chooses it and closes the sheet with it; dismissing the sheet chooses nothing.
//
//   std::optional<PlayModel> m = co_await ModelSheet::show(state.models, state.selectedModel);

#include <QtCore/QList>
#include <QtCore/QRectF>
#include <QtGui/QFont>
#include <QtWidgets/QWidget>
#include <optional>

#include "app/core/obs.h"
#include "app/core/task.h"
#include "app/state/play_records.h"

class ModelSheet : public QWidget {
 public:
  ModelSheet(QList<PlayModel> models, const PlayModel& chosen, QWidget* parent = nullptr);

  // In a sheet titled sheet_select_model_title: the tapped model, or nothing.
  static Task<std::optional<PlayModel>> show(QList<PlayModel> models, PlayModel chosen);

  const QList<PlayModel>& models() const { return models_; }
  const PlayModel& chosen() const { return chosen_.get(); }
  // The marked row (-1 when no row's model_id is the chosen one's).
  int markedIndex() const;
  // A row in the sheet's pixels, and where its name and its description are drawn.
  QRectF rowRect(int index) const;
  QRectF nameRect(int index) const;
  QRectF descRect(int index) const;
  // A tap on row `index`.
  void choose(int index);

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QFont nameFont() const;
  QFont descFont() const;
  QList<PlayModel> models_;
  Obs<PlayModel> chosen_;
};
