/*
 * Builds the SQL text of the store in two dialects. The data file's dialect uses rowid, bare names
 * and file parameters. The server's dialect uses quoted names, serverKey as the row key and the
 * hidden change column. Statement factories look the table up in the schema, check every named
 * column (throwing store::Error for an unknown one), then fill in file SQL, server SQL, a
 * parameter list for each, and an optional part filter that partSql uses to split a large result
 * by rowid. Derived factories start from another Statement and append clauses to its texts. The
 * remaining static functions return plain texts for writes, change tracking, snapshots and key
 * ranges.
 */
#include "Statement.h"

#include "Schema.h"
#include "StoreError.h"

namespace store {
namespace {

// "select <key>, <every column> from <table>" as a server reads it: the
// columns named, since a keyless table's hidden key is no column of it.
QString serverSelect(const TableDef& def) {
    // The key comes first, because a keyed Statement's first result column is the row key.
    QStringList names{Statement::serverKey(def.name)};
    for (const ColumnDef& c : def.columns) names << Statement::quoted(c.name);
    // The change number last: the dataset keeps it out of its columns.
    names << Statement::changeColumn();
    // For example, a table T with an ID and columns A and B gives: select <quoted ID>, "A", "B",
    // lantong_change from "T".
    return QStringLiteral("select %1 from %2")
        .arg(names.join(QStringLiteral(", ")), Statement::quoted(def.name));
}

// "select <each column of <to> from <from>'s, as text> from <from>".
QString copySelect(const QString& from, const QString& to, const QStringList& columns) {
    const TableDef& source = knownTable(from);
    const TableDef& target = knownTable(to);
    QStringList cells;
    for (const QString& name : columns) {
        const ColumnDef* in = source.column(name);
        const ColumnDef* out = target.column(name);
        // The message names the table that lacks the column: from when the source misses it,
        // otherwise to.
        if (!in || !out)
            throw Error(QStringLiteral("Unknown column '%1' in '%2'").arg(name, in ? to : from));
        // 0 when the source column is text and 1 otherwise; the flag goes to whichever copy
        // function is used.
        const int fromNumber = in->type == ColumnType::Text ? 0 : 1;
        // A text target passes its size. A number target passes its own column name, written
        // inside single quotes.
        if (out->type == ColumnType::Text)
            cells << QStringLiteral("copy_text(%1, %2, %3) as %1")
                         .arg(Statement::quoted(in->name))
                         .arg(out->size)
                         .arg(fromNumber);
        else
            cells << QStringLiteral("copy_number(%1, %2, '%3') as %1")
                         .arg(Statement::quoted(in->name))
                         .arg(fromNumber)
                         .arg(out->name);
    }
    // Each cell is aliased to its column's own name, so the result's column names match those of
    // to. Ordering by rowid keeps the source's order.
    return QStringLiteral("select %1 from %2 order by rowid")
        .arg(cells.join(QStringLiteral(", ")), Statement::quoted(source.name));
}

}  // namespace

QString Statement::quoted(const QString& name) {
    QString inner = name;
    // Embedded double quotes are doubled, so a"b becomes "a""b".
    inner.replace(u'"', QStringLiteral("\"\""));
    return u'"' + inner + u'"';
}

QString Statement::serverKey(const QString& table) {
    const TableDef* def = tableDef(table);
    // A table without an ID, and also a name the schema does not know, falls back to rowid.
    return quoted(def && def->hasKey() ? Columns::Id : QStringLiteral("rowid"));
}

QString Statement::serverPattern(const QString& text) {
    QString out = text;
    // Only the backslash is doubled, so a\b becomes %a\\b%, which the server's LIKE matches as a
    // literal backslash. "%" and "_" are left as they are and stay wildcards.
    out.replace(u'\\', QStringLiteral("\\\\"));
    return u'%' + out + u'%';
}

Statement Statement::table(const QString& table) {
    const TableDef& def = knownTable(table);
    Statement s(def.name, QStringLiteral("select rowid, * from ") + def.name, true);
    // partSql appends "> ?" or "<= ?" to this. The file SQL has no where clause yet, so the filter
    // opens one.
    s.m_partFilter = QStringLiteral(" where rowid ");
    // Rows in key order, as the file's table scan gives them: a server's
    // scan moves an updated row to the end.
    s.m_serverSql = serverSelect(def) + QStringLiteral(" order by ") + serverKey(def.name);
    return s;
}

Statement Statement::containing(const QString& table, const QString& column, const QString& text) {
    const TableDef& def = knownTable(table);
    const ColumnDef* col = def.column(column);
    if (!col) throw Error(QStringLiteral("Unknown column '%1' in '%2'").arg(column, table));
    Statement s(def.name,
                QStringLiteral("select rowid, * from %1 where %2 like ?").arg(def.name, col->name),
                true, {QStringLiteral("%") + text + QStringLiteral("%")});
    // The file SQL already has a where clause, so the rowid range joins it with "and".
    s.m_partFilter = QStringLiteral(" and rowid ");
    // The file's LIKE folds ASCII letters only; so does ILIKE in the C collation.
    s.m_serverSql =
        serverSelect(def) + QStringLiteral(" where %1 collate \"C\" ilike ? order by %2")
                                .arg(quoted(col->name), serverKey(def.name));
    // The constructor copied the file parameters to the server ones; here the server's pattern
    // replaces them.
    s.m_serverParameters = {serverPattern(text)};
    return s;
}

Statement Statement::firstContaining(const QString& table, const QString& column,
                                     const QString& text) {
    Statement s = containing(table, column, text);
    // partSql appends to the file SQL, so its range would land after "limit 1". Clearing the
    // filter makes partSql give empty text instead.
    s.m_sql += QStringLiteral(" limit 1");
    s.m_serverSql += QStringLiteral(" limit 1");
    s.m_partFilter.clear();
    return s;
}

Statement Statement::equalTo(const QString& table, const QString& column, const QString& text) {
    const TableDef& def = knownTable(table);
    const ColumnDef* col = def.column(column);
    if (!col) throw Error(QStringLiteral("Unknown column '%1' in '%2'").arg(column, table));
    // No part filter is set, so partSql gives empty text for this Statement.
    Statement s(def.name,
                QStringLiteral("select rowid, * from %1 where %2 = ? order by rowid")
                    .arg(def.name, col->name),
                true, {text});
    s.m_serverSql =
        serverSelect(def) +
        QStringLiteral(" where %1 = ? order by %2").arg(quoted(col->name), serverKey(def.name));
    return s;
}

Statement Statement::someContaining(const QString& table, const QString& column,
                                    const QString& text, int limit) {
    Statement s = containing(table, column, text);
    // limit is written into the text as a number, not bound as a parameter. The part filter is
    // cleared for the same reason as in firstContaining.
    s.m_sql += QStringLiteral(" limit %1").arg(limit);
    s.m_serverSql += QStringLiteral(" limit %1").arg(limit);
    s.m_partFilter.clear();
    return s;
}

QString Statement::goodsCodeIndexSql() {
    // The index is named after the goods table with "_code" appended, and both names are quoted.
    return QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
        .arg(quoted(Tables::Goods + QStringLiteral("_code")), quoted(Tables::Goods),
             quoted(Columns::Code));
}

Statement Statement::emptyOf(const QString& table) {
    const TableDef& def = knownTable(table);
    // "where 0" selects nothing in the file's engine; the server needs a boolean, hence "where
    // false".
    Statement s(def.name, QStringLiteral("select rowid, * from %1 where 0").arg(def.name), true);
    s.m_serverSql = serverSelect(def) + QStringLiteral(" where false");
    // Lets callers know the result is empty without running the statement.
    s.m_selectsNothing = true;
    return s;
}

Statement Statement::row(const QString& table, qint64 key) {
    const TableDef& def = knownTable(table);
    Statement s(
        def.name,
        QStringLiteral("select rowid, * from %1 where rowid = cast(? as integer)").arg(def.name),
        true, {QString::number(key)});
    s.m_serverSql = serverSelect(def) +
                    QStringLiteral(" where %1 = cast(? as bigint)").arg(serverKey(def.name));
    return s;
}

Statement Statement::lockedRow(const QString& table, qint64 key) {
    Statement s = row(table, key);
    // Only the server text takes the lock; the file SQL stays as row made it.
    s.m_serverSql += QStringLiteral(" for update");
    return s;
}

Statement Statement::distinctCustomers() {
    // Not keyed: no rowid is selected. The server text quotes the names; the file text keeps them
    // bare.
    Statement s(Tables::Sales,
                QStringLiteral("Select Distinct %1 From %2").arg(Columns::Customer, Tables::Sales),
                false);
    s.m_serverSql = QStringLiteral("Select Distinct %1 From %2")
                        .arg(quoted(Columns::Customer), quoted(Tables::Sales));
    return s;
}

Statement Statement::columnsOf(const QString& table, const QStringList& columns) {
    const TableDef& def = knownTable(table);
    QStringList names;
    for (const QString& column : columns) {
        const ColumnDef* col = def.column(column);
        if (!col) throw Error(QStringLiteral("Unknown column '%1' in '%2'").arg(column, table));
        // The schema's own spelling of each name is used in both dialects.
        names << col->name;
    }
    Statement s(def.name,
                QStringLiteral("select rowid, %1 from %2").arg(names.join(u','), def.name), true);
    s.m_partFilter = QStringLiteral(" where rowid ");
    QStringList serverNames{serverKey(def.name)};
    for (const QString& column : names) serverNames << quoted(column);
    s.m_serverSql =
        QStringLiteral("select %1 from %2 order by %3")
            .arg(serverNames.join(QStringLiteral(", ")), quoted(def.name), serverKey(def.name));
    return s;
}

Statement Statement::columnsAbove(const QString& table, const QStringList& columns, qint64 key) {
    Statement s = columnsOf(table, columns);
    // columnsOf's file SQL has no where clause, so one is opened here. The part filter is cleared
    // because it would open a second one.
    s.m_sql += QStringLiteral(" where rowid > cast(? as integer)");
    // The key is bound as text, after the parameters columnsOf already holds.
    s.m_parameters << QString::number(key);
    s.m_partFilter.clear();
    return s;
}

Statement Statement::copyAsText(const QString& from, const QString& to,
                                const QStringList& columns) {
    // Only file SQL is set, with no rowid column and no part filter.
    return Statement(knownTable(to).name, copySelect(from, to, columns), false);
}

QString Statement::insertCopySql(const QString& from, const QString& to,
                                 const QStringList& columns) {
    QStringList names;
    for (const QString& c : columns) names << quoted(c);
    // For example, columns A and B give: insert into "T" ("A","B") followed by copySelect's
    // select.
    return QStringLiteral("insert into %1 (%2) %3")
        .arg(quoted(knownTable(to).name), names.join(u','), copySelect(from, to, columns));
}

QString Statement::deleteAllSql(const QString& table) {
    return QStringLiteral("delete from ") + quoted(knownTable(table).name);
}

QString Statement::insertSql(const QString& table, const QStringList& columns, Dialect d) {
    if (d == Dialect::Server) {
        QStringList names;
        for (const QString& c : columns) names << quoted(c);
        const QString returning =
            QStringLiteral(" RETURNING %1, %2").arg(serverKey(table), changeColumn());
        if (columns.isEmpty())
            return QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoted(table)) + returning;
        // One "?" per column, so two columns give VALUES (?,?).
        const QStringList marks(columns.size(), QStringLiteral("?"));
        return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                   .arg(quoted(table), names.join(u','), marks.join(u',')) +
               returning;
    }
    if (columns.isEmpty()) return QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table);
    const QStringList marks(columns.size(), QStringLiteral("?"));
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(table, columns.join(u','), marks.join(u','));
}

QString Statement::updateSql(const QString& table, const QStringList& columns, Dialect d) {
    if (d == Dialect::Server) {
        QStringList sets;
        for (const QString& c : columns) sets << quoted(c) + QStringLiteral(" = ?");
        // Only the row as it was read: a change another till made since
        // then matches nothing.
        return QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ? AND %4 = ? RETURNING %4")
            .arg(quoted(table), sets.join(QStringLiteral(", ")), serverKey(table), changeColumn());
    }
    // Joining with " = ?, " leaves the last column to the literal " = ?", so A and B give SET A =
    // ? , B = ? WHERE rowid = ?.
    return QStringLiteral("UPDATE %1 SET %2 = ? WHERE rowid = ?")
        .arg(table, columns.join(QStringLiteral(" = ?, ")));
}

QString Statement::updateUnchangedSql(const QString& table, const QStringList& columns,
                                      const QStringList& checked, Dialect d) {
    if (d != Dialect::Server) {
        QString sql = updateSql(table, columns, d);
        // The checked columns' parameters follow the rowid's. IS matches a null to a null in the
        // file's engine.
        for (const QString& c : checked) sql += QStringLiteral(" AND %1 IS ?").arg(quoted(c));
        return sql;
    }
    // The figures compared stand in for the change number: another till's
    // change to other fields does not refuse this write.
    const TableDef& def = knownTable(table);
    QStringList sets;
    for (const QString& c : columns) sets << quoted(c) + QStringLiteral(" = ?");
    QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
                      .arg(quoted(def.name), sets.join(QStringLiteral(", ")), serverKey(def.name));
    for (const QString& c : checked)
        sql += QStringLiteral(" AND %1 IS NOT DISTINCT FROM ?").arg(quoted(c));
    QStringList names{serverKey(def.name)};
    for (const ColumnDef& c : def.columns) names << quoted(c.name);
    names << changeColumn();
    // The row comes back in serverSelect's layout, so it can take the place of a row read earlier.
    return sql + QStringLiteral(" RETURNING ") + names.join(QStringLiteral(", "));
}

QString Statement::deleteSql(const QString& table, Dialect d) {
    if (d == Dialect::Server)
        return QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(quoted(table), serverKey(table));
    return QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(table);
}

QString Statement::deleteReadSql(const QString& table) {
    // A row deleted or changed since it was read matches nothing, so nothing is deleted.
    return QStringLiteral("DELETE FROM %1 WHERE %2 = ? AND %3 = ?")
        .arg(quoted(table), serverKey(table), changeColumn());
}

QString Statement::changeColumn() {
    return QStringLiteral("lantong_change");
}

QString Statement::changeSequence() {
    return QStringLiteral("lantong_changes");
}

QString Statement::deletedTable() {
    return QStringLiteral("lantong_deleted");
}

QString Statement::changedRowsSql(const QString& table) {
    // Same columns as serverSelect, so changed rows line up with a whole-table read.
    return serverSelect(knownTable(table)) +
           QStringLiteral(" where %1 > ? order by %2").arg(changeColumn(), serverKey(table));
}

QString Statement::topChangeSql(const QString& table) {
    // The deletes and replacements count too: a snapshot read after them
    // holds their outcome.
    return QStringLiteral(
               "select greatest((select coalesce(max(%1), 0) from %2), "
               "(select coalesce(max(%1), 0) from %3 where \"table\" in (?, '*')))")
        .arg(changeColumn(), quoted(knownTable(table).name), deletedTable());
}

QString Statement::deletedKeysSql() {
    // Parameters are the table name, then the change number bound. Keys come back in change order.
    return QStringLiteral(
               "select \"key\", %1 from %2 where (\"table\" = ? or \"table\" = '*') "
               "and %1 > ? order by %1")
        .arg(changeColumn(), deletedTable());
}

QString Statement::changedColumnSql(const QString& table, const QString& column) {
    const TableDef& def = knownTable(table);
    const ColumnDef* col = column.isEmpty() ? nullptr : def.column(column);
    if (!column.isEmpty() && !col)
        throw Error(QStringLiteral("Unknown column '%1' in '%2'").arg(column, table));
    return QStringLiteral("select %1, %2, %3 from %4 where %3 > ?")
        .arg(serverKey(def.name), col ? quoted(col->name) : QStringLiteral("null"), changeColumn(),
             quoted(def.name));
}

QString Statement::snapshotSql() {
    // The snapshot values are cast through text to bigint, so they can be read as integer keys.
    return QStringLiteral(
        "select pg_snapshot_xmin(s)::text::bigint, pg_snapshot_xmax(s)::text::bigint, "
        "(select count(*) from pg_snapshot_xip(s)) from (select pg_current_snapshot() as s) x");
}

QString Statement::rowidRangeSql(const QString& table) {
    // Each in a query of its own: one select of both would scan the table.
    return QStringLiteral("select (select min(rowid) from %1), (select max(rowid) from %1)")
        .arg(table);
}

QString Statement::highestKeySql(const QString& table, Dialect d) {
    // On the server the maximum is taken over the key, which is ID or rowid. max gives null on an
    // empty table in both dialects.
    if (d == Dialect::Server)
        return QStringLiteral("select max(%1) from %2")
            .arg(serverKey(table), quoted(knownTable(table).name));
    return QStringLiteral("select max(rowid) from %1").arg(knownTable(table).name);
}

QString Statement::partSql(bool above) const {
    // For example, table("T") with above set gives: select rowid, * from T where rowid > ?
    if (m_partFilter.isEmpty()) return {};
    return m_sql + m_partFilter + (above ? QLatin1String("> ?") : QLatin1String("<= ?"));
}

QString Statement::rowSql(const QString& table, Dialect d) {
    // Inside a transaction the row stays locked until it ends: a sale of
    // another till waits to read the stock this one leaves.
    if (d == Dialect::Server)
        return serverSelect(knownTable(table)) +
               QStringLiteral(" where %1 = ? FOR UPDATE").arg(serverKey(table));
    return QStringLiteral("select rowid, * from %1 where rowid = ?").arg(table);
}

}  // namespace store
