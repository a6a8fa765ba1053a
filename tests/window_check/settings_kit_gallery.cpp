// The settings card kit on one page, in a real window on an X server, for a look by eye: numbered
// cards with every view of the kit in its states (switch rows, field rows, pill buttons, the plan
// switch, helpers, dropdown fields) with one language dropdown open over the cards below it, in
// the light and the dark theme and in Arabic from right to left. scripts/lib/settings_kit_gallery.sh
// runs it under xvfb-run and names the folder for the pictures of the whole screen.
#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>
#include <cstdio>

#include "support/async_test.h"
#include "ui/kv/kv_chip.h"
#include "ui/kv/kv_page.h"
#include "ui/settings_kit/field_row.h"
#include "ui/settings_kit/kv_field.h"
#include "ui/settings_kit/pill_button.h"
#include "ui/settings_kit/plan_switch.h"
#include "ui/settings_kit/settings_card.h"
#include "ui/settings_kit/settings_helper.h"
#include "ui/settings_kit/settings_language_field.h"
#include "ui/settings_kit/settings_switch_row.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"
#include "ui/widgets/modal_overlay.h"
#include "window_check/gallery_support.h"

// The program's own names, apart from those of the programs built into one executable with it.
namespace settings_kit_gallery {

namespace {

// The gallery's own sample texts (not the product's), in English and in Arabic.
struct Texts {
  // Both tables below fill this struct by position, so the order of the members is the order of
  // the strings. A string added, dropped or moved has to change in the struct and in both tables
  // at once. All members have the same type, so the compiler does not notice two swapped texts,
  // and a table that is one short leaves its last member, beta, empty.
  QString account, clinic, clinicName, email, emailValue, signOut, remove, plan, onDevice, cloud, cloudSub, planHelp,
      languages, appLanguage, summaryLanguage, sameAsApp, theme, themeValue, summaries, audit, auditSub, signing,
      locked, lockedSub, save, saving, test, retry, dev, beta;
};

const Texts kEnglish{
    QStringLiteral("Account"), QStringLiteral("Clinic"), QStringLiteral("Tandläkarhuset Södermalm"),
    QStringLiteral("E-mail"), QStringLiteral("anna.berg@example.com"), QStringLiteral("Sign out"),
    QStringLiteral("Delete account"), QStringLiteral("Plan"), QStringLiteral("On-device"), QStringLiteral("Cloud"),
    QStringLiteral("Plus"), QStringLiteral("Recordings stay on this computer in the on-device plan."),
    QStringLiteral("Languages"), QStringLiteral("App language"), QStringLiteral("Summary language"),
    QStringLiteral("Same as the transcript"), QStringLiteral("Theme"), QStringLiteral("Follow the system"),
    QStringLiteral("Summaries"), QStringLiteral("Audit each visit"),
    QStringLiteral("Checks the note against the clinic's checklist after the summary."), QStringLiteral("Sign notes"),
    QStringLiteral("Journal delivery"), QStringLiteral("Set by your administrator"), QStringLiteral("Save"),
    QStringLiteral("Saving"), QStringLiteral("Test connection"), QStringLiteral("Try again"),
    QStringLiteral("Developer tools with a title long enough to end in an ellipsis"), QStringLiteral("Beta")};

// The same thirty positions as in the English table. The e-mail address stays in Latin letters, so
// the page from right to left also shows a left-to-right value inside a row.
const Texts kArabic{
    QStringLiteral("الحساب"), QStringLiteral("العيادة"), QStringLiteral("عيادة الأسنان سودرمالم"),
    QStringLiteral("البريد الإلكتروني"), QStringLiteral("anna.berg@example.com"), QStringLiteral("تسجيل الخروج"),
    QStringLiteral("حذف الحساب"), QStringLiteral("الخطة"), QStringLiteral("على الجهاز"), QStringLiteral("السحابة"),
    QStringLiteral("بلس"), QStringLiteral("تبقى التسجيلات على هذا الحاسوب في خطة الجهاز."), QStringLiteral("اللغات"),
    QStringLiteral("لغة التطبيق"), QStringLiteral("لغة الملخص"), QStringLiteral("مثل النص المكتوب"),
    QStringLiteral("السمة"), QStringLiteral("اتباع النظام"), QStringLiteral("الملخصات"), QStringLiteral("تدقيق كل زيارة"),
    QStringLiteral("يفحص الملاحظة وفق قائمة العيادة بعد الملخص."), QStringLiteral("توقيع الملاحظات"),
    QStringLiteral("إرسال إلى السجل"), QStringLiteral("يحدده المسؤول"), QStringLiteral("حفظ"), QStringLiteral("جارٍ الحفظ"),
    QStringLiteral("اختبار الاتصال"), QStringLiteral("إعادة المحاولة"),
    QStringLiteral("أدوات المطور بعنوان طويل بما يكفي لينتهي بنقاط الحذف"), QStringLiteral("تجريبي")};

// The tag "uk" that the open field selects has to be in this list. The menu also needs at least
// three rows, because main points at the row with index 2.
const QList<SettingsLanguage> kLanguages{
    {QStringLiteral("sv"), QStringLiteral("Swedish")},   {QStringLiteral("en"), QStringLiteral("English")},
    {QStringLiteral("uk"), QStringLiteral("Ukrainian")}, {QStringLiteral("ar"), QStringLiteral("Arabic")},
    {QStringLiteral("de"), QStringLiteral("German")},    {QStringLiteral("no"), QStringLiteral("Norwegian")},
    {QStringLiteral("da"), QStringLiteral("Danish")},    {QStringLiteral("fi"), QStringLiteral("Finnish")},
    {QStringLiteral("pl"), QStringLiteral("Polish")},    {QStringLiteral("es"), QStringLiteral("Spanish")},
    {QStringLiteral("fr"), QStringLiteral("French")},    {QStringLiteral("fa"), QStringLiteral("Persian")}};

// These code points all lie in Unicode's private use area (U+E000 to U+F8FF), so they have a
// picture only in a font that defines one there.
constexpr SymbolIcon kClinic{0xE7FD};
constexpr SymbolIcon kMail{0xE158};
constexpr SymbolIcon kLogout{0xE9BA, true};
constexpr SymbolIcon kDelete{0xE872};
constexpr SymbolIcon kPhone{0xE932};
constexpr SymbolIcon kCloud{0xF15C};
constexpr SymbolIcon kLanguage{0xE894};
constexpr SymbolIcon kTranslate{0xE8E2};
constexpr SymbolIcon kPalette{0xE40A};
constexpr SymbolIcon kCheck{0xE5CA};
constexpr SymbolIcon kRefresh{0xE5D5};

// Puts the widgets in one row, 10 px apart. The stretch at the end takes the spare width, so the
// buttons keep their own size and gather at the start of the row, which is the right side in the
// Arabic look. The layout makes the box the parent of each widget. The box itself has no parent
// yet, so the caller has to place it in a card or it is never freed.
QWidget* buttons(std::initializer_list<QWidget*> widgets, QMargins margins = {0, 14, 0, 0}) {
  auto* box = new QWidget();
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(margins);
  row->setSpacing(10);
  for (QWidget* w : widgets) row->addWidget(w);
  row->addStretch(1);
  return box;
}

// Wraps a child to give it space above, since the cards take a plain list of children. Like the
// box from buttons(), the wrapper owns its child and still needs a parent.
QWidget* spaced(QWidget* child, int top) {
  auto* box = new QWidget();
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, top, 0, 0);
  column->addWidget(child);
  return box;
}

// The window owns every view built below. openField is a plain pointer into that tree, so it is
// valid only as long as the window is, and main uses it to reach the open menu.
struct Gallery {
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  SettingsLanguageField* openField = nullptr;

  // Qt hands the layout direction down to child widgets that set none of their own, so setting it
  // once on the window turns the whole page.
  Gallery(const Texts& x, Brightness brightness, Qt::LayoutDirection direction) {
    window->setProperty(ModalOverlay::kApplicationRootProperty, true);
    window->setLayoutDirection(direction);
    theme_install::install(AppTheme::forBrightness(brightness), window.get());
    const auto noop = [] {};

    // The first button gets a handler and the second gets none, so the card shows a pill button
    // with an action beside one without. Both rows have a handler that does nothing, which lets
    // them look tappable while a tap changes nothing in the picture.
    auto* account = new SettingsCard(
        {.number = QStringLiteral("01"),
         .title = x.account,
         .children = {spaced(new FieldRow({.icon = kClinic, .caption = x.clinic, .value = x.clinicName, .onTap = noop}), 12),
                      new FieldRow({.icon = kMail, .caption = x.email, .value = x.emailValue, .onTap = noop}),
                      buttons({new PillButton({.label = x.signOut, .icon = kLogout, .onPressed = noop, .variant = PillVariant::ghost}),
                               new PillButton({.label = x.remove, .icon = kDelete, .variant = PillVariant::ghost})})}});

    // The selected value has to equal the value of one option, here "free". Only the second option
    // has a subtitle, so both forms of an option stand side by side.
    auto* plan = new SettingsCard(
        {.number = QStringLiteral("02"),
         .title = x.plan,
         .children = {spaced(new PlanSwitch({.options = {{.value = QStringLiteral("free"), .icon = kPhone, .label = x.onDevice},
                                                         {.value = QStringLiteral("plus"), .icon = kCloud, .label = x.cloud,
                                                          .subtitle = x.cloudSub}},
                                             .selected = QStringLiteral("free"),
                                             .onChanged = [](const QString&) {}}),
                             16),
                      new SettingsHelper({.text = x.planHelp, .padding = {0, 10, 0, 0}})}});

    // openFieldId equals fieldId, both "summaryLang", which makes this the open dropdown. The
    // toggle and close handlers do nothing, so no handler here changes that id while the picture
    // is being taken. If the two ids differ, the wait in main runs out and the look fails.
    openField = new SettingsLanguageField({.fieldId = QStringLiteral("summaryLang"),
                                           .icon = kTranslate,
                                           .label = x.summaryLanguage,
                                           .selectedTag = QStringLiteral("uk"),
                                           .emptyLabel = x.sameAsApp,
                                           .languages = kLanguages,
                                           .openFieldId = QStringLiteral("summaryLang"),
                                           .onToggleField = [](const QString&) {},
                                           .onCloseField = [] {},
                                           .onChanged = [](const std::optional<QString>&) {}});
    // The theme field is the closed counterpart of the language field. Its single item has the
    // value "system", the same as selectedValue. It stands above the open field, so the menu
    // opening downwards does not hide it.
    auto* languages = new SettingsCard(
        {.number = QStringLiteral("03"),
         .title = x.languages,
         .children = {spaced(new KVField<QString>({.icon = kPalette,
                                                   .label = x.theme,
                                                   .valueText = x.themeValue,
                                                   .items = {{.value = QStringLiteral("system"), .label = x.themeValue}},
                                                   .selectedValue = QStringLiteral("system"),
                                                   .onToggle = noop,
                                                   .onSelect = [](const KVFieldItem<QString>&) {},
                                                   .onClose = noop}),
                             16),
                      spaced(openField, 12),
                      new SettingsHelper({.text = x.planHelp, .padding = {0, 6, 0, 0}})}});

    // The three rows are a switch that is on, one that is off, and one that is on without a
    // handler. The buttons vary in the same way: icon with handler, icon without handler, and a
    // lower ghost button with no icon.
    auto* summaries = new SettingsCard(
        {.number = QStringLiteral("04"),
         .title = x.summaries,
         .trailing = new KvStateChip({.label = x.beta, .icon = {0xE3E7}, .color = &KvTokens::amber}),
         .children = {spaced(new SettingsSwitchRow({.title = x.audit, .subtitle = x.auditSub, .value = true,
                                                    .onChanged = [](bool) {}}),
                             8),
                      new SettingsSwitchRow({.title = x.signing, .value = false, .onChanged = [](bool) {}}),
                      new SettingsSwitchRow({.title = x.locked, .subtitle = x.lockedSub, .value = true}),
                      buttons({new PillButton({.label = x.save, .icon = kCheck, .onPressed = noop}),
                               new PillButton({.label = x.saving, .icon = kRefresh}),
                               new PillButton({.label = x.test, .onPressed = noop, .variant = PillVariant::ghost, .height = 36})})}});

    auto* dev = new SettingsCard(
        {.number = QStringLiteral("DEV"),
         .title = x.dev,
         .trailing = new PillButton({.label = x.retry, .onPressed = noop, .variant = PillVariant::ghost, .height = 36}),
         .children = {new SettingsHelper({.text = x.lockedSub, .padding = {0, 10, 0, 0}})}});

    // The left column holds two cards and the right column three. The languages card starts in row
    // 1 and spans rows 1 and 2, beside the summaries and dev cards, so its height does not push
    // those two apart. Equal column stretch shares the width evenly, and AlignTop keeps a card at
    // its own height when its neighbour is taller.
    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(20);
    grid->setVerticalSpacing(20);
    grid->addWidget(account, 0, 0, Qt::AlignTop);
    grid->addWidget(plan, 0, 1, Qt::AlignTop);
    grid->addWidget(languages, 1, 0, 2, 1, Qt::AlignTop);
    grid->addWidget(summaries, 1, 1);
    grid->addWidget(dev, 2, 1, Qt::AlignTop);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    // The stretch below the grid takes any spare height. Without it the grid rows would be pulled
    // apart on a window taller than the cards.
    auto* page = new QWidget();
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->addLayout(grid);
    column->addStretch(1);

    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    // Adding the scroll pane to the layout makes the window its parent, and with that the owner of
    // the page inside it.
    layout->addWidget(new KvPaneScroll(new KvPageBody(page)));
    window->setGeometry(0, 0, 1280, 900);
  }
};

}  // namespace

// Exits with 2 when there is no folder for the pictures, with 1 when a look fails and with 0
// otherwise. The QApplication comes first because Qt allows no widget before it exists.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const std::optional<QString> pictures = gallery::pictureFolder(argc, argv, "settings_kit_gallery");
  if (!pictures) return 2;
  const QString& folder = *pictures;
  const bool ok = gallery::showEach<Gallery>(gallery::looks(kEnglish, kArabic), [&](Gallery& gallery, const auto& v) {
    KVFieldState* field = gallery.openField->field();
    // The order of the tests matters: menu() is checked for null before isVisible() is called on
    // it. A menu that does not appear in time ends this look with false, before the code below
    // reads its rows.
    if (!spinUntil([&] { return field->isMenuShowing() && field->menu() && field->menu()->isVisible(); }, 10000)) {
      std::fprintf(stderr, "the open dropdown did not show its menu\n");
      return false;
    }
    // The pointer rests on the menu's third row.
    QWidget* row = field->menu()->rows().at(2);
    // The event goes to the native window, so the row's centre is converted to window coordinates.
    // A row of 200 by 40 at (100, 300) has its centre at (99, 19) and gets the pointer at (199,
    // 319). mapTo needs the window to be an ancestor of the row, so this works only for a menu
    // drawn inside the window, not for a separate popup.
    QTest::mouseMove(gallery.window->windowHandle(), row->mapTo(gallery.window.get(), row->rect().center()));
    // The result is not used: if the hover does not arrive, the picture is still taken after the
    // wait. The rows are asked for again because the pointer above is a plain QWidget, which has
    // no isHovered().
    spinUntil([&] { return field->menu()->rows().at(2)->isHovered(); }, 3000);
    // Delivers what the hover has queued, such as layout and repaint requests, before the picture
    // is taken.
    QCoreApplication::sendPostedEvents();
    return gallery::shoot(folder, QStringLiteral("settings-kit-%1").arg(QString::fromLatin1(v.name)));
  });
  return ok ? 0 : 1;
}

}  // namespace settings_kit_gallery
