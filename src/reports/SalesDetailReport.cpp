#include "SalesDetailReport.h"

#include "Schema.h"

SalesDetailReport::SalesDetailReport(QWidget* parent) : ReportHolder(store::Tables::Sales, parent) {
    setObjectName(QStringLiteral("Dy2Form"));
    FormCreate();
}
