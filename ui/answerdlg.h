#pragma once

#include <QDialog>

#include "check/checkresult.h"

class QPlainTextEdit;

// The whole answer of one row: the name, the verdict, the reason of an ERROR or TIMEOUT, and
// the answer as received, decoded with its lines kept, in a fixed-width font so that the
// registries' aligned columns stay aligned. Read-only, its text selectable and copyable. It is
// shown without a loop of its own, so a check goes on while it is open; Esc or the close box
// closes it, and it is deleted then.
class CAnswerDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAnswerDlg(const CheckResult &result, QWidget *pParent = nullptr);

    QPlainTextEdit *answerView() const { return m_answer; }

    // A font of fixed pitch in which a full-width character is two half-width ones wide.
    static QFont AnswerFont();

private:
    QPlainTextEdit *m_answer = nullptr;
};
