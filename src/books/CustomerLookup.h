#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

#include "Connection.h"
#include "Dataset.h"

namespace sales {

// The selling panel's customer name box: the list of earlier customers, and
// the lookup that fills 联系电话, 详细地址 and 备注 from the first earlier
// sale whose customer name contains the typed text. Reads 表3 through a
// dataset of its own on the sales window's connection, so the sale target
// is never re-aimed.
class CustomerLookup {
public:
    struct Customer {
        QString phone, address, remark;
        bool operator==(const Customer&) const = default;
    };

    explicit CustomerLookup(store::Connection& connection) : m_sales(connection) {}

    // What the lookup read last, for a look from outside.
    const store::Dataset& rows() const { return m_sales; }

    // On opening the panel: one entry per distinct name in 表3, in the
    // store's order (an empty name gives one empty entry), new names after
    // those listed before. Read from 表3 the first time; after another
    // connection's commit only the sales added since are read, and all of
    // 表3 again only when sales were deleted or changed. Sales made through
    // this connection are added by saleStored().
    QStringList customers();
    // True when customers() will read 表3 (a wait worth a wait cursor).
    bool listNeedsReading() const { return !namesCurrent(); }
    // A sale through this connection stored `name`: the list gains it when new.
    void saleStored(const QString& name);

    // What the last customers() read (a test hook).
    enum class Read { Nothing, AddedSales, AllNames };
    Read lastRead() const { return m_lastRead; }
    bool lastListRead() const { return m_lastRead != Read::Nothing; }
    // The sales the last read of the added ones read.
    int addedSalesRead() const { return m_addedRead; }

    // On every change of the name. Nothing (the fields stay as they are) for
    // an empty name or when 表3 held no sale at all when the list was built;
    // otherwise the first match's texts, or three empty texts when no sale
    // matches.
    std::optional<Customer> lookup(const QString& name);
    // True when lookup(name) searches 表3, which can take seconds on a large
    // table (a wait worth a wait cursor).
    bool lookupSearches(const QString& name) const;

private:
    void readNames();
    // False when 表3 must be read whole instead.
    bool readAddedSales();
    // True while the listed names are still those of 表3 (with this
    // connection's sales added).
    bool namesCurrent() const;

    store::Dataset m_sales;
    bool m_anySales = true;  // until the list says otherwise
    bool m_built = false;
    Read m_lastRead = Read::Nothing;
    int m_addedRead = 0;
    store::Connection::Mark m_mark;         // the connection before the names were read
    store::Connection::TableStand m_stand;  // 表3 then, up to the highest sale read
    QStringList m_names;
    QSet<QString> m_listed;
};

}  // namespace sales
