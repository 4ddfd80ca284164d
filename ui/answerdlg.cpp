#include "ui/answerdlg.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFormLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "check/rowtext.h"
#include "text/answertext.h"

namespace {

constexpr int kColumns = 80;  // the view opens this many half-width characters wide
constexpr int kLines = 30;

QLabel *Field(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

}  // namespace

QFont CAnswerDlg::AnswerFont() {
    // IPAGothic is the fixed-pitch design of the window's own IPAPGothic and holds the kanji
    // the .jp registry answers with; the system's fixed font stands in where it is missing.
    QFont font(QStringLiteral("IPAGothic"));
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    if (!QFontInfo(font).fixedPitch())
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    return font;
}

CAnswerDlg::CAnswerDlg(const CheckResult &result, QWidget *pParent)
    : QDialog(pParent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setAttribute(Qt::WA_DeleteOnClose);
    const QString domain = DomainCellText(result);
    setWindowTitle(domain + QStringLiteral("のﾚｽﾎﾟﾝｽ"));

    auto *fields = new QFormLayout;
    auto *name = Field(domain, this);
    name->setObjectName(QStringLiteral("domain"));
    fields->addRow(QStringLiteral("ドメイン"), name);
    auto *verdict = Field(QString::fromLatin1(VerdictText(result.nResult)), this);
    verdict->setObjectName(QStringLiteral("verdict"));
    fields->addRow(QStringLiteral("結果"), verdict);
    if ((result.nResult == RESULT_ERROR || result.nResult == RESULT_TIMEOUT) &&
        !result.strReason.isEmpty()) {
        auto *reason = Field(result.strReason, this);
        reason->setObjectName(QStringLiteral("reason"));
        reason->setWordWrap(true);
        fields->addRow(QStringLiteral("理由"), reason);
    }

    m_answer = new QPlainTextEdit(this);
    m_answer->setObjectName(QStringLiteral("answer"));
    m_answer->setReadOnly(true);
    m_answer->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_answer->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_answer->setFont(AnswerFont());
    // Lines end in CR LF, LF or a lone CR, as the registry wrote them; each is one line here.
    QString answer = DecodeAnswer(result.strReceived);
    answer.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    answer.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    m_answer->setPlainText(answer);

    const QFontMetrics metrics(m_answer->font());
    const int frame =
        2 * m_answer->frameWidth() + 2 * static_cast<int>(m_answer->document()->documentMargin());
    m_answer->setMinimumSize(metrics.horizontalAdvance(QLatin1Char('0')) * 20 + frame,
                             metrics.lineSpacing() * 4 + frame);
    const QSize preferred(metrics.horizontalAdvance(QLatin1Char('0')) * kColumns + frame + 20,
                          metrics.lineSpacing() * kLines + frame);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(m_answer, 1);
    resize(layout->sizeHint().expandedTo(preferred + QSize(0, fields->sizeHint().height())));
    m_answer->setFocus();
}
