// What the form builder keeps on the device, seen as asynchronous operations: the user's template
// list, the draft, and the preview pane flag. The builder starts its writes without waiting and
// orders them itself; a store only has to complete each call once its change has landed.
#pragma once

#include <memory>
#include <optional>

#include "base/async/task.h"
#include "forms/health_form_editable_state.h"
#include "forms/health_form_template_selection.h"

class HealthFormTemplatesRepo;

struct HealthFormDraftRead {
  std::optional<HealthFormDraft> draft;
  // A draft is stored but cannot be read; it stays in place.
  bool unreadable = false;
};

class HealthFormBuilderStore {
 public:
  virtual ~HealthFormBuilderStore() = default;
  // The stored list without the built-in default added; a list that cannot be read counts as empty.
  virtual Task<HealthFormTemplates> loadTemplates() = 0;
  virtual Task<HealthFormDraftRead> loadDraft() = 0;
  virtual Task<std::optional<bool>> readPreviewPaneOpen() = 0;
  virtual Task<void> saveDraft(HealthFormDraft draft) = 0;
  virtual Task<void> clearDraft() = 0;
  virtual Task<void> saveTemplates(HealthFormTemplates templates) = 0;
  virtual Task<void> savePreviewPaneOpen(bool open) = 0;
};

// The store of the product: the templates repository of the signed-in user (its owner is read at
// each call).
class HealthFormRepoBuilderStore : public HealthFormBuilderStore {
 public:
  explicit HealthFormRepoBuilderStore(std::shared_ptr<HealthFormTemplatesRepo> repo) : _repo(std::move(repo)) {}

  Task<HealthFormTemplates> loadTemplates() override;
  Task<HealthFormDraftRead> loadDraft() override;
  Task<std::optional<bool>> readPreviewPaneOpen() override;
  Task<void> saveDraft(HealthFormDraft draft) override;
  Task<void> clearDraft() override;
  Task<void> saveTemplates(HealthFormTemplates templates) override;
  Task<void> savePreviewPaneOpen(bool open) override;

 private:
  std::shared_ptr<HealthFormTemplatesRepo> _repo;
};
