// Writes a new blank data.mdb: the five tables, and with --company/--website
// the company row, since the company window shows those two read-only. With
// --server URI it makes an empty database on a PostgreSQL server the ledger
// instead, and prints the statements that give a till login its rights
// (--till-login NAME names it; --grants-only prints them for a ledger made
// before).
#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

#include "Connection.h"
#include "Dataset.h"
#include "Schema.h"
#include "ServerLedger.h"
#include "ServerLogin.h"
#include "StoreError.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString path, company, website, server;
    QString tillLogin = QStringLiteral("lantong_till");
    bool haveCompany = false, grantsOnly = false;
    QTextStream err(stderr);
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
               "[--till-login NAME]\n";
        return 2;
    }
    store::setPasswordPrompt(store::askPasswordOnTerminal);
    try {
        store::Connection conn;
        if (!server.isEmpty()) {
            conn.setConnectionString(server);
            if (!grantsOnly) store::ServerLedger::create(conn);
            // For the owner to run (psql reads them as they are): the till
            // login gets the rights the program needs and no more.
            const QStringList grants = store::ServerLedger::tillGrants(conn, tillLogin);
            QTextStream out(stdout);
            out << "-- 收银电脑登录“" << tillLogin << "”的权限（请用建表的登录执行）：\n";
            for (const QString& sql : grants) out << sql << ";\n";
        } else {
            path = QDir(path).absolutePath();
            store::Connection::createFile(path);
            conn.setConnectionString(store::Connection::connectionStringFor(path));
            conn.open();
            for (const store::TableDef& t : store::schema()) conn.exec(store::createTableSql(t));
        }
        if (haveCompany) {
            store::Dataset ds(conn, store::Statement::table(store::Tables::Company));
            ds.open();
            ds.append();
            ds.setText(store::Columns::CompanyName, company);
            ds.setText(store::Columns::CompanyAddress, QString());
            ds.setText(store::Columns::Contact, QString());
            ds.setText(store::Columns::Phone, QString());
            ds.setText(store::Columns::WebSite, website);
            ds.setText(store::Columns::Remark, QString());
            ds.post();
        }
    } catch (const store::Error& e) {
        err << e.message() << "\n";
        return 1;
    }
    return 0;
}
