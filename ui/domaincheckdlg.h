#pragma once

#include <QDateTime>
#include <QDialog>
#include <QIcon>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "check/checkresult.h"
#include "check/domaincheck.h"
#include "check/domainname.h"
#include "check/rowformat.h"
#include "rdap/rdapconfig.h"
#include "whois/whoistransaction.h"

class QAction;
class QCheckBox;
class QLineEdit;

class QModelIndex;
class QPushButton;
class CAnswerDlg;
class CWatchListDlg;
class WatchNotifier;
class WatchScheduler;
class WatchStore;
struct WatchEvent;
class ResultListModel;
class ResultListView;

// The checker window (template IDD_DOMAINCHECK_DIALOG): the name box, the five suffix boxes,
// CHECK and the results list. The program itself always uses the built-in servers; tests hand
// in servers of their own as the companion's --server and --rdap name them (PlanOverrides).
//
// Built with FELDARIN_RDAP_FALLBACK (the default), the window asks RDAP for a .com or .net name
// none of whose WHOIS attempts reached the server: the built-in RDAP services, or those handed
// in. A window given a WHOIS server for .com/.net but no RDAP service for them asks none of
// theirs, so that it never goes past the servers it was pointed at.
// The format a list saved to path is written in: the one its extension names (.tsv, .csv,
// .jsonl, in any letter case), else the one of the file type chosen (filterIndex, in the order
// the save dialog offers them; TSV when out of range).
OutputFormat SaveFormatFor(const QString &path, int filterIndex);
// The name the save dialog suggests: feldarin-YYYYMMDD-HHMM.tsv, at now.
QString SuggestedListName(const QDateTime &now);

class CDomainCheckDlg : public QDialog {
    Q_OBJECT
public:
    explicit CDomainCheckDlg(QWidget *pParent = nullptr);
    // Asks the servers and services that servers names (as --server and --rdap name them) for
    // their suffixes, under the limits of whois and rdap.
    explicit CDomainCheckDlg(PlanOverrides servers, WhoisConfig whois = {}, RdapConfig rdap = {},
                             QWidget *pParent = nullptr);
    ~CDomainCheckDlg() override;

    // Data exchange: true copies the controls into the members, false the members into the
    // controls.
    bool UpdateData(bool bSaveAndValidate = true);

    // The five columns of the results list.
    void InitResultColumns();
    // Appends the row for one checked name and scrolls it into view.
    void AddResultRow(const CheckResult &result);

    // The CHECK command: checks the typed name, or the bare name with each ticked suffix, one
    // row per name, and each line of a pasted list in turn, then leaves the window ready for
    // the next name. Returns when every name is done; the window keeps repainting and taking
    // input meanwhile. A name entered with Enter during the check is checked after it, in the
    // same command; text typed and ticks changed during the check stay.
    void OnCheck();
    bool IsChecking() const { return m_bChecking; }

    // Runs the About box over this window.
    void OnAbout();

    // Opens the answer view of a row beside the window and returns it at once.
    CAnswerDlg *OnShowAnswer(int nRow);
    // The selected rows, in list order, as the companion's TSV, to the clipboard.
    void OnCopyRows();
    // The answer of the current row, decoded as the answer view shows it, to the clipboard.
    void OnCopyAnswer();
    // Asks for a file and a format, then writes the whole list there (see SaveList).
    void OnSaveList();
    // Writes every row to path in format, as the companion writes it; the file is replaced
    // only once all of it is written. Reports a failure through s_messageBox.
    bool SaveList(const QString &path, OutputFormat format);
    // Empties the list, numbering from 1 again. Refused while a check runs.
    void OnClearList();

    // The watch list the window adds to and re-checks in the background while it is open;
    // opened at the start when its file exists, else at its first use. Refused files are left
    // as they were, with a message. A window made for tests has none until given one here.
    bool OpenWatchList(const QString &path);
    WatchStore *watchStore() const { return m_watchStore.get(); }
    WatchScheduler *watchScheduler() const { return m_watchScheduler; }
    // Adds the names of the selected rows (or the current one) with the default interval; a
    // name already watched keeps its own. Names that would not be sent are left out.
    void OnWatchAdd();
    // For a taken row: asks whether to watch the lookalikes of its name (the TLD swap over the
    // ticked suffixes) as a group named after it, saying how many names that adds and of which
    // kinds; adds the ones not watched yet once the user says so. Returns the question, opened
    // without a loop of its own, or null when none was asked.
    QMessageBox *OnWatchLookalikes(int nRow);
    // The question OnWatchLookalikes asks; null when none is open.
    QMessageBox *lookalikeQuestion() const { return m_lookalikeQuestion; }
    // Opens the watch-list dialog beside the window, or brings it forward; returns at once.
    CWatchListDlg *OnWatchList();
    // Makes the sender of the watch list's events at the first one, owned by the window; null:
    // none (the dialog then marks the changed names). Tests replace it.
    static std::function<WatchNotifier *(CDomainCheckDlg *)> s_makeNotifier;

    // The rows of the list as format, from 1 to the last, or only the given rows.
    QByteArray FormatRows(OutputFormat format, const QList<int> &rows) const;

    // Seam in front of the window's message box, which tests replace to read the message. The
    // real one opens over the window and returns at once, so a running check goes on.
    static std::function<void(QWidget *pParent, const QString &text)> s_messageBox;
    static void ShowMessage(QWidget *pParent, const QString &text);
    static void ResetHooks();

    // The folder the list was last saved to in this run, where the save dialog starts; empty
    // before the first save.
    static QString s_strSaveFolder;
    // Where the save dialog opens.
    static QString SaveListFolder();

    DomainChecker &checker() { return m_checker; }

    // The values exchanged with the controls, and the controls the check command drives.
    QPushButton *m_btnCheck = nullptr;
    ResultListView *m_listResult = nullptr;
    ResultListModel *m_modelResult = nullptr;
    QString m_strDomain;
    bool m_bCom = false;
    bool m_bNet = false;
    bool m_bJp = false;
    bool m_bCoJp = false;
    bool m_bNeJp = false;

    // The question a request to close the window asks while rows would be lost; null when
    // none is open.
    QMessageBox *closeQuestion() const { return m_closeQuestion; }

protected:
    // A request to end the window (Esc, the close box, the window manager's close) first asks
    // whether to save rows that were neither saved nor copied, naming their count. While a
    // check runs, a request to end it is kept and carried out once the check command has
    // returned.
    void done(int r) override;

    QIcon m_hIcon;

private:
    void CreateControls();
    void OnInitDialog();
    void DoDataExchange(bool bSaveAndValidate);
    void OnListContextMenu(const QPoint &pos);
    void UpdateListActions();
    int CurrentRow() const;
    void CheckTypedText(const QString &strTyped);
    void QueueTypedCheck();
    void CheckAllSuffixes(QString strDomain);
    void CheckDomain(const QString &strDomain);
    bool EnsureWatchList();
    void AskBeforeClosing(int r);
    // The save dialog; closeWith: the result the window ends with once the list is saved.
    void StartSave(std::optional<int> closeWith);
    void OnWatchEvents(const QString &typed, const QList<WatchEvent> &events);

    // The WHOIS transport state of the latest transaction (its socket, the captured answer and
    // the read-notification count) lives in the checker's query.
    DomainChecker m_checker;

    QLineEdit *m_editDomain = nullptr;
    QCheckBox *m_checkCom = nullptr;
    QCheckBox *m_checkNet = nullptr;
    QCheckBox *m_checkJp = nullptr;
    QCheckBox *m_checkCoJp = nullptr;
    QCheckBox *m_checkNeJp = nullptr;
    QAction *m_actionAbout = nullptr;
    QAction *m_actionShowAnswer = nullptr;
    QAction *m_actionCopyRows = nullptr;
    QAction *m_actionCopyAnswer = nullptr;
    QAction *m_actionSaveList = nullptr;
    QAction *m_actionClearList = nullptr;
    QAction *m_actionWatchAdd = nullptr;
    QAction *m_actionWatchList = nullptr;
    QAction *m_actionWatchLookalikes = nullptr;
    int m_nMenuRow = -1;  // the row the list's menu was opened on
    QPointer<QMessageBox> m_lookalikeQuestion;

    QString m_strWatchPath;  // where the watch list is opened at its first use; empty: none
    std::unique_ptr<WatchStore> m_watchStore;
    WatchScheduler *m_watchScheduler = nullptr;
    QPointer<CWatchListDlg> m_dlgWatch;
    WatchNotifier *m_notifier = nullptr;
    bool m_bNotifierMade = false;

    bool m_bChecking = false;
    std::optional<int> m_nDeferredResult;  // of a done() held back during a check
    bool m_bSaveBeforeClose = false;       // the held-back close saves the list first
    bool m_bCloseConfirmed = false;        // the user chose to close without saving
    QPointer<QMessageBox> m_closeQuestion;
    // Names entered during a check, with the ticks they were entered with.
    struct PendingCheck {
        QString text;
        SuffixFlags flags;
    };
    QList<PendingCheck> m_pendingChecks;
};
