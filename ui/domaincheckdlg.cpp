#include "ui/domaincheckdlg.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QShortcut>
#include <QStandardPaths>
#include <QUrl>
#include <algorithm>

#include "check/domainname.h"
#include "check/rowtext.h"
#include "check/typedlines.h"
#include "gen/lookalikes.h"
#include "text/answertext.h"
#include "ui/aboutdlg.h"
#include "ui/answerdlg.h"
#include "ui/dialogunits.h"
#include "ui/reasontext.h"
#include "ui/resource.h"
#include "ui/resultitemdelegate.h"
#include "ui/resultlistmodel.h"
#include "ui/resultlistview.h"
#include "ui/templatecontrols.h"
#include "ui/templatelayout.h"
#include "ui/watcherrortext.h"
#include "ui/watchlistdlg.h"
#include "ui/watchscheduler.h"
#include "ui/windownotifier.h"
#include "watch/watchstore.h"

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

// Column widths in pixels, each widened to its head's text where that is longer; the header
// texts come with the rows' model.
constexpr int kColumnWidths[kRowCellCount] = {40, 60, 80, 80, 2000};

// The formats a saved list can take, in the order the file dialog offers them.
struct SaveFormat {
    const char *filter;
    const char *suffix;
    OutputFormat format;
};
constexpr SaveFormat kSaveFormats[] = {
    {QT_TRANSLATE_NOOP("CDomainCheckDlg", "TSV (ﾀﾌﾞ区切り) (*.tsv)"), "tsv", OutputFormat::Tsv},
    {QT_TRANSLATE_NOOP("CDomainCheckDlg", "CSV (ｶﾝﾏ区切り) (*.csv)"), "csv", OutputFormat::Csv},
    {QT_TRANSLATE_NOOP("CDomainCheckDlg", "JSON Lines (*.jsonl)"), "jsonl", OutputFormat::Json},
};

QAction *AddListAction(QWidget *list, const char *id, const QString &text) {
    auto *action = new QAction(text, list);
    action->setObjectName(QLatin1String(id));
    list->addAction(action);
    return action;
}

QCheckBox *AddCheckBox(QWidget *parent, const char *id, const QString &text,
                       const QString &description) {
    auto *box = new TemplateCheckBox(text, parent);
    box->setObjectName(QLatin1String(id));
    box->setAccessibleName(text);
    box->setAccessibleDescription(description);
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

std::function<void(QWidget *, const QString &)> CDomainCheckDlg::s_messageBox =
    &CDomainCheckDlg::ShowMessage;

std::function<WatchNotifier *(CDomainCheckDlg *)> CDomainCheckDlg::s_makeNotifier =
    [](CDomainCheckDlg *dlg) { return MakeWindowNotifier(dlg->windowIcon(), dlg); };

void CDomainCheckDlg::ResetHooks() {
    s_messageBox = &CDomainCheckDlg::ShowMessage;
    s_makeNotifier = [](CDomainCheckDlg *dlg) {
        return MakeWindowNotifier(dlg->windowIcon(), dlg);
    };
}

OutputFormat SaveFormatFor(const QString &path, int filterIndex) {
    const QString suffix = QFileInfo(path).suffix();
    for (const SaveFormat &format : kSaveFormats) {
        if (suffix.compare(QLatin1String(format.suffix), Qt::CaseInsensitive) == 0)
            return format.format;
    }
    const int formats = static_cast<int>(std::size(kSaveFormats));
    return kSaveFormats[filterIndex >= 0 && filterIndex < formats ? filterIndex : 0].format;
}

QString SuggestedListName(const QDateTime &now) {
    return QStringLiteral("feldarin-%1.tsv").arg(now.toString(QStringLiteral("yyyyMMdd-HHmm")));
}

QString CDomainCheckDlg::s_strSaveFolder;

QString CDomainCheckDlg::SaveListFolder() {
    // The folder saved to last in this run, else the documents folder, else home: a folder
    // that does not exist would leave the dialog in the working directory.
    for (const QString &folder :
         {s_strSaveFolder, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)}) {
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            return folder;
    }
    return QDir::homePath();
}

void CDomainCheckDlg::ShowMessage(QWidget *pParent, const QString &text) {
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("FELDARIN"), text,
                                QMessageBox::Ok, pParent);
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

CDomainCheckDlg::CDomainCheckDlg(QWidget *pParent)
    : CDomainCheckDlg(PlanOverrides(), WhoisConfig(), RdapConfig(), pParent) {
    // The program's window: the shared watch list, re-checked from the start when there is one
    // already; an empty one is made only when the user first asks for it.
    m_strWatchPath = WatchStore::defaultPath();
    if (QFileInfo::exists(m_strWatchPath))
        OpenWatchList(m_strWatchPath);
    UpdateListActions();
}

CDomainCheckDlg::CDomainCheckDlg(PlanOverrides servers, WhoisConfig whois, RdapConfig rdap,
                                 QWidget *pParent)
    : QDialog(pParent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                           Qt::MSWindowsFixedSizeDialogHint),
      m_hIcon(LoadResIcon(IDR_MAINFRAME)),
      m_checker(std::move(servers), std::move(whois), std::move(rdap)) {
    m_checker.setRdapFallback(FELDARIN_RDAP_FALLBACK != 0);
    CreateControls();
    connect(m_btnCheck, &QPushButton::clicked, this, &CDomainCheckDlg::OnCheck);
    // During a check the button is disabled and Enter is no dialog key; Enter in the name box
    // then enters the name for a check after the running one.
    connect(m_editDomain, &QLineEdit::returnPressed, this, [this] {
        if (m_bChecking)
            QueueTypedCheck();
    });
    connect(&m_checker, &DomainChecker::resultReady, this, &CDomainCheckDlg::AddResultRow);
    OnInitDialog();
}

CDomainCheckDlg::~CDomainCheckDlg() {
    // The dialog and the scheduler use the store: both go before it. The scheduler gives back
    // the names it still holds.
    delete m_dlgWatch.data();
    delete m_watchScheduler;
    m_watchScheduler = nullptr;
}

void CDomainCheckDlg::CreateControls() {
    setFont(DialogUnits::TemplateFont());
    const DialogUnits units(font());
    setWindowTitle(QStringLiteral("FELDARIN"));

    // Created in template order, which Qt takes as the tab order.
    m_editDomain = new QLineEdit(this);
    m_editDomain->setObjectName(QStringLiteral("IDC_DOMAIN"));

    m_btnCheck = new TemplateButton(QStringLiteral("CHECK"), this);
    m_btnCheck->setObjectName(QStringLiteral("IDC_CHECK"));
    m_btnCheck->setDefault(true);
    m_btnCheck->setAccessibleName(QStringLiteral("CHECK"));
    m_btnCheck->setAccessibleDescription(tr("入力した名前を調べます"));

    m_listResult = new ResultListView(this);
    m_listResult->setObjectName(QStringLiteral("IDC_RESULT_LIST"));
    m_listResult->setAccessibleName(tr("結果一覧"));
    m_listResult->setAccessibleDescription(tr("調べた名前ごとに、番号、時刻、名前、結果、ﾚｽﾎﾟﾝｽ"));
    m_listResult->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_listResult->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_listResult->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_listResult->setItemDelegate(new ResultItemDelegate(m_listResult));
    m_modelResult = new ResultListModel(m_listResult);
    m_listResult->setModel(m_modelResult);

    const QString suffixBox = tr("英数字だけの名前を %1 を付けて調べます");
    m_checkCom =
        AddCheckBox(this, "IDC_COM", QStringLiteral("COM"), suffixBox.arg(QLatin1String(".com")));
    m_checkNet =
        AddCheckBox(this, "IDC_NET", QStringLiteral("NET"), suffixBox.arg(QLatin1String(".net")));
    m_checkJp =
        AddCheckBox(this, "IDC_JP", QStringLiteral("JP"), suffixBox.arg(QLatin1String(".jp")));
    m_checkCoJp = AddCheckBox(this, "IDC_CO_JP", QStringLiteral("CO.JP"),
                              suffixBox.arg(QLatin1String(".co.jp")));
    m_checkNeJp = AddCheckBox(this, "IDC_NE_JP", QStringLiteral("NE.JP"),
                              suffixBox.arg(QLatin1String(".ne.jp")));

    auto *label = new QLabel(tr("ドメイン名 or 英数字入力"), this);
    label->setTextFormat(Qt::PlainText);
    m_editDomain->setAccessibleName(label->text());
    m_editDomain->setAccessibleDescription(
        tr("調べるドメイン名、または各ｻﾌｨｯｸｽを付けて調べる英数字だけの名前"));

    // Every text whole in the font really used: the template's rectangles, widened where a
    // text needs more, and the window with them.
    const QList<QWidget *> controls = {m_editDomain, m_btnCheck,  m_listResult,
                                       m_checkCom,   m_checkNet,  m_checkJp,
                                       m_checkCoJp,  m_checkNeJp, label};
    const QList<QRect> rects = {kDomainRect, kCheckRect, kResultListRect, kComRect,  kNetRect,
                                kJpRect,     kCoJpRect,  kNeJpRect,       kLabelRect};
    QList<QRect> pixels;
    QList<int> needed;
    for (qsizetype i = 0; i < controls.size(); ++i) {
        pixels.append(units.ToPixels(rects.at(i)));
        const bool hasText = controls.at(i) != m_editDomain && controls.at(i) != m_listResult;
        needed.append(hasText ? controls.at(i)->sizeHint().width() : 0);
    }
    const TemplateLayout layout = FitTemplateLayout(units.ToPixels(kTemplateSize), pixels, needed);
    for (qsizetype i = 0; i < controls.size(); ++i)
        controls.at(i)->setGeometry(layout.rects.at(i));
    setFixedSize(layout.size);
}

void CDomainCheckDlg::OnInitDialog() {
    UpdateData(false);

    // A Linux desktop offers no system menu to extend, so the About item lives in the window's
    // context menu, with the watch list beside it, and Alt+A reaches it from the keyboard.
    const QString aboutText = LoadResString(IDS_ABOUTBOX);
    if (!aboutText.isEmpty()) {
        m_actionAbout = new QAction(aboutText, this);
        m_actionAbout->setObjectName(QStringLiteral("IDM_ABOUTBOX"));
        m_actionAbout->setShortcut(QKeySequence(Qt::ALT | Qt::Key_A));
        m_actionAbout->setShortcutContext(Qt::WindowShortcut);
        connect(m_actionAbout, &QAction::triggered, this, &CDomainCheckDlg::OnAbout);
    }
    m_actionWatchList = new QAction(tr("ウォッチリスト(&W)…"), this);
    m_actionWatchList->setObjectName(QStringLiteral("IDM_WATCH_LIST"));
    connect(m_actionWatchList, &QAction::triggered, this, &CDomainCheckDlg::OnWatchList);
    addAction(m_actionWatchList);
    if (m_actionAbout)
        addAction(m_actionAbout);
    setContextMenuPolicy(Qt::ActionsContextMenu);

    setWindowIcon(m_hIcon);
    InitResultColumns();

    // The list's own menu: the row's answer, copying, saving and clearing, watching, and the
    // watch list with the About item.
    m_actionShowAnswer = AddListAction(m_listResult, "IDM_SHOW_ANSWER", tr("ﾚｽﾎﾟﾝｽを表示(&V)..."));
    connect(m_actionShowAnswer, &QAction::triggered, this, [this] { OnShowAnswer(CurrentRow()); });
    m_actionCopyRows = AddListAction(m_listResult, "IDM_COPY_ROWS", tr("選択した行をｺﾋﾟｰ(&C)"));
    // Ctrl+C in the list copies rows, in place of the view's own copy of one cell.
    m_actionCopyRows->setShortcut(QKeySequence::Copy);
    m_actionCopyRows->setShortcutContext(Qt::WidgetShortcut);
    connect(m_actionCopyRows, &QAction::triggered, this, &CDomainCheckDlg::OnCopyRows);
    m_actionCopyAnswer = AddListAction(m_listResult, "IDM_COPY_ANSWER", tr("ﾚｽﾎﾟﾝｽをｺﾋﾟｰ(&R)"));
    connect(m_actionCopyAnswer, &QAction::triggered, this, &CDomainCheckDlg::OnCopyAnswer);
    m_actionSaveList = AddListAction(m_listResult, "IDM_SAVE_LIST", tr("一覧を保存(&S)..."));
    connect(m_actionSaveList, &QAction::triggered, this, &CDomainCheckDlg::OnSaveList);
    m_actionClearList = AddListAction(m_listResult, "IDM_CLEAR_LIST", tr("一覧をｸﾘｱ(&L)"));
    connect(m_actionClearList, &QAction::triggered, this, &CDomainCheckDlg::OnClearList);
    m_actionWatchAdd = AddListAction(m_listResult, "IDM_WATCH_ADD", tr("ウォッチリストに追加(&T)"));
    connect(m_actionWatchAdd, &QAction::triggered, this, &CDomainCheckDlg::OnWatchAdd);
    m_actionWatchLookalikes =
        AddListAction(m_listResult, "IDM_WATCH_LOOKALIKES", tr("類似名をウォッチ(&K)…"));
    connect(m_actionWatchLookalikes, &QAction::triggered, this,
            [this] { OnWatchLookalikes(m_nMenuRow); });
    m_listResult->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_listResult, &QWidget::customContextMenuRequested, this,
            &CDomainCheckDlg::OnListContextMenu);
    // Shift+F10 opens the menu as the Menu key does, which many laptops lack: at the current
    // row, or at the top of the list when there is none.
    auto *menuKey = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), m_listResult);
    menuKey->setContext(Qt::WidgetShortcut);
    connect(menuKey, &QShortcut::activated, this, [this] {
        const QRect current = m_listResult->visualRect(m_listResult->currentIndex());
        const QRect shown = m_listResult->viewport()->rect();
        OnListContextMenu(current.intersects(shown) ? QPoint(shown.left(), current.center().y())
                                                    : shown.topLeft());
    });
    connect(m_listResult, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex &index) { OnShowAnswer(index.row()); });
    UpdateListActions();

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
    if (m_bChecking) {
        // Not through the button, which a check keeps disabled; a direct call waits its turn.
        QueueTypedCheck();
        return;
    }
    UpdateData(true);
    m_btnCheck->setEnabled(false);
    if (m_strDomain.isEmpty()) {
        m_btnCheck->setEnabled(true);
        return;
    }

    m_bChecking = true;
    // No background check runs during a CHECK: those under way are given back, still due.
    if (m_watchScheduler)
        m_watchScheduler->setHeld(true);
    UpdateListActions();
    QApplication::setOverrideCursor(Qt::BusyCursor);
    // What is typed during the check replaces the checked text instead of running on from it,
    // and goes to the name box wherever the click on CHECK left the focus.
    m_editDomain->setFocus();
    m_editDomain->selectAll();
    CheckTypedText(m_strDomain);
    // The box is emptied only while it still shows the text checked: a name typed during the
    // check is neither lost nor cut.
    if (m_editDomain->text() == m_strDomain)
        m_editDomain->clear();
    // Names entered during the check, each with the ticks it was entered with. A close
    // request drops those not yet begun: they were asked for after the check that holds the
    // window.
    while (!m_pendingChecks.isEmpty() && !m_nDeferredResult) {
        const PendingCheck next = m_pendingChecks.takeFirst();
        m_strDomain = next.text;
        m_bCom = next.flags.com;
        m_bNet = next.flags.net;
        m_bJp = next.flags.jp;
        m_bCoJp = next.flags.coJp;
        m_bNeJp = next.flags.neJp;
        CheckTypedText(m_strDomain);
    }
    m_pendingChecks.clear();
    QApplication::restoreOverrideCursor();

    m_btnCheck->setEnabled(true);
    m_checker.CloseSocket();
    // What was typed or ticked during the check stays for the next one.
    UpdateData(true);
    m_bChecking = false;
    if (m_watchScheduler)
        m_watchScheduler->setHeld(false);
    UpdateListActions();
    // The next name can be typed at once, wherever the click on CHECK left the focus.
    m_editDomain->setFocus();

    if (m_nDeferredResult) {
        const int r = *m_nDeferredResult;
        m_nDeferredResult.reset();
        if (m_bSaveBeforeClose) {
            // Saved now, with every row the check brought; the window ends once it is saved.
            m_bSaveBeforeClose = false;
            StartSave(r);
            return;
        }
        m_bCloseConfirmed = false;
        QDialog::done(r);
    }
}

void CDomainCheckDlg::CheckTypedText(const QString &strTyped) {
    // A pasted list is checked a line at a time, as the companion reads its input.
    for (const QString &line : SplitTypedLines(strTyped)) {
        if (IsFullName(line))
            CheckDomain(line);
        else
            CheckAllSuffixes(line);
    }
}

void CDomainCheckDlg::QueueTypedCheck() {
    const QString text = m_editDomain->text();
    if (text.isEmpty())
        return;
    PendingCheck next;
    next.text = text;
    next.flags.com = m_checkCom->isChecked();
    next.flags.net = m_checkNet->isChecked();
    next.flags.jp = m_checkJp->isChecked();
    next.flags.coJp = m_checkCoJp->isChecked();
    next.flags.neJp = m_checkNeJp->isChecked();
    m_pendingChecks.append(next);
    // Taken, and so out of the box, which is free for the next name.
    m_editDomain->clear();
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
    // One key must not lose a session's rows: those neither saved nor copied are asked for.
    if (!m_bCloseConfirmed && m_modelResult->UnkeptRowCount() > 0) {
        AskBeforeClosing(r);
        return;
    }
    if (m_bChecking) {
        m_nDeferredResult = r;
        return;
    }
    m_bCloseConfirmed = false;
    QDialog::done(r);
}

void CDomainCheckDlg::AskBeforeClosing(int r) {
    if (m_closeQuestion) {
        m_closeQuestion->raise();
        m_closeQuestion->activateWindow();
        return;
    }
    const int rows = m_modelResult->UnkeptRowCount();
    auto *box = new QMessageBox(
        QMessageBox::Question, QStringLiteral("FELDARIN"),
        tr("保存もｺﾋﾟｰもしていない行が %n 行あります。閉じるとなくなります。", nullptr, rows),
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
    box->setObjectName(QStringLiteral("IDD_CLOSE_QUESTION"));
    box->setTextFormat(Qt::PlainText);
    box->button(QMessageBox::Save)->setText(tr("保存(&S)..."));
    box->button(QMessageBox::Discard)->setText(tr("終了(&Q)"));
    box->button(QMessageBox::Cancel)->setText(tr("キャンセル"));
    box->setDefaultButton(QMessageBox::Save);
    box->setEscapeButton(QMessageBox::Cancel);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::finished, this, [this, box, r] {
        // Answered: the next request asks again, though the box is deleted only later.
        m_closeQuestion = nullptr;
        const QMessageBox::StandardButton chosen = box->standardButton(box->clickedButton());
        if (chosen == QMessageBox::Discard) {
            m_bCloseConfirmed = true;
            done(r);
        } else if (chosen == QMessageBox::Save) {
            if (m_bChecking) {
                // The rows still to come are saved too: once the check has finished.
                m_bSaveBeforeClose = true;
                m_bCloseConfirmed = true;
                m_nDeferredResult = r;
            } else {
                StartSave(r);
            }
        }
    });
    m_closeQuestion = box;
    // Without a loop of its own: a running check goes on while the question waits.
    box->open();
}

void CDomainCheckDlg::OnAbout() {
    CAboutDlg dlgAbout(this);
    dlgAbout.exec();
}

void CDomainCheckDlg::InitResultColumns() {
    for (int i = 0; i < kRowCellCount; ++i)
        m_listResult->setColumnWidth(i, qMax(kColumnWidths[i], m_listResult->HeadWidth(i)));
}

void CDomainCheckDlg::AddResultRow(const CheckResult &result) {
    m_modelResult->AppendRow(result);
    m_listResult->FollowRow(m_modelResult->rowCount() - 1);
    UpdateListActions();
}

int CDomainCheckDlg::CurrentRow() const {
    const QModelIndex current = m_listResult->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void CDomainCheckDlg::UpdateListActions() {
    const bool hasRows = m_modelResult->rowCount() > 0;
    m_actionShowAnswer->setEnabled(CurrentRow() >= 0);
    m_actionCopyRows->setEnabled(hasRows);
    m_actionCopyAnswer->setEnabled(CurrentRow() >= 0);
    m_actionSaveList->setEnabled(hasRows);
    m_actionClearList->setEnabled(hasRows && !m_bChecking);
    const bool watchable = m_watchStore || !m_strWatchPath.isEmpty();
    m_actionWatchAdd->setEnabled(hasRows && watchable);
    m_actionWatchList->setEnabled(watchable);
}

void CDomainCheckDlg::OnListContextMenu(const QPoint &pos) {
    UpdateListActions();
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(m_actionShowAnswer);
    menu->addSeparator();
    menu->addAction(m_actionCopyRows);
    menu->addAction(m_actionCopyAnswer);
    menu->addSeparator();
    menu->addAction(m_actionSaveList);
    menu->addAction(m_actionClearList);
    menu->addSeparator();
    menu->addAction(m_actionWatchAdd);
    // Only a taken name has lookalikes worth watching: the row under the pointer, or the
    // current one from the keyboard.
    const QModelIndex under = m_listResult->indexAt(pos);
    m_nMenuRow = under.isValid() ? under.row() : CurrentRow();
    if (m_nMenuRow >= 0 && m_modelResult->result(m_nMenuRow).nResult == RESULT_MATCH) {
        m_actionWatchLookalikes->setEnabled(m_actionWatchAdd->isEnabled());
        menu->addAction(m_actionWatchLookalikes);
    }
    menu->addSeparator();
    menu->addAction(m_actionWatchList);
    if (m_actionAbout)
        menu->addAction(m_actionAbout);
    // Opened without a loop of its own: a running check is not held up by the menu.
    menu->popup(m_listResult->viewport()->mapToGlobal(pos));
}

CAnswerDlg *CDomainCheckDlg::OnShowAnswer(int nRow) {
    if (nRow < 0 || nRow >= m_modelResult->rowCount())
        return nullptr;
    auto *view = new CAnswerDlg(m_modelResult->result(nRow), this);
    // Beside the window, not over it, where the screen has room, and never past its edges.
    OpenBeside(view, this);
    view->show();
    return view;
}

QByteArray CDomainCheckDlg::FormatRows(OutputFormat format, const QList<int> &rows) const {
    QByteArray out;
    for (const int row : rows)
        out += FormatOutputRow(format, MakeOutputRow(row + 1, m_modelResult->result(row)));
    return out;
}

void CDomainCheckDlg::OnCopyRows() {
    QList<int> rows;
    for (const QModelIndex &index : m_listResult->selectionModel()->selectedRows())
        rows.append(index.row());
    if (rows.isEmpty() && CurrentRow() >= 0)
        rows.append(CurrentRow());
    if (rows.isEmpty())
        return;
    std::sort(rows.begin(), rows.end());
    QApplication::clipboard()->setText(QString::fromUtf8(FormatRows(OutputFormat::Tsv, rows)));
    m_modelResult->MarkKept(rows);
}

void CDomainCheckDlg::OnCopyAnswer() {
    const int nRow = CurrentRow();
    if (nRow < 0)
        return;
    QApplication::clipboard()->setText(DecodeAnswer(m_modelResult->result(nRow).strReceived,
                                                    DomainCellText(m_modelResult->result(nRow))));
}

void CDomainCheckDlg::OnSaveList() {
    StartSave(std::nullopt);
}

void CDomainCheckDlg::StartSave(std::optional<int> closeWith) {
    QStringList filters;
    for (const SaveFormat &format : kSaveFormats)
        filters.append(tr(format.filter));
    auto *dialog = new QFileDialog(this, tr("一覧を保存"));
    dialog->setObjectName(QStringLiteral("IDD_SAVE_LIST"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilters(filters);
    dialog->setDirectory(SaveListFolder());
    dialog->selectFile(SuggestedListName(QDateTime::currentDateTime()));
    // A name typed without a suffix gets the one of the format chosen; the dialog adds it
    // before it asks whether to replace a file of that name.
    dialog->setDefaultSuffix(QLatin1String(kSaveFormats[0].suffix));
    connect(dialog, &QFileDialog::filterSelected, dialog, [dialog, filters](const QString &filter) {
        const qsizetype i = filters.indexOf(filter);
        if (i >= 0)
            dialog->setDefaultSuffix(QLatin1String(kSaveFormats[i].suffix));
    });
    connect(dialog, &QFileDialog::fileSelected, this,
            [this, dialog, filters, closeWith](const QString &path) {
                // An extension typed in the name decides over the type chosen in the list.
                const auto i = static_cast<int>(filters.indexOf(dialog->selectedNameFilter()));
                if (!SaveList(path, SaveFormatFor(path, i))) {
                    m_bCloseConfirmed = false;
                    return;
                }
                s_strSaveFolder = QFileInfo(path).absolutePath();
                if (closeWith)
                    done(*closeWith);
            });
    if (closeWith) {
        // Given up: the window stays, and the next request to close asks again.
        connect(dialog, &QFileDialog::rejected, this, [this] { m_bCloseConfirmed = false; });
    }
    // Opened without a loop of its own, like the answer view.
    dialog->open();
}

bool CDomainCheckDlg::SaveList(const QString &path, OutputFormat format) {
    // QSaveFile writes beside the target and renames only once everything is written, so a
    // failed write leaves no half-written file and an old file as it was. Rows are written one
    // by one: a list of long answers is never held twice in memory.
    QSaveFile file(path);
    bool saved = file.open(QIODevice::WriteOnly);
    for (int row = 0; saved && row < m_modelResult->rowCount(); ++row) {
        const QByteArray line = FormatRows(format, {row});
        saved = file.write(line) == line.size();
    }
    saved = saved && file.commit();
    if (saved)
        m_modelResult->MarkAllKept();
    if (!saved)
        s_messageBox(this, tr("一覧を保存できませんでした。\n%1\n%2")
                               .arg(QDir::toNativeSeparators(path), file.errorString()));
    return saved;
}

void CDomainCheckDlg::OnClearList() {
    if (m_bChecking)
        return;
    m_modelResult->Clear();
    UpdateListActions();
}

bool CDomainCheckDlg::OpenWatchList(const QString &path) {
    delete m_dlgWatch.data();
    delete m_watchScheduler;
    m_watchScheduler = nullptr;
    m_watchStore.reset();
    m_strWatchPath = path;
    auto store = std::make_unique<WatchStore>();
    if (!store->open(path)) {
        s_messageBox(
            this,
            tr("ウォッチリストを開けませんでした。\n%1").arg(WatchErrorText(store->error(), path)));
        // A refused file is not tried again in this run.
        m_strWatchPath.clear();
        UpdateListActions();
        return false;
    }
    m_watchStore = std::move(store);
    m_watchScheduler = new WatchScheduler(
        *m_watchStore, [this](const QString &typed) { return m_checker.Plan(typed); },
        m_checker.settings(), this);
    connect(m_watchScheduler, &WatchScheduler::eventsFound, this, &CDomainCheckDlg::OnWatchEvents);
    connect(m_watchScheduler, &WatchScheduler::listRefused, this, [this](const QString &reason) {
        s_messageBox(this, tr("ウォッチリストを開けませんでした。\n%1").arg(reason));
    });
    m_watchScheduler->setHeld(m_bChecking);
    m_watchScheduler->start();
    UpdateListActions();
    return true;
}

bool CDomainCheckDlg::EnsureWatchList() {
    if (m_watchStore)
        return true;
    return !m_strWatchPath.isEmpty() && OpenWatchList(m_strWatchPath);
}

void CDomainCheckDlg::OnWatchAdd() {
    QList<int> rows;
    for (const QModelIndex &index : m_listResult->selectionModel()->selectedRows())
        rows.append(index.row());
    if (rows.isEmpty() && CurrentRow() >= 0)
        rows.append(CurrentRow());
    if (rows.isEmpty())
        return;
    std::sort(rows.begin(), rows.end());
    QList<WatchAddition> additions;
    QStringList refused;
    QSet<QByteArray> seen;
    for (const int row : std::as_const(rows)) {
        // Planned again as the companion plans a name it is to watch: its identity is the name
        // as the request carries it.
        const QString typed = DomainCellText(m_modelResult->result(row));
        const CheckPlan plan = m_checker.Plan(typed);
        if (plan.isRejected() || plan.sent.isEmpty()) {
            refused.append(typed + QStringLiteral(": ") + ReasonText(plan.reason));
            continue;
        }
        if (seen.contains(plan.sent))
            continue;
        seen.insert(plan.sent);
        additions.append(WatchAddition{plan.shown, plan.sent, std::nullopt, std::nullopt});
    }
    // Names that would not be sent are refused with their reasons, as the companion refuses
    // them, before the list is opened: none of them makes a file.
    if (!refused.isEmpty()) {
        refused.removeDuplicates();
        s_messageBox(this, tr("次の名前はウォッチリストに追加できません。\n%1")
                               .arg(refused.join(QLatin1Char('\n'))));
    }
    if (additions.isEmpty() || !EnsureWatchList())
        return;
    if (!m_watchStore->add(additions, QDateTime::currentDateTimeUtc())) {
        s_messageBox(this, tr("ウォッチリストに追加できませんでした。\n%1")
                               .arg(WatchErrorText(m_watchStore->error(), m_watchStore->path())));
        return;
    }
    // New names are due at once.
    m_watchScheduler->start();
    if (m_dlgWatch)
        m_dlgWatch->Refresh();
}

QMessageBox *CDomainCheckDlg::OnWatchLookalikes(int nRow) {
    if (nRow < 0 || nRow >= m_modelResult->rowCount() || m_lookalikeQuestion)
        return nullptr;
    const CheckResult &result = m_modelResult->result(nRow);
    if (result.nResult != RESULT_MATCH)
        return nullptr;
    const CheckPlan plan = m_checker.Plan(DomainCellText(result));
    if (plan.isRejected() || plan.sent.isEmpty() || !EnsureWatchList())
        return nullptr;
    // Named after the name in its Unicode form, as the companion names it.
    const QString group = QUrl::fromAce(plan.sent).toLower();
    LookalikeOptions options;
    const std::pair<const QCheckBox *, const char *> boxes[] = {{m_checkCom, "com"},
                                                                {m_checkNet, "net"},
                                                                {m_checkJp, "jp"},
                                                                {m_checkCoJp, "co.jp"},
                                                                {m_checkNeJp, "ne.jp"}};
    for (const auto &[box, suffix] : boxes) {
        if (box->isChecked())
            options.swapTlds.append(QLatin1String(suffix));
    }
    QSet<QByteArray> watched;
    for (const WatchedName &name : m_watchStore->list())
        watched.insert(name.requestAscii.toLower());
    QList<WatchGroupMember> members;
    QList<std::pair<LookalikeKind, int>> kinds;  // in the maker's order of kinds
    int kept = 0;
    for (const Lookalike &lookalike : MakeLookalikes(group, options)) {
        const CheckPlan each = m_checker.Plan(lookalike.name);
        if (each.isRejected() || each.sent.isEmpty())
            continue;
        const QByteArray key = each.sent.toLower();
        if (watched.contains(key)) {
            ++kept;
            continue;
        }
        watched.insert(key);  // once, under the first kind that made it
        members.append(
            WatchGroupMember{WatchAddition{each.shown, each.sent, std::nullopt, std::nullopt},
                             LookalikeKindName(lookalike.kind)});
        if (kinds.isEmpty() || kinds.constLast().first != lookalike.kind)
            kinds.append({lookalike.kind, 0});
        ++kinds.last().second;
    }
    if (members.isEmpty()) {
        s_messageBox(
            this,
            tr("%1 の類似名で、ウォッチリストに新しく追加できるものはありません。").arg(group));
        return nullptr;
    }
    QString text = tr("%1 の類似名 %n 件をウォッチリストに追加しますか?", nullptr,
                      static_cast<int>(members.size()))
                       .arg(group);
    for (const auto &[kind, count] : std::as_const(kinds))
        text +=
            QLatin1Char('\n') +
            tr("%1: %n 件", nullptr, count).arg(WatchLookalikeKindText(LookalikeKindName(kind)));
    if (kept > 0)
        text +=
            QLatin1Char('\n') + tr("すでにウォッチしている %n 件はそのままです。", nullptr, kept);
    auto *box = new QMessageBox(QMessageBox::Question, windowTitle(), text,
                                QMessageBox::Ok | QMessageBox::Cancel, this);
    box->setObjectName(QStringLiteral("IDD_WATCH_LOOKALIKES_QUESTION"));
    box->setTextFormat(Qt::PlainText);
    box->button(QMessageBox::Ok)->setText(tr("追加(&A)"));
    box->button(QMessageBox::Cancel)->setText(tr("キャンセル"));
    box->setDefaultButton(QMessageBox::Cancel);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::finished, this, [this, box, group, members] {
        // Answered: the next request asks again, though the box is deleted only later.
        m_lookalikeQuestion = nullptr;
        if (box->standardButton(box->clickedButton()) != QMessageBox::Ok || !m_watchStore)
            return;
        // Names added meanwhile, by the window or the companion, are kept as they are.
        if (m_watchStore->addGroup(group, members, QDateTime::currentDateTimeUtc()) < 0) {
            s_messageBox(this,
                         tr("ウォッチリストに追加できませんでした。\n%1")
                             .arg(WatchErrorText(m_watchStore->error(), m_watchStore->path())));
            return;
        }
        m_watchScheduler->start();  // the new names are due at once
        if (m_dlgWatch)
            m_dlgWatch->Refresh();
    });
    m_lookalikeQuestion = box;
    // Without a loop of its own: a running check and the background checks go on meanwhile.
    box->open();
    return box;
}

CWatchListDlg *CDomainCheckDlg::OnWatchList() {
    if (!EnsureWatchList())
        return nullptr;
    if (m_dlgWatch) {
        m_dlgWatch->raise();
        m_dlgWatch->activateWindow();
        return m_dlgWatch;
    }
    m_dlgWatch = new CWatchListDlg(*m_watchStore, m_watchScheduler, this);
    OpenBeside(m_dlgWatch, this);
    m_dlgWatch->show();
    return m_dlgWatch;
}

void CDomainCheckDlg::OnWatchEvents(const QString &typed, const QList<WatchEvent> &events) {
    if (!m_bNotifierMade) {
        m_notifier = s_makeNotifier(this);
        m_bNotifierMade = true;
    }
    if (!m_notifier)
        return;
    for (const WatchEvent &event : events) {
        const WatchNotification notice = WatchNoticeFor(typed, event);
        if (!notice.summary.isEmpty())
            m_notifier->send(notice);
    }
}
