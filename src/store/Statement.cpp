#include "Statement.h"

#include "Schema.h"
#include "StoreError.h"

namespace store {
namespace {

QString quoted(const QString& name) {
    return u'"' + name + u'"';
}

// "select <each column of <to> from <from>'s, as text> from <from>".
QString copySelect(const QString& from, const QString& to, const QStringList& columns) {
    const TableDef& source = knownTable(from);
    const TableDef& target = knownTable(to);
    QStringList cells;
    for (const QString& name : columns) {
        const ColumnDef* in = source.column(name);
        const ColumnDef* out = target.column(name);
        if (!in || !out)
            throw Error(QStringLiteral("Unknown column '%1' in '%2'").arg(name, in ? to : from));
        const int fromNumber = in->type == ColumnType::Text ? 0 : 1;
        if (out->type == ColumnType::Text)
            cells << QStringLiteral("copy_text(%1, %2, %3) as %1")
                         .arg(quoted(in->name))
                         .arg(out->size)
                         .arg(fromNumber);
        else
            cells << QStringLiteral("copy_number(%1, %2, '%3') as %1")
                         .arg(quoted(in->name))
                         .arg(fromNumber)
                         .arg(out->name);
    }
    return QStringLiteral("select %1 from %2 order by rowid")
        .arg(cells.join(QStringLiteral(", ")), quoted(source.name));
}

}  // namespace

Statement Statement::table(const QString& table) {
    const TableDef& def = knownTable(table);
    Statement s(def.name, QStringLiteral("select rowid, * from ") + def.name, true);
    s.m_partFilter = QStringLiteral(" where rowid ");
    return s;
}

Statement Statement::containing(const QString& table, const QString& column, const QString& text) {
    const TableDef& def = knownTable(table);
    const ColumnDef* col = def.column(column);
    if (!col) throw Error(QStringLiteral("Unknown column '%1' in '%2'").arg(column, table));
    Statement s(def.name,
                QStringLiteral("select rowid, * from %1 where %2 like ?").arg(def.name, col->name),
                true, {QStringLiteral("%") + text + QStringLiteral("%")});
    s.m_partFilter = QStringLiteral(" and rowid ");
    return s;
}

Statement Statement::firstContaining(const QString& table, const QString& column,
                                     const QString& text) {
    Statement s = containing(table, column, text);
    s.m_sql += QStringLiteral(" limit 1");
    s.m_partFilter.clear();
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

Statement Statement::columnsOf(const QString& table, const QStringList& columns) {
    const TableDef& def = knownTable(table);
    QStringList names;
    for (const QString& column : columns) {
        const ColumnDef* col = def.column(column);
        if (!col) throw Error(QStringLiteral("Unknown column '%1' in '%2'").arg(column, table));
        names << col->name;
    }
    Statement s(def.name,
                QStringLiteral("select rowid, %1 from %2").arg(names.join(u','), def.name), true);
    s.m_partFilter = QStringLiteral(" where rowid ");
    return s;
}

Statement Statement::columnsAbove(const QString& table, const QStringList& columns, qint64 key) {
    Statement s = columnsOf(table, columns);
    s.m_sql += QStringLiteral(" where rowid > ?");
    s.m_parameters << QString::number(key);
    s.m_partFilter.clear();
    return s;
}

Statement Statement::copyAsText(const QString& from, const QString& to,
                                const QStringList& columns) {
    return Statement(knownTable(to).name, copySelect(from, to, columns), false);
}

QString Statement::insertCopySql(const QString& from, const QString& to,
                                 const QStringList& columns) {
    QStringList names;
    for (const QString& c : columns) names << quoted(c);
    return QStringLiteral("insert into %1 (%2) %3")
        .arg(quoted(knownTable(to).name), names.join(u','), copySelect(from, to, columns));
}

QString Statement::deleteAllSql(const QString& table) {
    return QStringLiteral("delete from ") + quoted(knownTable(table).name);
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

QString Statement::rowidRangeSql(const QString& table) {
    // Each in a query of its own: one select of both would scan the table.
    return QStringLiteral("select (select min(rowid) from %1), (select max(rowid) from %1)")
        .arg(table);
}

QString Statement::highestKeySql(const QString& table) {
    return QStringLiteral("select max(rowid) from %1").arg(knownTable(table).name);
}

QString Statement::partSql(bool above) const {
    if (m_partFilter.isEmpty()) return {};
    return m_sql + m_partFilter + (above ? QLatin1String("> ?") : QLatin1String("<= ?"));
}

QString Statement::rowSql(const QString& table) {
    return QStringLiteral("select rowid, * from %1 where rowid = ?").arg(table);
}

}  // namespace store
