#include "Application.h"

#include <QApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QStyleFactory>
#include <QTranslator>

#include "CompanyDialog.h"
#include "GridLook.h"
#include "Messages.h"
#include "Pictures.h"
#include "PurchaseReport.h"
#include "PurchaseWindow.h"
#include "SalesDetailReport.h"
#include "SalesDetailsWindow.h"
#include "SalesSummaryReport.h"
#include "SalesWindow.h"
#include "ServerLogin.h"
#include "ServerPasswordDialog.h"
#include "StoreError.h"

namespace app {

bool displayAvailable() {
    return !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

QString noDisplayMessage() {
    return QStringLiteral(
        "岚桐进销存管理软件需要图形显示环境，但没有找到显示器（DISPLAY 未设置）。\n"
        "可以在虚拟显示器 Xvfb 下运行：xvfb-run -a ./run  或  xvfb-run -a build/bin/lantong\n"
        "This program needs a display, but none was found (DISPLAY is not set).\n"
        "Run it under Xvfb: xvfb-run -a ./run  or  xvfb-run -a build/bin/lantong\n");
}

void initialise(QApplication& application) {
    // Calendars, date fields and standard dialogs in Chinese, whatever the machine's locale.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
    // The standard dialogs and the print preview speak Chinese.
    auto* translator = new QTranslator(&application);
    if (translator->load(QStringLiteral("qtbase_zh_CN"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    listui::look::installSongSubstitutions();
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(12);
    QApplication::setFont(font);
    QApplication::setWindowIcon(listui::Pictures::windowIcon());
    // Only the main window's closing ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    // A server login that the password file has no password for is asked.
    store::setPasswordPrompt(askServerPassword);
}

Application::Application() = default;

Application::~Application() {
    destroyWindows();
}

void Application::destroyWindows() {
    // Last created, first gone; hidden first so that nothing runs a leaving step.
    for (QWidget* w : windows()) w->hide();
    m_salesDetail.reset();
    m_details.reset();
    m_purchaseReport.reset();
    m_company.reset();
    m_salesSummary.reset();
    m_sales.reset();
    m_purchase.reset();
}

QList<QWidget*> Application::windows() const {
    QList<QWidget*> out;
    for (QWidget* w : std::initializer_list<QWidget*>{
             m_purchase.get(), m_sales.get(), m_salesSummary.get(), m_company.get(),
             m_purchaseReport.get(), m_details.get(), m_salesDetail.get()})
        if (w) out << w;
    return out;
}

template <class Form>
void Application::create(std::unique_ptr<Form>& slot) {
    slot = std::make_unique<Form>();
    if (m_hook) m_hook(slot.get());
}

void Application::fail(const QString& message) {
    destroyWindows();
    listui::Messages::show(nullptr, message, listui::Messages::Buttons::Ok,
                           listui::Messages::Icon::Critical, QStringLiteral("Application Error"));
}

bool Application::createWindows() {
    try {
        create(m_purchase);
        create(m_sales);
        create(m_salesSummary);
        create(m_company);
        create(m_purchaseReport);
        create(m_details);
        create(m_salesDetail);
    } catch (const store::Error& e) {
        fail(e.message());
        return false;
    } catch (const std::exception& e) {
        fail(QString::fromLocal8Bit(e.what()));
        return false;
    }
    connectWindows();
    return true;
}

void Application::connectWindows() {
    PurchaseWindow* purchase = m_purchase.get();
    sales::SalesWindow* salesWindow = m_sales.get();
    sales::SalesDetailsWindow* details = m_details.get();
    company::CompanyDialog* company = m_company.get();

    // Ends every loop: the modal runs of the sales windows end too, without
    // their leaving steps.
    QObject::connect(purchase, &PurchaseWindow::closed, [] { QCoreApplication::exit(0); });
    QObject::connect(purchase, &PurchaseWindow::companyRequested, purchase, [=] {
        company->exec();
        purchase->activateWindow();
    });
    QObject::connect(purchase, &PurchaseWindow::salesRequested, purchase, [=] {
        purchase->hide();
        salesWindow->showModal();
    });
    QObject::connect(salesWindow, &sales::SalesWindow::detailsRequested, salesWindow, [=] {
        salesWindow->hide();
        details->showModal();
    });
    salesWindow->setReturnWindow(purchase);
    details->setReturnWindow(salesWindow);
    // "【退出软件】" closes the main window, which ends the program.
    for (sales::ModalListForm* w : {static_cast<sales::ModalListForm*>(salesWindow),
                                    static_cast<sales::ModalListForm*>(details)})
        QObject::connect(w, &sales::ModalListForm::quitRequested, purchase, &QWidget::close);
    // The reports print the company record as the company window holds it.
    for (reports::ReportHolder* holder :
         {static_cast<reports::ReportHolder*>(m_purchaseReport.get()),
          static_cast<reports::ReportHolder*>(m_salesSummary.get()),
          static_cast<reports::ReportHolder*>(m_salesDetail.get())})
        holder->setCompanySource(&company->companyRecord());
    QObject::connect(purchase, &PurchaseWindow::printRequested, purchase,
                     [this, purchase] { m_purchaseReport->printReport(purchase); });
    QObject::connect(salesWindow, &sales::SalesWindow::printRequested, salesWindow,
                     [this, salesWindow] { m_salesSummary->printReport(salesWindow); });
    QObject::connect(details, &sales::SalesDetailsWindow::printRequested, details,
                     [this, details] { m_salesDetail->printReport(details); });
}

int Application::exec() {
    if (!createWindows()) return 1;
    m_purchase->show();
    m_purchase->activateWindow();  // also where no window manager does it
    const int status = QApplication::exec();
    // The sales windows may still be up after "【退出软件】"; they just go.
    for (QWidget* w : windows()) w->hide();
    return status;
}

}  // namespace app
