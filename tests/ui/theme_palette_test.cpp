// The two themes and the design tokens against the palette of the design system.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/theme/theme_install.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/kv_text.h"
#include "ui/theme/kv_tokens.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace theme_palette_test {

namespace {

// Writes a colour as eight upper-case digits, alpha first, so a failed comparison prints both
// colours legibly. The padding keeps the width when alpha is below 0x10: an alpha of 0x0A would
// otherwise print as a single digit.
QString hex(const QColor& c) { return QString::number(c.rgba(), 16).toUpper().rightJustified(8, '0'); }

// One token with its expected colour in each theme, written as 0xAARRGGBB. The member pointer lets
// a single loop read the same field from the light and the dark set.
struct TokenRow {
  const char* name;
  QColor KvTokens::*field;
  QRgb light;
  QRgb dark;
};

TEST(ThemeTokens, EveryTokenOfBothSetsMatchesThePalette) {
  const TokenRow rows[] = {
      {"pageBackground", &KvTokens::pageBackground, 0xFFFAF6F1, 0xFF1A1612},
      {"text", &KvTokens::text, 0xFF1F1916, 0xFFF3EBE0},
      {"mutedText", &KvTokens::mutedText, 0xFF7A6F66, 0xFF8A7D72},
      {"surface", &KvTokens::surface, 0xFFFDFBF7, 0xFF231E19},
      {"raisedSurface", &KvTokens::raisedSurface, 0xFFF3EBE0, 0xFF2C251F},
      {"line", &KvTokens::line, 0xFFE8DFD3, 0xFF3A312A},
      {"accent", &KvTokens::accent, 0xFFC8533A, 0xFFE87A5E},
      {"accentTint", &KvTokens::accentTint, 0x1FC8533A, 0x2EE87A5E},
      {"sage", &KvTokens::sage, 0xFF7A8C6A, 0xFF9EB088},
      {"amber", &KvTokens::amber, 0xFFD68B3E, 0xFFE8A55E},
      {"blue", &KvTokens::blue, 0xFF2A4360, 0xFFA8C4E0},
  };
  for (const TokenRow& row : rows) {
    SCOPED_TRACE(row.name);
    // fromRgba keeps the alpha byte, which QColor's constructor from a QRgb drops. The light
    // accentTint 0x1FC8533A would otherwise be expected as FFC8533A and the row would fail.
    EXPECT_EQ(hex(KvTokens::light().*row.field), hex(QColor::fromRgba(row.light)));
    EXPECT_EQ(hex(KvTokens::dark().*row.field), hex(QColor::fromRgba(row.dark)));
  }
  // The flag is not a colour, so it has no row in the table. Other tests here rely on it to tell
  // which set they were given.
  EXPECT_FALSE(KvTokens::light().isDark);
  EXPECT_TRUE(KvTokens::dark().isDark);
}

// One role of the colour scheme with its expected colours. A null token means the row is held
// against the literals alone.
struct RoleRow {
  const char* role;
  QColor AppColorScheme::*field;
  QRgb light;
  QRgb dark;
  QColor KvTokens::*token;  // the token that carries the same colour, if any
};

// Holds each role against the literal palette first, then against the matching token, so the
// scheme and the tokens can't drift apart unnoticed.
TEST(ThemeTokens, ColourSchemesCarryThePaletteAndAgreeWithTheTokens) {
  const QRgb white = 0xFFFFFFFF;
  const RoleRow rows[] = {
      {"surface", &AppColorScheme::surface, 0xFFFDFBF7, 0xFF231E19, &KvTokens::surface},
      {"onSurface", &AppColorScheme::onSurface, 0xFF1F1916, 0xFFF3EBE0, &KvTokens::text},
      {"onSurfaceVariant", &AppColorScheme::onSurfaceVariant, 0xFF7A6F66, 0xFF8A7D72, &KvTokens::mutedText},
      {"surfaceContainerHighest", &AppColorScheme::surfaceContainerHighest, 0xFFF3EBE0, 0xFF2C251F,
       &KvTokens::raisedSurface},
      {"outlineVariant", &AppColorScheme::outlineVariant, 0xFFE8DFD3, 0xFF3A312A, &KvTokens::line},
      {"primary", &AppColorScheme::primary, 0xFFC8533A, 0xFFE87A5E, &KvTokens::accent},
      {"secondary", &AppColorScheme::secondary, 0xFF7A8C6A, 0xFF7A8C6A, nullptr},
      {"error", &AppColorScheme::error, 0xFFC8533A, 0xFFC8533A, nullptr},
      {"onPrimary", &AppColorScheme::onPrimary, white, white, nullptr},
      {"onSecondary", &AppColorScheme::onSecondary, white, white, nullptr},
      {"onError", &AppColorScheme::onError, white, white, nullptr},
      // Roles the palette leaves open take their defaults from the named ones.
      {"tertiary", &AppColorScheme::tertiary, 0xFF7A8C6A, 0xFF7A8C6A, nullptr},
      {"primaryContainer", &AppColorScheme::primaryContainer, 0xFFC8533A, 0xFFE87A5E, nullptr},
      {"errorContainer", &AppColorScheme::errorContainer, 0xFFC8533A, 0xFFC8533A, nullptr},
      {"onErrorContainer", &AppColorScheme::onErrorContainer, white, white, nullptr},
      {"outline", &AppColorScheme::outline, 0xFF1F1916, 0xFFF3EBE0, nullptr},
  };
  for (const RoleRow& row : rows) {
    SCOPED_TRACE(row.role);
    EXPECT_EQ(hex(AppTheme::light().colorScheme.*row.field), hex(QColor::fromRgba(row.light)));
    EXPECT_EQ(hex(AppTheme::dark().colorScheme.*row.field), hex(QColor::fromRgba(row.dark)));
    // A token fits only if it agrees in both themes. The secondary role stays 7A8C6A in the dark
    // theme, where the sage token turns to 9EB088, so that row carries null and skips this check.
    if (row.token) {
      EXPECT_EQ(hex(AppTheme::light().colorScheme.*row.field), hex(KvTokens::light().*row.token));
      EXPECT_EQ(hex(AppTheme::dark().colorScheme.*row.field), hex(KvTokens::dark().*row.token));
    }
  }
  // The scaffold background belongs to the theme itself and not to its colour scheme, so the table
  // above can't reach it.
  EXPECT_EQ(hex(AppTheme::light().scaffoldBackground), hex(KvTokens::light().pageBackground));
  EXPECT_EQ(hex(AppTheme::dark().scaffoldBackground), hex(KvTokens::dark().pageBackground));
  EXPECT_FALSE(AppTheme::light().colorScheme.isDark());
  EXPECT_TRUE(AppTheme::dark().colorScheme.isDark());
}

TEST(ThemeTokens, QtPaletteShowsThePageSurfacesAndTextOfEachTheme) {
  // No literals are needed here: the expected colour is read from the tokens, whose values the
  // first test pins.
  struct Row {
    QPalette::ColorRole role;
    QColor KvTokens::*token;
  };
  const Row rows[] = {
      {QPalette::Window, &KvTokens::pageBackground}, {QPalette::WindowText, &KvTokens::text},
      {QPalette::Base, &KvTokens::surface},          {QPalette::Text, &KvTokens::text},
      {QPalette::PlaceholderText, &KvTokens::mutedText}, {QPalette::Highlight, &KvTokens::accent},
      {QPalette::AlternateBase, &KvTokens::raisedSurface}, {QPalette::Mid, &KvTokens::line},
  };
  for (const AppTheme* theme : {&AppTheme::light(), &AppTheme::dark()}) {
    // The theme's own flag chooses the expected set, so the same rows serve both passes of the
    // loop.
    const KvTokens& tokens = theme->isDark() ? KvTokens::dark() : KvTokens::light();
    const QPalette palette = theme->palette();
    for (const Row& row : rows) {
      // The role is an enum and appears as its number, so a trace of "dark role 0" means
      // WindowText in the dark theme.
      SCOPED_TRACE(QStringLiteral("%1 role %2").arg(theme->isDark() ? "dark" : "light").arg(row.role).toStdString());
      EXPECT_EQ(hex(palette.color(QPalette::Active, row.role)), hex(tokens.*row.token));
      // Qt switches a widget to the Inactive group when its window loses focus. A role set for
      // Active alone would change colour at that moment.
      EXPECT_EQ(hex(palette.color(QPalette::Inactive, row.role)), hex(tokens.*row.token));
    }
  }
}

// Expectations are roles of the same theme and not fixed colours, so one body holds for both
// themes.
TEST(ThemeTokens, ComponentThemesUseThePaletteRoles) {
  for (const AppTheme* theme : {&AppTheme::light(), &AppTheme::dark()}) {
    const AppColorScheme& cs = theme->colorScheme;
    SCOPED_TRACE(theme->isDark() ? "dark" : "light");
    // Snack bars are inverted: dark on the light theme, light on the dark theme.
    EXPECT_EQ(theme->snackBar.backgroundColor, cs.onSurface);
    EXPECT_EQ(theme->snackBar.contentTextStyle.color, cs.surface);
    EXPECT_EQ(theme->snackBar.contentTextStyle.fontSize, 13.5);
    EXPECT_EQ(theme->snackBar.contentTextStyle.fontWeight, 600);
    // The action text takes the page background and not the surface colour of the message: FAF6F1
    // against FDFBF7 in the light theme.
    EXPECT_EQ(theme->snackBar.actionTextColor, theme->scaffoldBackground);
    // QMargins takes left, top, right, bottom, so the bar is inset by 24 at the sides and below,
    // with nothing above.
    EXPECT_EQ(theme->snackBar.insetPadding, QMargins(24, 0, 24, 24));
    EXPECT_EQ(theme->inputDecoration.fillColor, cs.surface);
    EXPECT_EQ(theme->inputDecoration.enabledBorderColor, cs.outlineVariant);
    EXPECT_EQ(theme->inputDecoration.focusedBorderColor, cs.primary);
    EXPECT_EQ(theme->inputDecoration.labelStyle.color, cs.onSurfaceVariant);
    EXPECT_EQ(theme->inputDecoration.floatingLabelStyle.color, cs.primary);
    EXPECT_EQ(theme->divider.color, cs.outlineVariant);
    // Black at alpha 82 of 255, about 32 percent, the same in both themes.
    EXPECT_EQ(theme->drawer.scrimColor, QColor(0, 0, 0, 82));
    EXPECT_EQ(theme->bottomNavigationBar.selectedItemColor, cs.primary);
    EXPECT_EQ(theme->bottomNavigationBar.selectedLabelStyle.fontWeight, 600);
    EXPECT_EQ(theme->bottomNavigationBar.unselectedItemColor, cs.onSurfaceVariant);
    EXPECT_EQ(theme->iconColor, cs.onSurface);
    const TextStyle AppTextTheme::*styles[] = {
        &AppTextTheme::displayLarge, &AppTextTheme::headlineSmall, &AppTextTheme::titleMedium,
        &AppTextTheme::bodyLarge,    &AppTextTheme::bodyMedium,    &AppTextTheme::bodySmall,
        &AppTextTheme::labelSmall};
    for (auto style : styles) {
      EXPECT_EQ((theme->textTheme.*style).fontFamily, app_fonts::kInter);
      EXPECT_EQ((theme->textTheme.*style).color, cs.onSurface);
      // The whole style is compared, so the primary text theme also carries onSurface as its
      // colour and not onPrimary.
      EXPECT_EQ(theme->primaryTextTheme.*style, theme->textTheme.*style);
    }
  }
}

// Nests a dark panel inside a light root. The lookup has to stop at the closest themed widget,
// counting the widget itself.
TEST(ThemeTokens, TokensFollowTheNearestInstalledTheme) {
  QWidget root;
  theme_install::applyTo(AppTheme::light(), &root);
  auto* lightChild = new QLabel(&root);
  auto* darkPanel = new QWidget(&root);
  theme_install::applyTo(AppTheme::dark(), darkPanel);
  // The label sits two levels below the panel with a plain widget between, so looking at the
  // direct parent alone would not find the dark theme.
  auto* darkChild = new QLabel(new QWidget(darkPanel));
  QWidget unthemed;

  EXPECT_FALSE(KvTokens::of(lightChild).isDark);
  EXPECT_TRUE(KvTokens::of(darkChild).isDark);
  EXPECT_TRUE(KvTokens::of(darkPanel).isDark);
  // A widget with no themed ancestor, and a null widget, both get the light tokens.
  EXPECT_FALSE(KvTokens::of(&unthemed).isDark);
  EXPECT_FALSE(KvTokens::of(nullptr).isDark);
  // Qt's palette follows the same subtree.
  EXPECT_EQ(darkChild->palette().color(QPalette::WindowText), KvTokens::dark().text);
  EXPECT_EQ(lightChild->palette().color(QPalette::WindowText), KvTokens::light().text);
}

// Properties that are not passed must stay unset and not take a default, because applying the
// style would otherwise overwrite what the label inherits.
TEST(ThemeTokens, MonoStyleSetsExactlyTheGivenProperties) {
  const TextStyle sizeOnly = KVText::mono(12);
  EXPECT_EQ(sizeOnly.fontFamily, app_fonts::kJetBrainsMono);
  EXPECT_EQ(sizeOnly.fontSize, 12);
  EXPECT_FALSE(sizeOnly.color.has_value());
  EXPECT_FALSE(sizeOnly.fontWeight.has_value());
  EXPECT_FALSE(sizeOnly.letterSpacing.has_value());

  // The arguments are size, colour, weight and letter spacing, in that order.
  const TextStyle full = KVText::mono(13, QColor(Qt::red), 700, 0.3);
  EXPECT_EQ(full.color, QColor(Qt::red));
  EXPECT_EQ(full.fontWeight, 700);
  EXPECT_EQ(full.letterSpacing, 0.3);

  // Without a colour the text keeps the colour of its surroundings.
  QWidget panel;
  theme_install::applyTo(AppTheme::dark(), &panel);
  auto* label = new QLabel(QStringLiteral("04:12"), &panel);
  sizeOnly.applyTo(label);
  EXPECT_EQ(label->palette().color(QPalette::WindowText), KvTokens::dark().text);
  // QFontInfo reports the font Qt really matched, not the one requested, so a missing typeface
  // shows up here as another family.
  EXPECT_EQ(QFontInfo(label->font()).family(), app_fonts::kJetBrainsMono);
  // The matched size may differ by one pixel, so 11 to 13 passes.
  EXPECT_NEAR(QFontInfo(label->font()).pixelSize(), 12, 1);
}

TEST(ThemeTokens, BundledTypefacesAreRegisteredFromTheDataFolder) {
  // Loading comes first, since the list read next is expected to hold the bundled families
  // already.
  app_fonts::ensureLoaded();
  const QStringList families = app_fonts::registeredFamilies();
  for (const QString& family :
       {app_fonts::kInter, app_fonts::kJetBrainsMono, app_fonts::kNotoSans, app_fonts::kNotoNaskhArabic}) {
    EXPECT_TRUE(families.contains(family)) << family.toStdString() << " not in " << families.join(", ").toStdString();
  }
  // The theme's text resolves to Inter, with a semi-bold face for weight 600.
  const QFont body = AppTheme::light().textTheme.bodyMedium.font();
  EXPECT_EQ(QFontInfo(body).family(), app_fonts::kInter);
  const QFont semiBold = AppTheme::light().textTheme.bodyMedium.withWeight(600).font();
  // The weight is that of the matched face. Without a semi-bold face Qt would settle for a
  // neighbouring weight and this would fail.
  EXPECT_EQ(QFontInfo(semiBold).weight(), 600);
}

}  // namespace

}  // namespace theme_palette_test
