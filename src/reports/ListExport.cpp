/*
 * Exports a list window's rows to a workbook. exportGoods may first reload the goods list, and a
 * second dataset if one is given, through the reopen cycle, then refills the staging table off the
 * UI thread before asking for a file name; exportList goes straight to the save dialog. Both
 * rewind their dataset and hand it to write(). write() runs WorkbookExport::write under a
 * cancellable SteadyProgress and an InputGate, and its per-phase callback moves the dialog and
 * returns false once 取消 was asked for. The delay before the progress shows is one value shared by
 * every ListExport.
 */
#include "ListExport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <optional>

#include "Busy.h"
#include "Connection.h"
#include "ConnectionWork.h"
#include "Dataset.h"
#include "InputGate.h"
#include "Messages.h"
#include "Reopen.h"
#include "Schema.h"
#include "SteadyProgress.h"
#include "StoreError.h"
#include "WorkbookExport.h"

namespace reports {
namespace {

// A function-local static, so setProgressDelay changes the delay for every instance and for every
// later write(); it is 500 ms until set.
int& progressDelay() {
    static int milliseconds = 500;
    return milliseconds;
}

}  // namespace

void ListExport::setProgressDelay(int milliseconds) {
    progressDelay() = milliseconds;
}

ListExport::ListExport()
    : m_dialog(listui::FileChoice::Mode::Save, QStringLiteral("SaveDialog1")) {}

void ListExport::exportGoods(QWidget* parent, store::Dataset& goods, store::Dataset& staged,
                             staging::List list, store::Dataset* alsoReload, bool goodsCurrent) {
    using store::Statement;
    {
        const listui::BusyCursor busy(QStringLiteral("数据导出"));
        const Statement goodsTable = Statement::table(store::Tables::Goods);
        // With the goods list current and no second dataset, nothing is reopened and the rows
        // already read are kept. Otherwise goods alone, or goods together with alsoReload on its
        // own table, go through one reopen call on the goods connection.
        if (goodsCurrent && !alsoReload) {
            // The reopen cycle would read the very rows the list holds.
        } else if (alsoReload)
            store::reopen(goods.connection(),
                          {{&goods, goodsTable},
                           {alsoReload, Statement::table(alsoReload->statement().tableName())}});
        else
            store::reopen(goods.connection(), {{&goods, goodsTable}});
        // Each refill that staging::prepare hands over runs through runBusyOn on the goods
        // connection, under the "preparing" label.
        const auto offTheUiThread = [&](const std::function<void()>& refill) {
            return listui::runBusyOn(parent, goods.connection(), QStringLiteral("数据导出"),
                                     QStringLiteral("正在准备导出数据…"), refill);
        };
        // A Stopped result ends the export before any file is chosen. The busy cursor's scope
        // closes before the save dialog, so the dialog never shows under it.
        if (staging::prepare(goods, staged, list, offTheUiThread) == staging::Source::Stopped)
            return;
    }
    const QString chosen = chooseFile(parent);
    if (chosen.isEmpty()) return;
    // The workbook is read from the staging table's first record.
    staged.first();
    write(parent, staged, chosen);
}

void ListExport::exportList(QWidget* parent, store::Dataset& list) {
    const QString chosen = chooseFile(parent);
    if (chosen.isEmpty()) return;
    list.first();
    // Only a written workbook leaves the list on its last record; a cancelled or failed export
    // leaves it on its first.
    if (write(parent, list, chosen)) list.last();
}

QString ListExport::chooseFile(QWidget* parent) {
    return m_dialog.choose(parent);
}

bool ListExport::write(QWidget* parent, const store::Dataset& rows, const QString& chosen) {
    WorkbookExport::Outcome outcome;
    std::optional<QString> failure;
    {
        // Gone before any message: its timer must not show it over one.
        listui::SteadyProgress progress(parent, QStringLiteral("正在导出…"),
                                        QStringLiteral("取消"));
        progress.setObjectName(QStringLiteral("ExportProgress"));
        progress.setWindowTitle(QStringLiteral("数据导出"));
        // Shown only for an export that takes longer than half a second.
        progress.setMinimumDuration(progressDelay());
        // The list it reads must not change under it.
        const listui::InputGate gate(&progress);
        // The range is the row count, so the done count of the Writing phase maps straight onto
        // setValue.
        progress.setRange(0, rows.rowCount());
        progress.setValue(0);
        QElapsedTimer started;
        started.start();
        // Remembers the last phase reported, so each range change happens once, on entering a
        // phase: Compressing sets 0..0, a busy bar, and Checking sets 0..1000 for per-mille steps.
        std::optional<WorkbookExport::Phase> shown;
        try {
            outcome = WorkbookExport::write(
                rows, WorkbookExport::fileNameFor(chosen),
                [&](WorkbookExport::Phase phase, qint64 done, qint64 total) {
                    using Phase = WorkbookExport::Phase;
                    switch (phase) {
                        case Phase::Writing:
                            progress.setLabelText(QStringLiteral("正在导出…\n已导出 %1 / %2 条记录")
                                                      .arg(done)
                                                      .arg(total));
                            progress.setValue(int(done));
                            // Writing returns here, before the manual show and processEvents
                            // below; during this phase only the setValue call drives the dialog.
                            return !progress.cancelRequested();
                        case Phase::Compressing:
                            if (shown != phase) progress.setRange(0, 0);
                            progress.setLabelText(QStringLiteral("正在压缩…\n已写入 %1 MB")
                                                      .arg(double(done) / (1 << 20), 0, 'f', 1));
                            break;
                        case Phase::Checking:
                            if (shown != phase) progress.setRange(0, 1000);
                            progress.setLabelText(QStringLiteral("正在检查导出的文件…"));
                            // Per mille: 250 done of 1000 gives 250, and 3 of 4 gives 750. A total
                            // of 0 shows 0 and avoids a division by zero.
                            progress.setValue(total > 0 ? int(done * 1000 / total) : 0);
                            break;
                    }
                    shown = phase;
                    // The dialog's own timer does not run between these calls.
                    if (!progress.isVisible() && started.elapsed() >= progressDelay())
                        progress.show();
                    // Lets the dialog paint and lets 取消, Esc and the close button reach
                    // requestCancel between chunks. The InputGate keeps the other windows from
                    // acting in the meantime.
                    QCoreApplication::processEvents();
                    return !progress.cancelRequested();
                });
        } catch (const store::Error& e) {
            // The message is only kept here; it is shown after the progress dialog is destroyed at
            // the closing brace.
            failure = e.message();
        }
    }
    if (failure) {
        listui::Messages::error(parent, *failure);
        return false;
    }
    // A cancelled write shows no message and reports that nothing was written.
    if (!outcome) return false;
    QString text = kExported;
    // When cells had to be cut short, their count is added as a second line of the success
    // message.
    if (outcome.truncatedCells > 0)
        text += u'\n' + WorkbookExport::truncatedNote(outcome.truncatedCells);
    listui::Messages::show(parent, text);
    return true;
}

}  // namespace reports
