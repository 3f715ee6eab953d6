/*
 * Runs a checkout counter. Codes or names typed or scanned into one field build a basket held in
 * m_lines, which the grid mirrors and the totals follow. F9, or Enter on an empty field, starts
 * the payment; Enter in the received field stores the basket through basket::store and then
 * prints, previews or skips a slip. m_lines is the source of truth: refreshBasket rebuilds every
 * grid row from it, and lineEdited writes edited cells back into it. m_paying marks the payment
 * step, and m_direction switches between sale and return, which changes the used-up check, the
 * mode label and what is received.
 */
#include "CounterWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSettings>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "CompanyRecord.h"
#include "CustomerLookup.h"
#include "Dataset.h"
#include "Messages.h"
#include "NumberText.h"
#include "Receipt.h"
#include "Schema.h"
#include "Statement.h"

namespace counter {

using basket::Direction;
using listui::Messages;

namespace {

// The column order must match the six header labels and the cells refreshBasket writes. Price and
// quantity are the only editable columns, and every column from PriceColumn on is right-aligned.
enum Column { CodeColumn, NameColumn, UnitColumn, PriceColumn, QuantityColumn, AmountColumn };

// Opened afresh on each read or write. The file sits in the current directory, so another working
// folder gives other remembered choices.
QSettings counterSettings() {
    return QSettings(QDir::current().filePath(QStringLiteral("lantong-counter.ini")),
                     QSettings::IniFormat);
}

const QString kAskClear = QStringLiteral("确定要清空收银台上的全部商品吗？");

// Returns the application font, bold, at the given pixel size.
QFont bigFont(int pixels) {
    QFont f = QApplication::font();
    f.setPixelSize(pixels);
    f.setBold(true);
    return f;
}

QLabel* caption(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setFont(bigFont(16));
    return l;
}

}  // namespace

CounterWindow::CounterWindow(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("CounterForm"));
    setWindowTitle(QStringLiteral("收银台"));
    setWindowFlags(Qt::Window | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
    resize(960, 640);
    buildWindow();
    basket::prepareLookup(m_connection);
    // refreshBasket on the empty basket fills the totals and the mode label, which are blank until
    // then.
    refreshBasket();
}

CounterWindow::~CounterWindow() = default;

// Lays out a grid: the scan row, notice, match list and basket grid on the left, and the side
// panel in column 1, with the columns stretched 3 to 1.
void CounterWindow::buildWindow() {
    auto* layout = new QGridLayout(this);

    auto* scanRow = new QHBoxLayout;
    m_mode = new QLabel(this);
    m_mode->setObjectName(QStringLiteral("ModeLabel"));
    m_mode->setFont(bigFont(22));
    m_mode->setMinimumWidth(110);
    scanRow->addWidget(m_mode);
    scanRow->addWidget(caption(QStringLiteral("商品编码"), this));
    m_scan = new QLineEdit(this);
    m_scan->setObjectName(QStringLiteral("ScanEdit"));
    m_scan->setFont(bigFont(22));
    m_scan->setPlaceholderText(QStringLiteral("扫描条码，或输入商品编码、名称后按回车"));
    scanRow->addWidget(m_scan, 1);
    layout->addLayout(scanRow, 0, 0, 1, 2);

    m_notice = new QLabel(this);
    m_notice->setObjectName(QStringLiteral("NoticeLabel"));
    layout->addWidget(m_notice, 1, 0, 1, 2);

    m_matches = new QListWidget(this);
    m_matches->setObjectName(QStringLiteral("MatchList"));
    m_matches->setMaximumHeight(160);
    m_matches->setFocusPolicy(Qt::NoFocus);
    // Hidden until showMatches finds something. NoFocus keeps the keyboard on the scan field while
    // the list is shown.
    m_matches->hide();
    layout->addWidget(m_matches, 2, 0, 1, 2);

    m_basket = new QTableWidget(0, 6, this);
    m_basket->setObjectName(QStringLiteral("BasketGrid"));
    m_basket->setHorizontalHeaderLabels({QStringLiteral("商品编码"), QStringLiteral("商品名称"),
                                         QStringLiteral("单位"), QStringLiteral("单价"),
                                         QStringLiteral("数量"), QStringLiteral("金额")});
    m_basket->horizontalHeader()->setSectionResizeMode(NameColumn, QHeaderView::Stretch);
    m_basket->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_basket->setSelectionMode(QAbstractItemView::SingleSelection);
    // Editing starts on a double-click, the edit key or any key, but only in the cells
    // refreshBasket leaves editable.
    m_basket->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                              QAbstractItemView::AnyKeyPressed);
    m_basket->verticalHeader()->setDefaultSectionSize(26);
    m_basket->setFont(bigFont(15));
    // itemChanged would also fire while refreshBasket fills cells. refreshBasket blocks the grid's
    // signals meanwhile, so only user edits reach lineEdited.
    connect(m_basket, &QTableWidget::itemChanged, this, &CounterWindow::lineEdited);
    layout->addWidget(m_basket, 3, 0);

    // The side: totals, customer, payment, the last baskets.
    auto* side = new QVBoxLayout;
    side->addWidget(caption(QStringLiteral("合计"), this));
    m_total = new QLabel(this);
    m_total->setObjectName(QStringLiteral("TotalLabel"));
    m_total->setFont(bigFont(36));
    m_total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    side->addWidget(m_total);
    m_items = new QLabel(this);
    m_items->setObjectName(QStringLiteral("ItemsLabel"));
    m_items->setAlignment(Qt::AlignRight);
    side->addWidget(m_items);

    side->addWidget(caption(QStringLiteral("客户姓名"), this));
    m_customer = new QComboBox(this);
    m_customer->setObjectName(QStringLiteral("CustomerBox"));
    m_customer->setEditable(true);
    // The filter loads the customer names on the box's first focus.
    m_customer->installEventFilter(this);
    side->addWidget(m_customer);

    side->addWidget(caption(QStringLiteral("实收（F9）"), this));
    m_received = new QLineEdit(this);
    m_received->setObjectName(QStringLiteral("ReceivedEdit"));
    m_received->setFont(bigFont(26));
    m_received->setAlignment(Qt::AlignRight);
    // Digits and one "." as the panels' number fields take them; Enter is
    // the 收款 (the panels' key filter would swallow it).
    m_received->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]*\\.?[0-9]*")), m_received));
    connect(m_received, &QLineEdit::returnPressed, this, &CounterWindow::confirmPayment);
    // Every keystroke in the received field recomputes the change while paying.
    connect(m_received, &QLineEdit::textChanged, this, &CounterWindow::refreshTotals);
    side->addWidget(m_received);
    side->addWidget(caption(QStringLiteral("找零"), this));
    m_change = new QLabel(this);
    m_change->setObjectName(QStringLiteral("ChangeLabel"));
    m_change->setFont(bigFont(36));
    m_change->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QPalette red = m_change->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    m_change->setPalette(red);
    side->addWidget(m_change);

    side->addWidget(caption(QStringLiteral("今日小票"), this));
    m_lastBaskets = new QListWidget(this);
    m_lastBaskets->setObjectName(QStringLiteral("LastBaskets"));
    side->addWidget(m_lastBaskets, 1);
    // The slip: none, printed or previewed, on which roll and printer;
    // remembered in the working folder.
    const QSettings settings = counterSettings();
    m_slip = new QComboBox(this);
    m_slip->setObjectName(QStringLiteral("SlipChoice"));
    m_slip->addItems(
        {QStringLiteral("不打印小票"), QStringLiteral("打印小票"), QStringLiteral("预览小票")});
    // A stored slip index outside 0 to 2 is clamped into that range; a missing one means 不打印小票.
    m_slip->setCurrentIndex(std::clamp(settings.value(QStringLiteral("slip"), 0).toInt(), 0, 2));
    m_paper = new QComboBox(this);
    m_paper->setObjectName(QStringLiteral("PaperChoice"));
    m_paper->addItems({QStringLiteral("58 mm"), QStringLiteral("80 mm")});
    // Only a stored 80 picks the 80 mm roll; any other value, or none, gives 58.
    m_paper->setCurrentIndex(settings.value(QStringLiteral("paper"), 58).toInt() == 80 ? 1 : 0);
    m_printer = new QComboBox(this);
    m_printer->setObjectName(QStringLiteral("PrinterChoice"));
    m_printer->addItem(QStringLiteral("默认打印机"), QString());
    for (const QString& name : QPrinterInfo::availablePrinterNames())
        m_printer->addItem(name, name);
    // The first entry carries no printer name. A remembered printer that is no longer listed is
    // not found (-1) and falls back to that entry.
    const int chosen = m_printer->findData(settings.value(QStringLiteral("printer")).toString());
    m_printer->setCurrentIndex(std::max(chosen, 0));
    // The choices take focus only by click. Each pick is saved at once and returns focus to the
    // scan field, so the keyboard stays on scanning.
    for (QComboBox* box : {m_slip, m_paper, m_printer}) {
        box->setFocusPolicy(Qt::ClickFocus);
        connect(box, &QComboBox::activated, this, [this] {
            saveSettings();
            backToScan();
        });
    }
    auto* slipRow = new QHBoxLayout;
    slipRow->addWidget(m_slip);
    slipRow->addWidget(m_paper);
    side->addLayout(slipRow);
    side->addWidget(m_printer);
    auto* reprint = new QPushButton(QStringLiteral("重印小票"), this);
    reprint->setObjectName(QStringLiteral("ReprintButton"));
    // The button is neither auto-default nor focusable, so Enter never presses it and clicking it
    // leaves focus where it was.
    reprint->setAutoDefault(false);
    reprint->setFocusPolicy(Qt::NoFocus);
    connect(reprint, &QPushButton::clicked, this, &CounterWindow::reprintSelected);
    side->addWidget(reprint);
    layout->addLayout(side, 3, 1);
    layout->setColumnStretch(0, 3);
    layout->setColumnStretch(1, 1);

    auto* keys = new QLabel(
        QStringLiteral("回车：加入商品　F9 或空白处回车：收款　F8：退货　Delete：删除所选商品　"
                       "Esc：清空"),
        this);
    keys->setObjectName(QStringLiteral("KeysLabel"));
    layout->addWidget(keys, 4, 0, 1, 2);

    m_scan->installEventFilter(this);
    connect(m_scan, &QLineEdit::returnPressed, this, &CounterWindow::scanEntered);
    // A scanner types a whole code and Enter within a few milliseconds: the
    // matches of a name are looked up only once typing pauses.
    m_matchTimer = new QTimer(this);
    m_matchTimer->setSingleShot(true);
    m_matchTimer->setInterval(250);
    connect(m_matchTimer, &QTimer::timeout, this, [this] { showMatches(m_scan->text()); });
    // Each edit restarts the 250 ms timer, so showMatches runs once per pause. scanEntered stops
    // the timer so that no pending lookup follows an Enter.
    connect(m_scan, &QLineEdit::textEdited, m_matchTimer, qOverload<>(&QTimer::start));
    // These are window-wide shortcuts: F9 and F8 work whichever field has focus.
    const auto shortcut = [this](int key, void (CounterWindow::*slot)()) {
        auto* s = new QShortcut(QKeySequence(key), this);
        s->setContext(Qt::WindowShortcut);
        connect(s, &QShortcut::activated, this, slot);
    };
    shortcut(Qt::Key_F9, &CounterWindow::startPayment);
    shortcut(Qt::Key_F8, &CounterWindow::toggleReturns);
}

// Writes the same keys the constructor reads, with the paper stored as 58 or 80 rather than as its
// index.
void CounterWindow::saveSettings() {
    QSettings settings = counterSettings();
    settings.setValue(QStringLiteral("slip"), m_slip->currentIndex());
    settings.setValue(QStringLiteral("paper"), m_paper->currentIndex() == 1 ? 80 : 58);
    settings.setValue(QStringLiteral("printer"), m_printer->currentData().toString());
}

// With 不打印小票, a new basket gets no slip, but a reprint always gives one. Only index 2 previews, so
// a reprint under index 0 or 1 goes to the printer.
void CounterWindow::giveReceipt(const StoredBasket& stored, bool reprint) {
    const int slip = m_slip->currentIndex();
    if (slip == 0 && !reprint) return;
    books::CompanyRecord company;
    try {
        // The company record is read anew for each slip from its own dataset on the counter's
        // connection.
        store::Dataset shop(m_connection, store::Statement::table(store::Tables::Company));
        shop.open();
        company = books::companyRecord(shop);
    } catch (const store::Error&) {
        // The slip goes without the shop's name rather than not at all.
    }
    // The roll width in millimetres comes from the paper choice.
    const Receipt receipt(stored, company, m_paper->currentIndex() == 1 ? 80 : 58);
    if (slip == 2) {
        // Only one preview exists at a time: the previous one is deleted before a new one is
        // built.
        delete m_preview;
        m_preview = new QDialog(this);
        m_preview->setObjectName(QStringLiteral("ReceiptPreview"));
        m_preview->setWindowTitle(QStringLiteral("小票预览 - %1").arg(stored.number));
        auto* layout = new QVBoxLayout(m_preview);
        auto* picture = new QLabel(m_preview);
        picture->setObjectName(QStringLiteral("ReceiptPicture"));
        picture->setPixmap(QPixmap::fromImage(receipt.picture(144)));
        layout->addWidget(picture);
        auto* print = new QPushButton(QStringLiteral("打印"), m_preview);
        print->setObjectName(QStringLiteral("PrintReceiptButton"));
        layout->addWidget(print);
        // The print button sets 打印小票 for the length of the call, so giveReceipt prints instead of
        // previewing again, and then restores the choice. stored is captured by value for use
        // after this call returns.
        connect(print, &QPushButton::clicked, m_preview, [this, stored] {
            const int keep = m_slip->currentIndex();
            m_slip->setCurrentIndex(1);
            giveReceipt(stored, true);
            m_slip->setCurrentIndex(keep);
            m_preview->close();
        });
        m_preview->show();
        // A preview returns here without calling backToScan.
        return;
    }
    try {
        printReceipt(receipt, m_printer->currentData().toString());
        // The notice keeps its current text and gains the printed remark.
        notice(m_notice->text() + QStringLiteral("　小票已打印。"), false);
    } catch (const store::Error& e) {
        // The basket is stored: only the slip is missing.
        Messages::show(
            this, e.message() + QStringLiteral("\n收款已保存，可以在“今日小票”中选中后重印。"));
    }
    backToScan();
}

void CounterWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    backToScan();
}

// Sums the quantity already in the basket per goods key, with an unreadable quantity counting 0.
// findCode receives these sums along with the direction when it decides usedUp.
QHash<qint64, long double> CounterWindow::taken() const {
    QHash<qint64, long double> out;
    for (const basket::Line& l : m_lines) {
        const auto q = store::NumberText::read(l.quantity);
        out[l.goodsKey] += q ? *q : 0;
    }
    return out;
}

// On Enter, a highlighted match wins over the typed text, and an empty field starts the payment.
// Any other text is tried as a code first and as a name fragment second.
void CounterWindow::scanEntered() {
    m_matchTimer->stop();
    const QString text = m_scan->text();
    if (m_matches->isVisible() && m_matches->currentRow() >= 0) {
        pickMatch();
        return;
    }
    if (text.trimmed().isEmpty()) {
        startPayment();
        return;
    }
    listui::guard(this, [&] {
        const basket::Found found = basket::findCode(m_connection, text, m_direction, taken());
        if (!found.goods) {
            // Not a code: a name fragment lists its matches instead.
            showMatches(text);
            // A single match is added directly through pickMatch, which checks it again by code.
            if (m_matchGoods.size() == 1) {
                m_matches->setCurrentRow(0);
                pickMatch();
                return;
            }
            QApplication::beep();
            // No match gives a red not-found notice. Several matches stay listed, and a
            // normal-coloured notice asks for a choice.
            notice(m_matchGoods.isEmpty() ? basket::notFound(text)
                                          : QStringLiteral("请用上下键选择商品，再按回车。"),
                   m_matchGoods.isEmpty());
            m_scan->selectAll();
            return;
        }
        // For a sale the notice shows kStockShort, for a return kOverReturn; either way nothing is
        // added.
        if (found.usedUp) {
            QApplication::beep();
            notice(m_direction == Direction::Sale
                       ? QStringLiteral("%1 %2：%3")
                             .arg(found.goods->code, found.goods->name, sales::kStockShort)
                       : QStringLiteral("%1 %2：%3")
                             .arg(found.goods->code, found.goods->name, sales::kOverReturn),
                   true);
            m_scan->selectAll();
            return;
        }
        addGoods(*found.goods);
    });
}

void CounterWindow::addGoods(const basket::Goods& goods) {
    // The same record again adds one to its line.
    int row = -1;
    // The loop keeps the last line with this key. For example, its quantity "2" reads as 2 and
    // becomes general(3); an unreadable quantity becomes "1".
    for (int i = 0; i < m_lines.size(); ++i)
        if (m_lines[i].goodsKey == goods.key) row = i;
    if (row >= 0) {
        const auto q = store::NumberText::read(m_lines[row].quantity);
        m_lines[row].quantity = store::NumberText::general((q ? *q : 0) + 1);
    } else {
        m_lines << basket::lineOf(goods);
        row = int(m_lines.size()) - 1;
    }
    // A shown change or received amount belongs to the old total, so both are cleared.
    m_change->clear();
    m_received->clear();
    refreshBasket();
    m_basket->selectRow(row);
    notice(QStringLiteral("%1 %2 × %3").arg(goods.name, m_lines[row].price, m_lines[row].quantity),
           false);
    m_scan->clear();
    m_matches->hide();
}

void CounterWindow::showMatches(const QString& fragment) {
    // The list and the stored goods are cleared first, so a fragment under two characters leaves
    // nothing to pick.
    m_matchGoods.clear();
    m_matches->clear();
    // A scanner's code goes by too fast to list for: only typed names that
    // are no code list their matches (at Enter), or after two characters.
    if (fragment.trimmed().size() < 2) {
        m_matches->hide();
        return;
    }
    listui::guard(this, [&] {
        m_matchGoods = basket::findName(m_connection, fragment);
        for (const basket::Goods& g : m_matchGoods)
            m_matches->addItem(
                QStringLiteral("%1　%2　%3　%4").arg(g.code, g.name, g.unit, g.price));
    });
    m_matches->setVisible(!m_matchGoods.isEmpty());
    // No row is current after a refill, so Enter falls through to the code lookup until Up or Down
    // picks a row.
    m_matches->setCurrentRow(-1);
}

void CounterWindow::pickMatch() {
    const int row = m_matches->currentRow();
    // The match list rows and m_matchGoods share indexes; an out-of-range row does nothing.
    if (row < 0 || row >= m_matchGoods.size()) return;
    const basket::Goods picked = m_matchGoods[row];
    // Through the code again: the record's figures as stored now.
    listui::guard(this, [&] {
        const basket::Found found =
            basket::findCode(m_connection, picked.code, m_direction, taken());
        if (found.goods && !found.usedUp)
            addGoods(*found.goods);
        else {
            QApplication::beep();
            notice(
                QStringLiteral("%1 %2：%3")
                    .arg(picked.code, picked.name,
                         m_direction == Direction::Sale ? sales::kStockShort : sales::kOverReturn),
                true);
        }
    });
}

void CounterWindow::lineEdited(QTableWidgetItem* item) {
    const int row = item->row();
    if (row < 0 || row >= m_lines.size()) return;
    const QString text = item->text().trimmed();
    // Only the price and quantity columns are editable; their trimmed text is written into
    // m_lines.
    if (item->column() == PriceColumn) m_lines[row].price = text;
    if (item->column() == QuantityColumn) m_lines[row].quantity = text;
    // Only the amount and the totals: the edited cell stays in its grid.
    if (QTableWidgetItem* amount = m_basket->item(row, AmountColumn)) {
        // The amount cell is set with signals blocked, so this handler is not entered again.
        const QSignalBlocker block(m_basket);
        const auto a = basket::lineAmount(m_lines[row]);
        amount->setText(a ? *a : QStringLiteral("—"));
    }
    refreshTotals();
    // An unreadable price or quantity shows — as the amount and a red notice naming the row,
    // counted from 1.
    if (!basket::lineAmount(m_lines[row]))
        notice(QStringLiteral("第%1行的单价或数量不是有效的数字。").arg(row + 1), true);
    // Focus returns to the scan field after each edit.
    backToScan();
}

void CounterWindow::refreshBasket() {
    // Builds new items for every row from m_lines. Callers such as addGoods and deleteLine select
    // a row afterwards.
    const QSignalBlocker block(m_basket);
    m_basket->setRowCount(int(m_lines.size()));
    for (int row = 0; row < m_lines.size(); ++row) {
        const basket::Line& l = m_lines[row];
        const auto amount = basket::lineAmount(l);
        const QStringList cells{l.code,  l.name,     l.unit,
                                l.price, l.quantity, amount ? *amount : QStringLiteral("—")};
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            if (c != PriceColumn && c != QuantityColumn)
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            if (c >= PriceColumn) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            m_basket->setItem(row, c, item);
        }
    }
    refreshTotals();
}

QString CounterWindow::totalText() const {
    return basket::total(m_lines);
}

// This reads the label, so it holds a change only after one was computed and shown.
QString CounterWindow::changeText() const {
    return m_change->text();
}

// Runs after every basket change and every keystroke in the received field. The change is
// recomputed only while paying, so outside payment the label keeps whatever was last written to
// it.
void CounterWindow::refreshTotals() {
    const QString total = totalText();
    m_total->setText(total);
    long double items = 0;
    for (const basket::Line& l : m_lines)
        if (const auto q = store::NumberText::read(l.quantity)) items += *q;
    m_items->setText(QStringLiteral("%1 种商品，共 %2 件")
                         .arg(m_lines.size())
                         .arg(store::NumberText::general(items)));
    if (m_paying) {
        const auto change = basket::change(m_received->text(), total);
        m_change->setText(change ? *change : QString());
    }
    m_mode->setText(m_direction == Direction::Sale ? QStringLiteral("销售")
                                                   : QStringLiteral("退货"));
    QPalette p = m_mode->palette();
    // The mode label is green for a sale and red for a return.
    p.setColor(QPalette::WindowText, m_direction == Direction::Sale ? Qt::darkGreen : Qt::red);
    m_mode->setPalette(p);
}

void CounterWindow::notice(const QString& text, bool fault) {
    m_notice->setText(text);
    QPalette p = m_notice->palette();
    // A fault is shown in red, anything else in dark blue.
    p.setColor(QPalette::WindowText, fault ? Qt::red : Qt::darkBlue);
    m_notice->setPalette(p);
}

void CounterWindow::fillCustomers() {
    // Names are loaded once, on the first focus. The flag is set before the load, so a load that
    // throws is not tried again. Text already typed survives the refill, and the box's signals are
    // blocked meanwhile.
    if (m_customersFilled) return;
    m_customersFilled = true;
    listui::guard(this, [&] {
        sales::CustomerLookup lookup(m_connection);
        const QString typed = m_customer->currentText();
        const QSignalBlocker block(m_customer);
        m_customer->clear();
        m_customer->addItems(lookup.customers());
        m_customer->setCurrentText(typed);
    });
}

void CounterWindow::backToScan() {
    // Leaves the payment step and focuses the scan field; most actions end here.
    m_paying = false;
    m_scan->setFocus();
}

void CounterWindow::startPayment() {
    // An empty basket refuses payment with kEmpty.
    if (m_lines.isEmpty()) {
        QApplication::beep();
        notice(basket::kEmpty, true);
        backToScan();
        return;
    }
    m_paying = true;
    // The received field starts at the total and is selected, so Enter alone takes the exact
    // amount and typing replaces it.
    m_received->setText(totalText());
    m_received->setFocus();
    m_received->selectAll();
    refreshTotals();
    notice(QStringLiteral("请输入实收金额，按回车确认收款；Esc 返回。"), false);
}

void CounterWindow::confirmPayment() {
    // Outside the payment step, Enter in the received field does nothing.
    if (!m_paying) return;
    const QString total = totalText();
    const QString received = m_received->text().trimmed();
    // A return pays out: nothing is received.
    const auto change = m_direction == Direction::Sale ? basket::change(received, total)
                                                       : std::optional<QString>(QString());
    // basket::change gives no value for received text it refuses. This is reported as
    // kShortReceived, and focus stays in the field.
    if (!change) {
        QApplication::beep();
        notice(basket::kShortReceived, true);
        m_received->selectAll();
        return;
    }
    // The typed name is taken as it stands. Phone and address are filled only when the lookup
    // knows the name; a failing lookup is shown and the basket is still stored without them.
    basket::Customer customer{m_customer->currentText(), {}, {}};
    if (!customer.name.isEmpty()) {
        listui::guard(this, [&] {
            sales::CustomerLookup lookup(m_connection);
            lookup.customers();
            if (const auto found = lookup.lookup(customer.name)) {
                customer.phone = found->phone;
                customer.address = found->address;
            }
        });
    }
    bool stored = false;
    listui::guard(this, [&] {
        const basket::Outcome out =
            basket::store(m_connection, m_lines, m_direction, customer, QDate::currentDate());
        // A refused store keeps the basket for correction and selects the line out.line names,
        // when it names one.
        if (!out.stored) {
            QApplication::beep();
            Messages::show(this, out.message);
            if (out.line >= 0) m_basket->selectRow(out.line);
            // Perhaps stored: the basket goes, so that it is not sold twice.
            if (out.unknown) {
                m_lines.clear();
                refreshBasket();
            }
            return;
        }
        stored = true;
        StoredBasket s;
        // The receipt number is the current time to the second, a dash and a three-digit count
        // (001, 002, …). The count only ever grows while the window lives.
        s.number = QStringLiteral("%1-%2")
                       .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss")))
                       .arg(++m_receiptCount, 3, 10, QLatin1Char('0'));
        s.at = QDateTime::currentDateTime();
        s.direction = m_direction;
        s.lines = m_lines;
        s.customer = customer;
        s.total = total;
        s.received = m_direction == Direction::Sale ? received : QString();
        s.change = *change;
        // Today's baskets only: a till left running overnight starts afresh.
        while (!m_stored.isEmpty() && m_stored.last().at.date() != s.at.date()) {
            m_stored.removeLast();
            delete m_lastBaskets->takeItem(m_lastBaskets->count() - 1);
        }
        // Prepended, so row 0 of 今日小票 is this basket, matching the index reprintSelected uses.
        m_stored.prepend(s);
        m_lastBaskets->insertItem(0,
                                  QStringLiteral("%1　%2　%3 元")
                                      .arg(s.at.toString(QStringLiteral("HH:mm:ss")),
                                           m_direction == Direction::Sale ? QStringLiteral("销售")
                                                                          : QStringLiteral("退货"),
                                           total));
        m_lines.clear();
        refreshBasket();
        m_change->setText(*change);
        notice(QStringLiteral("%1 合计 %2 元，找零 %3 元").arg(out.message, total, *change), false);
        m_customer->setCurrentText(QString());
        // basketStored is emitted only after the basket is stored and the counter cleared.
        emit basketStored();
    });
    // The received field is cleared only on success; after a refusal it keeps the typed amount.
    if (stored) m_received->clear();
    // After a store attempt, the payment step ends whether the store succeeded or not.
    backToScan();
    if (stored) {
        // The change is written again after backToScan, so it stays on screen while refreshTotals
        // no longer recomputes it.
        m_change->setText(*change);
        // The slip comes last, from m_stored.first(), the basket just stored.
        giveReceipt(m_stored.first(), false);
    }
}

void CounterWindow::toggleReturns() {
    // The lines already in the basket stay. The next store uses the new direction for the whole
    // basket.
    m_direction = m_direction == Direction::Sale ? Direction::Return : Direction::Sale;
    refreshTotals();
    notice(m_direction == Direction::Return ? QStringLiteral("退货：扫描要退回的商品，按 F9 退款。")
                                            : QStringLiteral("销售"),
           false);
    backToScan();
}

void CounterWindow::clearBasket() {
    // Esc works in layers: it leaves the payment, then closes the match list, then closes an empty
    // counter, and only otherwise asks before clearing the basket.
    if (m_paying) {
        // Esc in the payment: back to scanning, the basket kept.
        m_received->clear();
        m_change->clear();
        notice(QString(), false);
        backToScan();
        return;
    }
    if (m_matches->isVisible()) {
        m_matches->hide();
        m_scan->clear();
        return;
    }
    // Esc at an empty counter leaves it.
    if (m_lines.isEmpty()) {
        close();
        return;
    }
    // Cancel keeps the basket.
    if (!Messages::show(this, kAskClear, Messages::Buttons::OkCancel, Messages::Icon::Warning)) {
        backToScan();
        return;
    }
    m_lines.clear();
    refreshBasket();
    notice(QString(), false);
    backToScan();
}

void CounterWindow::deleteLine() {
    const int row = m_basket->currentRow();
    if (row < 0 || row >= m_lines.size()) return;
    m_lines.removeAt(row);
    refreshBasket();
    // The selection moves to the line now at that row, or to the last line when the removed one
    // was last.
    if (!m_lines.isEmpty()) m_basket->selectRow(std::min(row, int(m_lines.size()) - 1));
    backToScan();
}

void CounterWindow::reprintSelected() {
    const int row = m_lastBaskets->currentRow();
    // Rows of 今日小票 and m_stored share indexes, and a reprint gives a slip even with 不打印小票 chosen.
    if (row >= 0 && row < m_stored.size()) giveReceipt(m_stored[row], true);
    backToScan();
}

// Keys taken here return true, so the scan field never sees them.
bool CounterWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_customer && event->type() == QEvent::FocusIn) fillCustomers();
    if (watched == m_scan && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Up and down pick a match, or a basket line to edit or delete.
        const bool up = key->key() == Qt::Key_Up, down = key->key() == Qt::Key_Down;
        if (up || down) {
            // Up and Down move in the match list while it shows, otherwise in the basket grid,
            // clamped to the first and last rows. With no current row, either key picks row 0.
            QAbstractItemView* view = m_matches->isVisible()
                                          ? static_cast<QAbstractItemView*>(m_matches)
                                          : static_cast<QAbstractItemView*>(m_basket);
            const int rows = view->model()->rowCount();
            if (rows > 0) {
                const int at = view->currentIndex().row();
                const int next = std::clamp(at < 0 ? 0 : at + (down ? 1 : -1), 0, rows - 1);
                view->setCurrentIndex(view->model()->index(next, 0));
            }
            return true;
        }
        // Delete removes a line only when the scan field is empty, so it still deletes characters
        // while a code is being typed.
        if (key->key() == Qt::Key_Delete && m_scan->text().isEmpty()) {
            deleteLine();
            return true;
        }
        // F2 and + edit the quantity of the selected line, F3 its price.
        if ((key->key() == Qt::Key_F2 || key->key() == Qt::Key_F3) && m_basket->currentRow() >= 0) {
            // F2 opens the quantity cell and F3 the price cell of the selected line for editing.
            const int column = key->key() == Qt::Key_F2 ? QuantityColumn : PriceColumn;
            m_basket->setCurrentCell(m_basket->currentRow(), column);
            m_basket->editItem(m_basket->currentItem());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CounterWindow::keyPressEvent(QKeyEvent* event) {
    // Esc never reaches QDialog, so the dialog is not rejected; clearBasket decides what Esc does.
    if (event->key() == Qt::Key_Escape) {
        clearBasket();
        return;
    }
    // Enter is the fields' own (a scan, 收款): no default button of the dialog.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return;
    QDialog::keyPressEvent(event);
}

}  // namespace counter
