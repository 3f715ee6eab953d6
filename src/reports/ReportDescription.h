#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace reports {

// How a report writes its number cells.
enum class CellFormat {
    Money,    // "#0.##"
    General,  // the general form, up to 15 significant digits
};

// One printed column: its rectangle on the row (millimetres from the left
// margin) and the column of the dataset it prints.
struct ReportColumn {
    QString field;
    QString caption;
    double x = 0;
    double width = 0;
    bool totalled = false;
    bool spansHeader = false;  // one rectangle over both header rows
    bool code = false;         // a barcode or a telephone: prints whole or not at all, as a number
};

// A caption over several columns in the header's upper row.
struct ReportGroup {
    QString caption;
    double x = 0;
    double width = 0;
};

// Everything that tells one printed report from another.
struct ReportDescription {
    QString title;
    QString table;
    CellFormat format = CellFormat::Money;
    QList<ReportGroup> groups;
    QList<ReportColumn> columns;

    QStringList totalledFields() const;
};

// "进货明细表" over 表1.
const ReportDescription& purchaseReportDescription();
// "销售统计表" over 表1.
const ReportDescription& salesSummaryReportDescription();
// "销售明细表" over 表3.
const ReportDescription& salesDetailReportDescription();

}  // namespace reports
