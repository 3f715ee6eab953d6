#include "CustomerLookup.h"

#include <algorithm>

#include "Schema.h"
#include "Statement.h"

namespace sales {

namespace Col = store::Columns;

void CustomerLookup::readNames() {
    store::Connection& connection = m_sales.connection();
    // Straight to the new statement: whatever the dataset held last is not
    // run again first.
    m_sales.close();
    m_sales.clearStatement();
    m_sales.setStatement(store::Statement::distinctCustomers());
    connection.open();
    // Kept only once the names are read: a read that failed or was stopped
    // leaves the list to be read again.
    m_built = false;
    const store::Connection::Mark mark = connection.mark();
    const store::Connection::TableStand stand = connection.standOf(store::Tables::Sales);
    m_sales.open();

    const QString column = Col::Customer;
    const int c = m_sales.columnIndex(column);
    m_names.clear();
    m_listed.clear();
    for (m_sales.first(); !m_sales.atEnd(); m_sales.next()) {
        // Sales made here always store a name, if only an empty one; a null
        // from elsewhere lists as that same empty name rather than failing.
        const QString name =
            m_sales.isNullAt(m_sales.currentIndex(), c) ? QString() : m_sales.text(column);
        if (m_listed.contains(name)) continue;
        m_listed.insert(name);
        m_names << (name.isEmpty() ? QString() : m_sales.value(column));
    }
    m_mark = mark;
    m_stand = stand;
    m_built = true;
}

bool CustomerLookup::readAddedSales() {
    store::Connection& connection = m_sales.connection();
    connection.open();
    const store::Connection::Mark mark = connection.mark();
    const auto added = connection.addedSince(store::Tables::Sales, Col::Customer, m_stand);
    if (!added) return false;
    m_addedRead = int(added->size());
    for (const store::Connection::AddedText& sale : *added) {
        const QString name = sale.text.value_or(QString());
        if (m_listed.contains(name)) continue;
        m_listed.insert(name);
        m_names << name;
    }
    m_mark = mark;
    return true;
}

bool CustomerLookup::namesCurrent() const {
    // This connection's own sales are in the list already; only another
    // connection's commit (or another file) can have changed the names.
    const store::Connection& connection = m_sales.connection();
    const store::Connection::Mark now = connection.mark();
    return m_built && connection.isOpen() && now.opening == m_mark.opening &&
           now.dataVersion == m_mark.dataVersion;
}

QStringList CustomerLookup::customers() {
    m_lastRead = Read::Nothing;
    m_addedRead = 0;
    if (!namesCurrent()) {
        m_lastRead = Read::AddedSales;
        if (!m_built || !readAddedSales()) {
            m_lastRead = Read::AllNames;
            readNames();
        }
    }
    m_anySales = !m_names.isEmpty();
    return m_names;
}

void CustomerLookup::saleStored(const QString& name) {
    if (!m_built || m_listed.contains(name)) return;
    m_listed.insert(name);
    m_names << name;
}

bool CustomerLookup::lookupSearches(const QString& name) const {
    if (name.isEmpty() || !m_anySales) return false;
    // A new customer's name, typed letter by letter, matches no sale: the
    // names already listed tell so at once, where the search would read all
    // of 表3 at every letter. They can: the engine's "like" only folds ASCII
    // case, which the comparison here folds too, so it never misses a match
    // the search would make. Wildcards are left to the search.
    return !(name.isValidUtf16() && !name.contains(u'%') && !name.contains(u'_') &&
             namesCurrent() &&
             std::none_of(m_names.cbegin(), m_names.cend(), [&](const QString& listed) {
                 return listed.contains(name, Qt::CaseInsensitive);
             }));
}

std::optional<CustomerLookup::Customer> CustomerLookup::lookup(const QString& name) {
    if (name.isEmpty() || !m_anySales) return std::nullopt;
    if (!lookupSearches(name)) return Customer{};
    // The first match is all the panel uses: the others are not read.
    m_sales.replaceStatement(
        store::Statement::firstContaining(store::Tables::Sales, Col::Customer, name));
    Customer found;
    if (m_sales.rowCount() > 0) {
        m_sales.first();
        found.phone = m_sales.text(Col::Phone);
        found.address = m_sales.text(Col::Address);
        found.remark = m_sales.text(Col::Remark);
    }
    return found;
}

}  // namespace sales
