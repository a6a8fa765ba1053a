#include "ui/kv/kv_search_field.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>

#include "ui/kv/kv_paint.h"
#include "ui/theme/app_style.h"
#include "ui/theme/kv_tokens.h"

// An icon of the field in the muted colour; with an action it is a tap target.
class KvSearchField::Glyph : public QWidget {
 public:
  Glyph(SymbolIcon icon, int size, std::function<void()> onTap, QWidget* parent)
      : QWidget(parent), _icon(icon), _onTap(std::move(onTap)) {
    setFixedSize(size, size);
    if (_onTap) setCursor(Qt::PointingHandCursor);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    material_symbols::paint(painter, rect(), _icon, KvTokens::of(this).mutedText, layoutDirection());
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (_onTap && event->button() == Qt::LeftButton) {
      event->accept();
    } else {
      QWidget::mousePressEvent(event);
    }
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (_onTap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
      event->accept();
      const std::function<void()> action = _onTap;
      action();
      return;
    }
    QWidget::mouseReleaseEvent(event);
  }

 private:
  SymbolIcon _icon;
  std::function<void()> _onTap;
};

KvSearchField::KvSearchField(Props props, QWidget* parent) : QWidget(parent), _props(std::move(props)) {
  setProperty(AppStyle::kOwnCaretProperty, true);
  setProperty(AppStyle::kCornerRadiusProperty, kRadius);  // the ring of the editor's focus goes round the field
  setFixedHeight(kHeight);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(kPadH, 0, kPadH, 0);
  row->setSpacing(0);
  auto* search = new Glyph(kSearchIcon, 19, {}, this);
  _editor = new KvLineEdit(_props.controller, _props.hint, 14, this);
  _editor->setAccessibleName(_props.hint);
  _clear = new Glyph(kClearIcon, 17, [this] { clear(); }, this);
  row->addWidget(search);
  row->addSpacing(10);
  row->addWidget(_editor, 1);
  row->addWidget(_clear);
  setFocusProxy(_editor);

  connect(_editor, &QLineEdit::textEdited, this, [this](const QString& text) { report(text); });
  // The clear icon is there while the controller holds text, whoever set it.
  _clear->setVisible(!_editor->text().isEmpty());
  connect(_editor, &QLineEdit::textChanged, this, [this](const QString& text) { _clear->setVisible(!text.isEmpty()); });
}

QWidget* KvSearchField::clearIcon() const { return _clear; }

void KvSearchField::report(const QString& text) {
  if (!_props.onChanged) return;
  const std::function<void(const QString&)> onChanged = _props.onChanged;
  onChanged(text);
}

// Emptying the controller is no edit of the user's: the one report is the one below.
void KvSearchField::clear() {
  if (_props.controller) {
    _props.controller->clear();
  } else {
    _editor->clear();
  }
  report(QString());
}

void KvSearchField::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const KvTokens& t = KvTokens::of(this);
  kv_paint::paintBox(painter, rect(), kRadius, t.surface, t.line, 1);
}
