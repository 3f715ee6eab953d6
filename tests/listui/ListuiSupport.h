/*
 * Test scaffolding for the list UI. ListFixture owns a temporary store and one connection, and
 * after open() it also holds a Dataset over one table, Goods unless another is given. textAt and
 * columnTexts read cells by column name, and u8 turns UTF-8 literals into QString.
 */
#pragma once

#include <QApplication>
#include <QList>
#include <QSet>
#include <memory>

#include "Connection.h"
#include "Dataset.h"
#include "MessageRecorder.h"
#include "Messages.h"
#include "Schema.h"
#include "TempStore.h"

// A fresh data.mdb and one window's connection with its list dataset.
struct ListFixture {
    TempStore store;
    store::Connection connection;
    std::unique_ptr<store::Dataset> dataset;

    explicit ListFixture(const QString& table = store::Tables::Goods) : table(table) {}

    void open() {
        dataset = std::make_unique<store::Dataset>(connection, store::Statement::table(table));
        dataset->open();
    }

    // Needs open() first, since it dereferences dataset.
    QString textAt(int row, const QString& column) const {
        return dataset->textAt(row, dataset->columnIndex(column));
    }
    QStringList columnTexts(const QString& column) const {
        QStringList out;
        for (int r = 0; r < dataset->rowCount(); ++r) out << textAt(r, column);
        return out;
    }

    QString table;
};

inline QString u8(const char* s) {
    return QString::fromUtf8(s);
}
