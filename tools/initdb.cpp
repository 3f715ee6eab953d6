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

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString path, company, website, server;
    QString tillLogin = QStringLiteral("lantong_till");
    bool haveCompany = false, grantsOnly = false;
    QTextStream err(stderr);
    if (args == QStringList{QStringLiteral("--version")}) {
        QTextStream(stdout) << "lantong-initdb " << lantong::kVersion << "\n";
        return 0;
    }
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if ((a == QLatin1String("--company") || a == QLatin1String("--website")) &&
            i + 1 < args.size()) {
            (a == QLatin1String("--company") ? company : website) = args[++i];
            haveCompany = true;
        } else if (a == QLatin1String("--server") && i + 1 < args.size() && server.isEmpty()) {
            server = args[++i];
        } else if (a == QLatin1String("--till-login") && i + 1 < args.size()) {
            tillLogin = args[++i];
        } else if (a == QLatin1String("--grants-only")) {
            grantsOnly = true;
        } else if (!a.startsWith(QLatin1String("--")) && path.isEmpty()) {
            path = a;
        } else {
            path.clear();
            break;
        }
    }
    if (path.isEmpty() == server.isEmpty() ||
        (!server.isEmpty() && !store::Connection::namesServer(server)) ||
        (grantsOnly && (server.isEmpty() || haveCompany)) || tillLogin.isEmpty()) {
        err << "usage: lantong-initdb PATH [--company NAME] [--website URL]\n"
               "       lantong-initdb --server postgresql://USER@HOST/DATABASE [--company NAME] "
               "[--website URL] [--till-login NAME]\n"
               "       lantong-initdb --server postgresql://USER@HOST/DATABASE --grants-only "
               "[--till-login NAME]\n"
               "       lantong-initdb --version\n";
        return 2;
    }
    store::setPasswordPrompt(store::askPasswordOnTerminal);
    try {
        std::optional<store::CompanyIdentity> identity;
        if (haveCompany) identity = store::CompanyIdentity{company, website};
        if (server.isEmpty()) {
            store::createBlankFile(path, identity);
        } else {
            if (!grantsOnly) store::createServerLedger(server, identity);
            // For the owner to run (psql reads them as they are): the till
            // login gets the rights the program needs and no more.
            store::Connection conn;
            conn.setConnectionString(server);
            const QStringList grants = store::ServerLedger::tillGrants(conn, tillLogin);
            QTextStream out(stdout);
            out << "-- 收银电脑登录“" << tillLogin << "”的权限（请用建表的登录执行）：\n";
            for (const QString& sql : grants) out << sql << ";\n";
        }
    } catch (const store::Error& e) {
        err << e.message() << "\n";
        return 1;
    }
    return 0;
}
