#include "PurchaseReport.h"

#include "Schema.h"

PurchaseReport::PurchaseReport(QWidget* parent) : ReportHolder(store::Tables::Goods, parent) {
    setObjectName(QStringLiteral("DyForm"));
    FormCreate();
}
