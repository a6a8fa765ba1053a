/*
 * Binds the login card's operations to the cloud repositories and, for the signature name, to the
 * one shared settings service. Each override hands its arguments on and awaits the call, so a
 * result or an exception reaches whoever awaits the returned task.
 */
#include "accounts/login/login_page_dependencies.h"

#include "accounts/organization_repo.h"
#include "accounts/users_repo.h"
#include "accounts/user_settings_service.h"

namespace {

// Each operation makes the repository it needs anew; the organisation repository builds its own
// callable-functions client over the process-wide authenticated HTTP client.
class CloudLoginPageDependencies final : public LoginPageDependencies {
 public:
  Task<QList<OrganizationSuggestion>> searchOrganizations(QString query) const override {
    // As a local of the coroutine the repository lives until the awaited call has finished.
    // Returning the inner task directly would destroy it first.
    OrganizationRepo repo;
    co_return co_await repo.searchOrganizations(std::move(query));
  }
  Task<void> registerTenantRequest(OrganizationSuggestion organization) const override {
    OrganizationRepo repo;
    co_await repo.registerTenantRequest(std::move(organization));
  }
  Task<void> registerAdminClinic(QString address, QString city, QString clinicName, qint64 dentistCount,
                                 QString organizationalId, QString postalCode) const override {
    OrganizationRepo repo;
    co_await repo.registerAdminClinic(std::move(address), std::move(city), std::move(clinicName), dentistCount,
                                      std::move(organizationalId), std::move(postalCode));
  }
  Task<void> persistSignInProfile(std::optional<QString> displayName, std::optional<QString> email,
                                  std::optional<QString> photoUrl, std::optional<QString> uid) const override {
    // Without a uid the task completes normally with nothing stored, and the check is what makes
    // *uid below valid.
    if (!uid) co_return;  // a profile belongs to a user
    UsersRepo users;
    co_await users.persistSignInProfile(std::move(displayName), std::move(email), std::move(photoUrl), *uid);
  }
  Task<void> seedSignatureName(QString name) const override {
    co_await UserSettingsService::instance().setSignatureName(std::move(name));
  }
};

}  // namespace

const LoginPageDependencies& LoginPageDependencies::defaults() {
  // Initialised once, even when threads race for the first call; the reference stays usable while
  // other statics are destroyed at exit.
  static const auto* dependencies = new CloudLoginPageDependencies();  // never destroyed
  return *dependencies;
}
