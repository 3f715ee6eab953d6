/*
 * Sums report columns and makes the report's label texts. reportTotals resolves every column name
 * first, then adds each row's non-null numbers into one RunningTotal per column, which keeps its
 * sum in ten-thousandths through addRounded4; totalLabelText and printDateText format the results.
 */
#include "ReportTotals.h"

#include <QLocale>

#include "Dataset.h"
#include "NumberText.h"
#include "StoreError.h"

namespace books {

void RunningTotal::add(double value) {
    m_tenThousandths = store::NumberText::addRounded4(m_tenThousandths, value);
}

double RunningTotal::value() const {
    return store::NumberText::fromTenThousandths(m_tenThousandths);
}

std::vector<double> reportTotals(const store::Dataset& rows, const QStringList& columns) {
    // Every name is resolved before any row is read, so a missing column throws with nothing
    // summed.
    std::vector<int> indexes;
    for (const QString& name : columns) {
        const int c = rows.columnIndex(name);
        if (c < 0) throw store::Error(QStringLiteral("Field '%1' not found").arg(name));
        indexes.push_back(c);
    }
    std::vector<RunningTotal> totals(indexes.size());
    const int n = rows.rowCount();
    for (int r = 0; r < n; ++r) {
        for (std::size_t i = 0; i < indexes.size(); ++i) {
            if (const auto v = rows.numberAt(r, indexes[i])) totals[i].add(*v);
        }
    }
    std::vector<double> out;
    for (const RunningTotal& t : totals) out.push_back(t.value());
    return out;
}

QString totalLabelText(double total) {
    namespace NT = store::NumberText;
    const QString written = NT::general(total);
    // Rounding is applied to the figure as its general text reads back, not to the raw double.
    const double back = static_cast<double>(NT::toNumber(written));
    return NT::general(NT::reportRound2(back));
}

QString printDateText(const QDate& date) {
    return QLocale(QLocale::Chinese, QLocale::China).toString(date, QLocale::ShortFormat);
}

}  // namespace books
