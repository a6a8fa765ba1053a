#include "ui/page/loadable_view.h"

#include <QVBoxLayout>

#include "ui/widgets/circular_progress_indicator.h"

LoadableViewBase::LoadableViewBase(QWidget* parent) : QWidget(parent), _layout(new QVBoxLayout(this)) {
  _layout->setContentsMargins(0, 0, 0, 0);
  _layout->setSpacing(0);
}

void LoadableViewBase::setContent(QWidget* content) {
  if (_content) {
    // Deleted later: the new state may come from a signal of the old view (a retry button).
    _layout->removeWidget(_content);
    _content->hide();
    _content->deleteLater();
  }
  _content = content;
  if (_content) {
    _content->setParent(this);
    _layout->addWidget(_content);
    _content->show();
  }
}

QWidget* LoadableViewBase::progressView() {
  auto* box = new QWidget(this);
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new CircularProgressIndicator(box), 0, Qt::AlignCenter);
  return box;
}
