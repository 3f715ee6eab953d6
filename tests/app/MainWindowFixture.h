#pragma once

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QPoint>
#include <QTest>
#include <memory>

#include "AppTestSupport.h"
#include "Controls.h"
#include "Ledgers.h"
#include "PurchaseWindow.h"
#include "RecordGrid.h"
#include "TempStore.h"

using app::PurchaseWindow;

// The main window over a fresh data.mdb (or server ledger), with every
// message box answered OK and kept.
class MainWindowFixture : public ::testing::Test {
protected:
    explicit MainWindowFixture(Ledger ledger = Ledger::File) : store(usableLedger(ledger)) {}

    // Shows the main window; the boxes of its start are not the test's.
    void start() {
        main = std::make_unique<PurchaseWindow>();
        main->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
        messages.requests.clear();
    }

    QPoint rowPoint(int row) const {
        return control<listui::RecordGrid>(main, "DBGridEh1")
            ->visualRect(control<listui::RecordGrid>(main, "DBGridEh1")->model()->index(row, 1))
            .center();
    }
    void clickRow(int row, Qt::KeyboardModifiers mods = {}) {
        QTest::mouseClick(control<listui::RecordGrid>(main, "DBGridEh1")->viewport(),
                          Qt::LeftButton, mods, rowPoint(row));
    }

    TempStore store;
    MessageRecorder messages;
    std::unique_ptr<PurchaseWindow> main;
};
