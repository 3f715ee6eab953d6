/*
 * Sales detail holder: names itself, then connects and checks its statement; store errors escape.
 */
#include "SalesDetailReport.h"

namespace reports {

SalesDetailReport::SalesDetailReport(QWidget* parent)
    : ReportHolder(salesDetailReportDescription(), parent) {
    setObjectName(QStringLiteral("Dy2Form"));
    connectAndCheck();
}

}  // namespace reports
