// Shows a loadable value: a centred progress indicator while it loads, the error builder's view
// when it failed, the child builder's view once it is loaded.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <variant>

#include "ui/page/loadable.h"

class QVBoxLayout;

class LoadableViewBase : public QWidget {
  Q_OBJECT
 public:
  // The view shown now.
  QWidget* content() const { return _content; }

 protected:
  explicit LoadableViewBase(QWidget* parent);
  // Replaces the shown view (the previous one is deleted on a later turn); none shows nothing.
  void setContent(QWidget* content);
  QWidget* progressView();

 private:
  QVBoxLayout* _layout;
  QWidget* _content = nullptr;
};

template <typename T>
class LoadableView : public LoadableViewBase {
 public:
  // The builders get the view (the parent of what they build) and the value or the message.
  using ChildBuilder = std::function<QWidget*(QWidget* context, const T& value)>;
  using ErrorBuilder = std::function<QWidget*(QWidget* context, const QString& message)>;

  LoadableView(Loadable<T> state, ChildBuilder childBuilder, ErrorBuilder errorBuilder, QWidget* parent = nullptr)
      : LoadableViewBase(parent),
        _state(std::move(state)),
        _childBuilder(std::move(childBuilder)),
        _errorBuilder(std::move(errorBuilder)) {
    build();
  }

  const Loadable<T>& state() const { return _state; }

  // Shows another state.
  void setState(Loadable<T> state) {
    _state = std::move(state);
    build();
  }

 private:
  void build() {
    if (std::holds_alternative<LoadInProgress>(_state)) {
      setContent(progressView());
    } else if (const auto* failed = std::get_if<LoadFailed>(&_state)) {
      setContent(_errorBuilder ? _errorBuilder(this, failed->message) : nullptr);
    } else {
      setContent(_childBuilder ? _childBuilder(this, std::get<Loaded<T>>(_state).value) : nullptr);
    }
  }

  Loadable<T> _state;
  ChildBuilder _childBuilder;
  ErrorBuilder _errorBuilder;
};
