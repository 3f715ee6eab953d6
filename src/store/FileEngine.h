#pragma once

#include <QByteArray>

#include "Engine.h"

struct sqlite3;
struct sqlite3_stmt;

namespace store {

// The encrypted data file: an SQLCipher handle keyed with the database
// password, and a second read-only handle for reading large results in two
// parts at once.
class FileEngine final : public Engine {
public:
    ~FileEngine() override;
    Dialect dialect() const override { return Dialect::File; }
    void open(const QString& connectionString) override;
    void close() override;
    bool isOpen() const override { return m_db != nullptr; }
    std::unique_ptr<Query> prepare(const QString& sql) override;
    int exec(const QString& sql) override;
    QString beginSql() const override { return QStringLiteral("BEGIN IMMEDIATE"); }
    bool isReadOnly() const override;
    Connection::Mark mark() override;
    // The rows of `table` changed or deleted by the process's file
    // connections so far.
    static std::uint64_t rewritesOf(const QString& table);
    bool opensSame(const QString& connectionString) const override;
    RowStore readRows(Connection& connection, const Statement& statement, Query& whole,
                      const std::vector<ColumnDef>& columns, RowStore spare) override;

    std::unique_ptr<BulkWriter> bulkWriter(const TableDef& table,
                                           const QList<ColumnDef>& columns) override;

    sqlite3* handle() const { return m_db; }
    sqlite3* secondReader();
    const QString& filePath() const { return m_filePath; }
    static sqlite3_stmt* statementOf(Query& query);

private:
    QString openFailure(int engineCode, int systemError) const;
    // Hands the cancel object the way to stop the handles open now.
    void attachCanceller();

    QString m_filePath;
    sqlite3* m_db = nullptr;
    sqlite3* m_reader = nullptr;
    QByteArray m_keyPragma;
    std::uint64_t m_fileDevice = 0, m_fileInode = 0;
};

}  // namespace store
