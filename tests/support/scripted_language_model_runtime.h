// A language-model runtime for tests: answers come from a script, every call is counted, and each
// operation completes on a later turn of the event loop, as the real runtime's would.
#pragma once

#include <QFuture>
#include <QPromise>
#include <QSet>
#include <QStringList>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/language_model_runtime.h"

class ScriptedLanguageModelRuntime : public LanguageModelRuntime {
 public:
  struct Script {
    // Installed files by name; install adds the requested file.
    QSet<QString> installed;
    // Percent values each download reports.
    QList<int> progress = {0, 50, 100};
    // Failures of the next calls, one used per call (then the calls succeed).
    std::deque<std::exception_ptr> initializeFailures;
    std::deque<std::exception_ptr> installFailures;
    std::deque<std::exception_ptr> openFailures;
    std::exception_ptr modelCloseFailure;
    std::exception_ptr sessionCloseFailure;
    QString backend = QStringLiteral("gpu");
    // The pieces of the next answers, one list per session; an empty answer when none is left.
    std::deque<QStringList> answers;
    // Fails the session's reading after this many pieces of the answer.
    std::optional<int> failAfterPieces;
    std::deque<LanguageModelChatResponse> chatResponses;
    // Failures of the next chat responses, one used per response (then the responses succeed).
    std::deque<std::exception_ptr> chatResponseFailures;
    // Runs while each chat response is being generated, before it is given.
    std::function<void()> whileChatResponds;
  };

  struct Calls {
    int initialize = 0;
    int install = 0;
    int downloads = 0;  // installs of a file that was not installed yet
    int open = 0;
    int modelClose = 0;
    int sessionOpen = 0;
    int sessionClose = 0;
    int chatOpen = 0;
    std::optional<LanguageModelInstallRequest> lastInstall;
    std::optional<LanguageModelOpenOptions> lastOpen;
    std::optional<LanguageModelSessionSettings> lastSession;
    std::optional<LanguageModelChatSettings> lastChat;
    QStringList userTexts;  // of sessions and chats, in order
    QStringList systemInstructions;  // of sessions, in order
  };

  ScriptedLanguageModelRuntime();

  Script& script() { return _state->script; }
  const Calls& calls() const { return _state->calls; }

  // Installs wait until `openGate` while the gate is held.
  void holdInstalls();
  void openGate();
  // Answers of sessions wait (after the prompt was taken) until `releaseAnswers` while held.
  void holdAnswers();
  void releaseAnswers();

  Task<void> initialize() override;
  Task<bool> isInstalled(QString fileName) override;
  Task<void> install(LanguageModelInstallRequest request, Progress onProgress) override;
  Task<std::shared_ptr<LanguageModel>> open(LanguageModelOpenOptions options) override;

  struct State {
    Script script;
    Calls calls;
    std::optional<QString> active;  // the installed model that open uses
    std::shared_ptr<QPromise<void>> gate;
    std::shared_ptr<QPromise<void>> answerGate;
  };

 private:
  std::shared_ptr<State> _state;
};
