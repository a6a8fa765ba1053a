// The templates, selection, preview flag and draft of the device's preferences store, and the pure
// list operations on templates.
#include <gtest/gtest.h>

#include "base/errors/app_exception.h"
#include "base/prefs/preferences.h"
#include "forms/default_health_declaration.h"
#include "forms/health_form_template_selection.h"
#include "forms/health_form_templates_repo.h"
#include "support/log_capture.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace health_form_templates_repo_test {

namespace {

HealthFormTemplate named(const QString& id, const QString& name = QStringLiteral("Form")) {
  return HealthFormTemplate::fromJson({{"id", id.toStdString()}, {"name", name.toStdString()}});
}

QStringList ids(const HealthFormTemplates& templates) {
  QStringList out;
  for (const auto& t : templates) out << t.id;
  return out;
}

QString messageOf(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  }
}

struct Harness {
  std::optional<QString> uid;
  MemoryPreferences prefs;
  HealthFormTemplatesRepo repo{[this] { return uid; }, &prefs};
};

}  // namespace

TEST(HealthFormTemplatesRepo, KeysUseTheTrimmedUidOrLocal) {
  const std::pair<std::optional<QString>, const char*> cases[] = {
      {std::nullopt, "local"}, {QString(), "local"}, {QStringLiteral("  "), "local"}, {QStringLiteral(" u1\t"), "u1"}};
  for (const auto& [uid, owner] : cases) {
    SCOPED_TRACE(owner);
    Harness h;
    h.uid = uid;
    h.repo.saveTemplatesForCurrentUser({named("a")});
    h.repo.saveSelectedFormIdForCurrentUser(QStringLiteral("a"));
    h.repo.saveDraftForCurrentUser({named("a"), QStringLiteral("en")});
    h.repo.savePreviewPaneOpen(true);
    QStringList expected{QStringLiteral("healthFormDraft:") + owner, QStringLiteral("healthFormPreviewPaneOpen"),
                         QStringLiteral("healthForms:") + owner, QStringLiteral("healthForms:selectedId:") + owner};
    expected.sort();
    EXPECT_EQ(h.prefs.all().keys(), expected);
  }
}

TEST(HealthFormTemplatesRepo, LoadingAddsTheDefaultOnlyWhenAsked) {
  Harness h;
  h.uid = QStringLiteral("u1");
  EXPECT_TRUE(h.repo.loadTemplatesForCurrentUser(false).empty());
  EXPECT_EQ(h.prefs.writes(), 0) << "without ensureDefault nothing is written";

  const auto first = h.repo.loadTemplatesForCurrentUser(true);
  EXPECT_EQ(ids(first), QStringList{kDefaultEuHealthDeclarationId});
  EXPECT_EQ(HealthFormTemplatesRepo::decodeTemplates(h.prefs.getString("healthForms:u1")), first)
      << "a new user's first load stores just the default";

  // The user deleted the default and kept two forms of their own: it comes back in front.
  h.repo.saveTemplatesForCurrentUser({named("mine"), named("other")});
  const int writes = h.prefs.writes();
  EXPECT_EQ(ids(h.repo.loadTemplatesForCurrentUser(false)), (QStringList{"mine", "other"}));
  EXPECT_EQ(h.prefs.writes(), writes);
  const auto restored = h.repo.loadTemplatesForCurrentUser(true);
  EXPECT_EQ(ids(restored), (QStringList{kDefaultEuHealthDeclarationId, "mine", "other"}));
  EXPECT_EQ(HealthFormTemplatesRepo::decodeTemplates(h.prefs.getString("healthForms:u1")), restored);
}

TEST(HealthFormTemplatesRepo, TemplatesRoundTripInOrder) {
  const HealthFormTemplates list{buildDefaultEuHealthDeclarationTemplate(), named("b", "Bé"), named("a", "Ä")};
  const QString text = HealthFormTemplatesRepo::encodeTemplates(list);
  EXPECT_TRUE(text.startsWith(QStringLiteral("[{\"id\":\"default_eu_health_declaration_v1\"")));
  EXPECT_EQ(HealthFormTemplatesRepo::decodeTemplates(text), list);
  EXPECT_TRUE(HealthFormTemplatesRepo::decodeTemplates(std::nullopt).empty());
  EXPECT_TRUE(HealthFormTemplatesRepo::decodeTemplates(QStringLiteral(" \n")).empty());
}

// An unreadable list is reported, read as empty, and kept aside before the next list write
// replaces it.
TEST(HealthFormTemplatesRepo, AnUnreadableListIsReportedAndKeptAside) {
  const std::pair<const char*, const char*> cases[] = {
      {"{\"id\":\"a\"}", "FormatError: Health form template list must be a JSON array"},
      {"[1]", "TypeError: A health form template must be a JSON object"},
      {"[{\"id\":\"a\",\"langs\":[]}]", "TypeError"},
      {"not json", "FormatError: Health form template list must be a JSON array"},
  };
  for (const auto& [stored, message] : cases) {
    SCOPED_TRACE(stored);
    Harness h;
    h.prefs.setString(QStringLiteral("healthForms:local"), QString::fromUtf8(stored));
    QStringList errors;
    LogCapture log;
    const auto none = h.repo.loadTemplatesForCurrentUser(false, [&](std::exception_ptr e) { errors << messageOf(e); });
    EXPECT_TRUE(none.empty());
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.front().startsWith(QString::fromUtf8(message))) << errors.front().toStdString();
    EXPECT_FALSE(h.prefs.contains(QStringLiteral("healthFormsUnreadable:local"))) << "reading keeps no copy";

    const auto loaded = h.repo.loadTemplatesForCurrentUser(true);
    EXPECT_EQ(ids(loaded), QStringList{kDefaultEuHealthDeclarationId});
    EXPECT_EQ(h.prefs.getString(QStringLiteral("healthFormsUnreadable:local")), QString::fromUtf8(stored));
    EXPECT_EQ(HealthFormTemplatesRepo::decodeTemplates(h.prefs.getString(QStringLiteral("healthForms:local"))), loaded);
    EXPECT_TRUE(log.messages().join(u'\n').contains(QStringLiteral("healthFormsUnreadable:local")));
  }
}

TEST(HealthFormTemplatesRepo, ReadableListsAreReplacedWithoutACopy) {
  Harness h;
  h.repo.saveTemplatesForCurrentUser({named("a")});
  h.repo.saveTemplatesForCurrentUser({named("b")});
  EXPECT_FALSE(h.prefs.contains(QStringLiteral("healthFormsUnreadable:local")));
  EXPECT_EQ(ids(h.repo.loadTemplatesForCurrentUser()), QStringList{"b"});
}

TEST(HealthFormTemplatesRepo, SelectionAndPreviewFlag) {
  Harness h;
  h.uid = QStringLiteral("u1");
  EXPECT_EQ(h.repo.readSelectedFormIdForCurrentUser(), std::nullopt);
  h.repo.saveSelectedFormIdForCurrentUser(QStringLiteral("t1"));
  EXPECT_EQ(h.repo.readSelectedFormIdForCurrentUser(), "t1");
  h.repo.saveSelectedFormIdForCurrentUser(std::nullopt);
  EXPECT_FALSE(h.prefs.contains(QStringLiteral("healthForms:selectedId:u1")));

  EXPECT_EQ(h.repo.readPreviewPaneOpen(), std::nullopt);
  h.repo.savePreviewPaneOpen(false);
  EXPECT_EQ(h.repo.readPreviewPaneOpen(), false);
}

TEST(HealthFormTemplatesRepo, DraftsKeepTheirLanguageAfterTheTemplate) {
  Harness h;
  const HealthFormDraft draft{buildDefaultEuHealthDeclarationTemplate(), QStringLiteral("uk")};
  h.repo.saveDraftForCurrentUser(draft);
  const QString text = *h.prefs.getString(QStringLiteral("healthFormDraft:local"));
  EXPECT_TRUE(text.endsWith(QStringLiteral(",\"selectedLang\":\"uk\"}")));
  const auto loaded = h.repo.loadDraftForCurrentUser();
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->formTemplate, draft.formTemplate);
  EXPECT_EQ(loaded->selectedLang, "uk");

  h.prefs.setString(QStringLiteral("healthFormDraft:local"), QStringLiteral("{\"id\":\"draft\"}"));
  EXPECT_EQ(h.repo.loadDraftForCurrentUser()->selectedLang, "sv") << "a draft without a language edits Swedish";

  h.repo.clearDraftForCurrentUser();
  EXPECT_FALSE(h.prefs.contains(QStringLiteral("healthFormDraft:local")));
  EXPECT_EQ(h.repo.loadDraftForCurrentUser(), std::nullopt);
}

TEST(HealthFormTemplatesRepo, AnUnreadableDraftIsReportedAndLeftInPlace) {
  const char* texts[] = {"[{\"id\":\"a\"}]", "{broken", "\"text\""};
  for (const char* stored : texts) {
    SCOPED_TRACE(stored);
    Harness h;
    h.prefs.setString(QStringLiteral("healthFormDraft:local"), QString::fromUtf8(stored));
    QStringList errors;
    LogCapture log;
    EXPECT_EQ(h.repo.loadDraftForCurrentUser([&](std::exception_ptr e) { errors << messageOf(e); }), std::nullopt);
    EXPECT_EQ(errors, QStringList{"FormatError: Health form draft must be a JSON object"});
    EXPECT_EQ(h.prefs.getString(QStringLiteral("healthFormDraft:local")), QString::fromUtf8(stored));
  }
}

TEST(HealthFormTemplateSelection, PreferredPicksSelectedThenDefaultThenFirst) {
  const auto builtIn = buildDefaultEuHealthDeclarationTemplate();
  const struct {
    const char* name;
    HealthFormTemplates list;
    std::optional<QString> selected;
    std::optional<QString> expected;
  } cases[] = {
      {"empty", {}, QStringLiteral("a"), std::nullopt},
      {"selected", {builtIn, named("a"), named("b")}, QStringLiteral("b"), QStringLiteral("b")},
      {"stale selection, default present", {named("a"), builtIn}, QStringLiteral("x"), builtIn.id},
      {"no selection, default present", {named("a"), builtIn}, std::nullopt, builtIn.id},
      {"stale selection, no default", {named("a"), named("b")}, QStringLiteral("x"), QStringLiteral("a")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto chosen = HealthFormTemplateSelection::preferred(c.list, c.selected);
    EXPECT_EQ(chosen ? std::optional<QString>(chosen->id) : std::nullopt, c.expected);
  }
  EXPECT_EQ(HealthFormTemplateSelection::byId({named("a")}, std::nullopt), std::nullopt);
}

TEST(HealthFormTemplateSelection, UpsertReplacesInPlaceOrAppends) {
  const HealthFormTemplates list{named("a", "A"), named("b", "B"), named("b", "B2")};
  const struct {
    HealthFormTemplate tmpl;
    QStringList names;
    bool inserted;
  } cases[] = {
      {named("b", "New"), {"A", "New", "B2"}, false},
      {named("c", "C"), {"A", "B", "B2", "C"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tmpl.id.toStdString());
    const auto result = HealthFormTemplateSelection::upsert(list, c.tmpl);
    QStringList names;
    for (const auto& t : result.templates) names << t.name;
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(result.inserted, c.inserted);
  }
  EXPECT_EQ(list[1].name, "B") << "the input is not changed";
}

TEST(HealthFormTemplateSelection, RemoveByIdTakesOnlyTheFirstMatch) {
  const HealthFormTemplates list{named("a", "A"), named("b", "B"), named("b", "B2")};
  const struct {
    const char* id;
    QStringList names;
    std::optional<QString> removed;
  } cases[] = {
      {"b", {"A", "B2"}, QStringLiteral("B")},
      {"x", {"A", "B", "B2"}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const auto result = HealthFormTemplateSelection::removeById(list, QString::fromUtf8(c.id));
    QStringList names;
    for (const auto& t : result.templates) names << t.name;
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(result.removed ? std::optional<QString>(result.removed->name) : std::nullopt, c.removed);
  }
}

}  // namespace health_form_templates_repo_test
