#pragma once

#include <QString>
#include <optional>

namespace app {

// Asks for the password of a server login that the password file has none
// for: a modal dialog ("PasswordDialog") whose field does not show what is
// typed. An empty optional when the user cancels or types nothing.
std::optional<QString> askServerPassword(const QString& server, const QString& login);

}  // namespace app
