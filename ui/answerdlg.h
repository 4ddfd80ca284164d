#pragma once

#include <QDate>
#include <QDialog>

#include "check/checkresult.h"

class QFormLayout;
class QPlainTextEdit;

// Where a window of size opens beside owner on screen: to its right where that fits, else to
// its left, its top level with the owner's as far as the screen allows. found is false where
// neither side has room; the window manager then places it.
QPoint BesidePosition(const QRect &screen, const QRect &owner, const QSize &size, bool *found);
// frame moved, and cut to the size of screen where it is larger, so that all of it is on screen.
QRect FitOnScreen(const QRect &screen, const QRect &frame);
// Sizes dialog to the screen area available to owner and moves it beside owner (or, where
// neither side has room, over it), wholly inside that area.
void OpenBeside(QWidget *dialog, const QWidget *owner);

// The whole answer of one row: the name, the verdict, the reason of an ERROR or TIMEOUT, what a
// taken name's record says (read when the check ended, never here), and the answer as received,
// decoded with its lines kept, in a fixed-width font so that the registries' aligned columns stay
// aligned. Read-only, its text selectable and copyable. It is shown without a loop of its own, so a
// check goes on while it is open; Esc or the close box closes it, and it is deleted then.
class CAnswerDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAnswerDlg(const CheckResult &result, QWidget *pParent = nullptr);

    QPlainTextEdit *answerView() const { return m_answer; }

    // The first installed of AnswerFontFamilies() in which every character is one or two
    // cells wide, a kanji two Latin letters; the system's fixed font where none is.
    static QFont AnswerFont();
    static QStringList AnswerFontFamilies();
    // An answer's tooltip (AnswerToolTip) with its lines set in the answer view's face.
    static QString CellToolTip(const QString &toolTip);

    // The expiry as the view shows it: the record's date and how far it is from today ("in N
    // days", "today", "N days ago").
    static QString ExpiryText(const QString &expires, QDate today);
    // A drop forecast: FROM to TO, marked as an estimate or as the registry's own date.
    static QString DropText(const DropForecast &drop);

private:
    void AddRecordFields(QFormLayout *fields, const RecordFields &record);

    QPlainTextEdit *m_answer = nullptr;
};
