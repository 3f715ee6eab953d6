#include "SalesSummaryReport.h"

#include "Schema.h"

SalesSummaryReport::SalesSummaryReport(QWidget* parent) : ReportHolder(store::Tables::Goods, parent) {
    setObjectName(QStringLiteral("Dy1Form"));
    FormCreate();
}
