// The language dropdown: its rows, the shown choice, the open flag from the page's open-field id,
// and that choosing a row closes the field before the change is reported.
#include <gtest/gtest.h>

#include <QTest>

#include "support/async_test.h"
#include "ui/kv/kv_test_support.h"
#include "ui/settings_kit/settings_language_field.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace settings_language_field_test {

namespace {

using kv_test::Host;
using Tag = SettingsLanguageField::Tag;

// The order counts: the menu puts the empty choice in row 0 and these after it, so Swedish is row
// 1, English row 2 and Arabic row 3.
const QList<SettingsLanguage> kLanguages{{QStringLiteral("sv"), QStringLiteral("Swedish")},
                                         {QStringLiteral("en"), QStringLiteral("English")},
                                         {QStringLiteral("ar"), QStringLiteral("Arabic")}};

// Gives an absent tag a visible word, so that the log can tell "no tag" from a tag that was
// reported.
QString describe(const Tag& tag) { return tag ? *tag : QStringLiteral("null"); }

// A page that keeps the one open field's id and the chosen tag, and rebuilds its field on a change.
struct Page {
  Host host;
  std::optional<QString> openId;
  Tag chosen;
  QStringList log;
  SettingsLanguageField* field;

  // The chosen tag is set in the initialiser list, ahead of the body, because props() reads it
  // while the field is being built.
  explicit Page(Tag initial = std::nullopt) : chosen(std::move(initial)) {
    field = host.add(new SettingsLanguageField(props()));
    field->setFixedWidth(320);
    host.show();
  }
  // Builds a fresh set of props from the page's present state. Changing openId or chosen does
  // nothing to the field until the result is passed to setProps(). The callbacks capture this, so
  // a Page must stay where it was created for as long as its field lives.
  SettingsLanguageField::Props props() {
    return {.fieldId = QStringLiteral("summaryLang"),
            .icon = {0xE894},
            .label = QStringLiteral("Summary language"),
            .selectedTag = chosen,
            .emptyLabel = QStringLiteral("Same as the transcript"),
            .languages = kLanguages,
            .openFieldId = openId,
            .onToggleField = [this](const QString& id) {
              log << QStringLiteral("toggle ") + id;
              // A toggle with the id that is already open closes it, and any other id takes its
              // place. From nothing, "summaryLang" opens the field, and a second toggle with it
              // goes back to nothing.
              openId = openId == id ? std::nullopt : std::optional<QString>(id);
              // The field receives new props from inside its own callback, as it would from a real
              // page, so it has to bear being rebuilt in the middle of a tap.
              field->setProps(props());
            },
            .onCloseField = [this] {
              log << QStringLiteral("close");
              openId.reset();
              field->setProps(props());
            },
            .onChanged = [this](const Tag& tag) {
              log << QStringLiteral("changed ") + describe(tag);
              EXPECT_FALSE(openId.has_value()) << "the field is closed first";
              chosen = tag;
              field->setProps(props());
            }};
  }
  // The rows are reached through the menu, so the tests wait for menuShown() before they ask for
  // one.
  KVMenuRow* row(int i) const { return field->field()->menu()->rows().at(i); }
  // Both conditions are needed: the field must regard its menu as showing, and the menu widget
  // must really be visible.
  bool menuShown() const { return field->field()->isMenuShowing() && field->field()->menu()->isVisible(); }
};

TEST(SettingsLanguageField, RowsAndTheShownChoice) {
  struct Case {
    const char* name;
    Tag tag;
    QString shown;
    int markedRow;  // -1: none
  };
  // Having no tag and having one that is not in the list show the same text, but only the former
  // marks row 0. A stored tag that the list lacks is thus not passed off as the empty choice.
  const Case cases[] = {
      {"no tag", std::nullopt, QStringLiteral("Same as the transcript"), 0},
      {"a listed tag", QStringLiteral("sv"), QStringLiteral("Swedish — sv"), 1},
      {"an unknown tag", QStringLiteral("xx"), QStringLiteral("Same as the transcript"), -1},
      {"an empty tag", QString(), QStringLiteral("Same as the transcript"), -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page page(c.tag);
    // The field is opened through the page's state and not by a click, which keeps this test apart
    // from the handling of taps.
    page.openId = QStringLiteral("summaryLang");
    page.field->setProps(page.props());
    ASSERT_TRUE(spinUntil([&] { return page.menuShown(); }));
    const SettingsLanguageField::Field::Props& props = page.field->field()->props();
    EXPECT_EQ(props.valueText, c.shown);
    QStringList labels;
    for (const auto& item : props.items) labels << item.label;
    EXPECT_EQ(labels, (QStringList{QStringLiteral("Same as the transcript"), QStringLiteral("Swedish — sv"),
                                   QStringLiteral("English — en"), QStringLiteral("Arabic — ar")}));
    // The empty choice carries no value at all, so choosing it reports an absent tag and not some
    // special text.
    EXPECT_FALSE(props.items.first().value.has_value());
    // Four rows are the empty choice and the three languages. With a marked row of -1 no index
    // matches, so none of them may be selected.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(page.row(i)->isSelected(), i == c.markedRow) << i;
  }
}

TEST(SettingsLanguageField, OpenExactlyWhileThePagesOpenFieldIsThisOne) {
  Page page;
  QWidget* trigger = page.field->field();
  QTest::mouseClick(trigger, Qt::LeftButton);
  // The click only asks for a toggle. It is the page that changes openId and rebuilds the field,
  // and the open flag follows from that.
  EXPECT_EQ(page.log, QStringList{QStringLiteral("toggle summaryLang")});
  EXPECT_TRUE(page.field->field()->isOpen());
  ASSERT_TRUE(spinUntil([&] { return page.menuShown(); }));

  page.openId = QStringLiteral("appLanguage");  // another dropdown of the page opens
  page.field->setProps(page.props());
  EXPECT_FALSE(page.field->field()->isOpen());
  // The open flag falls as soon as the props arrive, but the menu may need some turns of the event
  // loop to go away, so that part is waited for.
  EXPECT_TRUE(spinUntil([&] { return !page.field->field()->isMenuShowing(); }));
}

TEST(SettingsLanguageField, ChoosingARowClosesTheFieldBeforeReportingItsTag) {
  Page page(QStringLiteral("en"));
  QTest::mouseClick(page.field->field(), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return page.menuShown(); }));
  // Drops the "toggle" entry left by the opening click, so that the comparison below covers the
  // choice alone.
  page.log.clear();

  QTest::mouseClick(page.row(1), Qt::LeftButton);
  // The order of the entries is the point: were the change reported first, the page would rebuild
  // with the new tag while its openId still named this field.
  EXPECT_EQ(page.log, (QStringList{QStringLiteral("close"), QStringLiteral("changed sv")}));
  EXPECT_EQ(page.field->field()->props().valueText, QStringLiteral("Swedish — sv"));
  // The menu has to be gone before the trigger is clicked again, or the second half of the test
  // could meet the old menu on its way out.
  EXPECT_TRUE(spinUntil([&] { return !page.field->field()->isMenuShowing(); }));

  // The first row is the empty choice: it reports null.
  QTest::mouseClick(page.field->field(), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return page.menuShown(); }));
  page.log.clear();
  QTest::mouseClick(page.row(0), Qt::LeftButton);
  EXPECT_EQ(page.log, (QStringList{QStringLiteral("close"), QStringLiteral("changed null")}));
  EXPECT_FALSE(page.chosen.has_value());
  EXPECT_EQ(page.field->field()->props().valueText, QStringLiteral("Same as the transcript"));
}

}  // namespace

}  // namespace settings_language_field_test
