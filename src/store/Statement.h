#pragma once

#include <QString>
#include <QStringList>

namespace store {

// Which SQL a statement is given in: the data file's engine, or the
// database server's.
enum class Dialect { File, Server };

// A select statement a dataset runs. All SQL text of the program is made
// here from fixed table and column names; a user's search text only ever
// travels as a bound parameter.
class Statement {
public:
    Statement() = default;

    // "select * from <table>"
    static Statement table(const QString& table);
    // The rows of <table> whose <column> contains <text> anywhere. "%" and "_"
    // in the text keep their wildcard meaning; quotes are ordinary characters.
    static Statement containing(const QString& table, const QString& column, const QString& text);
    // The first row of containing(), in the same order.
    static Statement firstContaining(const QString& table, const QString& column,
                                     const QString& text);
    // The rows of <table> whose <column> is <text> exactly, in key order: a
    // code scanned at the counter, found through the column's index.
    static Statement equalTo(const QString& table, const QString& column, const QString& text);
    // At most `limit` rows of containing(), in key order: a short list to
    // pick from.
    static Statement someContaining(const QString& table, const QString& column,
                                    const QString& text, int limit);
    // The index that finds a goods record by its 商品编码 (an index is no
    // column: the file's check and every reader ignore it). Made when missing.
    static QString goodsCodeIndexSql();
    // No rows of <table>, with its columns: a target to append to without
    // loading the table.
    static Statement emptyOf(const QString& table);
    // The one row of <table> whose rowid is <key>, or none when it is gone.
    static Statement row(const QString& table, qint64 key);
    // row(), on a server locked for the rest of the transaction it is read in.
    static Statement lockedRow(const QString& table, qint64 key);
    // "Select Distinct 客户姓名 From 表3"
    static Statement distinctCustomers();
    // Only these columns of every row of <table>, keyed by rowid: what an
    // analysis of a large table reads, without the columns it never looks at.
    static Statement columnsOf(const QString& table, const QStringList& columns);
    // columnsOf() narrowed to the rows keyed above `key`: those added since
    // a reader saw the rows up to it.
    static Statement columnsAbove(const QString& table, const QStringList& columns, qint64 key);

    // The rows of <from> as <to> holds them once copied "as text": each of
    // `columns` read as text from <from> and set into <to>'s column of the
    // same name from that text. Unkeyed, in <from>'s order; reading it writes
    // nothing (the export of a file that cannot be written).
    static Statement copyAsText(const QString& from, const QString& to, const QStringList& columns);
    // Fills <to> with the rows of copyAsText() in one statement.
    static QString insertCopySql(const QString& from, const QString& to,
                                 const QStringList& columns);
    // Every row of <table>.
    static QString deleteAllSql(const QString& table);

    // The writes of a dataset's post and delete, one "?" per column given,
    // then one for the rowid of the row updated or deleted.
    // On a server the insert hands back the new row's key and change number;
    // the update takes one more "?", the change number the row was read
    // with, and hands back its new one.
    static QString insertSql(const QString& table, const QStringList& columns,
                             Dialect dialect = Dialect::File);
    static QString updateSql(const QString& table, const QStringList& columns,
                             Dialect dialect = Dialect::File);
    static QString deleteSql(const QString& table, Dialect dialect = Dialect::File);
    // On a server, the row only as it was read: its key and change number.
    static QString deleteReadSql(const QString& table);
    // updateSql() narrowed to a row whose `checked` columns hold one more
    // "?" each (a null matching a null); on a server it hands back the row,
    // its key first.
    static QString updateUnchangedSql(const QString& table, const QStringList& columns,
                                      const QStringList& checked, Dialect dialect);
    // One row of <table> by its rowid, the rowid first, as a keyed dataset
    // reads it; on a server locked for the rest of a transaction.
    static QString rowSql(const QString& table, Dialect dialect = Dialect::File);
    // A table's or column's name as a statement on a server writes it.
    static QString quoted(const QString& name);
    // The server's row key of a table: ID, or a hidden column where the
    // table has no ID.
    static QString serverKey(const QString& table);
    // A search text as a server's pattern: "%" and "_" stay wildcards, as
    // in the file; "\" is an ordinary character, as in the file.
    static QString serverPattern(const QString& text);
    // On a server: the hidden column of a row's change number, the sequence
    // that gives them and the table of deleted keys.
    static QString changeColumn();
    static QString changeSequence();
    static QString deletedTable();
    // The rows of <table> whose change number is above a bound one, as a
    // whole-table statement reads them.
    static QString changedRowsSql(const QString& table);
    // The largest change number of <table>'s rows and deletes, the table
    // bound.
    static QString topChangeSql(const QString& table);
    // The deleted keys of a bound table with a change number above a bound
    // one; a null key: read the whole table again.
    static QString deletedKeysSql();
    // The key, <column> (a null without one) and change number of the rows
    // of <table> whose change number is above a bound one.
    static QString changedColumnSql(const QString& table, const QString& column);
    // The snapshot of the statement: the oldest running transaction, the
    // next one to start, and how many run.
    static QString snapshotSql();
    // The smallest and the largest rowid of <table>.
    static QString rowidRangeSql(const QString& table);
    // The largest key of <table> (null when it is empty).
    static QString highestKeySql(const QString& table, Dialect d = Dialect::File);

    // This statement narrowed to the rows whose rowid is at most (or, when
    // `above`, above) one more bound parameter, in the same order: the two
    // parts of a result read at once. Empty but for a whole table and the
    // rows containing a text, the results that can be large.
    QString partSql(bool above) const;

    bool isEmpty() const { return m_sql.isEmpty(); }
    const QString& sql(Dialect dialect = Dialect::File) const {
        return dialect == Dialect::Server ? m_serverSql : m_sql;
    }
    // The parameters as the dialect's statement binds them.
    const QStringList& parameters(Dialect dialect) const {
        return dialect == Dialect::Server ? m_serverParameters : m_parameters;
    }
    const QString& tableName() const { return m_table; }
    const QStringList& parameters() const { return m_parameters; }
    // The first result column is the row key (rowid), kept out of the columns.
    bool keyed() const { return m_keyed; }
    // Selects no rows whatever a table holds (emptyOf()).
    bool selectsNothing() const { return m_selectsNothing; }

    bool operator==(const Statement&) const = default;

private:
    Statement(QString table, QString sql, bool keyed, QStringList parameters = {})
        : m_table(std::move(table)),
          m_sql(std::move(sql)),
          m_parameters(std::move(parameters)),
          m_keyed(keyed) {
        m_serverParameters = m_parameters;
    }

    QString m_table;
    QString m_sql;
    QString m_serverSql;
    QStringList m_parameters;
    QStringList m_serverParameters;
    bool m_keyed = false;
    bool m_selectsNothing = false;
    QString m_partFilter;  // narrows the statement to a range of rowids
};

}  // namespace store
