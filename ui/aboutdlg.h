#pragma once

#include <QDialog>

// The About box (template IDD_ABOUTBOX): the program icon, the version and OK.
class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget *pParent = nullptr);
};
