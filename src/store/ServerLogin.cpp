/*
 * Keeps one password prompt for the whole process, offers a terminal prompt that reads a line with
 * echo turned off, and checks whether a connection string carries a password. setPasswordPrompt
 * stores the prompt in a function-local static, and passwordPrompt hands that same object back by
 * reference. The terminal prompt and the connection-string check do not touch that state. They
 * report only through their return value or a thrown store::Error.
 */
#include "ServerLogin.h"

#include <libpq-fe.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "ServerEngine.h"
#include "StoreError.h"

namespace store {
namespace {

// A function-local static is constructed on its first call, so a caller from any file finds it
// built no matter how static initialisation is ordered.
PasswordPrompt& prompt() {
    static PasswordPrompt p;
    return p;
}

}  // namespace

void setPasswordPrompt(PasswordPrompt p) {
    prompt() = std::move(p);
}

const PasswordPrompt& passwordPrompt() {
    return prompt();
}

std::optional<QString> askPasswordOnTerminal(const QString& server, const QString& login) {
    // Without a terminal the input cannot be hidden and may not come from a person, so it throws
    // rather than read piped input as a password.
    if (!::isatty(STDIN_FILENO))
        throw Error(QStringLiteral("%1要求输入登录“%2”的密码，但标准输入不是终端，无法询问。"
                                   "请把密码写进密码文件 ~/.pgpass（或环境变量 PGPASSFILE "
                                   "指定的文件，权限 0600）。")
                        .arg(server, login));
    std::fprintf(
        stderr, "%s",
        QStringLiteral("请输入登录“%1”在%2的密码：").arg(login, server).toUtf8().constData());
    std::fflush(stderr);
    termios saved{};
    // When tcgetattr fails, the line is read with echo left as it is, and nothing is restored
    // afterwards.
    const bool quiet = ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (quiet) {
        termios silent = saved;
        silent.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
    }
    std::string line;
    bool got = false;
    // Reads up to the newline or the end of input. got records whether any character came at all,
    // so end of input at once gives no password.
    for (int c; (c = std::fgetc(stdin)) != EOF;) {
        got = true;
        if (c == '\n') break;
        line += char(c);
    }
    // TCSAFLUSH also drops input that was typed but not yet read.
    if (quiet) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    // The user's Enter was not echoed, so this newline ends the prompt line on the terminal.
    std::fputc('\n', stderr);
    const QString password = QString::fromStdString(line);
    // Only the std::string buffer is overwritten; the QString copy keeps the password.
    std::fill(line.begin(), line.end(), '\0');
    // Both an empty line and end of input before any character mean the user gave none.
    if (!got || password.isEmpty()) return std::nullopt;
    return password;
}

QString passwordInConnectionString(const QString& uri) {
    char* error = nullptr;
    // On a parse failure the options are null. The loop then sees nothing, and the string counts
    // as carrying no password.
    PQconninfoOption* options = PQconninfoParse(uri.toUtf8().constData(), &error);
    if (error) PQfreemem(error);
    bool carries = false;
    for (PQconninfoOption* o = options; o && o->keyword; ++o)
        if (std::strcmp(o->keyword, "password") == 0 && o->val && *o->val) carries = true;
    PQconninfoFree(options);
    if (!carries) return {};
    return QStringLiteral(
               "%1的连接地址里写着密码。密码不能写在 lantong.conf 或命令行上"
               "（别人能看到）：请从连接地址中删去密码，把它写进密码文件 ~/.pgpass"
               "（或环境变量 PGPASSFILE 指定的文件，权限 0600），每行一个"
               "“主机:端口:数据库:登录名:密码”；不写时程序会在连接时询问。")
        .arg(ServerEngine::describe(uri));
}

}  // namespace store
