// The message files are checked by the catalogue generator: every language must have every
// message, with the same parameters. These tests run the generator on the real files and on small
// broken trees.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <map>
#include <memory>
#include <vector>
#include "support/test_paths.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace message_files_test {

namespace {

// Exit code and standard error of one generator run. The default of -1 also stands for a run that
// gave no result: the tests expect 0 or 1, so such a run fails them instead of passing unnoticed.
struct Outcome {
  int exitCode = -1;
  QString errors;
};

// Builds the arguments after the interpreter's name, so the script path comes first. An empty
// outDir asks only for a check; a directory asks for the generated sources to be written under it.
QStringList generatorArguments(const QString& messagesDir, const QString& languages, const QString& outDir = {}) {
  QStringList args{QStringLiteral(DR_SOURCE_DIR "/tools/l10n_gen.py"), "--messages", messagesDir,
                   "--languages", languages, "--template", "en"};
  if (outDir.isEmpty()) {
    args << "--check";
  } else {
    args << "--out" << outDir;
  }
  return args;
}

// Runs the generator once per argument list, all at the same time.
std::vector<Outcome> runGenerators(const std::vector<QStringList>& argumentLists) {
  // QProcess can't be copied or moved, so the vector holds pointers and can grow while earlier
  // processes are already running.
  std::vector<std::unique_ptr<QProcess>> processes;
  for (const QStringList& args : argumentLists) {
    processes.push_back(std::make_unique<QProcess>());
    // start() doesn't wait for the process to end, so every run is under way before the loop below
    // waits for the first.
    processes.back()->start(QStandardPaths::findExecutable("python3"), args);
  }
  std::vector<Outcome> outcomes;
  // Waits in starting order, whichever process ends first, so outcomes[i] belongs to
  // argumentLists[i]. The rejection test relies on this when it pairs outcomes with its cases by
  // index.
  for (auto& process : processes) {
    // The limit of 60 seconds holds for each wait, not for the whole batch. The wait also returns
    // false when the interpreter could not be started; a default Outcome then takes the slot, so
    // that later indexes don't shift.
    if (!process->waitForFinished(60000)) {
      outcomes.push_back({});
      continue;
    }
    outcomes.push_back({process->exitCode(), QString::fromUtf8(process->readAllStandardError())});
  }
  return outcomes;
}

// One argument list gives exactly one outcome, even when the run times out, so front() has an
// element to return.
Outcome runGenerator(const QString& messagesDir, const QString& languages, const QString& outDir = {}) {
  return runGenerators({generatorArguments(messagesDir, languages, outDir)}).front();
}

using Tree = std::map<QString, QString>;  // relative path → content (empty: no such file)

// The baseline that must pass: features f and g, each in three languages, with en as the template
// that declares the parameter types. Ukrainian adds few and many forms that the others lack, and
// the English 'plain' has an apostrophe and quoted braces though it declares no parameter. Built
// once and shared, so a test copies it before changing anything.
const Tree& validTree() {
  static const Tree tree{
      {"f/en.json", R"({"@@locale": "en",
        "greet": "Hello {name}", "@greet": {"placeholders": {"name": {"type": "String"}}},
        "count": "{n, plural, one{1 item} other{{n} items}}",
        "@count": {"placeholders": {"n": {"type": "int"}}},
        "plain": "Couldn't open '{'braces'}'"})"},
      {"f/sv.json", R"({"@@locale": "sv", "greet": "Hej {name}",
        "count": "{n, plural, one{1 sak} other{{n} saker}}", "plain": "Kunde inte"})"},
      {"f/uk.json", R"({"@@locale": "uk", "greet": "Привіт, {name}",
        "count": "{n, plural, one{{n} річ} few{{n} речі} many{{n} речей} other{{n} речі}}",
        "plain": "Не вдалося"})"},
      {"g/en.json", R"({"@@locale": "en", "other_feature": "Other"})"},
      {"g/sv.json", R"({"@@locale": "sv", "other_feature": "Annan"})"},
      {"g/uk.json", R"({"@@locale": "uk", "other_feature": "Інше"})"},
  };
  return tree;
}

// Returns void because ASSERT_TRUE can only be used in such a function. A failed open leaves
// writeTree alone: the calling test is marked as failed but goes on with an incomplete tree.
void writeTree(const QString& root, const Tree& tree) {
  for (const auto& [path, content] : tree) {
    // Lets a case remove a file by overriding it: {"g/uk.json", ""} replaces the valid entry, and
    // the file is then never written.
    if (content.isEmpty()) continue;
    const QString full = root + '/' + path;
    // QFile::open doesn't create missing directories, so the feature's directory has to exist
    // first.
    QDir().mkpath(QFileInfo(full).path());
    QFile file(full);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file is closed when it leaves scope at the end of each round, so its content is on disk
    // before a generator is started.
    file.write(content.toUtf8());
  }
}

}  // namespace

// Checks the source tree's own messages without generating anything; the generator's complaints
// are printed when the check fails.
TEST(MessageFiles, EveryLanguageHasEveryMessageWithTheSameParameters) {
  const Outcome outcome = runGenerator(QStringLiteral(DR_SOURCE_DIR "/src/app/ui/l10n/messages"), "ar,en,sv,uk");
  EXPECT_EQ(outcome.exitCode, 0) << outcome.errors.toStdString();
}

// Messages and output lie side by side in one temporary directory, which is removed with
// everything in it when the test ends.
TEST(MessageFiles, AValidTreeGeneratesOneClassPerLanguage) {
  QTemporaryDir dir;
  writeTree(dir.path() + "/messages", validTree());
  const Outcome outcome = runGenerator(dir.path() + "/messages", "en,sv,uk", dir.path() + "/out");
  // Stops here on failure, since the missing files below would only repeat the generator's error.
  ASSERT_EQ(outcome.exitCode, 0) << outcome.errors.toStdString();
  for (const char* file : {"app_localizations_messages.h", "app_localizations_languages.h",
                           "app_localizations_en.cpp", "app_localizations_sv.cpp", "app_localizations_uk.cpp"}) {
    EXPECT_TRUE(QFile::exists(dir.path() + "/out/ui/l10n/" + file)) << file;
  }
}

// Each case lays its changes over the valid tree, so the generator has only the named disagreement
// to complain about. For instance, a Ukrainian 'greet' without {name} must be reported as using
// (none) where the template declares (name).
TEST(MessageFiles, TheGeneratorRejectsFilesThatDisagree) {
  struct Case {
    const char* what;
    // Maps a path to the whole new content of that file, not to a single message, so a case
    // repeats the messages it leaves alone.
    Tree changes;
    // A part of the expected error output, not all of it.
    const char* error;
  } cases[] = {
      {"a language lacks a message",
       {{"f/sv.json", R"({"@@locale": "sv", "greet": "Hej {name}",
          "count": "{n, plural, one{1 sak} other{{n} saker}}"})"}},
       "sv.json: missing message 'plain'"},
      {"a language has a message the template lacks",
       {{"g/uk.json", R"({"@@locale": "uk", "other_feature": "Інше", "extra": "Зайве"})"}},
       "'extra' is not a message of en.json"},
      {"a language uses another parameter",
       {{"f/sv.json", R"({"@@locale": "sv", "greet": "Hej {person}",
          "count": "{n, plural, one{1 sak} other{{n} saker}}", "plain": "Kunde inte"})"}},
       "'greet' uses parameters (person) but the message declares (name)"},
      {"a language drops a parameter",
       {{"f/uk.json", R"({"@@locale": "uk", "greet": "Привіт",
          "count": "{n, plural, one{{n} річ} other{{n} речі}}", "plain": "Не вдалося"})"}},
       "'greet' uses parameters (none) but the message declares (name)"},
      {"a language file is missing", {{"g/uk.json", ""}}, "missing uk.json"},
      {"a message is in two features",
       {{"g/en.json", R"({"@@locale": "en", "other_feature": "Other", "plain": "Again"})"}},
       "'plain' is already a message of 'f'"},
      {"a plural without an other form",
       {{"f/sv.json", R"({"@@locale": "sv", "greet": "Hej {name}",
          "count": "{n, plural, one{1 sak}}", "plain": "Kunde inte"})"}},
       "plural 'n' has no 'other' form"},
      {"a plural form the language never uses",
       {{"f/sv.json", R"({"@@locale": "sv", "greet": "Hej {name}",
          "count": "{n, plural, one{1 sak} few{{n} saker} other{{n} saker}}", "plain": "Kunde inte"})"}},
       "'count' has a 'few' form, which 'sv' never uses"},
      {"an unknown plural form",
       {{"f/uk.json", R"({"@@locale": "uk", "greet": "Привіт, {name}",
          "count": "{n, plural, one{{n} річ} fwe{{n} речі} other{{n} речі}}", "plain": "Не вдалося"})"}},
       "unknown plural form 'fwe'"},
      {"counting by a text parameter",
       {{"f/en.json", R"({"@@locale": "en",
          "greet": "Hello {name}", "@greet": {"placeholders": {"name": {"type": "String"}}},
          "count": "{n, plural, one{1 item} other{{n} items}}",
          "@count": {"placeholders": {"n": {"type": "String"}}}, "plain": "Couldn't"})"}},
       "'count' counts by 'n', which is not an int"},
      {"an unknown parameter type",
       {{"f/en.json", R"({"@@locale": "en",
          "greet": "Hello {name}", "@greet": {"placeholders": {"name": {"type": "double"}}},
          "count": "{n, plural, one{1 item} other{{n} items}}",
          "@count": {"placeholders": {"n": {"type": "int"}}}, "plain": "Couldn't"})"}},
       "'greet' parameter 'name' has type 'double'"},
      {"a file of another language", {{"g/sv.json", R"({"@@locale": "en", "other_feature": "Annan"})"}},
       "\"@@locale\" is 'en', expected 'sv'"},
      {"an unclosed placeholder",
       {{"g/sv.json", R"({"@@locale": "sv", "other_feature": "Annan {x"})"}}, "unterminated"},
      {"a key twice in one file",
       {{"g/sv.json", R"({"@@locale": "sv", "other_feature": "Annan", "other_feature": "B"})"}},
       "'other_feature' appears twice"},
      {"a name the catalogue class already uses",
       {{"g/en.json", R"({"@@locale": "en", "other_feature": "Other", "localeName": "x"})"}},
       "'localeName' cannot be a message name"},
  };
  // Each directory is deleted with its object, so all of them must live until the batch below has
  // finished reading.
  std::vector<std::unique_ptr<QTemporaryDir>> dirs;
  std::vector<QStringList> runs;
  for (const auto& c : cases) {
    dirs.push_back(std::make_unique<QTemporaryDir>());
    // A fresh copy per case keeps one case's changes out of the next.
    Tree tree = validTree();
    for (const auto& [path, content] : c.changes) tree[path] = content;
    writeTree(dirs.back()->path(), tree);
    runs.push_back(generatorArguments(dirs.back()->path(), "en,sv,uk"));
  }
  const std::vector<Outcome> outcomes = runGenerators(runs);
  for (size_t i = 0; i < std::size(cases); ++i) {
    // An uncaught Python exception also ends with 1, so the text check below is what shows that
    // the files were refused for the intended reason.
    EXPECT_EQ(outcomes[i].exitCode, 1) << cases[i].what;
    EXPECT_TRUE(outcomes[i].errors.contains(QString::fromUtf8(cases[i].error)))
        << cases[i].what << ": " << outcomes[i].errors.toStdString();
  }
}

}  // namespace message_files_test
