#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace store {

// The login's password when the server asks for one and the password file
// (~/.pgpass, or the file PGPASSFILE names) has none: the window or the
// terminal asks the user. `server` is how messages name the server
// ("服务器“host”上的数据库“db”"). An empty optional means the user gave
// none; a prompt that cannot ask throws store::Error saying why.
using PasswordPrompt =
    std::function<std::optional<QString>(const QString& server, const QString& login)>;

// The prompt of this process; without one a server that wants a password
// is refused with a message naming the password file.
void setPasswordPrompt(PasswordPrompt prompt);
const PasswordPrompt& passwordPrompt();

// Asks on the terminal without echoing what is typed; throws store::Error
// when standard input is no terminal (a nightly job must use the password
// file).
std::optional<QString> askPasswordOnTerminal(const QString& server, const QString& login);

// A refusal when a connection string carries a password (user:password@ or
// password=), which lantong.conf and a command line must never hold; an
// empty text when it carries none.
QString passwordInConnectionString(const QString& uri);

}  // namespace store
