#pragma once

#include <QDateTime>
#include <QDialog>
#include <QHash>
#include <QList>

#include "BasketRules.h"
#include "Connection.h"
#include "StoredBasket.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;
class QTimer;

namespace counter {

// "收银台": goods sold by scanning their codes into a basket, paid for and
// stored all at once; returns in 退货 mode; a receipt for each basket.
// Everything is done from the keyboard: the scan field keeps the focus.
class CounterWindow : public QDialog {
    Q_OBJECT
public:
    explicit CounterWindow(QWidget* parent = nullptr);
    ~CounterWindow() override;

    const QList<basket::Line>& lines() const { return m_lines; }
    basket::Direction direction() const { return m_direction; }
    const QList<StoredBasket>& storedBaskets() const { return m_stored; }
    QString totalText() const;
    QString changeText() const;

public slots:
    // The text of the scan field, as a scanner ends it with Enter.
    void scanEntered();
    // F9: takes the money for the basket (the received field).
    void startPayment();
    // Enter in the received field: stores the basket.
    void confirmPayment();
    // F8: sale or 退货.
    void toggleReturns();
    // Esc: the basket emptied, after asking.
    void clearBasket();
    void deleteLine();
    void reprintSelected();

    // The slip of a stored basket, as the setting says: printed or shown.
    void giveReceipt(const StoredBasket& basket, bool reprint);

signals:
    // A basket was stored.
    void basketStored();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildWindow();
    void addGoods(const basket::Goods& goods);
    void showMatches(const QString& fragment);
    void pickMatch();
    void lineEdited(QTableWidgetItem* item);
    void refreshBasket();
    void refreshTotals();
    void notice(const QString& text, bool fault);
    void fillCustomers();
    void backToScan();
    void saveSettings();
    QHash<qint64, long double> taken() const;

    store::Connection m_connection;
    basket::Direction m_direction = basket::Direction::Sale;
    QList<basket::Line> m_lines;
    QList<basket::Goods> m_matchGoods;
    QList<StoredBasket> m_stored;
    bool m_customersFilled = false;
    bool m_paying = false;
    int m_receiptCount = 0;

    QLabel* m_mode;
    QLineEdit* m_scan;
    QLabel* m_notice;
    QListWidget* m_matches;
    QTimer* m_matchTimer;
    QTableWidget* m_basket;
    QLabel* m_total;
    QLabel* m_items;
    QComboBox* m_customer;
    QLineEdit* m_received;
    QLabel* m_change;
    QListWidget* m_lastBaskets;
    QComboBox* m_slip;
    QComboBox* m_paper;
    QComboBox* m_printer;
    QDialog* m_preview = nullptr;
};

}  // namespace counter
