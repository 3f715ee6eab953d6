#pragma once

#include <QList>
#include <QWidget>
#include <functional>
#include <memory>

class QApplication;
class PurchaseWindow;
class SalesWindow;
class SalesSummaryReport;
class CompanyDialog;
class PurchaseReport;
class SalesDetailsWindow;
class SalesDetailReport;

namespace app {

// True when a window system is at hand (an X or Wayland display, or a Qt
// platform named explicitly). Without one Qt would abort at start-up.
bool displayAvailable();
// The message for a start without a display, in Chinese and English.
QString noDisplayMessage();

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

    PurchaseWindow* mainForm() const { return m_main.get(); }
    SalesWindow* xsxxForm() const { return m_xsxx.get(); }
    SalesSummaryReport* dy1Form() const { return m_dy1.get(); }
    CompanyDialog* jbzlForm() const { return m_jbzl.get(); }
    PurchaseReport* dyForm() const { return m_dy.get(); }
    SalesDetailsWindow* xsmxForm() const { return m_xsmx.get(); }
    SalesDetailReport* dy2Form() const { return m_dy2.get(); }
    // The windows created so far, in creation order.
    QList<QWidget*> windows() const;

private:
    template <class Form>
    void create(std::unique_ptr<Form>& slot);
    void destroyWindows();
    void fail(const QString& message);

    std::function<void(QWidget*)> m_hook;
    std::unique_ptr<PurchaseWindow> m_main;
    std::unique_ptr<SalesWindow> m_xsxx;
    std::unique_ptr<SalesSummaryReport> m_dy1;
    std::unique_ptr<CompanyDialog> m_jbzl;
    std::unique_ptr<PurchaseReport> m_dy;
    std::unique_ptr<SalesDetailsWindow> m_xsmx;
    std::unique_ptr<SalesDetailReport> m_dy2;
};

}  // namespace app
