#include "ServerLedger.h"

#include "Connection.h"
#include "ServerEngine.h"
#include "StoreError.h"

namespace store::ServerLedger {

void create(Connection& connection) {
    connection.open();
    if (!connection.onServer())
        throw Error(QStringLiteral("“%1”不是数据库服务器").arg(connection.connectionString()));
    Connection::Transaction transaction(connection);
    for (const QString& sql : ServerEngine::schemaSql()) connection.exec(sql);
    transaction.commit();
}

}  // namespace store::ServerLedger
