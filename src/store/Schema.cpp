/*
 * Builds the five table definitions once, on the first call to schema(), and answers lookups by
 * name against that one list. Lookups scan in order and compare names exactly, handing back
 * pointers into the static list, which is never changed afterwards, so the pointers stay valid for
 * the rest of the run. createTableSql turns one definition into a CREATE TABLE statement, with the
 * columns in the order build() gives them.
 */
#include "Schema.h"

#include "StoreError.h"

namespace store {
namespace {

ColumnDef text(const QString& name, int size) {
    return {name, ColumnType::Text, size};
}
ColumnDef real(const QString& name) {
    return {name, ColumnType::Float, 0};
}
// Every keyed table gets this column first, since hasKey() looks only at the first column.
ColumnDef key() {
    return {Columns::Id, ColumnType::AutoNumber, 0};
}

// The column order here is the order of the created table's columns.
QList<TableDef> build() {
    TableDef goods{Tables::Goods,
                   {key(),
                    text(Columns::Code, 255),
                    text(Columns::Name, 255),
                    text(Columns::Model, 255),
                    text(Columns::Size, 255),
                    text(Columns::Unit, 255),
                    real(Columns::PurchasePrice),
                    real(Columns::PurchaseQuantity),
                    real(Columns::PurchaseAmount),
                    real(Columns::SalePrice),
                    real(Columns::SaleQuantity),
                    real(Columns::SaleAmount),
                    real(Columns::Profit),
                    real(Columns::Stock),
                    real(Columns::StockAmount),
                    text(Columns::Supplier, 255),
                    text(Columns::Contact, 255),
                    text(Columns::Phone, 255),
                    text(Columns::Address, 255),
                    text(Columns::Remark, 255)}};
    // No key column: hasKey() is false for this table, and the server's schema adds a "rowid" key
    // for it.
    TableDef company{Tables::Company,
                     {text(Columns::CompanyName, 255), text(Columns::CompanyAddress, 255),
                      text(Columns::Contact, 255), text(Columns::Phone, 255),
                      text(Columns::WebSite, 255), text(Columns::Remark, 255)}};
    // Apart from the sale date, this table's text columns hold 50 characters, not 255.
    TableDef sales{
        Tables::Sales,
        {key(), text(Columns::SaleDate, 255), text(Columns::Code, 50), text(Columns::Name, 50),
         text(Columns::Model, 50), text(Columns::Size, 50), text(Columns::Unit, 50),
         real(Columns::SalePrice), real(Columns::SaleQuantity), real(Columns::SaleAmount),
         text(Columns::Customer, 50), text(Columns::Phone, 50), text(Columns::Address, 50),
         text(Columns::Remark, 50)}};
    TableDef purchaseExport{
        Tables::PurchaseExport,
        {text(Columns::Code, 255), text(Columns::Name, 255), text(Columns::Model, 255),
         text(Columns::Size, 255), text(Columns::Unit, 255), real(Columns::PurchasePrice),
         real(Columns::PurchaseQuantity), real(Columns::PurchaseAmount),
         text(Columns::Supplier, 255), text(Columns::Contact, 255), text(Columns::Phone, 255),
         text(Columns::Address, 255), text(Columns::Remark, 255)}};
    TableDef salesExport{
        Tables::SalesExport,
        {text(Columns::Code, 255), text(Columns::Name, 255), text(Columns::Model, 255),
         text(Columns::Size, 255), text(Columns::Unit, 255), real(Columns::PurchasePrice),
         real(Columns::PurchaseQuantity), real(Columns::PurchaseAmount), real(Columns::SalePrice),
         real(Columns::SaleQuantity), real(Columns::SaleAmount), real(Columns::Profit),
         real(Columns::Stock), real(Columns::StockAmount), text(Columns::Remark, 255)}};
    return {goods, company, sales, purchaseExport, salesExport};
}

}  // namespace

// The first column of that name wins. An unknown name gives null.
const ColumnDef* TableDef::column(const QString& name) const {
    for (const ColumnDef& c : columns)
        if (c.name == name) return &c;
    return nullptr;
}

// An empty table is keyless. An autonumber column counts only in the first place.
bool TableDef::hasKey() const {
    return !columns.isEmpty() && columns.first().type == ColumnType::AutoNumber;
}

const QList<TableDef>& schema() {
    // A function-local static: built on the first call only, and the language makes that first
    // build happen once even if several threads call at the same time.
    static const QList<TableDef> tables = build();
    return tables;
}

const TableDef& knownTable(const QString& table) {
    const TableDef* def = tableDef(table);
    // Unlike tableDef(), which gives null, an unknown name is an error that names the table.
    if (!def) throw Error(QStringLiteral("Unknown table '%1'").arg(table));
    return *def;
}

const TableDef* tableDef(const QString& table) {
    for (const TableDef& t : schema())
        if (t.name == table) return &t;
    return nullptr;
}

QString createTableSql(const TableDef& table) {
    QStringList cols;
    for (const ColumnDef& c : table.columns) {
        // For example, key() gives "ID INTEGER PRIMARY KEY AUTOINCREMENT", text(Columns::Unit,
        // 255) gives the unit's name followed by " TEXT(255)", and real(Columns::Profit) gives the
        // profit's name followed by " REAL".
        switch (c.type) {
            case ColumnType::AutoNumber:
                cols << c.name + QStringLiteral(" INTEGER PRIMARY KEY AUTOINCREMENT");
                break;
            case ColumnType::Text:
                cols << QStringLiteral("%1 TEXT(%2)").arg(c.name).arg(c.size);
                break;
            case ColumnType::Float:
                cols << c.name + QStringLiteral(" REAL");
                break;
        }
    }
    // Table and column names go in unquoted here, unlike the server's statements, which quote them
    // with Statement::quoted.
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(table.name, cols.join(QStringLiteral(", ")));
}

}  // namespace store
