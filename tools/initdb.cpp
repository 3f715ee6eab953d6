// Writes a new blank data.mdb: the five tables, and with --company/--website
// the company row, since the company window shows those two read-only. With
// --server URI it makes an empty database on a PostgreSQL server the ledger
// instead.
#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

#include "Connection.h"
#include "Dataset.h"
#include "Schema.h"
#include "ServerLedger.h"
#include "StoreError.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString path, company, website, server;
    bool haveCompany = false;
    QTextStream err(stderr);
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if ((a == QLatin1String("--company") || a == QLatin1String("--website")) &&
            i + 1 < args.size()) {
            (a == QLatin1String("--company") ? company : website) = args[++i];
            haveCompany = true;
        } else if (a == QLatin1String("--server") && i + 1 < args.size() && server.isEmpty()) {
            server = args[++i];
        } else if (!a.startsWith(QLatin1String("--")) && path.isEmpty()) {
            path = a;
        } else {
            path.clear();
            break;
        }
    }
    if (path.isEmpty() == server.isEmpty() ||
        (!server.isEmpty() && !store::Connection::namesServer(server))) {
        err << "usage: lantong-initdb PATH [--company NAME] [--website URL]\n"
               "       lantong-initdb --server postgresql://USER@HOST/DATABASE [--company NAME] "
               "[--website URL]\n";
        return 2;
    }
    try {
        store::Connection conn;
        if (!server.isEmpty()) {
            conn.setConnectionString(server);
            store::ServerLedger::create(conn);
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
