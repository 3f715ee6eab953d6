/*
 * Reads and writes the shop's company row through store::Dataset. companyRecord() reads the
 * current row by column index, and readCompanyRecord() opens its own connection to a file and
 * reads the first row that way. saveCompanyFields() puts the row into edit, sets all six columns
 * and posts. If any of this throws, it cancels the edit before rethrowing.
 */
#include "CompanyRecord.h"

#include "Connection.h"
#include "Dataset.h"
#include "Schema.h"
#include "Statement.h"

namespace books {

namespace C = store::Columns;

CompanyRecord companyRecord(const store::Dataset& company) {
    // A closed dataset, or one with no current row, gives an all-empty record.
    if (!company.isOpen() || company.currentIndex() < 0) return {};
    const auto text = [&](const QString& column) {
        const int c = company.columnIndex(column);
        // A column absent from the dataset reads as empty text.
        return c < 0 ? QString() : company.textAt(company.currentIndex(), c);
    };
    // The order follows CompanyRecord's fields, which differ from CompanyFields in order.
    return {text(C::CompanyName), text(C::WebSite), text(C::CompanyAddress), text(C::Phone),
            text(C::Contact)};
}

CompanyFields companyFields(const store::Dataset& company) {
    const auto text = [&](const QString& column) { return company.text(column); };
    return {text(C::CompanyName), text(C::CompanyAddress), text(C::Contact),
            text(C::Phone),       text(C::WebSite),        text(C::Remark)};
}

void saveCompanyFields(store::Dataset& company, const CompanyFields& fields) {
    company.edit();
    try {
        company.setText(C::CompanyName, fields.name);
        company.setText(C::CompanyAddress, fields.address);
        company.setText(C::Contact, fields.contact);
        company.setText(C::Phone, fields.telephone);
        company.setText(C::WebSite, fields.website);
        company.setText(C::Remark, fields.remark);
        company.post();
    } catch (...) {
        // Cancel returns the dataset to browsing before the error is passed on.
        company.cancel();
        throw;
    }
}

CompanyRecord readCompanyRecord(const QString& databasePath) {
    store::Connection connection;
    connection.setConnectionString(store::Connection::connectionStringFor(databasePath));
    store::Dataset company(connection, store::Statement::table(store::Tables::Company));
    company.open();
    // Only the first row is read.
    company.first();
    return companyRecord(company);
}

}  // namespace books
