// The rules that the registration form applies before it sends anything, and the form fields that
// an account-creation failure belongs to. Pure functions of the typed texts.
#pragma once

#include <QString>
#include <optional>
#include <utility>
#include <vector>

// The two ways to register.
enum class LoginRegistrationKind {
  adminClinic,  // a new clinic organisation, with the user as its administrator
  tenantUser,   // a request to join an existing clinic organisation
};

// The inputs of the registration form that can carry a message.
enum class LoginRegistrationField {
  firstName,
  lastName,
  email,
  password,
  confirmPassword,
  clinicName,
  organizationId,
  dentistCount,
  address,
  postalCode,
  city,
  organizationSearch,
};

enum class LoginRegistrationIssue {
  required,
  invalidEmail,
  passwordTooShort,
  passwordNeedsUppercase,
  passwordNeedsLowercase,
  passwordNeedsDigit,
  passwordNeedsSpecial,
  passwordMismatch,
  invalidOrganizationId,
  invalidDentistCount,
  selectOrganization,
};

// A small map that keeps its keys in insertion order: at most one value per field.
template <typename V>
class LoginFieldMap {
 public:
  using Entry = std::pair<LoginRegistrationField, V>;

  bool isEmpty() const { return _entries.empty(); }
  int size() const { return int(_entries.size()); }
  bool contains(LoginRegistrationField field) const { return find(field) != nullptr; }
  const V* find(LoginRegistrationField field) const {
    for (const Entry& e : _entries)
      if (e.first == field) return &e.second;
    return nullptr;
  }
  // Adds the field at the end, or replaces its value where it stands.
  void insert(LoginRegistrationField field, V value) {
    for (Entry& e : _entries) {
      if (e.first == field) {
        e.second = std::move(value);
        return;
      }
    }
    _entries.emplace_back(field, std::move(value));
  }
  bool remove(LoginRegistrationField field) {
    for (auto it = _entries.begin(); it != _entries.end(); ++it) {
      if (it->first == field) {
        _entries.erase(it);
        return true;
      }
    }
    return false;
  }
  const std::vector<Entry>& entries() const { return _entries; }
  auto begin() const { return _entries.begin(); }
  auto end() const { return _entries.end(); }

  bool operator==(const LoginFieldMap&) const = default;

 private:
  std::vector<Entry> _entries;
};

using LoginRegistrationIssues = LoginFieldMap<LoginRegistrationIssue>;

// The texts of the form, exactly as typed.
struct LoginAccountInput {
  QString confirmPassword;
  QString email;
  QString firstName;
  QString lastName;
  QString password;
};

struct LoginRegistrationInput {
  QString address;
  QString city;
  QString clinicName;
  QString confirmPassword;
  QString dentistCount;
  QString email;
  QString firstName;
  QString lastName;
  QString organizationalId;
  QString password;
  QString postalCode;
  bool hasExistingAccount = false;
  bool hasSelectedOrganization = false;
  bool isAdminClinic = true;
};

namespace LoginRegistrationValidation {

// Issues of the five account fields: names, e-mail, password policy, confirmation.
LoginRegistrationIssues account(const LoginAccountInput& input);

// Issues of the whole form: the account fields unless an account exists, then the clinic fields
// (a new clinic) or the clinic choice (joining one).
LoginRegistrationIssues registration(const LoginRegistrationInput& input);

}  // namespace LoginRegistrationValidation

// The first rule of the password policy that the password breaks, or none: at least 8 UTF-16 code
// units, an upper-case and a lower-case letter, an ASCII digit, and a character that is neither a
// letter nor a number.
std::optional<LoginRegistrationIssue> passwordPolicyIssue(const QString& password);

namespace LoginRegistrationErrorFields {

// The field that an account-creation failure code belongs to (the facade's codes and the identity
// service's own forms of them), or none.
std::optional<LoginRegistrationField> cloudAuth(const QString& code);

}  // namespace LoginRegistrationErrorFields
