#include "ui/domaincheckdlg.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeWidget>

#include "check/domainname.h"
#include "check/rowtext.h"
#include "text/codepage.h"
#include "ui/aboutdlg.h"
#include "ui/dialogunits.h"
#include "ui/resource.h"
#include "ui/resultitemdelegate.h"

namespace {

// Template IDD_DOMAINCHECK_DIALOG, in dialog units.
constexpr QSize kTemplateSize(203, 255);
constexpr QRect kDomainRect(7, 7, 60, 12);
constexpr QRect kCheckRect(164, 7, 32, 27);
constexpr QRect kResultListRect(7, 41, 189, 207);
constexpr QRect kComRect(7, 25, 30, 10);
constexpr QRect kNetRect(38, 25, 29, 10);
constexpr QRect kJpRect(68, 25, 24, 10);
constexpr QRect kCoJpRect(95, 25, 34, 10);
constexpr QRect kNeJpRect(130, 25, 31, 10);
constexpr QRect kLabelRect(77, 7, 74, 8);

struct Column {
    const char16_t *header;
    int width;  // pixels
};
constexpr Column kColumns[kRowCellCount] = {
    {u"No", 40}, {u"TIME", 60}, {u"ドメイン", 80}, {u"結果", 80}, {u"レスポンス", 2000},
};
constexpr int kDomainColumn = 2;
constexpr int kResponseColumn = 4;

// Shown in place of each line break, so that a row stays one line high.
constexpr QChar kLineBreakMark(0x23CE);  // ⏎

QString OneLine(QString text) {
    text.replace(QStringLiteral("\r\n"), QString(kLineBreakMark));
    text.replace(QLatin1Char('\n'), kLineBreakMark);
    text.replace(QLatin1Char('\r'), kLineBreakMark);
    return text;
}

QCheckBox *AddCheckBox(QWidget *parent, const char *id, const QString &text, const QRect &rect) {
    auto *box = new QCheckBox(text, parent);
    box->setObjectName(QLatin1String(id));
    box->setGeometry(rect);
    return box;
}

void DDX_Text(bool bSave, QLineEdit *edit, QString &value) {
    if (bSave)
        value = edit->text();
    else
        edit->setText(value);
}

void DDX_Check(bool bSave, QCheckBox *box, bool &value) {
    if (bSave)
        value = box->isChecked();
    else
        box->setChecked(value);
}

}  // namespace

CDomainCheckDlg::CDomainCheckDlg(QWidget *pParent)
    : CDomainCheckDlg(WhoisConfig(), RdapConfig(), pParent) {}

CDomainCheckDlg::CDomainCheckDlg(WhoisConfig config, RdapConfig rdap, QWidget *pParent)
    : CDomainCheckDlg(std::move(config), pParent) {
#if FELDARIN_RDAP_FALLBACK
    m_checker.setRdapFallback(std::move(rdap));
#else
    Q_UNUSED(rdap)
#endif
}

CDomainCheckDlg::CDomainCheckDlg(WhoisConfig config, QWidget *pParent)
    : QDialog(pParent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                           Qt::MSWindowsFixedSizeDialogHint),
      m_hIcon(LoadResIcon(IDR_MAINFRAME)),
      m_checker(std::move(config)) {
    CreateControls();
    connect(m_btnCheck, &QPushButton::clicked, this, &CDomainCheckDlg::OnCheck);
    connect(&m_checker, &DomainChecker::resultReady, this, &CDomainCheckDlg::AddResultRow);
    OnInitDialog();
}

CDomainCheckDlg::~CDomainCheckDlg() = default;

void CDomainCheckDlg::CreateControls() {
    setFont(DialogUnits::TemplateFont());
    const DialogUnits units(font());
    setWindowTitle(QStringLiteral("FELDARIN"));
    setFixedSize(units.ToPixels(kTemplateSize));

    // Created in template order, which Qt takes as the tab order.
    m_editDomain = new QLineEdit(this);
    m_editDomain->setObjectName(QStringLiteral("IDC_DOMAIN"));
    m_editDomain->setGeometry(units.ToPixels(kDomainRect));

    m_btnCheck = new QPushButton(QStringLiteral("CHECK"), this);
    m_btnCheck->setObjectName(QStringLiteral("IDC_CHECK"));
    m_btnCheck->setGeometry(units.ToPixels(kCheckRect));
    m_btnCheck->setDefault(true);

    m_listResult = new QTreeWidget(this);
    m_listResult->setObjectName(QStringLiteral("IDC_RESULT_LIST"));
    m_listResult->setGeometry(units.ToPixels(kResultListRect));
    m_listResult->setRootIsDecorated(false);
    m_listResult->setItemsExpandable(false);
    m_listResult->setExpandsOnDoubleClick(false);
    m_listResult->setIndentation(0);
    m_listResult->setUniformRowHeights(true);
    m_listResult->setWordWrap(false);
    m_listResult->setSortingEnabled(false);
    m_listResult->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_listResult->setSelectionMode(QAbstractItemView::SingleSelection);
    m_listResult->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_listResult->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_listResult->setItemDelegate(new ResultItemDelegate(m_listResult));
    m_listResult->header()->setStretchLastSection(false);
    m_listResult->header()->setSectionsClickable(false);
    m_listResult->header()->setSectionsMovable(false);

    m_checkCom = AddCheckBox(this, "IDC_COM", QStringLiteral("COM"), units.ToPixels(kComRect));
    m_checkNet = AddCheckBox(this, "IDC_NET", QStringLiteral("NET"), units.ToPixels(kNetRect));
    m_checkJp = AddCheckBox(this, "IDC_JP", QStringLiteral("JP"), units.ToPixels(kJpRect));
    m_checkCoJp =
        AddCheckBox(this, "IDC_CO_JP", QStringLiteral("CO.JP"), units.ToPixels(kCoJpRect));
    m_checkNeJp =
        AddCheckBox(this, "IDC_NE_JP", QStringLiteral("NE.JP"), units.ToPixels(kNeJpRect));

    auto *label = new QLabel(QStringLiteral("ドメイン名 or 英数字入力"), this);
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(units.ToPixels(kLabelRect));
}

void CDomainCheckDlg::OnInitDialog() {
    UpdateData(false);

    // A Linux desktop offers no system menu to extend, so the About item lives in the window's
    // context menu, and Alt+A reaches it from the keyboard.
    const QString aboutText = LoadResString(IDS_ABOUTBOX);
    if (!aboutText.isEmpty()) {
        m_actionAbout = new QAction(aboutText, this);
        m_actionAbout->setObjectName(QStringLiteral("IDM_ABOUTBOX"));
        m_actionAbout->setShortcut(QKeySequence(Qt::ALT | Qt::Key_A));
        m_actionAbout->setShortcutContext(Qt::WindowShortcut);
        connect(m_actionAbout, &QAction::triggered, this, &CDomainCheckDlg::OnAbout);
        addAction(m_actionAbout);
        setContextMenuPolicy(Qt::ActionsContextMenu);
    }

    setWindowIcon(m_hIcon);
    InitResultColumns();

    m_bCom = true;
    m_bNet = true;
    m_bJp = true;
    m_bCoJp = true;
    m_bNeJp = true;
    UpdateData(false);

    m_editDomain->setFocus();
}

bool CDomainCheckDlg::UpdateData(bool bSaveAndValidate) {
    DoDataExchange(bSaveAndValidate);
    return true;
}

void CDomainCheckDlg::DoDataExchange(bool bSaveAndValidate) {
    DDX_Text(bSaveAndValidate, m_editDomain, m_strDomain);
    DDX_Check(bSaveAndValidate, m_checkCom, m_bCom);
    DDX_Check(bSaveAndValidate, m_checkNet, m_bNet);
    DDX_Check(bSaveAndValidate, m_checkJp, m_bJp);
    DDX_Check(bSaveAndValidate, m_checkCoJp, m_bCoJp);
    DDX_Check(bSaveAndValidate, m_checkNeJp, m_bNeJp);
}

void CDomainCheckDlg::OnCheck() {
    UpdateData(true);
    m_btnCheck->setEnabled(false);
    if (m_strDomain.isEmpty()) {
        m_btnCheck->setEnabled(true);
        return;
    }

    m_bChecking = true;
    QApplication::setOverrideCursor(Qt::BusyCursor);
    if (IsFullName(m_strDomain))
        CheckDomain(m_strDomain);
    else
        CheckAllSuffixes(m_strDomain);
    QApplication::restoreOverrideCursor();

    m_btnCheck->setEnabled(true);
    m_strDomain.clear();
    m_checker.CloseSocket();
    // Whatever was typed or clicked during the check gives way to the snapshot.
    UpdateData(false);
    m_bChecking = false;

    if (m_nDeferredResult) {
        const int r = *m_nDeferredResult;
        m_nDeferredResult.reset();
        QDialog::done(r);
    }
}

void CDomainCheckDlg::CheckAllSuffixes(QString strDomain) {
    SuffixFlags flags;
    flags.com = m_bCom;
    flags.net = m_bNet;
    flags.jp = m_bJp;
    flags.coJp = m_bCoJp;
    flags.neJp = m_bNeJp;
    // The suffixes go after the name with the blanks around it dropped.
    for (const QString &name : NamesToCheck(strDomain, flags))
        CheckDomain(name);
}

void CDomainCheckDlg::CheckDomain(const QString &strDomain) {
    // The row arrives through resultReady.
    m_checker.CheckTypedDomain(strDomain);
}

void CDomainCheckDlg::done(int r) {
    if (m_bChecking) {
        m_nDeferredResult = r;
        return;
    }
    QDialog::done(r);
}

void CDomainCheckDlg::OnAbout() {
    CAboutDlg dlgAbout(this);
    dlgAbout.exec();
}

void CDomainCheckDlg::InitResultColumns() {
    QStringList headers;
    for (const Column &column : kColumns)
        headers.append(QString::fromUtf16(column.header));
    m_listResult->setColumnCount(kRowCellCount);
    m_listResult->setHeaderLabels(headers);
    for (int i = 0; i < kRowCellCount; ++i)
        m_listResult->setColumnWidth(i, kColumns[i].width);
}

void CDomainCheckDlg::AddResultRow(const CheckResult &result) {
    const int nRow = m_listResult->topLevelItemCount();
    const QList<QByteArray> cells = RowCells(nRow, result);

    auto *item = new QTreeWidgetItem;
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren);
    for (int i = 0; i < kRowCellCount; ++i)
        item->setText(i, Cp932ToUnicode(cells.at(i)));
    item->setText(kDomainColumn, DomainCellText(result));
    const QString response = item->text(kResponseColumn);
    if (!response.isEmpty()) {
        item->setText(kResponseColumn, OneLine(response));
        item->setToolTip(kResponseColumn, response);
    }
    m_listResult->addTopLevelItem(item);
    EnsureVisible(item);
}

void CDomainCheckDlg::EnsureVisible(QTreeWidgetItem *item) {
    // A partly visible row is enough, and only the vertical position follows the new row.
    const QRect rect = m_listResult->visualItemRect(item);
    const int viewportHeight = m_listResult->viewport()->height();
    if (rect.isValid() && rect.bottom() >= 0 && rect.top() < viewportHeight)
        return;
    QScrollBar *horizontal = m_listResult->horizontalScrollBar();
    const int x = horizontal->value();
    m_listResult->scrollToItem(item, QAbstractItemView::EnsureVisible);
    horizontal->setValue(x);
}
