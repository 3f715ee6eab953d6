#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QApplication;
namespace counter {
class CounterWindow;
}  // namespace counter
namespace analysis {
class AnalysisWindow;
}
namespace company {
class CompanyDialog;
}
namespace reports {
class PurchaseReport;
class SalesDetailReport;
class SalesSummaryReport;
}  // namespace reports
namespace sales {
class SalesDetailsWindow;
class SalesWindow;
}  // namespace sales

namespace app {

class PurchaseWindow;

// True when a window system is at hand (an X or Wayland display, or a Qt
// platform named explicitly). Without one Qt would abort at start-up.
bool displayAvailable();
// The message for a start without a display, in Chinese and English.
QString noDisplayMessage();

// What the command line asks for: a start, a text to print ("--version",
// "--help"), or a refusal (an unknown option, a stray argument, "--server"
// without its value), one Chinese line. Qt's own options pass.
struct CommandLine {
    enum class Action { Start, Print, Refuse };
    Action action = Action::Start;
    QString text;
};
CommandLine readCommandLine(const QStringList& arguments);
// Prints what readCommandLine() asks for, before any display is needed; the
// exit status then (0 printed, 2 refused), else nothing.
std::optional<int> answerCommandLine(int argc, char** argv);

// Style, translations of the standard dialogs, and the "宋体" font.
void initialise(QApplication& application);

// The program's life: the seven windows created once, in a fixed order, and
// kept until the end; the main window shown; the loop run until the main
// window closes.
class Application {
public:
    Application();
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Called right after each window is created, in creation order.
    void setCreationHook(std::function<void(QWidget*)> hook) { m_hook = std::move(hook); }

    // Creates the seven windows. A store error ends it with the "Application
    // Error" box and no window; false then.
    bool createWindows();
    // createWindows(), then the main window and the message loop. The exit
    // status: 0 when the main window closed, 1 when the start failed.
    int exec();

    PurchaseWindow* purchaseWindow() const { return m_purchase.get(); }
    sales::SalesWindow* salesWindow() const { return m_sales.get(); }
    reports::SalesSummaryReport* salesSummaryReport() const { return m_salesSummary.get(); }
    company::CompanyDialog* companyDialog() const { return m_company.get(); }
    reports::PurchaseReport* purchaseReport() const { return m_purchaseReport.get(); }
    sales::SalesDetailsWindow* salesDetailsWindow() const { return m_details.get(); }
    reports::SalesDetailReport* salesDetailReport() const { return m_salesDetail.get(); }
    // 经营分析, made the first time it is asked for.
    analysis::AnalysisWindow* analysisWindow() const { return m_analysis.get(); }
    void openAnalysis();
    // 收银台, made the first time it is asked for.
    counter::CounterWindow* counterWindow() const { return m_counter.get(); }
    void openCounter();
    // The windows created so far, in creation order.
    QList<QWidget*> windows() const;

private:
    template <class Form>
    void create(std::unique_ptr<Form>& slot);
    void destroyWindows();
    void fail(const QString& message);
    // The windows meet here: each asks by a signal, this shows the other.
    void connectWindows();

    std::function<void(QWidget*)> m_hook;
    std::unique_ptr<PurchaseWindow> m_purchase;
    std::unique_ptr<sales::SalesWindow> m_sales;
    std::unique_ptr<reports::SalesSummaryReport> m_salesSummary;
    std::unique_ptr<company::CompanyDialog> m_company;
    std::unique_ptr<reports::PurchaseReport> m_purchaseReport;
    std::unique_ptr<sales::SalesDetailsWindow> m_details;
    std::unique_ptr<reports::SalesDetailReport> m_salesDetail;
    std::unique_ptr<analysis::AnalysisWindow> m_analysis;
    std::unique_ptr<counter::CounterWindow> m_counter;
};

}  // namespace app
