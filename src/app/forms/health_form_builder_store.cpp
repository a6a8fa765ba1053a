/*
 * Carries out the builder's storage calls by handing each to the templates repository. Each
 * coroutine body makes its one repository call directly and awaits nothing, so its task completes
 * only after that call has returned; the builder's write order relies on this.
 */
#include "forms/health_form_builder_store.h"

#include "forms/forms_log.h"
#include "forms/health_form_templates_repo.h"

Task<HealthFormTemplates> HealthFormRepoBuilderStore::loadTemplates() {
  co_return _repo->loadTemplatesForCurrentUser(false, [](std::exception_ptr) {
    qCWarning(lcForms) << "Stored health form templates could not be read; the builder starts without them";
  });
}

Task<HealthFormDraftRead> HealthFormRepoBuilderStore::loadDraft() {
  HealthFormDraftRead read;
  // The handler writes into the local `read`, so it has to run before `co_return` for `unreadable`
  // to reach the caller.
  read.draft = _repo->loadDraftForCurrentUser([&read](std::exception_ptr) { read.unreadable = true; });
  co_return read;
}

Task<std::optional<bool>> HealthFormRepoBuilderStore::readPreviewPaneOpen() { co_return _repo->readPreviewPaneOpen(); }

Task<void> HealthFormRepoBuilderStore::saveDraft(HealthFormDraft draft) {
  _repo->saveDraftForCurrentUser(draft);
  co_return;
}

Task<void> HealthFormRepoBuilderStore::clearDraft() {
  _repo->clearDraftForCurrentUser();
  co_return;
}

Task<void> HealthFormRepoBuilderStore::saveTemplates(HealthFormTemplates templates) {
  _repo->saveTemplatesForCurrentUser(templates);
  co_return;
}

Task<void> HealthFormRepoBuilderStore::savePreviewPaneOpen(bool open) {
  _repo->savePreviewPaneOpen(open);
  co_return;
}
