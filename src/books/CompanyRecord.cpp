#include "CompanyRecord.h"

#include "Connection.h"
#include "Dataset.h"
#include "Schema.h"
#include "Statement.h"

namespace books {

CompanyRecord companyRecord(const store::Dataset& company) {
    if (!company.isOpen() || company.currentIndex() < 0) return {};
    const auto text = [&](const char* column) {
        const int c = company.columnIndex(QString::fromUtf8(column));
        return c < 0 ? QString() : company.textAt(company.currentIndex(), c);
    };
    return {text("公司名称"), text("网址"), text("公司地址"), text("联系电话"), text("联系人")};
}

CompanyFields companyFields(const store::Dataset& company) {
    const auto text = [&](const char* column) { return company.text(QString::fromUtf8(column)); };
    return {text("公司名称"), text("公司地址"), text("联系人"),
            text("联系电话"), text("网址"),     text("备注")};
}

void saveCompanyFields(store::Dataset& company, const CompanyFields& fields) {
    company.edit();
    try {
        company.setText(QStringLiteral("公司名称"), fields.name);
        company.setText(QStringLiteral("公司地址"), fields.address);
        company.setText(QStringLiteral("联系人"), fields.contact);
        company.setText(QStringLiteral("联系电话"), fields.telephone);
        company.setText(QStringLiteral("网址"), fields.website);
        company.setText(QStringLiteral("备注"), fields.remark);
        company.post();
    } catch (...) {
        company.cancel();
        throw;
    }
}

CompanyRecord readCompanyRecord(const QString& databasePath) {
    store::Connection connection;
    connection.setConnectionString(store::Connection::connectionStringFor(databasePath));
    store::Dataset company(connection, store::Statement::table(store::Tables::Company));
    company.open();
    company.first();
    return companyRecord(company);
}

}  // namespace books
