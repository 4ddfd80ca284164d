#pragma once

#include <QDialog>
#include <QIcon>
#include <QString>
#include <optional>

#include "check/checkresult.h"
#include "check/domaincheck.h"
#include "rdap/rdapconfig.h"
#include "whois/whoisquery.h"

class QAction;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// The checker window (template IDD_DOMAINCHECK_DIALOG): the name box, the five suffix boxes,
// CHECK and the results list. The program itself always uses the built-in servers; tests hand
// in a server table of their own.
//
// Built with FELDARIN_RDAP_FALLBACK (the default), the window asks RDAP for a .com or .net name
// none of whose WHOIS attempts reached the server: the built-in RDAP services, or those handed
// in. A window given WHOIS servers but no RDAP services asks no RDAP service at all, so that
// it never goes past the servers it was pointed at.
class CDomainCheckDlg : public QDialog {
    Q_OBJECT
public:
    explicit CDomainCheckDlg(QWidget *pParent = nullptr);
    explicit CDomainCheckDlg(WhoisConfig config, QWidget *pParent = nullptr);
    CDomainCheckDlg(WhoisConfig config, RdapConfig rdap, QWidget *pParent = nullptr);
    ~CDomainCheckDlg() override;

    // Data exchange: true copies the controls into the members, false the members into the
    // controls.
    bool UpdateData(bool bSaveAndValidate = true);

    // The five columns of the results list.
    void InitResultColumns();
    // Appends the row for one checked name and scrolls it into view.
    void AddResultRow(const CheckResult &result);

    // The CHECK command: checks the typed name, or the bare name with each ticked suffix, one
    // row per name, then leaves the window ready for the next name. Returns when every name is
    // done; the window keeps repainting and taking input meanwhile.
    void OnCheck();
    bool IsChecking() const { return m_bChecking; }

    // Runs the About box over this window.
    void OnAbout();

    DomainChecker &checker() { return m_checker; }

    // The values exchanged with the controls, and the controls the check command drives.
    QPushButton *m_btnCheck = nullptr;
    QTreeWidget *m_listResult = nullptr;
    QString m_strDomain;
    bool m_bCom = false;
    bool m_bNet = false;
    bool m_bJp = false;
    bool m_bCoJp = false;
    bool m_bNeJp = false;

protected:
    // While a check runs, a request to end the window (Esc, the close box, the window
    // manager's close) is kept and carried out once the check command has returned.
    void done(int r) override;

    QIcon m_hIcon;

private:
    void CreateControls();
    void OnInitDialog();
    void DoDataExchange(bool bSaveAndValidate);
    void EnsureVisible(QTreeWidgetItem *item);
    void CheckAllSuffixes(QString strDomain);
    void CheckDomain(const QString &strDomain);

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

    bool m_bChecking = false;
    std::optional<int> m_nDeferredResult;  // of a done() held back during a check
};
