// Writes a new blank data.mdb: the five tables, and with --company/--website
// the company row, since the company window shows those two read-only. With
// --server URI it makes an empty database on a PostgreSQL server the ledger
// instead, and prints the statements that give a till login its rights
// (--till-login NAME names it; --grants-only prints them for a ledger made
// before).
#include <QCoreApplication>
#include <QTextStream>

#include "BlankFile.h"
#include "Connection.h"
#include "ServerLedger.h"
#include "ServerLogin.h"
#include "StoreError.h"
#include "Version.h"

namespace {

const char* const kUsage =
    "用法 / usage:\n"
    "  lantong-initdb PATH [--company NAME] [--website URL]\n"
    "      新建空白数据文件 PATH（只有本用户能读写）/ makes a blank data file PATH, readable by "
    "its owner alone.\n"
    "  lantong-initdb --server postgresql://USER@HOST/DATABASE [--company NAME] [--website URL] "
    "[--till-login NAME]\n"
    "      在空的服务器数据库中建立账本，并输出收银电脑登录（默认 lantong_till）的授权语句 / makes "
    "the ledger in an empty server database and prints the grants of the till login.\n"
    "  lantong-initdb --server postgresql://USER@HOST/DATABASE --grants-only [--till-login NAME]\n"
    "      只输出授权语句 / prints the grants alone.\n"
    "  lantong-initdb --version | --help\n";

// Prints the complaint and a hint to run --help on standard error, then returns 2, so bad
// arguments exit with 2 while store failures exit with 1. The hint follows the complaint on the
// same line.
int refuse(const QString& line) {
    QTextStream(stderr) << "lantong-initdb：" << line
                        << "请用 lantong-initdb --help 查看用法。\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Drops the program name, so args holds only what the user typed.
    QStringList args = app.arguments().mid(1);
    QString path, company, website, server;
    QString tillLogin = QStringLiteral("lantong_till");
    bool haveCompany = false, grantsOnly = false;
    QTextStream err(stderr);
    // These options take the next argument as their value.
    static const QStringList kValued = {QStringLiteral("--company"), QStringLiteral("--website"),
                                        QStringLiteral("--server"), QStringLiteral("--till-login")};
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // --version and --help end the run as soon as they are reached. An argument before them
        // can still be refused first.
        if (a == QLatin1String("--version")) {
            QTextStream(stdout) << "lantong-initdb " << lantong::kVersion << "\n";
            return 0;
        }
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            QTextStream(stdout) << QString::fromUtf8(kUsage);
            return 0;
        }
        if (kValued.contains(a)) {
            if (i + 1 >= args.size()) return refuse(QStringLiteral("选项 %1 后面缺少它的值。").arg(a));
            // Pre-incrementing i consumes the value, so it is never parsed as an option or a path.
            // For example, "--company --help" sets company to "--help".
            const QString& value = args[++i];
            if (a == QLatin1String("--company")) {
                company = value;
                haveCompany = true;
            } else if (a == QLatin1String("--website")) {
                website = value;
                // Either option alone sets haveCompany. So --website by itself still writes a
                // company row, with an empty name.
                haveCompany = true;
            } else if (a == QLatin1String("--server")) {
                // Only a second --server is refused. A repeated --company, --website or
                // --till-login keeps the last value given.
                if (!server.isEmpty()) return refuse(QStringLiteral("--server 只能给一次。"));
                server = value;
            } else {
                tillLogin = value;
            }
        } else if (a == QLatin1String("--grants-only")) {
            grantsOnly = true;
        } else if (a.startsWith(u'-')) {
            // Any other word starting with '-' is refused, so a data file path cannot begin with
            // '-'.
            return refuse(QStringLiteral("未知的选项“%1”。").arg(a));
        } else if (path.isEmpty()) {
            // The first plain argument is the path, and any further one is refused.
            path = a;
        } else {
            return refuse(QStringLiteral("多余的参数“%1”。").arg(a));
        }
    }
    // These checks run after the whole loop, so the order of the options does not matter.
    if (path.isEmpty() && server.isEmpty())
        return refuse(QStringLiteral("请给出新数据文件的路径，或者 --server。"));
    if (!path.isEmpty() && !server.isEmpty())
        return refuse(QStringLiteral("数据文件路径和 --server 只能给一个。"));
    if (!server.isEmpty() && !store::Connection::namesServer(server))
        return refuse(QStringLiteral("“%1”不是 postgresql:// 服务器地址。").arg(server));
    if (grantsOnly && server.isEmpty())
        return refuse(QStringLiteral("--grants-only 需要 --server。"));
    if (grantsOnly && haveCompany)
        return refuse(QStringLiteral("--grants-only 不能与 --company、--website 一起用。"));
    if (tillLogin.isEmpty()) return refuse(QStringLiteral("--till-login 的登录名不能为空。"));
    // Installed before any store call, so a connection that needs a password asks for it on the
    // terminal.
    store::setPasswordPrompt(store::askPasswordOnTerminal);
    try {
        std::optional<store::CompanyIdentity> identity;
        // Without --company or --website, identity stays empty and no company row is written.
        if (haveCompany) identity = store::CompanyIdentity{company, website};
        if (server.isEmpty()) {
            store::createBlankFile(path, identity);
        } else {
            // With --grants-only nothing is created. The grants are still built from a connection
            // to the ledger already on the server.
            if (!grantsOnly) store::createServerLedger(server, identity);
            // For the owner to run (psql reads them as they are): the till
            // login gets the rights the program needs and no more.
            store::Connection conn;
            conn.setConnectionString(server);
            const QStringList grants = store::ServerLedger::tillGrants(conn, tillLogin);
            QTextStream out(stdout);
            out << "-- 收银电脑登录“" << tillLogin << "”的权限（请用建表的登录执行）：\n";
            // Each statement gets its own terminating semicolon and newline.
            for (const QString& sql : grants) out << sql << ";\n";
        }
    } catch (const store::Error& e) {
        err << e.message() << "\n";
        return 1;
    }
    return 0;
}
