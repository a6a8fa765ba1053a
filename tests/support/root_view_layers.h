// The layers of the root view as the whole window shows them: the content at the bottom, open
// overlays (the sign-in modal and its barrier) above it. A child added later stands above its
// older siblings, so a content rebuilt after a modal opened would cover the modal.
#pragma once

#include <QLabel>
#include <QRegularExpression>
#include <QList>
#include <QSize>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

#include "app/my_app.h"
#include "ui/widgets/modal_overlay.h"

namespace root_view_layers {

// The root view inside a plain view of `size`, shown, as the engine's view holds it in the product.
struct RootViewHost {
  QWidget view;
  MyApp* app;
  explicit RootViewHost(QSize size) {
    auto* layout = new QVBoxLayout(&view);
    layout->setContentsMargins(0, 0, 0, 0);
    app = new MyApp();
    layout->addWidget(app);
    view.resize(size);
    view.show();
  }
};

// The root's child widgets from the bottom to the top.
inline QList<QWidget*> stack(const QWidget* root) {
  QList<QWidget*> widgets;
  for (QObject* child : root->children())
    if (auto* w = qobject_cast<QWidget*>(child)) widgets << w;
  return widgets;
}

// The shell's current tab page (each page is named by its tab id and "_page"), once it is shown.
inline QWidget* placeholder(const MyApp& app) {
  if (!app.content()) return nullptr;
  for (QWidget* page : app.content()->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^[a-z]+_page$"))))
    if (page->isVisible()) return page;
  return nullptr;
}

// Empty when `modal` stands above the content of `app`: later in the root's stacking order, and
// the widget that the window finds at the middle of the content's current tab page belongs to the
// modal. Otherwise what is wrong.
inline QString modalAboveContent(const MyApp& app, const ModalOverlay* modal) {
  if (!modal) return QStringLiteral("no modal is open");
  const QList<QWidget*> layers = stack(&app);
  const qsizetype content = layers.indexOf(app.content());
  const qsizetype overlay = layers.indexOf(const_cast<ModalOverlay*>(modal));
  if (content < 0 || overlay < 0) return QStringLiteral("the content or the modal is not a child of the root view");
  if (content > overlay)
    return QStringLiteral("the content (layer %1) stands above the modal (layer %2)").arg(content).arg(overlay);
  const QWidget* label = placeholder(app);
  if (!label) return QStringLiteral("the content shows no tab page");
  QWidget* window = app.window();
  const QPoint at = window->mapFromGlobal(label->mapToGlobal(label->rect().center()));
  QWidget* hit = window->childAt(at);
  if (hit != modal && !modal->isAncestorOf(hit))
    return QStringLiteral("at the tab page the window shows %1 \"%2\", not the modal")
        .arg(QString::fromLatin1(hit ? hit->metaObject()->className() : "nothing"),
             hit ? hit->objectName() : QString());
  return {};
}

}  // namespace root_view_layers
