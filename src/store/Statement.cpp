#include "Statement.h"

#include "Schema.h"
#include "StoreError.h"

namespace store {

Statement Statement::table(const QString& table) {
    const TableDef& def = knownTable(table);
    return Statement(def.name, QStringLiteral("select rowid, * from ") + def.name, true);
}

Statement Statement::containing(const QString& table, const QString& column, const QString& text) {
    const TableDef& def = knownTable(table);
    const ColumnDef* col = def.column(column);
    if (!col) throw Error(QStringLiteral("Unknown column '%1' in '%2'").arg(column, table));
    return Statement(
        def.name,
        QStringLiteral("select rowid, * from %1 where %2 like ?").arg(def.name, col->name), true,
        {QStringLiteral("%") + text + QStringLiteral("%")});
}

Statement Statement::firstContaining(const QString& table, const QString& column,
                                     const QString& text) {
    Statement s = containing(table, column, text);
    s.m_sql += QStringLiteral(" limit 1");
    return s;
}

Statement Statement::emptyOf(const QString& table) {
    const TableDef& def = knownTable(table);
    return Statement(def.name, QStringLiteral("select rowid, * from %1 where 0").arg(def.name),
                     true);
}

Statement Statement::row(const QString& table, qint64 key) {
    const TableDef& def = knownTable(table);
    return Statement(
        def.name,
        QStringLiteral("select rowid, * from %1 where rowid = cast(? as integer)").arg(def.name),
        true, {QString::number(key)});
}

Statement Statement::distinctCustomers() {
    return Statement(
        Tables::Sales,
        QStringLiteral("Select Distinct %1 From %2").arg(Columns::Customer, Tables::Sales), false);
}

QString Statement::insertSql(const QString& table, const QStringList& columns) {
    if (columns.isEmpty()) return QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table);
    const QStringList marks(columns.size(), QStringLiteral("?"));
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(table, columns.join(u','), marks.join(u','));
}

QString Statement::updateSql(const QString& table, const QStringList& columns) {
    return QStringLiteral("UPDATE %1 SET %2 = ? WHERE rowid = ?")
        .arg(table, columns.join(QStringLiteral(" = ?, ")));
}

QString Statement::deleteSql(const QString& table) {
    return QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(table);
}

QString Statement::rowSql(const QString& table) {
    return QStringLiteral("select rowid, * from %1 where rowid = ?").arg(table);
}

}  // namespace store
