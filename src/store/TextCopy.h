#pragma once

#include <QString>
#include <QStringList>

struct sqlite3;

namespace store {

// The engine functions a copy "as text" runs inside one statement, so that a
// whole table is copied without a round trip per row through the program:
//   copy_text(x, size, fromNumber): x as a dataset reads it as text (a number
//     in the general form, a null as the empty text), cut to `size`
//     characters when `size` > 0;
//   copy_number(x, fromNumber, column): that text read back as a number, the
//     empty text giving null; a text that is not a number fails the statement
//     with the message setting the column from it gives.
// `fromNumber` says whether x comes from a float column: such a column is
// read as a number whatever it holds, as a dataset reads it.
void registerTextCopy(sqlite3* db);

class Connection;

// Empties <to> and fills it with every row of <from> in <from>'s order, each
// of `columns` copied "as text" as above; inside a transaction the caller
// holds. The file copies in one statement with the functions above; a
// server has no such functions, so the rows come here, are turned into the
// same cells by the same rules, and go back in one COPY. Returns the number
// of rows copied.
int copyAsText(Connection& connection, const QString& from, const QString& to,
               const QStringList& columns);

class Engine;

// Makes a refill of <table> by copyAsText cheap on the file: begun before the
// refill's transaction, ended after it. The table is emptied first, in a
// transaction of its own and without overwriting what it held: the refill
// then writes into pages that were free before its transaction began, which
// the rollback journal need not copy, where pages freed in the same
// transaction would each be read and copied. And the refill's pages stay in
// memory until its commit rather than being written out early and read
// back by a read of the refilled table. Together they halve the refill. A
// refill that fails then leaves the table empty, not as it was. A server
// needs neither; there it does nothing.
class RefillScope {
public:
    RefillScope(Connection& connection, const QString& table);
    ~RefillScope();
    RefillScope(const RefillScope&) = delete;
    RefillScope& operator=(const RefillScope&) = delete;

private:
    Engine* m_file = nullptr;
    int m_cacheSpill = 1;
};

}  // namespace store
