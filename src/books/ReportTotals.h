#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <vector>

namespace store {
class Dataset;
}

namespace books {

// A report's running total of one column: fixed point with four decimals,
// rounded (ties to even) at every row; a null adds nothing.
class RunningTotal {
public:
    void add(double value);
    double value() const;

private:
    long double m_tenThousandths = 0;
};

// The totals of the named columns over every row of an open dataset, in the
// order of the names. A column the dataset lacks throws store::Error.
std::vector<double> reportTotals(const store::Dataset& rows, const QStringList& columns);

// The prepare step's text for a total: written in the general form, read
// back, rounded to two decimals the report's way, and written again.
QString totalLabelText(double total);

// The print date in the Chinese short date form ("2026/3/4"), whatever the
// machine's locale: the report is Chinese also under LANG=C or env -i.
QString printDateText(const QDate& date);

}  // namespace books
