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

// Only the id and the name are given, so all else in the template is what fromJson makes of absent
// members. Tests that compare ids alone leave the name at its default.
HealthFormTemplate named(const QString& id, const QString& name = QStringLiteral("Form")) {
  return HealthFormTemplate::fromJson({{"id", id.toStdString()}, {"name", name.toStdString()}});
}

// Keeps the list's order and its duplicates, so comparing the result checks position as well as
// membership.
QStringList ids(const HealthFormTemplates& templates) {
  QStringList out;
  for (const auto& t : templates) out << t.id;
  return out;
}

// An exception_ptr can only be looked into by throwing it again, so the text is taken in the
// catch. The pointer must not be null, and something not derived from std::exception would pass
// straight out of here.
QString messageOf(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  }
}

// The repo's callback captures this and the repo is given the address of prefs, so a Harness has
// to stay where it was built: a copy would still read the first one's uid. prefs is declared
// before repo and therefore outlives it.
struct Harness {
  // Read through the callback, so a test may set it after the repo is built. Left unset, the
  // records go under keys that end in "local".
  std::optional<QString> uid;
  MemoryPreferences prefs;
  HealthFormTemplatesRepo repo{[this] { return uid; }, &prefs};
};

}  // namespace

// Saves one record of each kind and compares the whole set of keys, so a stray or misnamed key
// fails as well. Null, empty and blank uids share one owner, while " u1\t" is trimmed and gives
// "healthForms:u1".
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
    // The preview flag's key carries no owner: it belongs to the device and is shared by its
    // accounts.
    QStringList expected{QStringLiteral("healthFormDraft:") + owner, QStringLiteral("healthFormPreviewPaneOpen"),
                         QStringLiteral("healthForms:") + owner, QStringLiteral("healthForms:selectedId:") + owner};
    // An account that stores records here is one of the device's (nobody needs no entry).
    if (QLatin1String(owner) != QLatin1String("local")) expected << QStringLiteral("knownOwners");
    // Lists compare by position, and the owner decides the order: "healthForms:local" sorts before
    // "healthForms:selectedId:local", but "healthForms:u1" sorts after
    // "healthForms:selectedId:u1".
    expected.sort();
    EXPECT_EQ(h.prefs.all().keys(), expected);
  }
}

// The write counter tells a load that only reads from one that also stores, which the returned
// list alone would not show.
TEST(HealthFormTemplatesRepo, LoadingAddsTheDefaultOnlyWhenAsked) {
  Harness h;
  h.uid = QStringLiteral("u1");
  EXPECT_TRUE(h.repo.loadTemplatesForCurrentUser(false).empty());
  EXPECT_EQ(h.prefs.writes(), 0) << "without ensureDefault nothing is written";

  // With ensureDefault the built-in form is both returned and stored, so the text under the key
  // must decode to the very list the caller got.
  const auto first = h.repo.loadTemplatesForCurrentUser(true);
  EXPECT_EQ(ids(first), QStringList{kDefaultEuHealthDeclarationId});
  EXPECT_EQ(HealthFormTemplatesRepo::decodeTemplates(h.prefs.getString("healthForms:u1")), first)
      << "a new user's first load stores just the default";

  // The user deleted the default and kept two forms of their own: it comes back in front.
  h.repo.saveTemplatesForCurrentUser({named("mine"), named("other")});
  // Taken after the save, so that only a write made by the next load could change the count.
  const int writes = h.prefs.writes();
  EXPECT_EQ(ids(h.repo.loadTemplatesForCurrentUser(false)), (QStringList{"mine", "other"}));
  EXPECT_EQ(h.prefs.writes(), writes);
  // The built-in form goes in front and the user's own forms keep their order behind it. The
  // longer list is stored too, unlike the list that does not read whole further down.
  const auto restored = h.repo.loadTemplatesForCurrentUser(true);
  EXPECT_EQ(ids(restored), (QStringList{kDefaultEuHealthDeclarationId, "mine", "other"}));
  EXPECT_EQ(HealthFormTemplatesRepo::decodeTemplates(h.prefs.getString("healthForms:u1")), restored);
}

TEST(HealthFormTemplatesRepo, TemplatesRoundTripInOrder) {
  // "b" stands before "a" so that a sorted result would fail, and the accented names show that
  // text beyond ASCII survives the encoding.
  const HealthFormTemplates list{buildDefaultEuHealthDeclarationTemplate(), named("b", "Bé"), named("a", "Ä")};
  const QString text = HealthFormTemplatesRepo::encodeTemplates(list);
  EXPECT_TRUE(text.startsWith(QStringLiteral("[{\"id\":\"default_eu_health_declaration_v1\"")));
  EXPECT_EQ(HealthFormTemplatesRepo::decodeTemplates(text), list);
  // Nothing stored and a blank text both decode to an empty list without an error, so a new user's
  // store is not taken for a damaged one.
  EXPECT_TRUE(HealthFormTemplatesRepo::decodeTemplates(std::nullopt).empty());
  EXPECT_TRUE(HealthFormTemplatesRepo::decodeTemplates(QStringLiteral(" \n")).empty());
}

// A list that does not read whole is reported, used as far as it reads, and its stored text is kept
// aside as it stood when it is read: the built-in form a load adds is not stored over it, the next
// list saved replaces it (no second copy), and a save whose text cannot be kept aside does not
// happen.
TEST(HealthFormTemplatesRepo, AListThatDoesNotReadWholeIsKeptAsideBeforeItIsReplaced) {
  struct Case {
    const char* what;
    // A QVariant rather than a text, because the last case stores a string list under the key.
    QVariant stored;
    // Compared as a prefix, so a case can pin just the kind of error, as "TypeError" does, and
    // leave the rest of the message open.
    const char* message;
    QStringList read;  // the templates that read
  };
  // Damage costs as little as possible. In [1,{"id":"b"}] the number is reported and "b" still
  // loads, and a template with an unknown member is reported yet used. Where the text as a whole
  // is no usable array, as with a member named twice, nothing loads.
  const Case cases[] = {
      {"an object", QStringLiteral("{\"id\":\"a\"}"), "FormatError: Health form template list must be a JSON array", {}},
      {"an element that is no object", QStringLiteral("[1,{\"id\":\"b\"}]"), "TypeError: A health form template must be a JSON object",
       {"b"}},
      {"a language that is no object", QStringLiteral("[{\"id\":\"a\",\"langs\":[]}]"), "TypeError", {}},
      {"no JSON", QStringLiteral("not json"), "FormatError: Health form template list must be a JSON array", {}},
      {"a member the reader does not know", QStringLiteral("[{\"id\":\"a\",\"nXme\":\"Mine\"}]"),
       "FormatError: The health form template list could not be read in full", {"a"}},
      {"a question type it takes for another",
       QStringLiteral("[{\"id\":\"a\",\"langs\":{\"sv\":{\"questions\":{\"q\":{\"type\":\"chXice\",\"label\":\"L\",\"options\":[\"x\"]}}}}}]"),
       "FormatError: The health form template list could not be read in full", {"a"}},
      {"a member named twice", QStringLiteral("[{\"id\":\"a\",\"id\":\"b\"}]"),
       "FormatError: Health form template list must be a JSON array", {}},
      {"a list where a text was written", QStringList{QStringLiteral("[{\"id\":\"a\""), QStringLiteral("\"x\"}]")},
       "FormatError: The health form template list is not stored as a text", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Harness h;
    // Written past the repo, whose own save could not produce these values. The uid is unset,
    // hence the "local" key.
    h.prefs.setValue(QStringLiteral("healthForms:local"), c.stored);
    // Taken before the first load, so that the copy is measured against what stood there before
    // the repo touched it.
    const QByteArray storedBytes = *h.prefs.storedBytes(QStringLiteral("healthForms:local"));
    QStringList errors;
    const auto loaded = h.repo.loadTemplatesForCurrentUser(false, [&](std::exception_ptr e) { errors << messageOf(e); });
    EXPECT_EQ(ids(loaded), c.read);
    // An assertion that stops the test, since front() on an empty list is not allowed; the check
    // of keptValues below guards its [0] in the same way. Each case reports one error, however
    // much of the list is lost.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.front().startsWith(QString::fromUtf8(c.message))) << errors.front().toStdString();
    ASSERT_EQ(h.prefs.keptValues().size(), 1) << "kept when it is read";
    // keptIn names the place of the copy and is the key into keptBytes. Comparing bytes rather
    // than decoded values shows that the copy is exact.
    EXPECT_EQ(h.prefs.keptBytes().value(h.prefs.keptValues()[0].keptIn), storedBytes);
    EXPECT_EQ(h.repo.keptPlacesForCurrentUser().keptAside, QStringList{h.prefs.keptValues()[0].keptIn});

    // No error handler is passed this time, and the load still returns what reads, with the
    // built-in form in front. value(0) gives an empty string for an empty list, so a failure shows
    // as a mismatch.
    const auto withDefault = h.repo.loadTemplatesForCurrentUser(true);
    EXPECT_EQ(ids(withDefault).value(0), kDefaultEuHealthDeclarationId);
    EXPECT_EQ(h.prefs.value(QStringLiteral("healthForms:local")), c.stored) << "the built-in form is not stored over it";

    // A save that cannot keep a text aside does not happen; the copy made earlier is this text's.
    MemoryPreferences failing;
    // The value has to go in before failing is switched on, or the store would refuse it as well.
    failing.setValue(QStringLiteral("healthForms:local"), c.stored);
    failing.setFailing(true);
    // No uid callback is needed, since saveTemplates is told its owner directly.
    HealthFormTemplatesRepo refused({}, &failing);
    EXPECT_THROW(refused.saveTemplates({named("x")}, QStringLiteral("local")), PreferencesWriteError);
    EXPECT_EQ(failing.value(QStringLiteral("healthForms:local")), c.stored);

    // By now the list has been read twice and is replaced once, and still a single copy exists.
    // withDefault already holds the built-in form, so the reload gives the same list whether or
    // not it adds a missing default.
    h.repo.saveTemplatesForCurrentUser(withDefault);
    EXPECT_EQ(HealthFormTemplatesRepo::encodeTemplates(h.repo.loadTemplatesForCurrentUser()),
              HealthFormTemplatesRepo::encodeTemplates(withDefault));
    EXPECT_EQ(h.prefs.keptValues().size(), 1) << "one copy";
    EXPECT_FALSE(h.prefs.contains(QStringLiteral("healthFormsUnreadable:local"))) << "no copy under a key of its own";
  }
}

// What an earlier version kept under a key of its own is named while it holds something.
TEST(HealthFormTemplatesRepo, ACopyAnEarlierVersionKeptIsNamed) {
  Harness h;
  h.prefs.setString(QStringLiteral("healthFormsUnreadable:local"), QString());
  EXPECT_TRUE(h.repo.keptPlacesForCurrentUser().isEmpty()) << "an empty copy keeps nothing";
  // Cut-off JSON on purpose: the place is named because it holds something, not because its text
  // can be read.
  h.prefs.setString(QStringLiteral("healthFormsUnreadable:local"), QStringLiteral("[{\"id\":\"a\""));
  EXPECT_EQ(h.repo.keptPlacesForCurrentUser().keptAside, QStringList{"healthFormsUnreadable:local"});
}

// The second save replaces the first list as a whole: "b" is left alone, not joined to "a".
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
  // Saving no selection removes the key instead of storing an empty id, so a later read gives
  // nullopt again.
  h.repo.saveSelectedFormIdForCurrentUser(std::nullopt);
  EXPECT_FALSE(h.prefs.contains(QStringLiteral("healthForms:selectedId:u1")));

  EXPECT_EQ(h.repo.readPreviewPaneOpen(), std::nullopt);
  // False is the value worth testing: it must come back as a stored false and not as nullopt,
  // which means the flag was never saved.
  h.repo.savePreviewPaneOpen(false);
  EXPECT_EQ(h.repo.readPreviewPaneOpen(), false);
}

TEST(HealthFormTemplatesRepo, DraftsKeepTheirLanguageAfterTheTemplate) {
  Harness h;
  const HealthFormDraft draft{buildDefaultEuHealthDeclarationTemplate(), QStringLiteral("uk")};
  h.repo.saveDraftForCurrentUser(draft);
  // May be dereferenced because the draft has just been saved.
  const QString text = *h.prefs.getString(QStringLiteral("healthFormDraft:local"));
  // The language is written as the last member inside the template's own JSON object, not in a
  // wrapper around it. That is why a plain template such as {"id":"draft"} also loads as a draft.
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

// An array, broken JSON and a bare string fail alike with one message. The load returns nullopt
// just as it does when no draft exists, so the error handler is what tells the two apart.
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
    ASSERT_EQ(h.prefs.keptValues().size(), 1);
    EXPECT_EQ(h.prefs.keptBytes().first(), QByteArray(stored)) << "kept aside as it stood";
    // Saving over the unreadable text adds no copy, since the load has already kept it.
    h.repo.saveDraftForCurrentUser({named("a"), QStringLiteral("sv")});
    EXPECT_EQ(h.prefs.keptValues().size(), 1) << "the edit replaces it, no second copy";
  }
}

// A selected id counts only if the list holds it. With "x" selected in {a, built-in} the built-in
// form wins although "a" comes first; the first entry is the last resort, and an empty list gives
// nothing whatever is selected.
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
  // No id matches no template, even in a list that has one.
  EXPECT_EQ(HealthFormTemplateSelection::byId({named("a")}, std::nullopt), std::nullopt);
}

// The id "b" occurs twice to show that only the first match is replaced: "New" takes the place of
// "B" while "B2" stays. An unknown id goes to the end, and inserted tells the caller which of the
// two happened.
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

// Removing "b" takes "B" and leaves "B2", so a duplicate survives one call. An unknown id returns
// the list as it was, with removed empty.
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
