// The theme installed as the application's, drawn on a sample page (screenshots under
// build/screenshots/).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include "support/async_test.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"
#include "ui/theme/kv_text.h"
#include "ui/theme/kv_tokens.h"
#include "ui/widgets/app_messenger.h"
#include "ui/page/loadable_view.h"
#include "ui/page/page_section.h"
#include "support/test_paths.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace theme_install_test {

namespace {

// Draws a small clock face in code, so that the section can have an icon without an image file.
// The circle spans 6 to 34 and its 5 pixel pen adds 2.5 on either side, which leaves it whole
// within the 40 pixel pixmap.
QIcon glyphIcon() {
  QPixmap pm(40, 40);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::black, 5));
  p.drawEllipse(6, 6, 28, 28);
  p.drawLine(20, 12, 20, 21);
  p.drawLine(20, 21, 27, 25);
  return QIcon(pm);
}

// A page as the screens build them: header, a section with a trailing counter, a text field, a
// divider, monospaced times, the token swatches, the three loadable states and a snack bar.
struct SamplePage {
  // The root is held by value and the widgets below it are its Qt children, deleted along with it.
  // The pointers in this struct own nothing.
  QWidget root;
  QWidget* section = nullptr;
  QFrame* divider = nullptr;
  QLineEdit* field = nullptr;
  SnackMessenger* messenger = nullptr;

  explicit SamplePage(const AppTheme& theme) {
    // The theme goes in before anything else is built, so that the tokens read from the root on
    // the next line are those of this theme.
    theme_install::install(theme, &root);
    const KvTokens& t = KvTokens::of(&root);
    root.resize(560, 640);
    auto* column = new QVBoxLayout(&root);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);

    auto* title = new QLabel(QStringLiteral("Patient · Anna Berg"));
    theme.textTheme.headlineSmall.withWeight(700).applyTo(title);
    auto* subtitle = new QLabel(QStringLiteral("Next visit Tue 14:05 — هذا نص عربي"));
    theme.textTheme.bodyMedium.withColor(t.mutedText).applyTo(subtitle);
    column->addWidget(title);
    column->addWidget(subtitle);

    field = new QLineEdit();
    field->setPlaceholderText(QStringLiteral("Search patients"));
    divider = new QFrame();
    divider->setFrameShape(QFrame::HLine);
    auto* time = new QLabel(QStringLiteral("REC · 04:12"));
    KVText::mono(13, t.accent, 700, 0.3).applyTo(time);
    auto* counter = new QLabel(QStringLiteral("12"));
    KVText::mono(12, t.mutedText, 700).applyTo(counter);

    auto* swatches = new QWidget();
    auto* row = new QHBoxLayout(swatches);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    // One square per token, filled from a pixmap. Being plain colour, the squares make a wrong
    // token easy to spot in the saved screenshots.
    for (const QColor& c : {t.pageBackground, t.text, t.mutedText, t.surface, t.raisedSurface, t.line, t.accent,
                            t.accentTint, t.sage, t.amber, t.blue}) {
      auto* swatch = new QLabel();
      swatch->setFixedSize(32, 32);
      QPixmap pm(32, 32);
      pm.fill(c);
      swatch->setPixmap(pm);
      row->addWidget(swatch);
    }
    row->addStretch(1);
    auto* body = new QWidget();
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(10);
    // The casts give the list one element type. Without them the braces would mix pointers to
    // different classes and the loop would not compile.
    for (QWidget* w : {static_cast<QWidget*>(field), static_cast<QWidget*>(divider), static_cast<QWidget*>(time), swatches})
      bodyColumn->addWidget(w);
    section = new PageSection(QStringLiteral("Recent recordings"), glyphIcon(), {body}, counter);
    column->addWidget(section);

    auto* states = new QHBoxLayout();
    // The theme is captured by reference, so it has to outlive the views. The callers pass the
    // shared light and dark themes, which do.
    auto errorView = [&theme](QWidget* ctx, const QString& msg) {
      auto* l = new QLabel(msg, ctx);
      l->setAlignment(Qt::AlignCenter);
      theme.textTheme.bodyMedium.withColor(theme.colorScheme.error).applyTo(l);
      return l;
    };
    auto childView = [](QWidget* ctx, const QString& v) { return new QLabel(v, ctx); };
    // The same two builders serve the three states: childView turns a loaded value into a widget
    // and errorView does so for a failure's message.
    states->addWidget(new LoadableView<QString>(LoadInProgress{}, childView, errorView));
    states->addWidget(new LoadableView<QString>(Loaded<QString>{QStringLiteral("3 bookings today")}, childView, errorView));
    states->addWidget(new LoadableView<QString>(LoadFailed{QStringLiteral("Could not load")}, childView, errorView));
    column->addLayout(states);
    // Takes the spare height at the bottom, so that the content keeps its natural size at the top
    // of the page.
    column->addStretch(1);

    // The messenger is placed under the root before a snack is asked for, since showAppSnack() is
    // handed just the root and the text.
    messenger = new SnackMessenger(&root);
    root.show();
    app_messenger::showAppSnack(&root, QStringLiteral("Booking cancelled"));
    // Gives the layout and the snack bar time to settle before a test reads positions or pixels.
    pumpEvents(20);
  }
};

// Reads a pixel by its logical position. A grabbed image is stored in device pixels, so at a ratio
// of 2 the point (4, 4) is found at (8, 8). The name has the form #rrggbb and leaves the alpha
// out.
std::string pixelAt(const QImage& image, QPoint logical) {
  return image.pixelColor(logical * image.devicePixelRatio()).name().toStdString();
}

std::string hex(const QColor& c) { return c.name().toStdString(); }

TEST(ThemeInstall, SamplePageDrawsWithThePaletteInBothThemes) {
  // Saving an image does not create its directory, so this comes first. It does no harm when the
  // directory is already there.
  QDir().mkpath(QStringLiteral(DR_BINARY_DIR "/screenshots"));
  for (const AppTheme* theme : {&AppTheme::light(), &AppTheme::dark()}) {
    const char* name = theme->isDark() ? "dark" : "light";
    SCOPED_TRACE(name);
    SamplePage page(*theme);
    const KvTokens& t = theme->isDark() ? KvTokens::dark() : KvTokens::light();
    // Focus has to be off for the first picture, as a focused field would show the accent where
    // the plain border colour is expected.
    page.field->clearFocus();
    pumpEvents(5);
    const QImage shot = page.root.grab().toImage();
    ASSERT_TRUE(shot.save(QStringLiteral(DR_BINARY_DIR "/screenshots/sample_page_%1.png").arg(name)));

    // The column's margins are 24 pixels wide, so nothing but the background is drawn at (4, 4).
    EXPECT_EQ(pixelAt(shot, {4, 4}), hex(t.pageBackground)) << "page background";
    // The section sits directly in the root's layout, so its geometry is already in the root's
    // coordinates. The point is 6 pixels in from the right edge at half height, past the border
    // and to the right of the content.
    const QPoint sectionInside = page.section->geometry().topLeft() + QPoint(page.section->width() - 6, page.section->height() / 2);
    EXPECT_EQ(pixelAt(shot, sectionInside), hex(t.surface)) << "section surface";
    // The leftmost pixel column at half height, where the border runs straight and no rounded
    // corner blends it with the background.
    const QPoint sectionBorder = page.section->geometry().topLeft() + QPoint(0, page.section->height() / 2);
    EXPECT_EQ(pixelAt(shot, sectionBorder), hex(t.line)) << "section border";
    // The divider and the field lie deeper, inside the section's body, so their positions must be
    // mapped to the root before they can be used on its picture.
    const QRect dividerRect(page.divider->mapTo(&page.root, QPoint(0, 0)), page.divider->size());
    EXPECT_EQ(pixelAt(shot, {dividerRect.center().x(), dividerRect.center().y()}), hex(t.line)) << "divider";
    const QRect fieldRect(page.field->mapTo(&page.root, QPoint(0, 0)), page.field->size());
    EXPECT_EQ(pixelAt(shot, {fieldRect.center().x(), fieldRect.top()}), hex(t.line)) << "text field border";
    // 8 pixels in from the right end, away from the border and from the placeholder, which starts
    // at the left.
    EXPECT_EQ(pixelAt(shot, {fieldRect.right() - 8, fieldRect.center().y()}), hex(t.surface)) << "text field fill";
    // Focused, the field's border takes the accent.
    page.field->setFocus();
    pumpEvents(5);
    // This picture is of the field alone, so its points count from the field's own corner: half
    // the width and row 0 is the middle of the top border.
    const QImage focused = page.field->grab().toImage();
    EXPECT_EQ(pixelAt(focused, {page.field->width() / 2, 0}), hex(t.accent)) << "focused text field border";
    ASSERT_TRUE(page.messenger->isVisible());
    const QRect snack = page.messenger->geometry();
    // The picture taken earlier is used again, since the snack bar was already showing in it. The
    // bar is filled with the theme's text colour, and 20 pixels in from the right its own text is
    // out of the way.
    EXPECT_EQ(pixelAt(shot, {snack.right() - 20, snack.center().y()}), hex(t.text)) << "snack bar is inverted";
  }
}

TEST(ThemeInstall, WidgetsUnderAStyleSheetKeepTheThemeColours) {
  QWidget root;
  theme_install::install(AppTheme::dark(), &root);
  auto* card = new QFrame(&root);
  card->setObjectName(QStringLiteral("card"));
  // The rule names the card only, but in Qt a style sheet also brings the widgets below it under
  // the style sheet's drawing. That is where a child could lose the palette it inherits.
  card->setStyleSheet(QStringLiteral("QFrame#card { border: 1px solid gray; border-radius: 8px; }"));
  auto* label = new QLabel(QStringLiteral("Inside a styled card"), card);
  root.show();
  pumpEvents(5);
  EXPECT_EQ(label->palette().color(QPalette::WindowText), KvTokens::dark().text);
  // The theme was installed with a root widget, yet it must reach the application's palette too,
  // for windows that are not below that root.
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), KvTokens::dark().pageBackground);
}

}  // namespace

}  // namespace theme_install_test
