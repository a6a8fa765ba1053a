// The on-device language-model runtime as the module sees it: install a model file from the
// network, check whether one is installed, open the active model, and on an open model run plain
// text sessions with a streamed answer and tool-calling chats.
//
// Every operation is asynchronous and never blocks the calling thread; failures are exceptions
// (LanguageModelRuntimeError, or LanguageModelRuntimeUnavailable when this machine has no usable
// runtime). Objects are used from the thread that created the runtime.
#pragma once

#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "base/async/task.h"
#include "base/errors/app_exception.h"

// The runtime reported a failure; the message is the runtime's own.
class LanguageModelRuntimeError : public AppException {
 public:
  using AppException::AppException;
};

// No usable runtime on this machine: its library is missing or does not offer what is needed.
class LanguageModelRuntimeUnavailable : public LanguageModelRuntimeError {
 public:
  using LanguageModelRuntimeError::LanguageModelRuntimeError;
};

enum class LanguageModelFileType { task, litertlm };
enum class LanguageModelType { qwen, gemma4 };
enum class LanguageModelBackend { cpu, gpu };
enum class LanguageModelToolChoice { automatic };

struct LanguageModelSampling {
  double temperature = 0;
  int topK = 1;
  double topP = 1;
  int randomSeed = 0;
};

struct LanguageModelSessionSettings {
  LanguageModelSampling sampling;
  QString systemInstruction;
};

// A tool the model may call: its parameters are a JSON-schema object whose key order is kept.
struct LanguageModelTool {
  QString name;
  QString description;
  nlohmann::ordered_json parameters;
};

struct LanguageModelChatSettings {
  LanguageModelSampling sampling;
  int tokenBuffer = 0;
  bool functionCalls = false;
  LanguageModelToolChoice toolChoice = LanguageModelToolChoice::automatic;
  LanguageModelType modelType = LanguageModelType::gemma4;
  QString systemInstruction;
  std::vector<LanguageModelTool> tools;
};

struct LanguageModelFunctionCall {
  QString name;
  QVariantMap args;
};

// One response of a chat: a text, or one or more function calls.
struct LanguageModelChatResponse {
  QString text;
  std::vector<LanguageModelFunctionCall> functionCalls;

  bool hasFunctionCalls() const { return !functionCalls.empty(); }
};

// One prompt and its streamed answer. Close it when done; a session dropped unclosed is closed in
// the background.
class LanguageModelSession {
 public:
  virtual ~LanguageModelSession() = default;
  virtual Task<void> addUserText(QString text) = 0;
  // The next piece of the answer, or absent at its end.
  virtual Task<std::optional<QString>> nextPiece() = 0;
  virtual Task<void> close() = 0;
};

// A conversation with tools. Dropping it ends it.
class LanguageModelChat {
 public:
  virtual ~LanguageModelChat() = default;
  virtual Task<void> addUserText(QString text) = 0;
  // The answer of the tool `toolName`, as JSON text.
  virtual Task<void> addToolResponse(QString toolName, QString json) = 0;
  virtual Task<LanguageModelChatResponse> generateResponse() = 0;
};

class LanguageModel {
 public:
  virtual ~LanguageModel() = default;
  // The backend the model runs on, by the runtime's name for it.
  virtual QString backendName() const = 0;
  virtual Task<std::unique_ptr<LanguageModelSession>> createSession(LanguageModelSessionSettings settings) = 0;
  virtual Task<std::unique_ptr<LanguageModelChat>> createChat(LanguageModelChatSettings settings) = 0;
  // Frees the model's memory. Sessions and chats of a closed model fail from then on.
  virtual Task<void> close() = 0;
};

struct LanguageModelInstallRequest {
  QString url;
  LanguageModelFileType fileType = LanguageModelFileType::litertlm;
  LanguageModelType modelType = LanguageModelType::gemma4;
};

struct LanguageModelOpenOptions {
  int maxTokens = 4096;
  LanguageModelBackend preferredBackend = LanguageModelBackend::gpu;
};

class LanguageModelRuntime {
 public:
  using Progress = std::function<void(int percent)>;

  virtual ~LanguageModelRuntime() = default;
  virtual Task<void> initialize() = 0;
  virtual Task<bool> isInstalled(QString fileName) = 0;
  // Downloads the model unless its file is installed and makes it the active model. Progress comes
  // in whole percent on the calling thread.
  virtual Task<void> install(LanguageModelInstallRequest request, Progress onProgress) = 0;
  // Opens the active model; fails when none was installed.
  virtual Task<std::shared_ptr<LanguageModel>> open(LanguageModelOpenOptions options) = 0;
};
