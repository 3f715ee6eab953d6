#pragma once

#include "ReportHolder.h"

namespace reports {

// Holder of the sales statistics report "销售统计表".
class SalesSummaryReport : public ReportHolder {
    Q_OBJECT
public:
    explicit SalesSummaryReport(QWidget* parent = nullptr);
};

}  // namespace reports
